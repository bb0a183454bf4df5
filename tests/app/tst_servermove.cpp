// Moving a clinic's two SQLite files to a PostgreSQL server
// (Velora-72 --migrate-to-postgresql). Runs on the test server only.
#include "core/BackgroundJob.h"
#include "core/DataSource.h"
#include "core/DatabaseSettings.h"
#include "core/Database.h"
#include "core/ProfileReportData.h"
#include "core/ServerMove.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <optional>

namespace {

// A connection of the test's own, to a file or to the folder's server database.
class Connection
{
public:
    explicit Connection(const QString &sqliteFile, const QString &serverDatabase = QString())
        : m_name(QStringLiteral("tst_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db;
        if (serverDatabase.isEmpty()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(sqliteFile);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
            db.setHostName(TestServer::host());
            db.setPort(TestServer::port());
            db.setUserName(TestServer::user());
            db.setDatabaseName(serverDatabase);
            db.setConnectOptions(QStringLiteral("sslmode=disable"));
        }
        db.open();
    }
    ~Connection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

const QStringList AllTables = {QStringLiteral("IDE"), QStringLiteral("psps"), QStringLiteral("Answer"),
                               QStringLiteral("QU"), QStringLiteral("Theme")};

// A table as stored, rows in key order: each field "=text", or "NULL" for
// NULL (so that NULL and empty text differ), columns by lower-case name
// (the file's columns; the server's own bookkeeping columns left out).
struct Dump
{
    QStringList columns;
    QList<QStringList> rows;
    bool operator==(const Dump &o) const { return columns == o.columns && rows == o.rows; }
};

QStringList columnsOf(const QSqlDatabase &db, const QString &table)
{
    QStringList names;
    const QSqlRecord record = db.record(table.toLower());   // the server keeps its names in lower case
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i).toLower();
        if (name != QLatin1String("recno") && name != QLatin1String("rowversion"))
            names << name;
    }
    names.sort();
    return names;
}

Dump dump(const QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    Dump d;
    d.columns = columns;
    QStringList quoted;
    for (const QString &c : columns)
        quoted << db.driver()->escapeIdentifier(c, QSqlDriver::FieldName);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY recno").arg(quoted.join(QLatin1Char(',')), table.toLower()))) {
        d.columns = QStringList{QStringLiteral("unreadable: ") + q.lastError().text()};
        return d;
    }
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < columns.size(); ++i)
            row << (q.value(i).isNull() ? QStringLiteral("NULL") : QLatin1Char('=') + q.value(i).toString());
        d.rows << row;
    }
    return d;
}

// Everything the server holds of the five tables.
QList<Dump> serverSnapshot(const TestFolder &folder)
{
    Connection server(QString(), folder.serverDatabase());
    QList<Dump> all;
    for (const QString &t : AllTables) {
        all << dump(server.db(), t, columnsOf(server.db(), t));
        if (all.last().columns.size() < 2)
            qFatal("table %s of the server not read", qPrintable(t));
    }
    return all;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

bool run(const Connection &c, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(c.db());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    qWarning() << sql << q.lastError().text();
    return false;
}

QVariant null() { return QVariant(QMetaType::fromType<QString>()); }

// A clinic's two files as years of work leave them, made by the program's
// own schema outside the folder and laid into it: Persian text, apostrophes,
// a backslash, NULL and empty answers, interpretations, an edited statement
// and settings; answer records stored out of code order.
bool layClinicFiles(const TestFolder &folder)
{
    QTemporaryDir stage;
    const QString main = stage.filePath(Database::mainFileName());
    const QString settings = stage.filePath(Database::settingsFileName());
    if (!Database::createMain(main) || !Database::createSettings(settings))
        return false;
    bool ok = true;
    {
        Connection c(main);
        const QString ide = QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen, \"Group\", \"Date\", TafF, "
                                           "TafM, Tafkoli) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ok = run(c, ide, {QStringLiteral("1"), QStringLiteral("مريم"), QStringLiteral("احمدي"), QStringLiteral("زن"),
                          QStringLiteral("34"), QStringLiteral("A"), QStringLiteral("1403/02/11"),
                          QStringLiteral("پدر کمتر در دسترس بوده است.\nسطر دوم"), null(), QString(QLatin1String(""))})
             && run(c, ide, {QStringLiteral("12"), QStringLiteral("D'Arcy"), QStringLiteral("O'Neil"),
                             QStringLiteral("مرد"), QStringLiteral("41"), QStringLiteral("C"), QStringLiteral("1403/03/01"),
                             QStringLiteral("C:\\new\\table '; DROP TABLE IDE; --"), QStringLiteral("تفسير «مادر»"),
                             QStringLiteral("کلي")})
             && run(c, QStringLiteral("INSERT INTO IDE (Code) VALUES ('3')"));
        QStringList fatherCols{QStringLiteral("Code")}, marks{QStringLiteral("?")};
        QVariantList fatherValues{QStringLiteral("1")};
        for (int i = 1; i <= 72; ++i) {
            fatherCols << QStringLiteral("\"%1\"").arg(i);
            marks << QStringLiteral("?");
            // Item 3 unanswered (NULL), item 4 typed and erased (empty).
            fatherValues << (i == 3 ? null() : i == 4 ? QVariant(QString(QLatin1String(""))) : QVariant(QString::number(1 + i % 6)));
        }
        ok = ok
             && run(c, QStringLiteral("INSERT INTO psps (%1) VALUES (%2)").arg(fatherCols.join(','), marks.join(',')),
                    fatherValues)
             && run(c, QStringLiteral("INSERT INTO psps (Code, \"1\", \"72\") VALUES ('12', '6', '1')"))
             // Stored out of code order: the move keeps the stored order.
             && run(c, QStringLiteral("INSERT INTO Answer (Code, \"1\", \"2\") VALUES ('12', '2', NULL)"))
             && run(c, QStringLiteral("INSERT INTO Answer (Code, \"5\") VALUES ('1', '')"))
             && run(c, QStringLiteral("UPDATE QU SET QUS = ? WHERE ID = '5'"), {QStringLiteral("متن ويرايش شده «پنج» با 'نقل'")})
             // Examinee 7 lies in the recycle bin; codes up to 20 were given.
             && run(c, QStringLiteral("INSERT INTO BinIDE (Entry, Deleted, OriginalKey, Code, FName) "
                                      "VALUES ('e7', '2026-01-02T03:04:05.000Z', 4, '7', 'حذف شده')"))
             && run(c, QStringLiteral("INSERT INTO BinAnswer (Entry, OriginalKey, Code, \"1\") VALUES ('e7', 9, '7', '3')"))
             && run(c, QStringLiteral("UPDATE CodeMark SET Highest = 20"));
    }
    {
        Connection c(settings);
        ok = ok
             && run(c, QStringLiteral("UPDATE Theme SET Name = ?, Adress = ?, T1 = ?, T11 = ?, Check1 = 1"),
                    {QStringLiteral("کلينيک «آرامش»"), QStringLiteral("خيابان بهار، کوچه 'ياس'"),
                     QStringLiteral("021-555"), QStringLiteral("شماره پرونده")});
    }
    return ok && QFile::copy(main, folder.file(Database::mainFileName()))
           && QFile::copy(settings, folder.file(Database::settingsFileName()));
}

// Runs a SQL text on the folder's server database as it is (trigger bodies).
bool onServer(const TestFolder &folder, const QString &sql)
{
    Connection server(QString(), folder.serverDatabase());
    QSqlQuery q(server.db());
    if (q.exec(sql))
        return true;
    qWarning() << sql << q.lastError().text();
    return false;
}

int examineesOnServer(const TestFolder &folder)
{
    Connection server(QString(), folder.serverDatabase());
    QSqlQuery q(server.db());
    q.exec(QStringLiteral("SELECT (SELECT count(*) FROM ide) + (SELECT count(*) FROM psps) + (SELECT count(*) FROM answer)"));
    return q.next() ? q.value(0).toInt() : -1;
}

// The move as the program runs it: the work of a BackgroundJob, its
// outcome handed to this thread by the event loop.
class MoveJob
{
public:
    MoveJob()
    {
        QObject::connect(&job, &BackgroundJob::progress, [this](qint64 done, qint64 total) { progress << qMakePair(done, total); });
        job.start<ServerMove::Outcome>([](BackgroundJob::Control &control) { return ServerMove::moveProgramFolder(&control); },
                                       [this](const ServerMove::Outcome &result) { outcome = result; });
    }
    // False when the move did not end within a minute.
    bool wait()
    {
        QSignalSpy finished(&job, &BackgroundJob::finished);
        if (!outcome)
            finished.wait(60000);
        return outcome.has_value();
    }

    BackgroundJob job;
    std::optional<ServerMove::Outcome> outcome;
    QList<QPair<qint64, qint64>> progress;   // (rows copied, rows to copy) as the job told them
};

ServerMove::Outcome moveInJob()
{
    MoveJob move;
    if (move.wait())
        return *move.outcome;
    ServerMove::Outcome late;
    late.error = QStringLiteral("the move did not end within a minute");
    return late;
}

struct Process
{
    int exitCode = -1;
    QString out, err;
};

Process runProgram(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestServerMove : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VELORA_START_TEST_ENGINE();
        if (!TestServer::wanted())
            QSKIP("moving to a server needs the test server (VELORA_TEST_ENGINE=postgresql)");
    }

    // Every record arrives as the file holds it, and the program reads it
    // there; the files are only read.
    void movesEveryRecord()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(layClinicFiles(folder));
        const QByteArray mainBefore = fileHash(folder.mainDb());
        const QByteArray settingsBefore = fileHash(folder.settingsDb());

        MoveJob move;
        QVERIFY(move.wait());
        const ServerMove::Outcome outcome = *move.outcome;
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QVERIFY(!outcome.cancelled);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(outcome.checksum).hasMatch());
        QStringList counts;
        for (const ServerMove::TableCount &c : outcome.counts)
            counts << QStringLiteral("%1=%2").arg(c.table).arg(c.rows);
        QCOMPARE(counts, (QStringList{QStringLiteral("IDE=3"), QStringLiteral("psps=2"), QStringLiteral("Answer=2"),
                                      QStringLiteral("QU=72"), QStringLiteral("Theme=1"), QStringLiteral("BinIDE=1"),
                                      QStringLiteral("Binpsps=0"), QStringLiteral("BinAnswer=1")}));
        // Progress counts rows: from none of all of them, never beyond.
        QVERIFY(!move.progress.isEmpty());
        QCOMPARE(move.progress.first(), qMakePair(qint64(0), qint64(82)));
        for (const auto &p : std::as_const(move.progress))
            QVERIFY(p.second == 82 && p.first >= 0 && p.first <= p.second);
        // The bin came along, and no code the files gave is proposed again.
        QCOMPARE(folder.scalar(QStringLiteral("SELECT FName FROM BinIDE WHERE Code = '7'")).toString(), QStringLiteral("حذف شده"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT \"1\" FROM BinAnswer WHERE Entry = 'e7'")).toString(), QStringLiteral("3"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Highest FROM CodeMark")).toLongLong(), 20);

        {
            Connection mainFile(folder.mainDb()), settingsFile(folder.settingsDb());
            Connection server(QString(), folder.serverDatabase());
            for (const QString &t : AllTables) {
                const QSqlDatabase file = t == QLatin1String("Theme") ? settingsFile.db() : mainFile.db();
                const QStringList columns = columnsOf(file, t);
                const Dump expected = dump(file, t, columns);
                const Dump held = dump(server.db(), t, columns);
                QVERIFY2(held == expected, qPrintable(t));
                QVERIFY(!expected.rows.isEmpty());
            }
        }
        QCOMPARE(fileHash(folder.mainDb()), mainBefore);
        QCOMPARE(fileHash(folder.settingsDb()), settingsBefore);

        // The program's own reading of the server.
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(ide.setFilter(QStringLiteral("Code"), QStringLiteral("12")));
        QCOMPARE(ide.recordCount(), 1);
        QCOMPARE(ide.field(QStringLiteral("LName")), QStringLiteral("O'Neil"));
        QCOMPARE(ide.field(QStringLiteral("TafF")), QStringLiteral("C:\\new\\table '; DROP TABLE IDE; --"));
        DataSource father(folder.mainDb(), QStringLiteral("psps"));
        QVERIFY(father.open());
        QVERIFY(father.setFilter(QStringLiteral("Code"), QStringLiteral("1")));
        QCOMPARE(father.field(QStringLiteral("2")), QStringLiteral("3"));
        QCOMPARE(folder.answer(QStringLiteral("psps"), QStringLiteral("1"), 3), QString());
        QVERIFY(folder.scalar(QStringLiteral("SELECT \"3\" IS NULL AND \"4\" = '' FROM psps WHERE Code = '1'")).toBool());
        DataSource items(folder.mainDb(), QStringLiteral("QU"));
        QVERIFY(items.open());
        QVERIFY(items.setFilter(QStringLiteral("ID"), QStringLiteral("5")));
        QCOMPARE(items.field(QStringLiteral("QUS")), QStringLiteral("متن ويرايش شده «پنج» با 'نقل'"));
        ClinicRecord clinic;
        QString error;
        QVERIFY2(ClinicRecord::read(&clinic, &error), qPrintable(error));
        QCOMPARE(clinic.name, QStringLiteral("کلينيک «آرامش»"));
        QCOMPARE(clinic.word, QStringLiteral("شماره پرونده"));
        QVERIFY(clinic.logoOnReports);
    }

    // Refused before anything is written: the server holds what it held.
    void refusesAndLeavesTheServerAsItWas_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("server holds an examinee") << "examinee on server" << QStringList{QStringLiteral("از قبل آزمودني دارد")};
        QTest::newRow("two examinees under one code")
            << "duplicates" << QStringList{QStringLiteral("جدول IDE: «12»"), QStringLiteral("جدول Answer: «1»، «12»")};
        QTest::newRow("main file missing") << "no main file" << QStringList{QStringLiteral("پيدا نشد"), Database::mainFileName()};
        QTest::newRow("settings file is no database")
            << "settings not a database" << QStringList{QStringLiteral("Velora-72 نيست"), Database::settingsFileName()};
        QTest::newRow("main file of another program")
            << "foreign main file" << QStringList{QStringLiteral("جدول IDE در آن نيست")};
        QTest::newRow("ini keeps the files") << "ini sqlite" << QStringList{QStringLiteral("انتخاب نکرده")};
        // Files of the program's tables with something of their own.
        QTest::newRow("trigger") << "main: CREATE TRIGGER t AFTER INSERT ON IDE BEGIN DELETE FROM IDE; END"
                                 << QStringList{QStringLiteral("trigger"), QStringLiteral("چيزي منتقل نشد")};
        QTest::newRow("view") << "main: CREATE VIEW v AS SELECT * FROM IDE" << QStringList{QStringLiteral("view")};
        QTest::newRow("extra table") << "main: CREATE TABLE notes (body TEXT)" << QStringList{QStringLiteral("notes")};
        QTest::newRow("extra index") << "main: CREATE INDEX IDE_FName ON IDE (FName)"
                                     << QStringList{QStringLiteral("IDE_FName")};
        QTest::newRow("wrong columns") << "main: ALTER TABLE psps ADD COLUMN x"
                                       << QStringList{QStringLiteral("ستون ناشناخته x")};
        QTest::newRow("settings trigger") << "settings: CREATE TRIGGER t AFTER UPDATE ON Theme BEGIN SELECT 1; END"
                                          << QStringList{QStringLiteral("trigger"), Database::settingsFileName()};
    }
    void refusesAndLeavesTheServerAsItWas()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, said);
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(layClinicFiles(folder));
        if (setup == QLatin1String("examinee on server")) {
            QVERIFY(folder.addIdentity(QStringLiteral("900")));
        } else if (setup == QLatin1String("duplicates")) {
            Connection file(folder.mainDb());
            QVERIFY(run(file, QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('12', 'دوم')")));
            QVERIFY(run(file, QStringLiteral("INSERT INTO Answer (Code) VALUES ('1'), ('12'), ('12')")));
        } else if (setup == QLatin1String("no main file")) {
            QVERIFY(QFile::remove(folder.mainDb()));
        } else if (setup == QLatin1String("settings not a database")) {
            QVERIFY(QFile::remove(folder.settingsDb()));
            QFile text(folder.settingsDb());
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write(QByteArray(4096, 'x')) == 4096);
        } else if (setup == QLatin1String("foreign main file")) {
            QVERIFY(QFile::remove(folder.mainDb()));
            Connection other(folder.mainDb());
            QVERIFY(run(other, QStringLiteral("CREATE TABLE notes (body TEXT)")));
        } else if (setup.startsWith(QLatin1String("main: ")) || setup.startsWith(QLatin1String("settings: "))) {
            const bool main = setup.startsWith(QLatin1String("main: "));
            Connection file(main ? folder.mainDb() : folder.settingsDb());
            QVERIFY(run(file, setup.mid(setup.indexOf(QLatin1Char(' ')) + 1)));
        } else if (setup == QLatin1String("ini sqlite")) {
            QSettings ini(folder.file(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Engine"), QStringLiteral("sqlite"));
            ini.sync();
            DatabaseSettings::reread();
        }
        const QList<Dump> before = serverSnapshot(folder);

        const ServerMove::Outcome outcome = moveInJob();
        QVERIFY(!outcome.ok);
        for (const QString &text : said)
            QVERIFY2(outcome.error.contains(text), qPrintable(outcome.error));
        QVERIFY(outcome.counts.isEmpty() && outcome.checksum.isEmpty());
        QVERIFY(serverSnapshot(folder) == before);
    }

    // The server fails or changes something half-way: the transaction is
    // rolled back, and the server keeps no examinee and its own statements
    // and settings.
    void serverFaultMidCopyLeavesNoExaminee_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("said");
        QTest::newRow("refuses one row")
            << "psps" << "IF NEW.code = '12' THEN RAISE EXCEPTION 'no room for %', NEW.code; END IF; RETURN NEW;"
            << "no room for 12";
        QTest::newRow("changes one value")
            << "ide" << "IF NEW.code = '12' THEN NEW.lname := 'ONeil'; END IF; RETURN NEW;" << "SHA-256";
        QTest::newRow("drops one row") << "answer" << "IF NEW.code = '1' THEN RETURN NULL; END IF; RETURN NEW;"
                                       << "تعداد رکوردهاي جدول Answer";
        QTest::newRow("changes the settings")
            << "theme" << "NEW.name := NEW.name || ' '; RETURN NEW;" << "SHA-256";
    }
    void serverFaultMidCopyLeavesNoExaminee()
    {
        QFETCH(QString, table);
        QFETCH(QString, body);
        QFETCH(QString, said);
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(layClinicFiles(folder));
        QVERIFY(onServer(folder, QStringLiteral("CREATE FUNCTION fault() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN %1 END$$")
                                     .arg(body)));
        QVERIFY(onServer(folder, QStringLiteral("CREATE TRIGGER fault BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION fault()")
                                     .arg(table)));
        const QList<Dump> before = serverSnapshot(folder);

        const ServerMove::Outcome outcome = moveInJob();
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains(said), qPrintable(outcome.error));
        QCOMPARE(examineesOnServer(folder), 0);
        QVERIFY(serverSnapshot(folder) == before);
    }

    // Cancelled with the examinees already written inside the move's
    // transaction (the settings table, copied after them, waits for a lock
    // this test holds): the move rolls back and says nothing was moved.
    void cancelledMidCopyLeavesNoExaminee()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(layClinicFiles(folder));
        QVERIFY(onServer(folder, QStringLiteral("CREATE FUNCTION hold() RETURNS trigger LANGUAGE plpgsql AS "
                                                "$$BEGIN PERFORM pg_advisory_xact_lock_shared(7207); RETURN NEW; END$$")));
        QVERIFY(onServer(folder, QStringLiteral("CREATE TRIGGER hold BEFORE INSERT ON theme FOR EACH ROW EXECUTE FUNCTION hold()")));
        const QList<Dump> before = serverSnapshot(folder);
        Connection lock(QString(), folder.serverDatabase());
        QVERIFY(run(lock, QStringLiteral("SELECT pg_advisory_lock(7207)")));

        MoveJob move;
        const auto moveWaits = [&lock] {
            QSqlQuery q(lock.db());
            return q.exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted "
                                         "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())"))
                   && q.next() && q.value(0).toInt() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(moveWaits(), 30000);
        move.job.cancel();
        QVERIFY(run(lock, QStringLiteral("SELECT pg_advisory_unlock(7207)")));
        QVERIFY(move.wait());

        const ServerMove::Outcome &outcome = *move.outcome;
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.cancelled);
        QVERIFY2(outcome.error.contains(QStringLiteral("چيزي به سرور منتقل نشد")), qPrintable(outcome.error));
        QVERIFY(outcome.counts.isEmpty() && outcome.checksum.isEmpty());
        QCOMPARE(examineesOnServer(folder), 0);
        QVERIFY(serverSnapshot(folder) == before);
    }

    // The command itself, as a clinic runs it once: the report on standard
    // output, the same checksum as the move in this process made of the same
    // files on another database; a second run is refused in one line.
    void commandLineEndToEnd()
    {
        QString inProcess;
        {
            TestFolder folder;
            QVERIFY(folder.isValid());
            QVERIFY(layClinicFiles(folder));
            const ServerMove::Outcome outcome = moveInJob();
            QVERIFY2(outcome.ok, qPrintable(outcome.error));
            inProcess = outcome.checksum;
        }
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(layClinicFiles(folder));
        const QString program = folder.file(QStringLiteral("Velora-72"));
        QVERIFY(QFile::copy(QStringLiteral(VELORA_PROGRAM), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const Process first = runProgram(program, {QStringLiteral("--migrate-to-postgresql")});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY2(first.err.isEmpty(), qPrintable(first.err));
        const QStringList lines = first.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 10);
        QVERIFY2(lines.at(0).contains(folder.serverDatabase()), qPrintable(lines.at(0)));
        QCOMPARE(lines.mid(1), (QStringList{QStringLiteral("IDE\t3"), QStringLiteral("psps\t2"), QStringLiteral("Answer\t2"),
                                            QStringLiteral("QU\t72"), QStringLiteral("Theme\t1"), QStringLiteral("BinIDE\t1"),
                                            QStringLiteral("Binpsps\t0"), QStringLiteral("BinAnswer\t1"),
                                            QStringLiteral("SHA-256\t") + inProcess}));
        QCOMPARE(examineesOnServer(folder), 7);

        const Process again = runProgram(program, {QStringLiteral("--migrate-to-postgresql")});
        QCOMPARE(again.exitCode, 1);
        QVERIFY(again.out.isEmpty());
        QVERIFY2(again.err.trimmed().count(QLatin1Char('\n')) == 0 && again.err.contains(QStringLiteral("از قبل آزمودني دارد")),
                 qPrintable(again.err));
        QCOMPARE(examineesOnServer(folder), 7);
    }
};

QTEST_MAIN(TestServerMove)
#include "tst_servermove.moc"
