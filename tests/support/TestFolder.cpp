#include "support/TestFolder.h"

#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramFolder.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace {

// On the server the program keeps its names in lower case, and a name
// written plainly folds to lower case there; fixtures quote some names as
// SQLite spells them ("Group", "Date"), and those are lowered here.
QString forServer(const QString &sql)
{
    static const QRegularExpression quotedName(QStringLiteral("\"([^\"]*)\""));
    QString out = sql;
    QRegularExpressionMatchIterator it = quotedName.globalMatch(sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.replace(m.capturedStart(), m.capturedLength(), m.captured(0).toLower());
    }
    return out;
}

template <typename F>
auto withConnection(const QString &path, const QString &serverDatabase, F body)
{
    const QString name = QStringLiteral("testfolder_") + QUuid::createUuid().toString(QUuid::Id128);
    using Result = decltype(body(std::declval<QSqlDatabase &>()));
    Result result{};
    {
        QSqlDatabase db;
        if (serverDatabase.isEmpty()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(TestServer::host());
            db.setPort(TestServer::port());
            db.setUserName(TestServer::user());
            db.setDatabaseName(serverDatabase);
            db.setConnectOptions(QStringLiteral("sslmode=disable"));
        }
        if (db.open())
            result = body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

TestFolder::TestFolder(const QString &parentFolder)
    : m_dir(parentFolder.isEmpty() ? QDir::tempPath() + QStringLiteral("/velora-XXXXXX")
                                   : parentFolder + QStringLiteral("/velora-XXXXXX"))
{
    ProgramFolder::setPath(m_dir.path());
    if (!m_dir.isValid())
        return;
    // Valid only when every part of the folder was made: a test on a
    // half-made folder would test something else than it says.
    bool ok = QDir(m_dir.path()).mkpath(QStringLiteral("skin"));
    const QDir skins(QStringLiteral(VELORA_SKIN_DIR));
    const QStringList names = skins.entryList({QStringLiteral("*.skn")}, QDir::Files);
    ok = ok && names.size() == 48;
    for (const QString &name : names)
        ok = QFile::copy(skins.filePath(name), m_dir.filePath(QStringLiteral("skin/") + name)) && ok;
    QFile selection(m_dir.filePath(QStringLiteral("skin/skin.txt")));
    ok = ok && selection.open(QIODevice::WriteOnly) && selection.write("1\n") == 2 && selection.flush();
    selection.close();
    if (ok && TestServer::wanted()) {
        // The same folder, its clinic kept on the test server: a new empty
        // database that the program builds at its first connection.
        QString why;
        m_serverDb = TestServer::createDatabase(&why);
        QSettings ini(m_dir.filePath(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Database"));
        ini.setValue(QStringLiteral("Engine"), QStringLiteral("postgresql"));
        ini.setValue(QStringLiteral("Host"), TestServer::host());
        ini.setValue(QStringLiteral("Port"), TestServer::port());
        ini.setValue(QStringLiteral("Name"), m_serverDb);
        ini.setValue(QStringLiteral("User"), TestServer::user());
        ini.setValue(QStringLiteral("SslMode"), QStringLiteral("disable")); // the server is on this computer
        ini.endGroup();
        ini.sync();
        DatabaseSettings::reread();
        ok = !m_serverDb.isEmpty() && ini.status() == QSettings::NoError;
    }
    ok = ok && Database::createMain(mainDb()) && Database::createSettings(settingsDb());
    m_valid = ok;
}

TestFolder::~TestFolder()
{
    // Nothing of this folder may stay open in a later test.
    Database::closeAll();
    ProgramFolder::setPath(QString());
}

SmallDisk::SmallDisk(int kilobytes)
{
    if (!m_mountPoint.isValid())
        return;
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"),
                                          m_mountPoint.path()});
    m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    Database::closeAll();
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint.path()});
}

bool SmallDisk::fill()
{
    // Fills what is left, a block at a time, until the disk says no.
    QFile filler(m_mountPoint.filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    QFile small(m_mountPoint.filePath(QStringLiteral("filler-tail")));
    if (small.open(QIODevice::WriteOnly)) {
        while (small.write("x", 1) == 1 && small.flush()) {
        }
    }
    return true;
}

QString TestFolder::serverDatabaseFor(const QString &path) const
{
    return path == mainDb() || path == settingsDb() ? m_serverDb : QString();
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
    const QString server = serverDatabaseFor(path);
    return withConnection(path, server, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The server prepares only queries; its fixtures' DDL runs as it is.
        if (!server.isEmpty() && values.isEmpty())
            return q.exec(forServer(sql));
        q.prepare(server.isEmpty() ? sql : forServer(sql));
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
    const QString server = serverDatabaseFor(path);
    return withConnection(path, server, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(server.isEmpty() ? sql : forServer(sql));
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

bool TestFolder::refuse(const QString &table, const QString &event, const QString &message) const
{
    // On SQLite the settings table is in a file of its own.
    const QString file = table.compare(QLatin1String("Theme"), Qt::CaseInsensitive) == 0 ? settingsDb() : mainDb();
    if (m_serverDb.isEmpty())
        return execIn(file, QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
                                .arg(event, table, message), {});
    // The server's log takes no trigger but the program's own (a start
    // refuses a foreign one): a check no new row passes refuses its rows,
    // the constraint named with the message.
    if (table.compare(QLatin1String("AuditLog"), Qt::CaseInsensitive) == 0 && event == QLatin1String("INSERT"))
        return exec(QStringLiteral("ALTER TABLE auditlog ADD CONSTRAINT \"%1\" CHECK (false) NOT VALID").arg(message));
    return exec(QStringLiteral("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql "
                               "AS $$BEGIN RAISE EXCEPTION '%1'; END$$").arg(message))
           && exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION refuse()")
                       .arg(event, table));
}

bool TestFolder::allow(const QString &table) const
{
    const QString file = table.compare(QLatin1String("Theme"), Qt::CaseInsensitive) == 0 ? settingsDb() : mainDb();
    if (!m_serverDb.isEmpty() && table.compare(QLatin1String("AuditLog"), Qt::CaseInsensitive) == 0)
        return exec(QStringLiteral("DO $$DECLARE c text; BEGIN FOR c IN SELECT conname FROM pg_constraint "
                                   "WHERE conrelid = 'auditlog'::regclass AND contype = 'c' LOOP "
                                   "EXECUTE format('ALTER TABLE auditlog DROP CONSTRAINT %I', c); END LOOP; END$$"));
    return execIn(file, m_serverDb.isEmpty() ? QStringLiteral("DROP TRIGGER refuse")
                                             : QStringLiteral("DROP TRIGGER refuse ON %1").arg(table), {});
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

void TestFolder::enableRemotePage() const
{
    QSettings ini(file(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Remote"));
    ini.setValue(QStringLiteral("Enabled"), true);
    ini.setValue(QStringLiteral("Listen"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Port"), 0);
    ini.setValue(QStringLiteral("AllowPlainHttp"), true);
}
