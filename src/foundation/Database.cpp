#include "foundation/Database.h"

#include "foundation/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>

namespace Database {

namespace {

QString quoted(const QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Creates the empty file first, owner-only, so SQLite (and its journal,
// which copies the file's permissions) never exposes client data to others.
bool createEmptyPrivateFile(const QString &path, QString *error)
{
    if (QFileInfo::exists(path))
        return fail(error, QStringLiteral("فايل %1 از قبل وجود دارد و بازنويسي نمي شود").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(error, QStringLiteral("فايل %1 ساخته نشد: %2").arg(path, file.errorString()));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

using Filler = bool (*)(QSqlDatabase &, QString *);

bool createWith(const QString &path, QString *error, Filler fill)
{
    if (!createEmptyPrivateFile(path, error))
        return false;
    const QString name = QStringLiteral("create_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QString connectError;
        if (!connect(name, path, &connectError)) {
            fail(error, connectError);
        } else {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.transaction();
            ok = fill(db, error);
            ok = ok ? db.commit() : (db.rollback(), false);
            if (!ok && error && error->isEmpty())
                *error = db.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(path); // a half-made file would pass for a good one at the next start
    return ok;
}

bool exec(QSqlQuery &query, const QString &sql, QString *error)
{
    if (query.exec(sql))
        return true;
    return fail(error, query.lastError().text());
}

bool createTable(QSqlDatabase &db, const QString &table, const QStringList &textFields,
                 const QStringList &integerFields, QString *error)
{
    QStringList columns{quoted(db, hiddenKey()) + QStringLiteral(" INTEGER PRIMARY KEY")};
    for (const QString &f : textFields)
        columns << quoted(db, f) + QStringLiteral(" TEXT");
    for (const QString &f : integerFields)
        columns << quoted(db, f) + QStringLiteral(" INTEGER");
    QSqlQuery q(db);
    return exec(q, QStringLiteral("CREATE TABLE %1 (%2)")
                       .arg(quoted(db, table), columns.join(QStringLiteral(", "))),
                error);
}

bool fillMain(QSqlDatabase &db, QString *error)
{
    const QStringList identity = {
        QStringLiteral("Code"),  QStringLiteral("FName"),  QStringLiteral("LName"),
        QStringLiteral("Jens"),  QStringLiteral("Sen"),    QStringLiteral("Taahol"),
        QStringLiteral("Tahsil"), QStringLiteral("Group"), QStringLiteral("Date"),
        QStringLiteral("Time"),  QStringLiteral("TafF"),   QStringLiteral("TafM"),
        QStringLiteral("Tafkoli"),
    };
    const QStringList answers = QStringList{QStringLiteral("Code")} + answerFields();
    if (!createTable(db, QStringLiteral("IDE"), identity, {}, error)
        || !createTable(db, QStringLiteral("psps"), answers, {}, error)
        || !createTable(db, QStringLiteral("Answer"), answers, {}, error)
        || !createTable(db, QStringLiteral("QU"), {QStringLiteral("ID"), QStringLiteral("QUS")}, {}, error))
        return false;

    const QStringList questions = defaultQuestions();
    if (questions.size() != 72)
        return fail(error, QStringLiteral("متن سوالات پرسشنامه کامل نيست"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO QU (ID, QUS) VALUES (?, ?)"));
    for (int i = 0; i < questions.size(); ++i) {
        insert.addBindValue(QString::number(i + 1));
        insert.addBindValue(questions.at(i));
        if (!insert.exec())
            return fail(error, insert.lastError().text());
    }
    return true;
}

bool fillSettings(QSqlDatabase &db, QString *error)
{
    const QStringList fields = {
        QStringLiteral("Name"), QStringLiteral("Adress"), QStringLiteral("T1"), QStringLiteral("T2"),
        QStringLiteral("T3"),   QStringLiteral("T4"),     QStringLiteral("T5"), QStringLiteral("T6"),
        QStringLiteral("T11"),
    };
    if (!createTable(db, QStringLiteral("Theme"), fields, {QStringLiteral("Check1")}, error))
        return false;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO Theme (Name, Adress, T11, Check1) VALUES (?, ?, ?, 0)"));
    insert.addBindValue(QStringLiteral("کلينيک روانشناسي"));
    insert.addBindValue(QStringLiteral("نشاني کلينيک را در تنظيمات وارد کنيد"));
    insert.addBindValue(QStringLiteral("کد آزمودني"));
    if (!insert.exec())
        return fail(error, insert.lastError().text());
    return true;
}

} // namespace

QString mainFileName() { return QStringLiteral("Velstore.skn"); }
QString settingsFileName() { return QStringLiteral("Theme.adz"); }
QString mainPath() { return ProgramFolder::file(mainFileName()); }
QString settingsPath() { return ProgramFolder::file(settingsFileName()); }
QString hiddenKey() { return QStringLiteral("RecNo"); }

QStringList answerFields()
{
    QStringList fields;
    for (int i = 1; i <= 72; ++i)
        fields << QString::number(i);
    return fields;
}

QStringList defaultQuestions()
{
    QFile file(QStringLiteral(":/velora/questions.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

bool createMain(const QString &path, QString *error)
{
    return createWith(path, error, fillMain);
}

bool createSettings(const QString &path, QString *error)
{
    return createWith(path, error, fillSettings);
}

bool connect(const QString &connectionName, const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(path));
    if (!info.isFile() || !info.isReadable())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي قابل خواندن نيست:\n%1").arg(path));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2")
                               .arg(path, db.lastError().text()));
    QSqlQuery q(db);
    // Reading the schema proves the file really is a database, not just any file.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) || !q.exec(QStringLiteral("PRAGMA synchronous=FULL"))
        || !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString why = q.lastError().text();
        q.finish();
        db.close();
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي خراب است يا قابل خواندن نيست:\n%1\n%2")
                               .arg(path, why));
    }
    q.finish();
    return true;
}

} // namespace Database
