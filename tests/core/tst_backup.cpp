#include "core/BackgroundJob.h"
#include "core/Backup.h"
#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/FileWrite.h"
#include "support/HookGuard.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Half-written copies are hidden files beside the target; none may be left.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

// A second database file with its own examinee, for restoring.
QString makeOtherMain(const QString &folder, const QString &code)
{
    const QString path = folder + QStringLiteral("/other.mdbB");
    QString error;
    if (!Database::createMain(path, &error))
        return QString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, 'x')"));
        q.addBindValue(code);
        q.exec();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return path;
}

// Runs SQL on a database file through a connection of the test's own.
bool execOn(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &sql : statements)
            if (ok && !q.exec(sql)) {
                qWarning() << sql << q.lastError().text();
                ok = false;
            }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

// The codes of IDE in key order, joined by commas.
QString codesIn(const QString &path)
{
    QString codes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("codes"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(db);
        codes = db.open() && q.exec(QStringLiteral("SELECT group_concat(Code, ',') FROM (SELECT Code FROM IDE ORDER BY RecNo)"))
                        && q.next()
                    ? q.value(0).toString()
                    : QStringLiteral("<unreadable>");
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("codes"));
    return codes;
}

// Files of the program's own temporary names in a folder.
QStringList temporaryFiles(const QString &folder)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.contains(QLatin1String(".part")) || name.contains(QLatin1String(".restoring")))
            found << name;
    return found;
}

struct Tool
{
    int exitCode = -1;
    QString out;
    QString err;
};

Tool runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString onTestServer(const QString &database)
{
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=disable")
        .arg(TestServer::host())
        .arg(TestServer::port())
        .arg(database, TestServer::user());
}

// One value read from a database of the test server.
QVariant serverScalar(const QString &database, const QString &sql)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("look"));
        db.setHostName(TestServer::host());
        db.setPort(TestServer::port());
        db.setUserName(TestServer::user());
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("sslmode=disable"));
        if (db.open()) {
            QSqlQuery q(db);
            value = q.exec(sql) && q.next() ? q.value(0) : QVariant(q.lastError().text());
        } else {
            value = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return value;
}

// In the run on files: the folder's clinic moves to a server that does not
// answer (nothing listens on port 1). In the run on the test server the
// folder is kept there already.
void keepOnAServer(const TestFolder &folder)
{
    if (TestServer::wanted())
        return;
    TestServer::chooseUnreachableServer(folder.file(QStringLiteral("Velora-72.ini")));
}

// A client program of the test's own in place of pg_dump; the real
// pg_restore beside it.
bool fakeDump(const QString &folder, const QByteArray &script)
{
    const QString restore = Backup::serverTool(QStringLiteral("pg_restore"));
    const QString dump = folder + QStringLiteral("/pg_dump");
    return !restore.isEmpty() && QFile::link(restore, folder + QStringLiteral("/pg_restore"))
           && writeFile(dump, "#!/bin/sh\nfile=/dev/stdout\n" + script)
           && QFile::setPermissions(dump, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

    std::optional<HookGuard<QString>> m_tools;

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    // The folder of the client programs, as the program had it, back after each test.
    void init() { m_tools.emplace(Backup::serverToolFolder()); }
    void cleanup() { m_tools.reset(); }

    // A backup run off the caller's thread and stopped there: the work hears
    // the stop at its next step, reports that it stopped, and leaves the
    // earlier backup and nothing else.
    void stoppedBackgroundBackupLeavesNothing()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        const QString database = folder.mainDb();
        const QString target = folder.file(QStringLiteral("copy.mdbB"));
        QVERIFY(writeFile(target, "the backup of last week"));
        using Ended = std::pair<bool, QString>;
        std::optional<Ended> ended;
        Qt::HANDLE workThread = nullptr;
        BackgroundJob job;
        QSignalSpy progress(&job, &BackgroundJob::progress);
        QSignalSpy finished(&job, &BackgroundJob::finished);
        const bool started = job.start<Ended>(
            [&](BackgroundJob::Control &control) {
                workThread = QThread::currentThreadId();
                QString error;
                const bool ok = Backup::backupDatabase(database, target,
                                                       [&control](qint64 done, qint64 total) {
                                                           // The copy holds at its first step until the stop comes.
                                                           while (!control.isCancelled()) {
                                                               control.setProgress(done, total);
                                                               QThread::msleep(1);
                                                           }
                                                           return control.report(done, total);
                                                       },
                                                       &error);
                return Ended(ok, error);
            },
            [&](const Ended &result) {
                QCOMPARE(finished.size(), 0); // told before finished()
                ended = result;
            });
        QVERIFY(started);
        QVERIFY(job.isRunning());
        QVERIFY(progress.wait(10000));
        // One work at a time.
        QVERIFY(!job.start<int>([](BackgroundJob::Control &) { return 0; }, {}));
        job.cancel();
        QVERIFY(finished.wait(10000));
        QVERIFY(workThread && workThread != QThread::currentThreadId());
        QVERIFY(!job.isRunning());
        QVERIFY(job.wasCancelled());
        QVERIFY(ended);
        QVERIFY(!ended->first);
        QCOMPARE(ended->second, QStringLiteral("پشتيبان گيري متوقف شد"));
        QCOMPARE(readFile(target), QByteArray("the backup of last week"));
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
    }

    // The backup reads one moment of the database while the program goes on
    // saving: every save during the copy commits at once (no waiting), none
    // of them is in the copy, and the copy is a plain file that the sqlite3
    // program reads alone.
    void backupNeverHoldsUpASave()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        // Some 24 MB, so that the copy takes several steps.
        QVERIFY(folder.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                                           "INSERT INTO psps (Code, \"1\") SELECT 'k' || i, hex(randomblob(2000)) FROM n")));
        // The program's own connection turns the write-ahead log on.
        const QString share = Database::acquire(folder.mainDb());
        QVERIFY(!share.isEmpty());
        QSqlDatabase writer = Database::connection(share);
        QVERIFY(writer.exec(QStringLiteral("PRAGMA busy_timeout=0")).lastError().type() == QSqlError::NoError);
        const QString target = folder.file(QStringLiteral("copy.mdbB"));
        int saves = 0;
        QStringList refused;
        QString error;
        const bool ok = Backup::backupDatabase(folder.mainDb(), target,
                                               [&](qint64 done, qint64 total) {
                                                   if (done > 0 && done < total) {
                                                       QSqlQuery q(writer);
                                                       q.prepare(QStringLiteral("INSERT INTO IDE (Code) VALUES (?)"));
                                                       q.addBindValue(QStringLiteral("s%1").arg(++saves));
                                                       if (!q.exec())
                                                           refused << q.lastError().text();
                                                   }
                                                   return true;
                                               },
                                               &error);
        writer = QSqlDatabase();
        Database::release(share);
        QVERIFY2(ok, qPrintable(error));
        QVERIFY(saves > 0);
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char('\n'))));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1 + saves);
        QCOMPARE(codesIn(target), QStringLiteral("7"));
        QVERIFY(Backup::isMainDatabase(target));
        QVERIFY(FileWrite::isOwnerOnly(target));
        QCOMPARE(readFile(target).mid(18, 2), QByteArray("\x01\x01", 2)); // rollback journal, not WAL
        QCOMPARE(runTool(QStringLiteral("sqlite3"), {target, QStringLiteral("PRAGMA integrity_check")}).out,
                 QStringLiteral("ok\n"));
        QCOMPARE(runTool(QStringLiteral("sqlite3"), {target, QStringLiteral("PRAGMA journal_mode")}).out,
                 QStringLiteral("delete\n"));
        QVERIFY(!QFile::exists(target + QLatin1String("-wal")));
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
    }

    // The write-ahead log's files are the owner's alone, like the database;
    // the command line's read-only readers open a WAL file with no -wal beside it.
    void writeAheadLogFiles()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("4")));
        const QString share = Database::acquire(folder.mainDb());
        QVERIFY(!share.isEmpty());
        QVERIFY(Database::connection(share).exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('5')")).lastError().type()
                == QSqlError::NoError);
        for (const char *ending : {"-wal", "-shm"}) {
            const QString file = folder.mainDb() + QLatin1String(ending);
            QVERIFY2(QFile::exists(file), ending);
            QVERIFY2(FileWrite::isOwnerOnly(file), ending);
        }
        Database::release(share);
        QVERIFY(!QFile::exists(folder.mainDb() + QLatin1String("-wal")));
        QCOMPARE(readFile(folder.mainDb()).mid(18, 2), QByteArray("\x02\x02", 2));
        QCOMPARE(codesIn(folder.mainDb()), QStringLiteral("4,5"));
    }

    void restoreRefusesWhatIsNoMainDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << QStringLiteral("text");
        QTest::newRow("database of other tables") << QStringLiteral("tables");
        QTest::newRow("damaged database") << QStringLiteral("damaged");
        QTest::newRow("the database itself") << QStringLiteral("self");
        QTest::newRow("trigger") << QStringLiteral("CREATE TRIGGER t AFTER INSERT ON IDE BEGIN DELETE FROM IDE WHERE RecNo <> NEW.RecNo; END");
        QTest::newRow("view") << QStringLiteral("CREATE VIEW v AS SELECT * FROM IDE");
        QTest::newRow("extra table") << QStringLiteral("CREATE TABLE notes (body TEXT)");
        QTest::newRow("extra index") << QStringLiteral("CREATE INDEX IDE_FName ON IDE (FName)");
        QTest::newRow("wrong columns") << QStringLiteral("DROP TABLE IDE;; CREATE TABLE IDE (x)");
        QTest::newRow("missing column") << QStringLiteral("ALTER TABLE psps DROP COLUMN \"72\"");
        QTest::newRow("computed column") << QStringLiteral("ALTER TABLE QU ADD COLUMN y AS (1)");
        QTest::newRow("newer program") << QStringLiteral("INSERT INTO schema_version VALUES (99, 'later')");
    }
    void restoreRefusesWhatIsNoMainDatabase()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        QFETCH(QString, kind);
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        const QByteArray before = readFile(folder.mainDb());
        QString chosen = folder.file(QStringLiteral("chosen.mdbB"));
        if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(chosen, "not a database at all\n"));
        } else if (kind == QLatin1String("tables")) {
            QVERIFY(QFile::copy(folder.settingsDb(), chosen)); // the settings file: table Theme only
        } else if (kind == QLatin1String("damaged")) {
            QByteArray bytes = before;
            for (int i = 1024 + 100; i < bytes.size(); i += 2)
                bytes[i] = char(0xA5);
            QVERIFY(writeFile(chosen, bytes));
        } else if (kind == QLatin1String("self")) {
            chosen = folder.mainDb();
        } else {
            // A backup of this program, then changed by hand.
            QVERIFY(Database::createMain(chosen));
            QVERIFY(execOn(chosen, {QStringLiteral("INSERT INTO IDE (Code) VALUES ('2')")}));
            QVERIFY(execOn(chosen, kind.split(QStringLiteral(";; "))));
        }
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(chosen, folder.mainDb(), {}, &kept, &error),
                 Backup::RestoreResult::NotAMainDatabase);
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(kept.isEmpty());
        QCOMPARE(readFile(folder.mainDb()), before);
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*before-restore*")}, QDir::Files).size(), 0);
    }

    void restoreReplacesAndKeepsWhatItReplaced()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("111")));
        const QString backup = makeOtherMain(folder.path(), QStringLiteral("222"));
        QVERIFY(!backup.isEmpty());

        // A window still holding the database: nothing is touched.
        const QString share = Database::acquire(folder.mainDb());
        QVERIFY(!share.isEmpty());
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error),
                 Backup::RestoreResult::InUse);
        QCOMPARE(codesIn(folder.mainDb()), QStringLiteral("111"));
        Database::release(share);

        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error),
                 Backup::RestoreResult::Restored);
        QCOMPARE(codesIn(folder.mainDb()), QStringLiteral("222"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM QU")).toInt(), 72);
        QCOMPARE(runTool(QStringLiteral("sqlite3"), {folder.mainDb(), QStringLiteral("PRAGMA integrity_check")}).out,
                 QStringLiteral("ok\n"));
        QVERIFY(FileWrite::isOwnerOnly(folder.mainDb()));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Code FROM IDE")).toString(), QStringLiteral("222"));
        // The replaced database stays beside it, whole, under a dated name.
        QVERIFY(kept.startsWith(folder.file(QStringLiteral("Velstore-before-restore-"))));
        QVERIFY(kept.endsWith(QLatin1String(".skn")));
        QCOMPARE(codesIn(kept), QStringLiteral("111"));
        QVERIFY(FileWrite::isOwnerOnly(kept));
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
    }

    // A database under another name (no ".skn") restored while dated names
    // of this second are taken: the next free copy number is used.
    void restoreKeepsUnderAFreeNameWhateverTheEnding()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("111")));
        const QString backup = makeOtherMain(folder.path(), QStringLiteral("222"));
        QVERIFY(!backup.isEmpty());
        const QString database = folder.file(QStringLiteral("clinic.db"));
        QVERIFY(QFile::copy(folder.mainDb(), database));
        // Every dated name of the next few seconds, and its second copy, taken.
        const QDateTime start = QDateTime::currentDateTime();
        for (int s = 0; s < 5; ++s)
            for (int copy : {1, 2}) {
                QFile taken(Backup::keptName(database, start.addSecs(s), copy));
                QVERIFY(taken.open(QIODevice::WriteOnly));
            }
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(backup, database, {}, &kept, &error), Backup::RestoreResult::Restored);
        QVERIFY2(kept.endsWith(QLatin1String("-3.db")), qPrintable(kept));
        QCOMPARE(codesIn(kept), QStringLiteral("111"));
        QCOMPARE(codesIn(database), QStringLiteral("222"));
    }

    // Only the program's columns are taken, by name: a backup whose table
    // lists them in another order comes back with every value in its
    // field, the hidden keys kept.
    void restoreTakesColumnsByName()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        const QString backup = makeOtherMain(folder.path(), QStringLiteral("31"));
        QVERIFY(!backup.isEmpty());
        QStringList reversed = Database::fileColumns(QStringLiteral("IDE"));
        std::reverse(reversed.begin(), reversed.end());
        QStringList declared;
        for (const QString &c : reversed)
            declared << QStringLiteral("\"%1\"%2").arg(c, c == QLatin1String("RecNo") ? QStringLiteral(" INTEGER PRIMARY KEY") : QString());
        QVERIFY(execOn(backup, {QStringLiteral("DROP TABLE IDE"),
                                QStringLiteral("CREATE TABLE IDE (%1)").arg(declared.join(QStringLiteral(", "))),
                                QStringLiteral("CREATE INDEX IDE_Code ON IDE (Code)"),
                                QStringLiteral("INSERT INTO IDE (RecNo, Code, FName, TafM) VALUES (40, '41', 'Mina', 'text')")}));
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error), Backup::RestoreResult::Restored);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT RecNo || '|' || Code || '|' || FName || '|' || TafM FROM IDE")).toString(),
                 QStringLiteral("40|41|Mina|text"));
    }

    // A tool that ran ANALYZE on the database left SQLite's own statistics
    // tables in it: its backups restore (the statistics stay behind).
    void restoreAcceptsSQLiteStatistics()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        const QString backup = makeOtherMain(folder.path(), QStringLiteral("31"));
        QVERIFY(!backup.isEmpty());
        QVERIFY(execOn(backup, {QStringLiteral("ANALYZE")}));
        QCOMPARE(runTool(QStringLiteral("sqlite3"), {backup, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")}).out,
                 QStringLiteral("1\n"));
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error), Backup::RestoreResult::Restored);
        QCOMPARE(codesIn(folder.mainDb()), QStringLiteral("31"));
    }

    // Every table of the restored database holds exactly the backup's rows,
    // whichever tables the schema has: read back by the sqlite3 program,
    // table by table, as the file's own list of tables names them. The
    // backup is a plain copy of a database in write-ahead-log mode, as a
    // copy of the file made by hand is.
    void restoreCarriesEveryTable()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("5")));
        const QString backup = makeOtherMain(folder.path(), QStringLiteral("61"));
        QVERIFY(!backup.isEmpty());
        QVERIFY(execOn(backup, {QStringLiteral("INSERT INTO psps (RecNo, Code, \"1\", \"72\") VALUES (7, '61', '2', '6')"),
                                QStringLiteral("INSERT INTO Answer (RecNo, Code, \"36\") VALUES (9, '61', '4')"),
                                QStringLiteral("UPDATE QU SET QUS = 'edited item' WHERE ID = '3'"),
                                QStringLiteral("DELETE FROM QU WHERE ID = '72'"), QStringLiteral("PRAGMA journal_mode=WAL")}));
        QCOMPARE(readFile(backup).mid(18, 2), QByteArray("\x02\x02", 2));
        auto dump = [](const QString &file, const QString &table) {
            return runTool(QStringLiteral("sqlite3"), {file, QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table)}).out;
        };
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error), Backup::RestoreResult::Restored);
        const QStringList tables = runTool(QStringLiteral("sqlite3"),
                                           {folder.mainDb(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                                            "AND name <> 'schema_version'")})
                                       .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(tables.size() >= 4);
        for (const QString &table : tables) {
            // Two tables are settled after the copy: the highest code given
            // never falls below the restored codes, and the trail of who did
            // what is the replaced database's.
            if (table == QLatin1String("CodeMark") || table == QLatin1String("AuditLog"))
                continue;
            const QString rows = dump(backup, table);
            QCOMPARE(dump(folder.mainDb(), table), rows);
        }
        QCOMPARE(dump(folder.mainDb(), QStringLiteral("CodeMark")), QStringLiteral("1|61\n"));
        QVERIFY(dump(folder.mainDb(), QStringLiteral("QU")).contains(QLatin1String("edited item")));
        QVERIFY(dump(folder.mainDb(), QStringLiteral("psps")).startsWith(QLatin1String("7|61|2|")));
        QCOMPARE(readFile(folder.mainDb()).mid(18, 2), QByteArray("\x01\x01", 2));
    }

    // A log left by a program that was killed holds saves of the replaced
    // database: they go into the kept file, and never into the restored one.
    void restoreNeverReadsAStaleLog()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        const QString backup = makeOtherMain(folder.path(), QStringLiteral("222"));
        QVERIFY(!backup.isEmpty());
        const QString wal = folder.mainDb() + QLatin1String("-wal");
        const QString saved = folder.file(QStringLiteral("saved-wal"));
        {
            // Another program with the database open: the restore waits for it.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otherprogram"));
            other.setDatabaseName(folder.mainDb());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            q.finish();
            QVERIFY(q.exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('9')")));
            QVERIFY(QFile::copy(wal, saved));
            QString kept, error;
            QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error), Backup::RestoreResult::InUse);
            QVERIFY(!error.isEmpty());
            QCOMPARE(codesIn(folder.mainDb()), QStringLiteral("1,9"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("otherprogram"));
        // As if that program had been killed: its log is still there.
        QVERIFY(QFile::copy(saved, wal));
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error), Backup::RestoreResult::Restored);
        QVERIFY(!QFile::exists(wal));
        QCOMPARE(codesIn(folder.mainDb()), QStringLiteral("222"));
        QCOMPARE(runTool(QStringLiteral("sqlite3"), {folder.mainDb(), QStringLiteral("PRAGMA integrity_check")}).out,
                 QStringLiteral("ok\n"));
        QCOMPARE(codesIn(kept), QStringLiteral("1,9"));
    }

    // What a killed run was writing is removed by the next one; never what
    // a live writer holds (on this computer or, in a shared folder, on
    // another: its process id means nothing here), nor another computer's
    // file younger than a day, nor anything not of the program's names.
    void leftoversOfKilledRunsAreRemoved()
    {
        QTemporaryDir dir;
        // A process id that was in use and is free again.
        QProcess ended;
        ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(ended.waitForFinished());
        const qint64 deadPid = ended.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY(deadPid > 0);
        const QString here = FileWrite::writerTag().section(QLatin1Char('-'), 0, 0);
        const QString dead = here + QLatin1Char('-') + QString::number(deadPid);
        const QString live = FileWrite::writerTag();
        const QString elsewhere = QStringLiteral("0badc0de-%1").arg(deadPid);
        const QStringList removed = {QStringLiteral(".nightly.mdbB.%1.Ab12Cd.part").arg(dead),
                                     QStringLiteral(".nightly.mdbB.%1.Ab12Cd.part-journal").arg(dead),
                                     QStringLiteral(".Velstore.skn.%1.restoring").arg(dead),
                                     QStringLiteral(".Velstore.skn.%1.restoring-wal").arg(dead),
                                     QStringLiteral(".old.mdbB.%1.Qw12Er.part").arg(elsewhere)};
        const QStringList kept = {QStringLiteral(".nightly.mdbB.%1.Xy34Zw.part").arg(live),
                                  QStringLiteral(".Velstore.skn.%1.restoring").arg(live),
                                  // another computer's copy in a shared folder, an hour old
                                  QStringLiteral(".nightly.mdbB.%1.Nm56Op.part").arg(elsewhere),
                                  // the names of earlier versions say nothing of their computer
                                  QStringLiteral(".nightly.mdbB.%1.Ab12Cd.part").arg(deadPid),
                                  // a live writer in another process-id namespace: its id is dead here
                                  QStringLiteral(".shared.mdbB.%1.Lk78Mn.part").arg(dead),
                                  QStringLiteral("nightly.mdbB"), QStringLiteral(".notes.%1.txt").arg(deadPid)};
        for (const QString &name : removed + kept)
            QVERIFY(writeFile(dir.filePath(name), "x"));
        // A day and more: another computer's copy is surely gone.
        const QDateTime twoDaysAgo = QDateTime::currentDateTime().addDays(-2);
        for (const QString &name : {removed.last()}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(twoDaysAgo, QFileDevice::FileModificationTime));
        }
        {
            QFile f(dir.filePath(kept.at(2)));
            QVERIFY(f.open(QIODevice::ReadWrite)
                    && f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        // The live writer: a process that holds the file's lock, in a
        // process-id namespace of its own where the machine allows one.
        const QString locked = dir.filePath(kept.at(4));
        QProcess writer;
        const QStringList holdLock = {QStringLiteral("-x"), locked, QStringLiteral("sleep"), QStringLiteral("30")};
        const bool ownNamespace = QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-p"), QStringLiteral("-f"), QStringLiteral("true")}) == 0;
        if (ownNamespace)
            writer.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-p"), QStringLiteral("-f"), QStringLiteral("--kill-child"),
                                                             QStringLiteral("flock")} + holdLock);
        else
            writer.start(QStringLiteral("flock"), holdLock);
        QVERIFY(writer.waitForStarted());
        // Until the lock is taken.
        QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), locked, QStringLiteral("true")}) != 0, 5000);
        Backup::removeLeftovers(dir.path());
        for (const QString &name : removed)
            QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
        // Once its writer has ended, the file goes at the next look.
        writer.kill();
        writer.waitForFinished();
        // (The writer in its own namespace ends a moment after the one that started it.)
        QTRY_VERIFY_WITH_TIMEOUT((Backup::removeLeftovers(dir.path()), !QFile::exists(locked)), 5000);
    }

    // The file renamed into place is the file written: a temporary file
    // removed during the copy (by hand, or by another computer's program in
    // a shared folder) fails the backup and never puts an empty file in
    // place of last week's backup.
    void removedTemporaryNeverBecomesTheBackup()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        for (int i = 1; i <= 50; ++i)
            QVERIFY(folder.addIdentity(QString::number(i)));
        QTemporaryDir share;
        const QString target = share.filePath(QStringLiteral("nightly.mdbB"));
        QVERIFY(writeFile(target, "the backup of last week"));
        bool removed = false;
        QString error;
        const bool ok = Backup::backupDatabase(folder.mainDb(), target,
                                               [&](qint64, qint64) {
                                                   for (const QString &name : temporaryFiles(share.path()))
                                                       removed = QFile::remove(share.filePath(name)) || removed;
                                                   return true;
                                               },
                                               &error);
        QVERIFY(removed);
        QVERIFY(!ok);
        QVERIFY2(error.contains(QStringLiteral("پاک يا عوض شد")), qPrintable(error));
        QCOMPARE(readFile(target), QByteArray("the backup of last week"));
        QVERIFY(temporaryFiles(share.path()).isEmpty());
    }

    // A folder swapped for a link to the program folder during the copy:
    // the backup lands in the folder that was checked, never on the
    // program's own files.
    void folderSwappedDuringTheCopy()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        QTemporaryDir outside;
        const QString share = outside.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkdir(share));
        const QByteArray ini = readFile(folder.file(QStringLiteral("Velora-72.ini")));
        for (const QString &name : {QStringLiteral("Velstore.skn"), QStringLiteral("Velora-72.ini")}) {
            bool swapped = false;
            QString error;
            const bool ok = Backup::backupDatabase(folder.mainDb(), share + QLatin1Char('/') + name,
                                                   [&](qint64, qint64) {
                                                       if (!swapped) {
                                                           swapped = QDir().rename(share, share + QStringLiteral(".checked"))
                                                                     && QFile::link(folder.path(), share);
                                                       }
                                                       return true;
                                                   },
                                                   &error);
            QVERIFY(swapped);
            QVERIFY2(ok, qPrintable(error));
            QCOMPARE(codesIn(share + QStringLiteral(".checked/") + name), QStringLiteral("7"));
            QVERIFY(QFile::remove(share) && QDir().rename(share + QStringLiteral(".checked"), share));
        }
        QCOMPARE(codesIn(folder.mainDb()), QStringLiteral("7"));
        QCOMPARE(runTool(QStringLiteral("sqlite3"), {folder.mainDb(), QStringLiteral("PRAGMA integrity_check")}).out,
                 QStringLiteral("ok\n"));
        QCOMPARE(readFile(folder.file(QStringLiteral("Velora-72.ini"))), ini);
    }

    // A good backup restores whatever state the database is in: damaged
    // (its header, or a page of its log), or missing. The damaged file is
    // kept aside as it was, and what could not be read of it is said.
    void restoresOverADamagedOrMissingDatabase_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("damaged header") << QStringLiteral("header");
        QTest::newRow("damaged log") << QStringLiteral("log");
        QTest::newRow("missing") << QStringLiteral("missing");
    }
    void restoresOverADamagedOrMissingDatabase()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        QFETCH(QString, state);
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("5")));
        QTemporaryDir elsewhere;
        const QString backup = makeOtherMain(elsewhere.path(), QStringLiteral("222"));
        Database::closeAll();
        const QString database = folder.mainDb();
        QByteArray damagedBytes;
        if (state == QLatin1String("header")) {
            QFile f(database);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.write(QByteArray(100, '\xee')) == 100);
            f.close();
            damagedBytes = readFile(database);
        } else if (state == QLatin1String("log")) {
            // A log whose first page is damaged beside the file.
            QVERIFY(execOn(database, {QStringLiteral("PRAGMA journal_mode=WAL")}));
            QByteArray wal(32 + 24 + 4096, '\0');
            wal.replace(0, 4, QByteArray::fromHex("377f0682"));
            for (int i = 32; i < wal.size(); ++i)
                wal[i] = char(i * 31);
            QVERIFY(writeFile(database + QStringLiteral("-wal"), wal));
            QVERIFY(writeFile(database, readFile(database).left(100) + QByteArray(4096, '\xee')));
            damagedBytes = readFile(database);
        } else {
            QVERIFY(QFile::remove(database));
        }
        if (state != QLatin1String("missing"))
            QVERIFY(!Backup::damage(database).isEmpty());
        QString kept, error, notice;
        QCOMPARE(Backup::restoreDatabase(backup, database, {}, &kept, &error, &notice), Backup::RestoreResult::Restored);
        QCOMPARE(codesIn(database), QStringLiteral("222"));
        QVERIFY(Backup::damage(database).isEmpty());
        QVERIFY(!QFile::exists(database + QStringLiteral("-wal")));
        if (state == QLatin1String("missing")) {
            QVERIFY(kept.isEmpty());
            QVERIFY(notice.isEmpty());
        } else {
            QCOMPARE(readFile(kept), damagedBytes);
            QVERIFY2(notice.contains(QStringLiteral("آسيب ديده")), qPrintable(notice));
            if (state == QLatin1String("log"))
                QVERIFY(QFile::exists(kept + QStringLiteral("-wal")));
        }
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
    }

    // A full disk: the user reads the system's reason in the words of the
    // work that failed, naming the file, and the old files stay as they were.
    void fullDiskSaysWhy()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        SmallDisk disk(2048);
        if (!disk.isMounted())
            QSKIP("a small disk of its own needs root");
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        {
            TestFolder folder;
            QVERIFY(folder.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                                               "INSERT INTO IDE (Code, TafF) SELECT i, hex(randomblob(1000)) FROM n")));
            const QString target = disk.path() + QStringLiteral("/nightly.mdbB");
            QVERIFY(writeFile(target, "last week's backup"));
            QString error;
            QVERIFY(!Backup::backupDatabase(folder.mainDb(), target, {}, &error));
            QVERIFY2(error.startsWith(QStringLiteral("پشتيبان گيري انجام نشد: ") + noSpace), qPrintable(error));
            QVERIFY2(error.contains(target), qPrintable(error));
            QCOMPARE(readFile(target), QByteArray("last week's backup"));
            QVERIFY(temporaryFiles(disk.path()).isEmpty());
        }
        {
            // The program folder on the small disk, a backup three times its room.
            TestFolder folder(disk.path());
            QVERIFY(folder.isValid());
            QVERIFY(folder.addIdentity(QStringLiteral("1")));
            QTemporaryDir elsewhere;
            const QString backup = makeOtherMain(elsewhere.path(), QStringLiteral("2"));
            QVERIFY(execOn(backup, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                                                   "INSERT INTO IDE (Code, TafF) SELECT i, hex(randomblob(1000)) FROM n")}));
            QVERIFY(QFileInfo(backup).size() > 2 * 1024 * 1024);
            const QByteArray before = readFile(folder.mainDb());
            QString kept, error;
            QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error), Backup::RestoreResult::Failed);
            QVERIFY2(error.startsWith(QStringLiteral("بازگرداني انجام نشد: ") + noSpace), qPrintable(error));
            QVERIFY2(error.contains(folder.mainDb()) && !error.contains(QLatin1String(".restoring")), qPrintable(error));
            QCOMPARE(readFile(folder.mainDb()), before);
            QVERIFY(temporaryFiles(folder.path()).isEmpty());
        }
    }

    // A clinic on the server is backed up by pg_dump: the file restores,
    // with pg_restore, into an empty database as the same clinic.
    void serverBackupIsADumpThatRestores()
    {
        if (!TestServer::wanted())
            QSKIP("a clinic on the test server: its own run");
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(QStringLiteral("11"), QStringLiteral("سارا"), QStringLiteral("کريمي")));
        QVERIFY(folder.addIdentity(QStringLiteral("12"), QStringLiteral("Ali"), QStringLiteral("O'Neil")));
        QVERIFY(folder.exec(QStringLiteral("UPDATE IDE SET TafF = ? WHERE Code = '11'"), {QStringLiteral("تفسير پدر")}));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("11"), QStringList(72, QStringLiteral("4"))));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("12"), {QStringLiteral("1"), QStringLiteral("2")}));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("11"), QStringList(60, QStringLiteral("3"))));
        const QString target = folder.file(QStringLiteral("nightly.dump"));
        QVERIFY(writeFile(target, "last week's dump"));
        QString error;
        QVERIFY2(Backup::backupDatabase(folder.mainDb(), target, {}, &error), qPrintable(error));
        QVERIFY(FileWrite::isOwnerOnly(target));
        QVERIFY(leftovers(folder.path()).isEmpty());
        const Tool listed = runTool(Backup::serverTool(QStringLiteral("pg_restore")), {QStringLiteral("--list"), target});
        QCOMPARE(listed.exitCode, 0);
        for (const char *table : {"ide", "psps", "answer", "qu", "theme", "schema_version"})
            QVERIFY2(listed.out.contains(QStringLiteral("TABLE DATA public %1 ").arg(QLatin1String(table))), table);

        QString why;
        const QString fresh = TestServer::createDatabase(&why);
        QVERIFY2(!fresh.isEmpty(), qPrintable(why));
        const Tool restored = runTool(Backup::serverTool(QStringLiteral("pg_restore")),
                                      {QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                                       QStringLiteral("--dbname=") + onTestServer(fresh), target});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        const QStringList sameIn = {
            QStringLiteral("SELECT string_agg(Code || ':' || FName || ':' || LName || ':' || coalesce(TafF, ''), ',' ORDER BY Code) FROM IDE"),
            QStringLiteral("SELECT string_agg(Code || ':' || coalesce(\"1\", '') || coalesce(\"2\", '') || coalesce(\"72\", ''), ',' ORDER BY Code) FROM psps"),
            QStringLiteral("SELECT count(*) || ':' || min(\"60\") FROM Answer"),
            QStringLiteral("SELECT count(*) FROM QU"),
            QStringLiteral("SELECT count(*) FROM Theme"),
        };
        for (const QString &sql : sameIn) {
            const QString original = folder.scalar(sql).toString();
            QVERIFY2(!original.isEmpty() && original != QLatin1String("0"), qPrintable(sql));
            QCOMPARE(serverScalar(fresh, sql).toString(), original);
        }
    }

    // A certificate path with a quote, a backslash and a blank: the program's
    // connection and pg_dump's both reach the server (the test server needs
    // no TLS, so libpq only has to read the path; a string it cannot parse
    // is refused before any connection).
    void certificatePathWithAQuoteReachesTheServer()
    {
        if (!TestServer::wanted())
            QSKIP("a clinic on the test server: its own run");
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(QStringLiteral("11")));
        Database::closeAll();
        {
            QSettings ini(folder.file(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/SslRootCert"), folder.file(QStringLiteral("o'neil \\certs/ca.crt")));
        }
        DatabaseSettings::reread();
        QVERIFY(DatabaseSettings::current().problem.isEmpty());
        QVERIFY(DatabaseSettings::current().sslRootCert.contains(QStringLiteral("o'neil \\certs")));
        QString error;
        const QString share = Database::acquire(folder.mainDb(), &error);
        QVERIFY2(!share.isEmpty(), qPrintable(error));
        QSqlQuery q(Database::connection(share));
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM IDE")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        q.finish();
        Database::release(share);
        const QString target = folder.file(QStringLiteral("quoted.dump"));
        QVERIFY2(Backup::backupDatabase(folder.mainDb(), target, {}, &error), qPrintable(error));
        QVERIFY(QFileInfo(target).size() > 0);
    }

    // Whatever goes wrong, no file is left and a backup of the same name is
    // kept whole. Rows with a stand-in pg_dump run in both runs; the others
    // need the test server.
    void failedServerBackupLeavesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server refuses") << QStringLiteral("refused") << QStringLiteral("pg_dump: error:");
        QTest::newRow("pg_dump missing") << QStringLiteral("missing") << QStringLiteral("بسته postgresql-client");
        QTest::newRow("pg_dump fails half-way")
            << QStringLiteral("half") << QStringLiteral("could not write to output file: No space left on device");
        QTest::newRow("dump unreadable") << QStringLiteral("garbage") << QStringLiteral("pg_restore آن را نخواند");
        QTest::newRow("dump of another database") << QStringLiteral("other") << QStringLiteral("جدول هاي ide، psps");
        QTest::newRow("disk full") << QStringLiteral("full") << QStringLiteral("pg_dump: error:");
        QTest::newRow("stopped") << QStringLiteral("stop") << QStringLiteral("پشتيبان گيري متوقف شد");
    }
    void failedServerBackupLeavesNothing()
    {
        QFETCH(QString, how);
        QFETCH(QString, expected);
        const bool server = TestServer::wanted();
        if (!server && (how == QLatin1String("other") || how == QLatin1String("full")))
            QSKIP("needs the test server");
        TestFolder folder;
        QVERIFY(folder.isValid());
        keepOnAServer(folder);
        QTemporaryDir tools;
        QString targetFolder = folder.path();
        std::unique_ptr<SmallDisk> disk;
        if (how == QLatin1String("refused") && server) {
            QSettings ini(folder.file(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Name"), QStringLiteral("velora_no_such_database"));
            ini.sync();
            DatabaseSettings::reread();
        } else if (how == QLatin1String("missing")) {
            Backup::setServerToolFolder(tools.path());
        } else if (how == QLatin1String("half")) {
            QVERIFY(fakeDump(tools.path(), "printf PGDMP > \"$file\"\n"
                                           "echo 'pg_dump: error: could not write to output file: No space left on device' >&2\n"
                                           "exit 1\n"));
            Backup::setServerToolFolder(tools.path());
        } else if (how == QLatin1String("garbage")) {
            QVERIFY(fakeDump(tools.path(), "echo 'no dump at all' > \"$file\"\n"));
            Backup::setServerToolFolder(tools.path());
        } else if (how == QLatin1String("other")) {
            // A whole dump, of a database where the program never was.
            QString why;
            const QString empty = TestServer::createDatabase(&why);
            QVERIFY2(!empty.isEmpty(), qPrintable(why));
            const QString other = tools.filePath(QStringLiteral("other.dump"));
            QCOMPARE(runTool(Backup::serverTool(QStringLiteral("pg_dump")),
                             {QStringLiteral("-Fc"), QStringLiteral("--file=") + other,
                              QStringLiteral("--dbname=") + onTestServer(empty)}).exitCode, 0);
            QVERIFY(fakeDump(tools.path(), "cp '" + QFile::encodeName(other) + "' \"$file\"\n"));
            Backup::setServerToolFolder(tools.path());
        } else if (how == QLatin1String("full")) {
            disk.reset(new SmallDisk(256));
            if (!disk->isMounted())
                QSKIP("a small disk of its own needs root");
            targetFolder = disk->path();
        } else if (how == QLatin1String("stop")) {
            QVERIFY(fakeDump(tools.path(), "exec sleep 30\n"));
            Backup::setServerToolFolder(tools.path());
        }
        const QString target = targetFolder + QStringLiteral("/nightly.dump");
        QVERIFY(writeFile(target, "last week's dump"));
        if (disk)
            QVERIFY(disk->fill());
        QElapsedTimer took;
        took.start();
        QString error;
        const bool ok = Backup::backupDatabase(folder.mainDb(), target,
                                               [&](qint64, qint64 total) {
                                                   return how != QLatin1String("stop") || total != 0;
                                               },
                                               &error);
        QVERIFY(!ok);
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY(took.elapsed() < 20000);
        QCOMPARE(readFile(target), QByteArray("last week's dump"));
        QVERIFY(leftovers(targetFolder).isEmpty());
    }

    // Run by dumpEndsWithTheProgram in a process of its own: a backup of a
    // server clinic whose pg_dump never ends.
    void childBackupWithEndlessDump()
    {
        const QString tools = qEnvironmentVariable("VELORA_ENDLESS_DUMP");
        if (tools.isEmpty())
            QSKIP("run by dumpEndsWithTheProgram");
        TestFolder folder;
        keepOnAServer(folder);
        Backup::setServerToolFolder(tools);
        Backup::backupDatabase(folder.mainDb(), folder.file(QStringLiteral("x.dump")), {});
    }

    // A program killed during a server backup takes its pg_dump with it.
    void dumpEndsWithTheProgram()
    {
        QTemporaryDir tools;
        const QString pidFile = tools.filePath(QStringLiteral("dump.pid"));
        QVERIFY(fakeDump(tools.path(), "echo $$ > '" + QFile::encodeName(pidFile) + "'\nexec sleep 60\n"));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELORA_ENDLESS_DUMP"), tools.path());
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childBackupWithEndlessDump")});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 20000);
        const QString proc = QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(readFile(pidFile).trimmed()));
        // Running, and not a zombie: "PID (sleep) S ...".
        auto running = [&] {
            const QByteArray stat = readFile(proc);
            return stat != "<unreadable>" && !stat.contains(") Z ");
        };
        QVERIFY(running());
        program.kill();
        QVERIFY(program.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 5000);
    }

    // Restoring replaces what every seat stored: the server's administrator
    // does it, and the message says how.
    void serverRestoreIsTheAdministrators()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        QTemporaryDir other;
        const QString backup = other.filePath(QStringLiteral("old.mdbB"));
        QVERIFY(Database::createMain(backup));
        keepOnAServer(folder);
        const QByteArray before = readFile(folder.mainDb());
        QString error;
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, nullptr, &error), Backup::RestoreResult::Failed);
        for (const QString &words : {QStringLiteral("مدير سرور"), QStringLiteral("همه رايانه هاي کلينيک"),
                                     QStringLiteral("pg_restore --clean --if-exists --single-transaction -d ")})
            QVERIFY2(error.contains(words), qPrintable(error));
        if (TestServer::wanted()) {
            QVERIFY(error.contains(folder.serverDatabase()));
            QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
        } else {
            QCOMPARE(readFile(folder.mainDb()), before);
        }
        QVERIFY(leftovers(folder.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
