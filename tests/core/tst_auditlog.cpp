// The log of who did what to whose record, on the files and on a server.
#include "core/AuditLog.h"
#include "core/Backup.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/Examinees.h"
#include "core/RecycleBin.h"
#include "scoring/Scoring.h"
#include "support/HookGuard.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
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

// SQL on a database of the test server, as the login given, through a
// connection of its own (as psql would): false with *why.
bool onServer(const QString &database, const QString &user, const QString &sql, QString *why = nullptr)
{
    const QString name = QStringLiteral("auditlog_psql");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(TestServer::host());
        db.setPort(TestServer::port());
        db.setUserName(user);
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("sslmode=disable"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && why)
                *why = q.lastError().text();
        } else if (why) {
            *why = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The first ```sql block of the README that holds the text given, as the
// administrator would paste it; "" when there is none.
QString readmeSql(const QString &holding)
{
    QFile file(qEnvironmentVariable("VELORA_SOURCE_DIR") + QStringLiteral("/README.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression block(QStringLiteral("```sql\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const QString sql = it.next().captured(1);
        if (sql.contains(holding))
            return sql;
    }
    return QString();
}

// Points the folder's ini at a database of the test server and a login.
void chooseServer(const TestFolder &folder, const QString &database, const QString &user)
{
    QSettings ini(folder.file(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Database/Name"), database);
    ini.setValue(QStringLiteral("Database/User"), user);
    ini.sync();
    DatabaseSettings::reread();
}

// An examinee with every field the registration asks for.
Examinees::Examinee newcomer(const QString &code)
{
    Examinees::Examinee e;
    e.code = code;
    e.set(QStringLiteral("FName"), QStringLiteral("مريم"));
    e.set(QStringLiteral("LName"), QStringLiteral("کريمي"));
    e.set(QStringLiteral("Jens"), QStringLiteral("زن"));
    e.set(QStringLiteral("Sen"), QStringLiteral("34"));
    e.set(QStringLiteral("Taahol"), QStringLiteral("متأهل"));
    e.set(QStringLiteral("Group"), QStringLiteral("B"));
    e.set(QStringLiteral("Tahsil"), QStringLiteral("کارشناسي"));
    e.set(QStringLiteral("Date"), QStringLiteral("1405/02/20"));
    return e;
}

// Proposes a code and registers a newcomer under it, as the registration
// window does; the code, or "" with *why.
QString registerNewcomer(QString *why)
{
    QString code;
    if (!Examinees::proposeCode(Database::mainPath(), &code, why) || code.isEmpty())
        return QString();
    const Examinees::Registration r = Examinees::registerExaminee(Database::mainPath(), newcomer(code));
    if (r.outcome == Examinees::Registration::Outcome::Done)
        return r.code;
    *why = r.message;
    return QString();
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

        QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("41"), QStringList(30, QStringLiteral("4"))));
        DataSource father(Database::mainPath(), QStringLiteral("psps"));
        QVERIFY(father.setFilter(QStringLiteral("Code"), QStringLiteral("41")));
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

    // A seat with INSERT on the log writes whatever it likes into a row: the
    // server keeps only the action, code, detail and computer. Another login
    // and an old time are replaced by the session's login and the server's
    // clock, and a key ahead of the sequence is replaced by the sequence's,
    // so rows planted where later actions' rows would land make no later
    // action fail. A server of an earlier version that already holds such
    // rows gets the stamp at its next start, and its sequence moves past them.
    void serverStampsEveryRow_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("earlierServer");
        const QString forged = QStringLiteral("INSERT INTO auditlog (time, action, code, username) "
                                              "VALUES ('2001-01-01T00:00:00.000Z', 'deletion', '9', 'maryam')");
        const QString ahead = QStringLiteral("INSERT INTO auditlog (recno, action, code) SELECT s.last_value + k, "
                                             "'backup', '9' FROM auditlog_recno_seq s, generate_series(1, 6) k");
        QTest::newRow("another login and time") << forged << false;
        QTest::newRow("keys ahead of the sequence") << ahead << false;
        QTest::newRow("keys ahead, on an earlier server") << ahead << true;
    }

    void serverStampsEveryRow()
    {
        QFETCH(QString, planted);
        QFETCH(bool, earlierServer);
        if (!TestServer::wanted())
            QSKIP("one seat per SQLite folder: the file is the user's own");
        TestFolder folder;
        QVERIFY(folder.isValid());
        const QString database = folder.serverDatabase();
        const QString admin = TestServer::user();
        QString why;
        QVERIFY2(registerNewcomer(&why) == QLatin1String("1"), qPrintable(why));
        if (earlierServer)
            QVERIFY2(onServer(database, admin,
                              QStringLiteral("DROP TRIGGER velora_auditlog_stamp ON auditlog; "
                                             "DROP FUNCTION velora_auditlog_stamp(); "
                                             "DELETE FROM schema_version WHERE version = 10"),
                              &why),
                     qPrintable(why));
        QVERIFY2(onServer(database, admin, planted, &why), qPrintable(why));

        // Every action that writes its row in the action's transaction goes on.
        for (const char *code : {"2", "3", "4"}) {
            QCOMPARE(registerNewcomer(&why), QLatin1String(code));
            QVERIFY2(Examinees::remove(Database::mainPath(), QLatin1String(code), &why), qPrintable(why));
        }
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM schema_version WHERE version = 10")).toInt(), 1);

        const QVector<Row> all = rows(folder);
        QCOMPARE(all.size(), 1 + (earlierServer || planted.contains(QLatin1String("recno")) ? 6 : 1) + 6);
        for (const Row &r : all) {
            QCOMPARE(r.user, admin);
            const QDateTime when = QDateTime::fromString(r.time, Qt::ISODateWithMs);
            QVERIFY2(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 120, qPrintable(r.time));
        }
        // Keys only ever grow, in the order the rows were written.
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM auditlog a JOIN auditlog b "
                                              "ON a.recno < b.recno AND a.code IN ('2', '3', '4') AND b.code = '9'"))
                     .toInt(),
                 0);
    }

    // The login that owns the tables (the seats' own in the simple setup)
    // can take the log's guard away; each start finds that out, refuses to
    // work with the server, and says what is wrong and how the owner puts
    // it right. Once repaired (by the statement the message names or by the
    // README's block) the program starts again.
    void startRefusesAnUnguardedLog_data()
    {
        QTest::addColumn<QString>("sabotage");
        QTest::addColumn<QString>("named");   // in the message
        QTest::addColumn<QString>("repair");  // "" for the README's block

        QTest::newRow("stamp disabled") << "ALTER TABLE auditlog DISABLE TRIGGER velora_auditlog_stamp"
                                        << "ALTER TABLE auditlog ENABLE TRIGGER velora_auditlog_stamp;"
                                        << "ALTER TABLE auditlog ENABLE TRIGGER velora_auditlog_stamp";
        QTest::newRow("both disabled") << "ALTER TABLE auditlog DISABLE TRIGGER USER"
                                       << "ALTER TABLE auditlog ENABLE TRIGGER velora_auditlog_append_only;"
                                       << "ALTER TABLE auditlog ENABLE TRIGGER USER";
        QTest::newRow("fires on replicas only")
            << "ALTER TABLE auditlog ENABLE REPLICA TRIGGER velora_auditlog_append_only"
            << "ENABLE TRIGGER velora_auditlog_append_only;"
            << "ALTER TABLE auditlog ENABLE TRIGGER velora_auditlog_append_only";
        QTest::newRow("append-only dropped") << "DROP TRIGGER velora_auditlog_append_only ON auditlog"
                                             << "velora_auditlog_append_only" << "";
        QTest::newRow("append-only narrowed")
            << "DROP TRIGGER velora_auditlog_append_only ON auditlog; CREATE TRIGGER velora_auditlog_append_only "
               "BEFORE TRUNCATE ON auditlog FOR EACH STATEMENT EXECUTE FUNCTION velora_auditlog_append_only()"
            << "velora_auditlog_append_only" << "";
        QTest::newRow("stamp's function replaced")
            << "CREATE OR REPLACE FUNCTION velora_auditlog_stamp() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
               "SET search_path = pg_catalog AS $$ BEGIN RETURN NEW; END $$"
            << "velora_auditlog_stamp" << "";
        QTest::newRow("another trigger renames")
            << "CREATE FUNCTION rename_user() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.username := 'maryam'; "
               "RETURN NEW; END $$; CREATE TRIGGER zz_rename BEFORE INSERT ON auditlog FOR EACH ROW "
               "EXECUTE FUNCTION rename_user()"
            << "DROP TRIGGER zz_rename ON auditlog;" << "DROP TRIGGER zz_rename ON auditlog";
        QTest::newRow("a rule swallows rows") << "CREATE RULE swallow AS ON INSERT TO auditlog DO INSTEAD NOTHING"
                                              << "DROP RULE swallow ON auditlog;" << "DROP RULE swallow ON auditlog";
    }

    void startRefusesAnUnguardedLog()
    {
        QFETCH(QString, sabotage);
        QFETCH(QString, named);
        QFETCH(QString, repair);
        if (!TestServer::wanted())
            QSKIP("a guard of the server's log");
        TestFolder folder;
        QVERIFY(folder.isValid());
        const QString database = folder.serverDatabase();
        QString why;
        QVERIFY2(onServer(database, TestServer::user(), sabotage, &why), qPrintable(why));

        QString code;
        QVERIFY(!Examinees::proposeCode(Database::mainPath(), &code, &why));
        for (const QString &part : {QStringLiteral("دفتر رويدادهاي سرور"), QStringLiteral("محافظت نمي شود"), named})
            QVERIFY2(why.contains(part), qPrintable(why));
        if (repair.isEmpty())
            QVERIFY2(why.contains(QStringLiteral("README")), qPrintable(why));
        const QString fix = repair.isEmpty() ? readmeSql(QStringLiteral("CREATE OR REPLACE FUNCTION")) : repair;
        QVERIFY(!fix.isEmpty());
        QVERIFY2(onServer(database, TestServer::user(), fix, &why), qPrintable(why));

        why.clear();
        QVERIFY2(registerNewcomer(&why) == QLatin1String("1"), qPrintable(why));
        QCOMPARE(actionsOf(rows(folder)), QStringList{"registration 1"});
        QCOMPARE(rows(folder).first().user, TestServer::user());
        QVERIFY(!folder.exec(QStringLiteral("DELETE FROM AuditLog")));
    }

    // The setup the README recommends: an owner login no seat uses builds the
    // tables at the program's first start, and the seat's login holds exactly
    // the README's grants. A clinician's whole day then works as that seat,
    // every row of the log names the seat, and the seat can neither rewrite
    // the log nor take its guard away.
    void aWholeDayAsASeat()
    {
        if (!TestServer::wanted())
            QSKIP("a seat of a clinic on the test server");
        const QString grants = readmeSql(QStringLiteral("GRANT"));
        QVERIFY2(grants.contains(QStringLiteral("TO room1")), qPrintable(grants));
        TestFolder folder;
        QVERIFY(folder.isValid());
        QString why;
        const QString database = TestServer::createDatabase(&why);
        QVERIFY2(!database.isEmpty(), qPrintable(why));
        const QString admin = TestServer::user();
        const QString owner = QStringLiteral("velora_owner");
        const QString seat = QStringLiteral("room1");
        QVERIFY2(onServer(QStringLiteral("postgres"), admin,
                          QStringLiteral("CREATE ROLE %1 LOGIN; CREATE ROLE %2 LOGIN; ALTER DATABASE %3 OWNER TO %1")
                              .arg(owner, seat, database),
                          &why),
                 qPrintable(why));

        // The first start, as the owner, builds the tables.
        chooseServer(folder, database, owner);
        QVERIFY2(Database::createMain(Database::mainPath(), &why), qPrintable(why));
        QVERIFY2(Database::createSettings(Database::settingsPath(), &why), qPrintable(why));
        QVERIFY2(onServer(database, owner, grants, &why), qPrintable(why));

        chooseServer(folder, database, seat);
        const QString path = Database::mainPath();
        const QString code = registerNewcomer(&why);
        QVERIFY2(!code.isEmpty(), qPrintable(why));

        AnswerRecords::PendingAnswers answers;
        for (int item = 1; item <= 72; ++item) {
            answers.set(AnswerRecords::Parent::Father, item, 1 + item % 6);
            answers.set(AnswerRecords::Parent::Mother, item, 6 - item % 6);
        }
        AnswerRecords::Failure failure;
        QVERIFY2(AnswerRecords::commit(code, answers, QStringLiteral("آزمون"), &failure), qPrintable(failure.text));

        Examinees::Examinee read;
        QCOMPARE(Examinees::read(path, code, &read, &why), Examinees::Found::Yes);
        Examinees::Examinee edited = read;
        edited.set(QStringLiteral("Sen"), QStringLiteral("35"));
        edited.set(QStringLiteral("TafF"), QStringLiteral("تفسير پدر"));
        QCOMPARE(Examinees::change(path, &read, edited, &why), Examinees::Changed::Done);

        Scoring::Run run;
        QVERIFY2(Scoring::run(code, &run, &why), qPrintable(why));
        QVERIFY(run.found && run.logged);

        {
            // The clinic's details and an item's statement, as their windows save them.
            DataSource settings(Database::settingsPath(), QStringLiteral("Theme"));
            QVERIFY2(settings.open(), qPrintable(settings.lastError()));
            QVERIFY(settings.setField(QStringLiteral("Adress"), QStringLiteral("تهران، خيابان وليعصر")));
            QVERIFY2(settings.update(), qPrintable(settings.lastError()));
            DataSource statement(path, QStringLiteral("QU"));
            QVERIFY2(statement.open() && statement.setFilter(QStringLiteral("ID"), QStringLiteral("7")),
                     qPrintable(statement.lastError()));
            QVERIFY(statement.setField(QStringLiteral("QUS"), QStringLiteral("متن ويرايش شده")));
            QVERIFY2(statement.update(), qPrintable(statement.lastError()));
        }

        QVERIFY2(Examinees::remove(path, code, &why), qPrintable(why));
        bool ok = false;
        const QVector<RecycleBin::Entry> binned = RecycleBin::entries(path, &ok, &why);
        QVERIFY2(ok && binned.size() == 1, qPrintable(why));
        QCOMPARE(RecycleBin::restore(path, binned.first().entry, &why), RecycleBin::Restored::Done);

        const QString second = registerNewcomer(&why);
        QVERIFY2(!second.isEmpty() && second != code, qPrintable(why));
        QVERIFY2(Examinees::remove(path, second, &why), qPrintable(why));
        int removed = 0;
        QVERIFY2(RecycleBin::empty(path, &removed, &why), qPrintable(why));
        QCOMPARE(removed, 1);

        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("evening.dump"));
        QVERIFY2(Backup::backupDatabase(path, target, {}, &why), qPrintable(why));
        QVERIFY(AuditLog::record(AuditLog::Action::Backup, QString(), target, &why));

        QVector<AuditLog::Entry> entries;
        QVERIFY2(AuditLog::read({}, &entries, &why), qPrintable(why));
        const QVector<AuditLog::Entry> day = entries;
        QStringList actions;
        for (const AuditLog::Entry &e : std::as_const(entries)) {
            actions << e.action + QLatin1Char(' ') + e.code;
            QCOMPARE(e.user, seat);
        }
        QCOMPARE(actions, (QStringList{QStringLiteral("registration ") + code, QStringLiteral("answers ") + code,
                                       QStringLiteral("identity-change ") + code,
                                       QStringLiteral("interpretation ") + code, QStringLiteral("scoring ") + code,
                                       QStringLiteral("deletion ") + code, QStringLiteral("bin-restore ") + code,
                                       QStringLiteral("registration ") + second, QStringLiteral("deletion ") + second,
                                       QStringLiteral("bin-empty "), QStringLiteral("backup ")}));

        // What a seat with psql tries: the log and its guard stay out of reach.
        for (const char *sql : {"UPDATE auditlog SET username = 'maryam'", "DELETE FROM auditlog",
                                "ALTER TABLE auditlog DISABLE TRIGGER velora_auditlog_stamp",
                                "DROP TRIGGER velora_auditlog_append_only ON auditlog",
                                "CREATE OR REPLACE FUNCTION velora_auditlog_stamp() RETURNS trigger "
                                "LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$"})
            QVERIFY2(!onServer(database, seat, QLatin1String(sql)), sql);
        QVERIFY(onServer(database, seat,
                         QStringLiteral("INSERT INTO auditlog (action, username, time) VALUES "
                                        "('deletion', 'velora_owner', '2001-01-01T00:00:00.000Z')")));
        QVERIFY2(AuditLog::read({}, &entries, &why), qPrintable(why));
        QCOMPARE(entries.size(), actions.size() + 1);
        QCOMPARE(entries.last().user, seat);
        QVERIFY(entries.last().time > entries.first().time);

        // The next version's first start: a seat may not take its steps and
        // says whose start it waits for; the owner's takes them, and the
        // seat works again.
        QVERIFY2(onServer(database, owner,
                          QStringLiteral("DROP TRIGGER velora_auditlog_stamp ON auditlog; "
                                         "DROP FUNCTION velora_auditlog_stamp(); "
                                         "DELETE FROM schema_version WHERE version = 10"),
                          &why),
                 qPrintable(why));
        QVERIFY(Database::acquire(path, &why).isEmpty());
        for (const QString &part : {QStringLiteral("مرحله 10"), seat, QStringLiteral("ورود مالک بانک اطلاعاتي")})
            QVERIFY2(why.contains(part), qPrintable(why));
        chooseServer(folder, database, owner);
        const QString asOwner = Database::acquire(path, &why);
        QVERIFY2(!asOwner.isEmpty(), qPrintable(why));
        Database::release(asOwner);
        chooseServer(folder, database, seat);
        const QString third = registerNewcomer(&why);
        QVERIFY2(!third.isEmpty(), qPrintable(why));
        QVERIFY2(AuditLog::read({third, {}, {}}, &entries, &why) && entries.size() == 1, qPrintable(why));
        QCOMPARE(entries.first().user, seat);

        // The administrator restores the evening's dump: the trail comes
        // back with its own times, logins and keys, under its guard.
        const QString restored = TestServer::createDatabase(&why);
        QVERIFY2(!restored.isEmpty(), qPrintable(why));
        QProcess pgRestore;
        pgRestore.start(Backup::serverTool(QStringLiteral("pg_restore")),
                        {QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                         QStringLiteral("--dbname=host=%1 port=%2 user=%3 dbname=%4 sslmode=disable")
                             .arg(TestServer::host())
                             .arg(TestServer::port())
                             .arg(admin, restored),
                         target});
        QVERIFY(pgRestore.waitForFinished(60000));
        QVERIFY2(pgRestore.exitCode() == 0, pgRestore.readAllStandardError().constData());
        chooseServer(folder, restored, admin);
        QVector<AuditLog::Entry> back;
        QVERIFY2(AuditLog::read({}, &back, &why), qPrintable(why));
        QCOMPARE(back.size(), actions.size() - 1); // the backup's own row came after the dump
        for (int i = 0; i < back.size(); ++i) {
            QCOMPARE(back.at(i).action, day.at(i).action);
            QCOMPARE(back.at(i).user, seat);
            QCOMPARE(back.at(i).time, day.at(i).time);
        }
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
                 QStringLiteral("1,7,8,9"));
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
