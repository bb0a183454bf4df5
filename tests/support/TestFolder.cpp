#include "support/TestFolder.h"

#include "core/Database.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace {

template <typename F>
auto withConnection(const QString &path, F body)
{
    const QString name = QStringLiteral("testfolder_") + QUuid::createUuid().toString(QUuid::Id128);
    using Result = decltype(body(std::declval<QSqlDatabase &>()));
    Result result{};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open())
            result = body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

TestFolder::TestFolder()
{
    if (!m_dir.isValid())
        return;
    QDir(m_dir.path()).mkpath(QStringLiteral("skin"));
    const QDir skins(QStringLiteral(VELORA_SKIN_DIR));
    for (const QString &name : skins.entryList({QStringLiteral("*.skn")}, QDir::Files))
        QFile::copy(skins.filePath(name), m_dir.filePath(QStringLiteral("skin/") + name));
    QFile selection(m_dir.filePath(QStringLiteral("skin/skin.txt")));
    selection.open(QIODevice::WriteOnly);
    selection.write("1\n");
    selection.close();
    m_valid = Database::createMain(mainDb()) && Database::createSettings(settingsDb());
    ProgramFolder::setPath(m_dir.path());
}

TestFolder::~TestFolder()
{
    ProgramFolder::setPath(QString());
}

QString TestFolder::mainDb() const
{
    return m_dir.filePath(Database::mainFileName());
}

QString TestFolder::settingsDb() const
{
    return m_dir.filePath(Database::settingsFileName());
}

bool TestFolder::exec(const QString &sql, const QVariantList &values) const
{
    return execIn(mainDb(), sql, values);
}

bool TestFolder::execSettings(const QString &sql, const QVariantList &values) const
{
    return execIn(settingsDb(), sql, values);
}

bool TestFolder::execIn(const QString &path, const QString &sql, const QVariantList &values) const
{
    return withConnection(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec();
    });
}

QVariant TestFolder::scalar(const QString &sql, const QVariantList &values) const
{
    return scalarIn(mainDb(), sql, values);
}

QVariant TestFolder::settingsScalar(const QString &sql, const QVariantList &values) const
{
    return scalarIn(settingsDb(), sql, values);
}

QVariant TestFolder::scalarIn(const QString &path, const QString &sql, const QVariantList &values) const
{
    return withConnection(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    });
}

bool TestFolder::addIdentity(const QString &code, const QString &first, const QString &last) const
{
    return exec(QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, \"Group\", \"Date\", \"Time\") "
                               "VALUES (?, ?, ?, 'مرد', '30', 'مجرد', 'ليسانس', 'A', '1403/01/01', '10:00')"),
                {code, first, last});
}

bool TestFolder::addAnswerRecord(const QString &table, const QString &code, const QStringList &answers) const
{
    QStringList columns{QStringLiteral("Code")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{code};
    for (int i = 0; i < answers.size() && i < 72; ++i) {
        if (answers.at(i).isEmpty())
            continue;
        columns << QStringLiteral("\"%1\"").arg(i + 1);
        marks << QStringLiteral("?");
        values << answers.at(i);
    }
    return exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                values);
}

QString TestFolder::answer(const QString &table, const QString &code, int item) const
{
    const QVariant count = scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Code = ?").arg(table), {code});
    if (count.toInt() == 0)
        return QStringLiteral("<none>");
    const QVariant v = scalar(QStringLiteral("SELECT \"%1\" FROM %2 WHERE Code = ? ORDER BY RecNo LIMIT 1")
                                  .arg(item).arg(table), {code});
    return v.isNull() ? QString() : v.toString();
}
