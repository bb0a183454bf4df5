// The log of who did what to whose record, on the files and on a server.
#include "core/AuditLog.h"
#include "core/Backup.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "support/HookGuard.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QDateTime>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Row {
    QString action, code, detail, user, computer, time;
};

QVector<Row> rows(const TestFolder &folder)
{
    QVector<Row> all;
    const QString name = QStringLiteral("auditlog_rows");
    {
        QSqlDatabase db;
        if (folder.serverDatabase().isEmpty()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder.mainDb());
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(TestServer::host());
            db.setPort(TestServer::port());
            db.setUserName(TestServer::user());
            db.setDatabaseName(folder.serverDatabase());
        }
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT Action, Code, Detail, UserName, Computer, Time FROM AuditLog ORDER BY RecNo"));
            while (q.next())
                all.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString()});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return all;
}

QStringList actionsOf(const QVector<Row> &all)
{
    QStringList actions;
    for (const Row &r : all)
        actions << r.action + QLatin1Char(' ') + r.code;
    return actions;
}

// A registration as the main window stores it: the identity record and the
// mother's answer record in one transaction.
bool registerExaminee(const QString &code, QString *why)
{
    DataSource identity(Database::mainPath(), QStringLiteral("IDE"));
    DataSource mother(Database::mainPath(), QStringLiteral("Answer"));
    if (!identity.open() || !mother.open())
        return false;
    Database::Transaction transaction(Database::mainPath());
    identity.addNew();
    identity.setField(QStringLiteral("Code"), code);
    identity.setField(QStringLiteral("FName"), QStringLiteral("مريم"));
    mother.addNew();
    mother.setField(QStringLiteral("Code"), code);
    if (!identity.update()) {
        *why = identity.lastError();
        return false;
    }
    if (!mother.update()) {
        *why = mother.lastError();
        return false;
    }
    return transaction.commit();
}

} // namespace

class TestAuditLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    // One examinee's way through the clinic leaves one row per action, in
    // order, each naming the examinee, the user and the computer; the
    // identity and interpretation rows come from the saves themselves.
    void walkThroughTheClinic()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QString why;
        QVERIFY2(registerExaminee(QStringLiteral("41"), &why), qPrintable(why));

        DataSource father(Database::mainPath(), QStringLiteral("psps"));
        QVERIFY(father.open());
        QVERIFY(findOrCreateAnswerRecord(father, QStringLiteral("41")));
        for (int item = 1; item <= 30; ++item)
            father.setField(QString::number(item), QStringLiteral("4"));
        QVERIFY(father.update());
        DataSource mother(Database::mainPath(), QStringLiteral("Answer"));
        QVERIFY(mother.setFilter(QStringLiteral("Code"), QStringLiteral("41")));
        QVERIFY(AuditLog::record(AuditLog::Action::AnswersSaved, QStringLiteral("41"),
                                 AuditLog::answersDetail(QStringLiteral("آزمون"), &father, &mother)));
        QVERIFY(AuditLog::record(AuditLog::Action::ScoringRun, QStringLiteral("41"), QString()));

        DataSource identity(Database::mainPath(), QStringLiteral("IDE"));
        QVERIFY(identity.setFilter(QStringLiteral("Code"), QStringLiteral("41")));
        identity.setField(QStringLiteral("Sen"), QStringLiteral("35"));
        identity.setField(QStringLiteral("TafF"), QStringLiteral("تفسير پدر"));
        QVERIFY(identity.update());
        QVERIFY(identity.update()); // nothing changed: nothing to log
        QVERIFY(AuditLog::record(AuditLog::Action::ReportPdf, QStringLiteral("41"),
                                 AuditLog::reportDetail(false, true)));

        const QVector<Row> all = rows(folder);
        QCOMPARE(actionsOf(all), (QStringList{"registration 41", "answers 41", "scoring 41", "identity-change 41",
                                              "interpretation 41", "report-pdf 41"}));
        QCOMPARE(all.at(1).detail, QStringLiteral("آزمون: پدر 30 سوال، مادر 0 سوال"));
        QCOMPARE(all.at(3).detail, QStringLiteral("سن"));
        QCOMPARE(all.at(4).detail, QStringLiteral("تفسير نيمرخ پدر"));
        const QString user = folder.serverDatabase().isEmpty() ? AuditLog::systemUser() : TestServer::user();
        QString previous;
        for (const Row &r : all) {
            QCOMPARE(r.user, user);
            QCOMPARE(r.computer, QSysInfo::machineHostName());
            const QDateTime when = QDateTime::fromString(r.time, Qt::ISODateWithMs);
            QVERIFY2(when.isValid() && when.timeSpec() == Qt::UTC, qPrintable(r.time));
            QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 120);
            QVERIFY(r.time >= previous);
            previous = r.time;
        }

        // What the window and the CSV read: by code and by day.
        QVector<AuditLog::Entry> entries;
        QVERIFY(AuditLog::read({QStringLiteral("41"), QDate::currentDate(), QDate::currentDate()}, &entries));
        QCOMPARE(entries.size(), all.size());
        QVERIFY(AuditLog::read({QStringLiteral("42"), {}, {}}, &entries));
        QVERIFY(entries.isEmpty());
        QVERIFY(AuditLog::read({QString(), QDate::currentDate().addDays(1), {}}, &entries));
        QVERIFY(entries.isEmpty());
    }

    // The row names the account the program runs as, whatever the
    // environment claims: USER and LOGNAME unset, or naming someone else,
    // and a home folder called "home", none of which is a user.
    void userIsTheAccount_data()
    {
        QTest::addColumn<bool>("unset");
        QTest::newRow("USER and LOGNAME unset") << true;
        QTest::newRow("USER and LOGNAME lie") << false;
    }
    void userIsTheAccount()
    {
        QFETCH(bool, unset);
        TestFolder folder;
        QVERIFY(folder.isValid());
        if (!folder.serverDatabase().isEmpty())
            QSKIP("on a server the row names the login, written by the server itself");

        // The account as the system names it, asked apart from the program.
        QProcess id;
        id.start(QStringLiteral("id"), {QStringLiteral("-un")});
        QVERIFY(id.waitForFinished(10000) && id.exitCode() == 0);
        const QString account = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
        QVERIFY(!account.isEmpty());

        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("home")));
        const char *names[] = {"USER", "LOGNAME", "USERNAME", "HOME"};
        QByteArray saved[4];
        bool had[4];
        for (int i = 0; i < 4; ++i) {
            had[i] = qEnvironmentVariableIsSet(names[i]);
            saved[i] = qgetenv(names[i]);
        }
        for (const char *name : {"USER", "LOGNAME", "USERNAME"}) {
            if (unset)
                qunsetenv(name);
            else
                qputenv(name, "nobody-here");
        }
        qputenv("HOME", QFile::encodeName(base.path() + QStringLiteral("/home")));
        const bool written = AuditLog::record(AuditLog::Action::ReportPrinted, QStringLiteral("61"), QString());
        for (int i = 0; i < 4; ++i) {
            if (had[i])
                qputenv(names[i], saved[i]);
            else
                qunsetenv(names[i]);
        }
        QVERIFY(written);
        const QVector<Row> all = rows(folder);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().user, account);
    }

    // A row the database refuses: inside an action's transaction the action
    // fails with it and nothing of it stays; outside one the action is done
    // and the failure is told, never dropped.
    void refusedRowIsNeverSilent()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.refuse(QStringLiteral("AuditLog"), QStringLiteral("INSERT"), QStringLiteral("log disk full")));
        QString why;
        QVERIFY(!registerExaminee(QStringLiteral("51"), &why));
        QVERIFY2(why.contains(QStringLiteral("log disk full")), qPrintable(why));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Answer")).toInt(), 0);

        QStringList told;
        {
            HookGuard<std::function<void(const QString &)>> handler(AuditLog::failureHandler(),
                                                                     [&told](const QString &message) { told << message; });
            QVERIFY(!AuditLog::record(AuditLog::Action::ReportPrinted, QStringLiteral("51"), QString()));
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("کد 51")) && told.first().contains(QStringLiteral("log disk full")),
                 qPrintable(told.first()));

        QVERIFY(folder.allow(QStringLiteral("AuditLog")));
        QVERIFY2(registerExaminee(QStringLiteral("51"), &why), qPrintable(why));
        QCOMPARE(actionsOf(rows(folder)), QStringList{"registration 51"});
    }

    // On a server the seats only add rows: a change, a removal and emptying
    // the table are refused, for the table's owner too.
    void seatCannotRewriteTheTrail_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("delete") << "DELETE FROM AuditLog";
        QTest::newRow("update") << "UPDATE AuditLog SET Code = 'x'";
        QTest::newRow("truncate") << "TRUNCATE AuditLog";
    }

    void seatCannotRewriteTheTrail()
    {
        QFETCH(QString, sql);
        TestFolder folder;
        QVERIFY(folder.isValid());
        if (folder.serverDatabase().isEmpty())
            QSKIP("one seat per SQLite folder: the files are the user's own");
        QVERIFY(AuditLog::record(AuditLog::Action::Deletion, QStringLiteral("61"), QString()));
        QVERIFY(!folder.exec(sql));
        QCOMPARE(actionsOf(rows(folder)), QStringList{"deletion 61"});
        // Adding stays open to the seat.
        QVERIFY(folder.exec(QStringLiteral("INSERT INTO AuditLog (Action, Code) VALUES ('backup', '')")));
        QCOMPARE(rows(folder).size(), 2);
    }

    // A file of an earlier version gets the log, as a recorded step, the
    // first time it is opened.
    void earlierFileGetsTheLog()
    {
        VELORA_SQLITE_ONLY("files of earlier versions are SQLite files");
        TestFolder folder;
        QVERIFY(folder.exec(QStringLiteral("DROP TABLE AuditLog")));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM schema_version WHERE version = 8")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT group_concat(version) FROM schema_version")).toString(),
                 QStringLiteral("1,7,8"));
        QVERIFY(AuditLog::record(AuditLog::Action::Export, QString(), QString()));
        QCOMPARE(actionsOf(rows(folder)), QStringList{"export "});
    }

    // A restore keeps the trail of the database it replaces (rows written
    // after the backup was made included), and the restore's own row lands
    // in the restored database.
    void restoreKeepsTheTrail()
    {
        VELORA_SQLITE_ONLY("a seat does not restore a server");
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(AuditLog::record(AuditLog::Action::ScoringRun, QStringLiteral("71"), QString()));
        QTemporaryDir out;
        const QString backup = out.filePath(QStringLiteral("copy.mdbB"));
        QString error;
        QVERIFY2(Backup::backupDatabase(folder.mainDb(), backup, {}, &error), qPrintable(error));
        QVERIFY(AuditLog::record(AuditLog::Action::Backup, QString(), backup));
        QVERIFY(AuditLog::record(AuditLog::Action::Deletion, QStringLiteral("71"), QString()));

        QString kept;
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error), Backup::RestoreResult::Restored);
        QVERIFY(AuditLog::record(AuditLog::Action::Restore, QString(), backup));
        QCOMPARE(actionsOf(rows(folder)),
                 (QStringList{"scoring 71", "backup ", "deletion 71", "restore "}));
    }
};

QTEST_GUILESS_MAIN(TestAuditLog)
#include "tst_auditlog.moc"
