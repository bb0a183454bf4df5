#include "core/DataSource.h"
#include "widgets/Binding.h"
#include "core/Database.h"
#include "core/Digits.h"
#include "core/FileWrite.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <thread>

#include <libpq-fe.h>


namespace {

// What libpq reads from a connection string: keyword -> value of every
// setting it holds; {"error": why} when libpq cannot read it.
QMap<QString, QString> libpqReads(const QString &conninfo)
{
    QMap<QString, QString> read;
    char *why = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &why);
    if (!options) {
        read.insert(QStringLiteral("error"), why ? QString::fromUtf8(why) : QStringLiteral("no memory"));
        PQfreemem(why);
        return read;
    }
    for (const PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val)
            read.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    PQconninfoFree(options);
    return read;
}

} // namespace

class TestDataSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VELORA_START_TEST_ENGINE();
    }

    void filterMatchesFieldNameInAnyCase()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        QVERIFY(folder.addIdentity(QStringLiteral("8")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        for (const QString &name : {QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("CODE")}) {
            QVERIFY(ide.setFilter(name, QStringLiteral("8")));
            QCOMPARE(ide.recordCount(), 1);
            QCOMPARE(ide.field(QStringLiteral("Code")), QStringLiteral("8"));
        }
        QVERIFY(!ide.setFilter(QStringLiteral("Code\" OR 1=1 --"), QStringLiteral("8")));
    }

    void filterValueIsBoundNotPasted_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("matches");
        QTest::newRow("apostrophe matches itself") << QStringLiteral("O'Neil") << 1;
        QTest::newRow("injection matches nothing") << QStringLiteral("x' OR '1'='1") << 0;
        QTest::newRow("other name") << QStringLiteral("O") << 0;
    }
    void filterValueIsBoundNotPasted()
    {
        QFETCH(QString, value);
        QFETCH(int, matches);
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("O'Neil")));
        QVERIFY(folder.addIdentity(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("Smith")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(ide.setFilter(QStringLiteral("LName"), value));
        QCOMPARE(ide.recordCount(), matches);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 2);
    }

    void twoRecordsWithOneCodeYieldTheFirst()
    {
        VELORA_SQLITE_ONLY("the server holds one examinee per code");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("5"), QStringLiteral("first")));
        QVERIFY(folder.addIdentity(QStringLiteral("5"), QStringLiteral("second")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(ide.setFilter(QStringLiteral("code"), QStringLiteral("5")));
        QCOMPARE(ide.field(QStringLiteral("FName")), QStringLiteral("first"));
    }

    void refreshDropsAnUncommittedNewRecord()
    {
        TestFolder folder;
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(!ide.hasCurrent());
        ide.addNew();
        QVERIFY(ide.isNew());
        QVERIFY(ide.setField(QStringLiteral("Code"), QStringLiteral("1")));
        QCOMPARE(ide.recordCount(), 1);
        QVERIFY(ide.refresh());
        QCOMPARE(ide.recordCount(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 0);
    }

    void commitIsSeenByAnotherSourceAfterItRereads()
    {
        TestFolder folder;
        DataSource writer(folder.mainDb(), QStringLiteral("Answer"));
        DataSource reader(folder.mainDb(), QStringLiteral("Answer"));
        QVERIFY(writer.open());
        QVERIFY(reader.open());
        writer.addNew();
        writer.setField(QStringLiteral("Code"), QStringLiteral("3"));
        writer.setField(QStringLiteral("20"), QStringLiteral("6"));
        QVERIFY(writer.update());
        QCOMPARE(reader.recordCount(), 0); // not before it re-reads
        QVERIFY(reader.refresh());
        QCOMPARE(reader.recordCount(), 1);
        QCOMPARE(reader.field(QStringLiteral("20")), QStringLiteral("6"));
        // An emptied answer is stored as no value and read back as empty text.
        QVERIFY(reader.setField(QStringLiteral("20"), QString()));
        QVERIFY(reader.update());
        QVERIFY(folder.scalar(QStringLiteral("SELECT \"20\" FROM Answer")).isNull());
        QVERIFY(writer.setFilter(QStringLiteral("Code"), QStringLiteral("3")));
        QCOMPARE(writer.field(QStringLiteral("20")), QString());
    }

    void failedWriteIsReportedAndKeepsTheEdit()
    {
        TestFolder folder;
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        QVERIFY(folder.addIdentity(QStringLiteral("4")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM IDE")));
        ide.setField(QStringLiteral("FName"), QStringLiteral("new name"));
        QVERIFY(!commitOrReport(ide, nullptr, QStringLiteral("مشخصات آزمودني")));
        QCOMPARE(prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(prompts->texts(QStringLiteral("message")).first().contains(QStringLiteral("مشخصات آزمودني")));
        QCOMPARE(ide.field(QStringLiteral("FName")), QStringLiteral("new name"));
    }

    void missingOrBrokenFilesAreRefusedAndNeverCreated()
    {
        TestFolder folder;
        const QString missing = folder.file(QStringLiteral("absent.skn"));
        DataSource absent(missing, QStringLiteral("IDE"));
        QVERIFY(!absent.open());
        QVERIFY(absent.lastError().contains(missing));
        QVERIFY(!QFileInfo::exists(missing));

        const QString broken = folder.file(QStringLiteral("broken.skn"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        DataSource bad(broken, QStringLiteral("IDE"));
        QVERIFY(!bad.open());
        QVERIFY(bad.lastError().contains(broken));
    }

    void createdFilesArePrivateAndNeverOverwritten()
    {
        VELORA_SQLITE_ONLY("files of their own are SQLite's");
        TestFolder folder;
        const QFileDevice::Permissions perms = QFileInfo(folder.mainDb()).permissions();
        QVERIFY(perms & QFileDevice::ReadOwner);
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        QString error;
        QVERIFY(!Database::createMain(folder.mainDb(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM QU")).toInt(), 72);
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT T11 FROM Theme")).toString(), QStringLiteral("کد آزمودني"));
        // A new file is one plain file, without a log beside it.
        QCOMPARE(folder.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    }

    // One action, one transaction: when the second write fails, the first is
    // taken back too, and both sources again hold their edits as unsaved.
    void transactionRollsBackEveryWriteOfTheAction()
    {
        TestFolder folder;
        QVERIFY(folder.refuse(QStringLiteral("Answer")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        DataSource mother(folder.mainDb(), QStringLiteral("Answer"));
        QVERIFY(DataSource::openAll({&ide, &mother}, nullptr));
        ide.addNew();
        ide.setField(QStringLiteral("Code"), QStringLiteral("7"));
        mother.addNew();
        mother.setField(QStringLiteral("Code"), QStringLiteral("7"));
        {
            Database::Transaction transaction(folder.mainDb());
            QVERIFY(transaction.isActive());
            QVERIFY(ide.update());
            QVERIFY(!ide.isDirty());
            QVERIFY(!mother.update());
            QVERIFY(mother.lastError().contains(QStringLiteral("disk is full")));
        } // left without commit: rolled back
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 0);
        QVERIFY(ide.isNew());
        QVERIFY(ide.isDirty());

        QVERIFY(folder.allow(QStringLiteral("Answer")));
        {
            Database::Transaction transaction(folder.mainDb());
            QVERIFY(ide.update() && mother.update());
            {
                // An inner guard that gives up takes back only its own writes.
                Database::Transaction inner(folder.mainDb());
                QVERIFY(ide.setField(QStringLiteral("FName"), QStringLiteral("x")) && ide.update());
            }
            QCOMPARE(ide.field(QStringLiteral("FName")), QStringLiteral("x"));
            QVERIFY(ide.isDirty());
            QVERIFY(transaction.commit());
        }
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '7' AND FName IS NULL")).toInt(), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '7'")).toInt(), 1);
    }

    void questionsWithoutLoadingTablesTellNoneFromUnreadable()
    {
        TestFolder folder;
        bool ok = false;
        QVERIFY(!Database::hasRecords(folder.mainDb(), QStringLiteral("Answer"), &ok));
        QVERIFY(ok);
        QVERIFY(folder.addIdentity(QStringLiteral("O'1")));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("O'1")));
        QVERIFY(Database::hasRecords(folder.mainDb(), QStringLiteral("Answer"), &ok) && ok);
        QVERIFY(Database::codeExists(folder.mainDb(), QStringLiteral("IDE"), QStringLiteral("O'1"), &ok) && ok);
        QVERIFY(!Database::codeExists(folder.mainDb(), QStringLiteral("IDE"), QStringLiteral("O"), &ok));
        QVERIFY(ok);
        QVERIFY(folder.exec(QStringLiteral("ALTER TABLE psps RENAME TO gone")));
        QString error;
        QVERIFY(!Database::codeExists(folder.mainDb(), QStringLiteral("psps"), QStringLiteral("1"), &ok, &error));
        QVERIFY(!ok);
        // Named as the clinic knows it: the file, or the server and its database.
        QVERIFY2(error.contains(folder.serverDatabase().isEmpty() ? folder.mainDb()
                                                                 : QStringLiteral("/") + folder.serverDatabase()),
                 qPrintable(error));
    }

    void closeAllLetsTheFileBeReplacedAndSourcesGoOn()
    {
        VELORA_SQLITE_ONLY("replacing a file is SQLite's");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1"), QStringLiteral("old")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QCOMPARE(Database::users(folder.mainDb()), 1);
        Database::closeAll();
        // Another file takes the place of the main database.
        TestFolder other;
        QVERIFY(other.addIdentity(QStringLiteral("1"), QStringLiteral("new")));
        QVERIFY(QFile::remove(folder.mainDb()));
        QVERIFY(QFile::copy(other.mainDb(), folder.mainDb()));
        QVERIFY(ide.setFilter(QStringLiteral("Code"), QStringLiteral("1")));
        QCOMPARE(ide.field(QStringLiteral("FName")), QStringLiteral("new"));
    }

    // An existing database without the code indexes gets them at its first opening.
    void codeIndexesAreAddedWhereMissing()
    {
        VELORA_SQLITE_ONLY("files of earlier versions are SQLite files");
        TestFolder folder;
        QVERIFY(folder.exec(QStringLiteral("DROP INDEX IDE_Code")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                              "AND name IN ('IDE_Code', 'psps_Code', 'Answer_Code')")).toInt(), 3);
    }

    // The first start builds the whole schema (statements and the settings
    // record too) and records its steps; on SQLite each file its own.
    void schemaIsBuiltAndVersioned()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM QU")).toInt(), 72);
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT T11 FROM Theme")).toString(), QStringLiteral("کد آزمودني"));
        if (folder.serverDatabase().isEmpty()) {
            QCOMPARE(folder.scalar(QStringLiteral("SELECT group_concat(version) FROM schema_version")).toString(),
                     QStringLiteral("1,7,8,9"));
            QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT group_concat(version) FROM schema_version")).toString(),
                     QStringLiteral("2"));
        } else {
            QCOMPARE(folder.scalar(QStringLiteral("SELECT string_agg(version::text, ',' ORDER BY version) "
                                                  "FROM schema_version")).toString(),
                     QStringLiteral("1,2,3,4,5,6,7,8,9,10"));
        }
        // A second start finds it built and adds nothing.
        QVERIFY(Database::createMain(folder.mainDb()) == !folder.serverDatabase().isEmpty());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM QU")).toInt(), 72);
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT count(*) FROM Theme")).toInt(), 1);
        // A new row's key is known at once: editing it changes that row.
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        ide.addNew();
        QVERIFY(ide.setField(QStringLiteral("Code"), QStringLiteral("11")) && ide.update());
        QVERIFY(ide.setField(QStringLiteral("Group"), QStringLiteral("B")) && ide.update());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT \"Group\" FROM IDE WHERE Code = '11'")).toString(),
                 QStringLiteral("B"));
    }

    // On a server the database itself refuses a second examinee under a code
    // another seat took, and says so.
    void serverKeepsCodesUnique()
    {
        TestFolder folder;
        if (folder.serverDatabase().isEmpty())
            QSKIP("SQLite files keep the program's own check (old files may hold duplicate codes)");
        QVERIFY(folder.addIdentity(QStringLiteral("5")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        ide.addNew();
        ide.setField(QStringLiteral("Code"), QStringLiteral("5"));
        QVERIFY(!ide.update());
        QVERIFY(ide.isNew());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
        // The connection goes on working after the refusal.
        ide.setField(QStringLiteral("Code"), QStringLiteral("6"));
        QVERIFY(ide.update());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 2);
    }

    // A database a newer program built further is refused, not guessed at.
    void newerSchemaIsRefused()
    {
        TestFolder folder;
        if (folder.serverDatabase().isEmpty())
            QSKIP("SQLite files of earlier versions are opened as they are; no step beyond the first is theirs yet");
        QVERIFY(folder.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
                            {Database::schemaVersion() + 1}));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(!ide.open());
        QVERIFY2(ide.lastError().contains(QStringLiteral("نسخه جديدتري از برنامه")), qPrintable(ide.lastError()));
    }

    void engineChoiceIsChecked_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("problem"); // a part of the Persian complaint, "" for none
        const QString server = QStringLiteral("Engine=postgresql\nHost=db.clinic\nName=velora\nUser=room1\n");
        QTest::newRow("no group: SQLite") << QString() << false << QString();
        QTest::newRow("sqlite") << QStringLiteral("Engine=SQLite\n") << false << QString();
        QTest::newRow("server") << server << true << QString();
        QTest::newRow("unknown engine") << QStringLiteral("Engine=mysql\n") << false << QStringLiteral("mysql");
        QTest::newRow("no host") << QStringLiteral("Engine=postgresql\nName=v\nUser=u\n") << true << QStringLiteral("Host");
        QTest::newRow("bad port") << server + QStringLiteral("Port=99999\n") << true << QStringLiteral("99999");
        QTest::newRow("bad ssl mode") << server + QStringLiteral("SslMode=sometimes\n") << true << QStringLiteral("sometimes");
        QTest::newRow("password refused") << server + QStringLiteral("Password=secret\n") << true << QStringLiteral(".pgpass");
        QTest::newRow("option smuggled in") << server + QStringLiteral("SslRootCert=\"a;sslmode=disable\"\n") << true
                                            << QStringLiteral(";");
        QTest::newRow("quote in the certificate's path") << server + QStringLiteral("SslRootCert=/etc/o'neil/ca.crt\n")
                                                        << true << QString();
    }
    void engineChoiceIsChecked()
    {
        QFETCH(QString, lines);
        QFETCH(bool, server);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("Velora-72.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        if (!lines.isEmpty())
            ini.write("[Database]\n" + lines.toUtf8());
        ini.close();
        const DatabaseSettings::Choice choice = DatabaseSettings::read(ini.fileName());
        QCOMPARE(choice.isServer(), server);
        if (problem.isEmpty()) {
            QVERIFY2(choice.problem.isEmpty(), qPrintable(choice.problem));
        } else {
            QVERIFY(choice.problem.contains(problem));
            QVERIFY(choice.problem.contains(QStringLiteral("[Database]")));
        }
        if (server && problem.isEmpty()) {
            QCOMPARE(choice.sslMode, QStringLiteral("verify-full")); // the safe default
            QCOMPARE(choice.port, 5432);
        }
    }

    // Names and paths with a quote, a backslash or a blank reach libpq whole,
    // read back by libpq's own parser from the string pg_dump is given and
    // from each option the program's connection carries.
    void connectionValuesReachLibpqWhole_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << QStringLiteral("/etc/clinic/o'neil/ca.crt") << QStringLiteral("velora");
        QTest::newRow("backslash and blank") << QStringLiteral("C:\\Clinic Files\\ca.crt") << QStringLiteral("my clinic");
        QTest::newRow("all, doubled") << QStringLiteral("/a''b\\\\ c /'x'.crt") << QStringLiteral("o'neil\\db");
        QTest::newRow("ends in a backslash") << QStringLiteral("/certs\\") << QStringLiteral("db'");
    }
    void connectionValuesReachLibpqWhole()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, name);
        DatabaseSettings::Choice c;
        c.engine = DatabaseSettings::Engine::PostgreSQL;
        c.host = QStringLiteral("db.clinic");
        c.port = 6543;
        c.name = name;
        c.user = QStringLiteral("room 1");
        c.sslMode = QStringLiteral("verify-ca");
        c.sslRootCert = certificate;
        const QMap<QString, QString> expected{{QStringLiteral("host"), c.host},
                                              {QStringLiteral("port"), QStringLiteral("6543")},
                                              {QStringLiteral("dbname"), name},
                                              {QStringLiteral("user"), c.user},
                                              {QStringLiteral("sslmode"), c.sslMode},
                                              {QStringLiteral("sslrootcert"), certificate},
                                              {QStringLiteral("connect_timeout"), QStringLiteral("10")},
                                              {QStringLiteral("application_name"), QStringLiteral("Velora-72 backup")}};
        QCOMPARE(libpqReads(DatabaseSettings::connectionString(c, QStringLiteral("Velora-72 backup"))), expected);
        for (const QString &option : DatabaseSettings::connectionOptions(c, QStringLiteral("Velora-72 backup"))) {
            const QMap<QString, QString> one = libpqReads(option);
            QCOMPARE(one.size(), 1);
            QCOMPARE(one.first(), expected.value(one.firstKey()));
        }
    }

    // The shared connections belong to the GUI thread: a worker that reaches
    // for them stops the program, saying why, rather than share a connection
    // across threads. Seen from outside, in a copy of this test program.
    void sharedConnectionsRefuseOtherThreads()
    {
        if (qEnvironmentVariableIsSet("VELORA_ACQUIRE_ON_WORKER")) {
            std::thread worker([] { Database::acquire(QDir::temp().filePath(QStringLiteral("never/Velstore.skn"))); });
            worker.join();
            QFAIL("the worker was let through");
        }
        VELORA_SQLITE_ONLY("the same check in both runs");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELORA_ACQUIRE_ON_WORKER"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sharedConnectionsRefuseOtherThreads")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray said = child.readAll();
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(said.contains("off the GUI thread"), said.constData());
        // On the GUI thread the same call is answered, with a reason.
        QString why;
        QVERIFY(Database::acquire(QDir::temp().filePath(QStringLiteral("never/Velstore.skn")), &why).isEmpty());
        QVERIFY(!why.isEmpty());
    }

    // A server that cannot be reached stops the program with the server's
    // own words, and no local file is made in its place.
    void unreachableServerIsReportedWithoutFallback()
    {
        QTemporaryDir dir;
        ProgramFolder::setPath(dir.path());
        TestServer::chooseUnreachableServer(dir.filePath(QStringLiteral("Velora-72.ini")));
        QVERIFY(Database::isOnServer(Database::mainPath()));
        DataSource ide(Database::mainPath(), QStringLiteral("IDE"));
        QVERIFY(!ide.open());
        QVERIFY2(ide.lastError().contains(QStringLiteral("اتصال به سرور بانک اطلاعاتي \u2066127.0.0.1:1/velora\u2069 برقرار نشد")),
                 qPrintable(ide.lastError()));
        QVERIFY2(ide.lastError().contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(ide.lastError()));
        QString error;
        QVERIFY(!Database::createMain(Database::mainPath(), &error));
        QVERIFY(!QFileInfo::exists(Database::mainPath()));
        QVERIFY(!QFileInfo::exists(Database::settingsPath()));
        // A backup copy elsewhere is still a file of its own.
        QVERIFY(!Database::isOnServer(dir.filePath(QStringLiteral("copy/Velstore.skn"))));
        ProgramFolder::setPath(QString());
    }

    void digitsAndCodes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("Persian digits") << QStringLiteral("۸۸") << QStringLiteral("88");
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("٨٨") << QStringLiteral("88");
        QTest::newRow("blanks around") << QStringLiteral(" 88 ") << QStringLiteral("88");
        QTest::newRow("mixed") << QStringLiteral("۱2٣") << QStringLiteral("123");
        QTest::newRow("apostrophe stays") << QStringLiteral("1'1") << QStringLiteral("1'1");
    }
    void digitsAndCodes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QCOMPARE(Digits::examineeCode(typed), code);
    }

    // A full disk: the old file stays whole, the failure says why.
    void replacingAFileOnAFullDiskKeepsTheOldOne()
    {
        SmallDisk disk(256);
        if (!disk.isMounted())
            QSKIP("a small disk of its own needs root to mount");
        const QString path = disk.path() + QStringLiteral("/LogoVelora72.jpg");
        QVERIFY(FileWrite::replace(path, QByteArray(1000, 'a')));
        QVERIFY(FileWrite::isOwnerOnly(path));
        QVERIFY(disk.fill());
        QString error;
        QVERIFY(!FileWrite::replace(path, QByteArray(64 * 1024, 'b'), &error));
        QVERIFY(!error.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(1000, 'a'));
    }
};

QTEST_MAIN(TestDataSource)
#include "tst_datasource.moc"
