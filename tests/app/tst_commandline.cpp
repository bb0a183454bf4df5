#include "core/BackupCrypt.h"
#include "core/Database.h"
#include "core/SingleInstance.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonArray>
#include <QThread>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The program as a clinic's scheduler starts it: no display, no platform
// chosen in the environment.
QProcessEnvironment bareEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        env.remove(QLatin1String(name));
    return env;
}

Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env = bareEnvironment(),
        const QString &workingFolder = QString())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString tool(const QString &name, const QStringList &args)
{
    QProcess p;
    p.start(name, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

bool oneLine(const QString &text) { return !text.trimmed().isEmpty() && text.trimmed().count(QLatin1Char('\n')) == 0; }

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    void init()
    {
        // The program finds its folder beside itself: a copy of it in a test folder.
        // The last test's folder goes first: its end lets go of the program
        // folder, which must then point at the new one.
        m_folder.reset();
        m_folder.reset(new TestFolder);
        QVERIFY(m_folder->isValid());
        m_program = m_folder->file(QStringLiteral("Velora-72"));
        QVERIFY(QFile::copy(QStringLiteral(VELORA_PROGRAM), m_program));
        QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(m_folder->addIdentity(QStringLiteral("7"), QStringLiteral("Sara"), QStringLiteral("Karimi")));
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET TafF = ?"), {QStringLiteral("Saved father text QX")}));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("psps"), QStringLiteral("7"), QStringList(72, QStringLiteral("5"))));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("7"), QStringList(60, QStringLiteral("2"))));
        QVERIFY(m_folder->execSettings(QStringLiteral("UPDATE Theme SET Name = ?"), {QStringLiteral("Rose Clinic")}));
    }

    void helpAndVersion()
    {
        const Run help = run(m_program, {QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains(QStringLiteral("استفاده بدون پنجره")));
        QVERIFY(help.out.contains(QStringLiteral("Command-line use")));
        QVERIFY(help.out.contains(QStringLiteral("--report-pdf CODE FILE")));
        QVERIFY(help.out.contains(QStringLiteral("--migrate-to-postgresql")));
        QVERIFY(help.out.contains(QStringLiteral("--export-sav FILE [--group G]")));
        QVERIFY(help.out.contains(QStringLiteral("--verify-backup FILE [--passphrase-file FILE]")));
        QVERIFY(help.out.contains(QStringLiteral("--restore FILE [--passphrase-file FILE]")));
        QVERIFY(help.out.contains(QStringLiteral("--backup FILE [--passphrase-file FILE]")));
        const Run version = run(m_program, {QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(QRegularExpression(QStringLiteral("^Velora-72 \\d+\\.\\d+\\n$")).match(version.out).hasMatch(),
                 qPrintable(version.out));
    }

    // A wrong command line: status 2, one line on standard error, nothing written.
    void misuseSaysWhyInOneLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown command") << QStringList{QStringLiteral("--frobnicate")};
        QTest::newRow("export without file") << QStringList{QStringLiteral("--export-csv")};
        QTest::newRow("export, group H") << QStringList{QStringLiteral("--export-csv"), QStringLiteral("x.csv"),
                                                        QStringLiteral("--group"), QStringLiteral("H")};
        QTest::newRow("export, group without value")
            << QStringList{QStringLiteral("--export-csv"), QStringLiteral("x.csv"), QStringLiteral("--group")};
        QTest::newRow("sav without file") << QStringList{QStringLiteral("--export-sav")};
        QTest::newRow("sav, group H") << QStringList{QStringLiteral("--export-sav"), QStringLiteral("x.sav"),
                                                     QStringLiteral("--group"), QStringLiteral("H")};
        QTest::newRow("report without file") << QStringList{QStringLiteral("--report-pdf"), QStringLiteral("7")};
        QTest::newRow("report, unknown parent") << QStringList{QStringLiteral("--report-pdf"), QStringLiteral("7"),
                                                               QStringLiteral("x.pdf"), QStringLiteral("--parent=uncle")};
        QTest::newRow("both with interpretation")
            << QStringList{QStringLiteral("--report-pdf"), QStringLiteral("7"), QStringLiteral("x.pdf"),
                           QStringLiteral("--parent"), QStringLiteral("both"), QStringLiteral("--with-interpretation")};
        QTest::newRow("backup, two files") << QStringList{QStringLiteral("--backup"), QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("move with a file") << QStringList{QStringLiteral("--migrate-to-postgresql"), QStringLiteral("x")};
        QTest::newRow("verify without file") << QStringList{QStringLiteral("--verify-backup")};
        QTest::newRow("restore without file") << QStringList{QStringLiteral("--restore")};
        QTest::newRow("verify, passphrase file without value")
            << QStringList{QStringLiteral("--verify-backup"), QStringLiteral("a"), QStringLiteral("--passphrase-file")};
        QTest::newRow("backup, empty passphrase file")
            << QStringList{QStringLiteral("--backup"), QStringLiteral("a"), QStringLiteral("--passphrase-file=")};
        QTest::newRow("restore, passphrase file twice")
            << QStringList{QStringLiteral("--restore"), QStringLiteral("a"), QStringLiteral("--passphrase-file"),
                           QStringLiteral("p"), QStringLiteral("--passphrase-file=q")};
        QTest::newRow("backup, foreign option") << QStringList{QStringLiteral("--backup"), QStringLiteral("a"),
                                                               QStringLiteral("--group"), QStringLiteral("A")};
        QTest::newRow("log, since not a date") << QStringList{QStringLiteral("--audit-log"), QStringLiteral("l.csv"),
                                                               QStringLiteral("--since"), QStringLiteral("1403/01/01")};
        QTest::newRow("log, since a Persian year") << QStringList{QStringLiteral("--audit-log"), QStringLiteral("l.csv"),
                                                                   QStringLiteral("--since=1403-01-01")};
    }
    void misuseSaysWhyInOneLine()
    {
        QFETCH(QStringList, args);
        QTemporaryDir out;
        const Run r = run(m_program, args, bareEnvironment(), out.path());
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(oneLine(r.err), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(QDir(out.path()).isEmpty());
    }

    // The work fails: status 1, one line.
    void failuresSayWhyInOneLine()
    {
        QTemporaryDir out;
        const QList<QStringList> cases = {
            {QStringLiteral("--report-pdf"), QStringLiteral("999"), out.filePath(QStringLiteral("r.pdf"))},
            {QStringLiteral("--report-pdf"), QStringLiteral("7"), out.filePath(QStringLiteral("r.pdf")),
             QStringLiteral("--parent"), QStringLiteral("mother"), QStringLiteral("--with-interpretation")},
            {QStringLiteral("--export-csv"), out.filePath(QStringLiteral("no/such/folder/x.csv"))},
            {QStringLiteral("--export-csv"), m_folder->mainDb()},
            {QStringLiteral("--export-sav"), out.filePath(QStringLiteral("no/such/folder/x.sav"))},
            {QStringLiteral("--export-sav"), m_folder->mainDb()},
            // The folder keeps its files: there is no server to move them to.
            {QStringLiteral("--migrate-to-postgresql")},
        };
        for (const QStringList &args : cases) {
            const Run r = run(m_program, args);
            QVERIFY2(r.exitCode == 1, qPrintable(args.join(QLatin1Char(' ')) + QLatin1String(": ") + r.err));
            QVERIFY2(oneLine(r.err), qPrintable(r.err));
        }
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("r.pdf"))));
        // The database was not touched by the refused export onto it.
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
    }

    // A clinic kept on a server: the backup is pg_dump's, checked and
    // owner-only. In the run on files the folder is pointed at a server that
    // does not answer: the backup fails with pg_dump's reason and leaves no
    // file, and the export fails rather than read the database file lying
    // in the folder.
    void backupOfAServerClinic()
    {
        if (!TestServer::wanted())
            TestServer::chooseUnreachableServer(m_folder->file(QStringLiteral("Velora-72.ini")));
        QTemporaryDir out;
        const QString dump = out.filePath(QStringLiteral("nightly.dump"));
        const Run backup = run(m_program, {QStringLiteral("--backup"), dump});
        QVERIFY(backup.out.isEmpty());
        if (TestServer::wanted()) {
            QVERIFY2(backup.exitCode == 0 && backup.err.isEmpty(), qPrintable(backup.err));
            QVERIFY(!(QFileInfo(dump).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
            const QString listed = tool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), dump});
            for (const char *table : {"ide", "psps", "answer", "theme"})
                QVERIFY2(listed.contains(QStringLiteral("TABLE DATA public %1 ").arg(QLatin1String(table))), qPrintable(listed));
            QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("nightly.dump")});
            return;
        }
        QCOMPARE(backup.exitCode, 1);
        QVERIFY2(oneLine(backup.err) && backup.err.contains(QStringLiteral("pg_dump: error:")), qPrintable(backup.err));
        const Run exported = run(m_program, {QStringLiteral("--export-csv"), out.filePath(QStringLiteral("x.csv"))});
        QVERIFY2(exported.exitCode == 1 && oneLine(exported.err) && exported.err.contains(QStringLiteral("سرور")),
                 qPrintable(exported.err));
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A [Database] group the window program would not start with stops
    // every command, rather than let a database file in the folder pass for
    // the clinic's records.
    void unusableDatabaseGroupStopsEveryCommand()
    {
        {
            QSettings ini(m_folder->file(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Engine"), QStringLiteral("oracle"));
        }
        QTemporaryDir out;
        const QList<QStringList> cases = {
            {QStringLiteral("--backup"), out.filePath(QStringLiteral("b.mdbB"))},
            {QStringLiteral("--export-csv"), out.filePath(QStringLiteral("x.csv"))},
            {QStringLiteral("--report-pdf"), QStringLiteral("7"), out.filePath(QStringLiteral("r.pdf"))},
        };
        for (const QStringList &args : cases) {
            const Run r = run(m_program, args);
            QVERIFY2(r.exitCode == 1 && oneLine(r.err) && r.err.contains(QStringLiteral("oracle")),
                     qPrintable(args.first() + QLatin1String(": ") + r.err));
        }
        QVERIFY(QDir(out.path()).isEmpty());
    }

    // Reports as PDF with no display at all, read back by poppler; each
    // parent and both; while the window program holds its lock.
    void reportPdfWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("title");   // whose profile, in the document's title
        QTest::newRow("father with interpretation")
            << QStringList{QStringLiteral("--with-interpretation")} << QStringLiteral("Saved father text QX")
            << QStringLiteral("نيمرخ پدر - Velora-72");
        QTest::newRow("mother") << QStringList{QStringLiteral("--parent"), QStringLiteral("mother")}
                                << QStringLiteral("12")   // her twelve unanswered items
                                << QStringLiteral("نيمرخ مادر - Velora-72");
        QTest::newRow("both") << QStringList{QStringLiteral("--parent=both")} << QStringLiteral("Rose Clinic")
                              << QStringLiteral("نيمرخ پدر و مادر - Velora-72");
    }
    void reportPdfWithoutADisplay()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        QFETCH(QString, title);
        SingleInstance windowProgram(m_folder->path());
        QVERIFY(windowProgram.tryAcquire());
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("report.pdf"));
        // The code as a Persian keyboard types it.
        const Run r = run(m_program, QStringList{QStringLiteral("--report-pdf"), QStringLiteral("۷"), pdf} + options);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.err.isEmpty());
        const QString info = tool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("Title:")) && info.section(QStringLiteral("Title:"), 1).section(QLatin1Char('\n'), 0, 0).trimmed()
                     == title + QStringLiteral(" 7"),
                 qPrintable(info));
        const QString text = tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("Sara Karimi")) && text.contains(QStringLiteral("Rose Clinic")),
                 qPrintable(text));
        QVERIFY2(text.contains(expected), qPrintable(text));
        if (!options.contains(QStringLiteral("--with-interpretation")))
            QVERIFY(!text.contains(QStringLiteral("Saved father text")));
        const QString fonts = tool(QStringLiteral("pdffonts"), {pdf});
        QVERIFY2(fonts.contains(QStringLiteral("Velora")) || fonts.contains(QStringLiteral("Vazir")), qPrintable(fonts));
    }

    // The export from the command line, by group, beside a running window program.
    void exportCsvByGroup()
    {
        QVERIFY(m_folder->addIdentity(QStringLiteral("8"), QStringLiteral("Ali"), QStringLiteral("Rahimi")));
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET \"Group\" = 'C' WHERE Code = '8'")));
        SingleInstance windowProgram(m_folder->path());
        QVERIFY(windowProgram.tryAcquire());
        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("c.csv"));
        const Run r = run(m_program, {QStringLiteral("--export-csv"), csv, QStringLiteral("--group"), QStringLiteral("c")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3);   // heads, one examinee, nothing after the last CRLF
        QVERIFY(lines[1].startsWith("8,Ali,Rahimi,C,"));
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("c-summary.csv"))));
    }

    // The commands leave their rows in the log, and --audit-log writes it as
    // CSV that Python's csv module reads back: Persian heads, the rows in
    // order, a stored text that would start a formula kept as text, and
    // --since leaving out the days before it.
    void auditLogAsCsv()
    {
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("r.pdf"));
        Run r = run(m_program, {QStringLiteral("--report-pdf"), QStringLiteral("7"), pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = run(m_program, {QStringLiteral("--export-csv"), out.filePath(QStringLiteral("e.csv"))});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // A row of an earlier day, as a restored trail holds it: the server
        // stamps every new row with its own time and login, so there the
        // stamp is held off for the fixture.
        const bool server = !m_folder->serverDatabase().isEmpty();
        QVERIFY(!server || m_folder->exec(QStringLiteral("ALTER TABLE AuditLog DISABLE TRIGGER velora_auditlog_stamp")));
        QVERIFY(m_folder->exec(QStringLiteral("INSERT INTO AuditLog (Time, Action, Code, Detail, UserName, Computer) "
                                              "VALUES (?, 'deletion', ?, ?, 'u', 'pc')"),
                               {QStringLiteral("2020-01-02T03:04:05.000Z"), QStringLiteral("=1+2"),
                                QStringLiteral("@SUM(A1), \"quoted\"\nnext")}));
        QVERIFY(!server || m_folder->exec(QStringLiteral("ALTER TABLE AuditLog ENABLE TRIGGER velora_auditlog_stamp")));

        const QString log = out.filePath(QStringLiteral("log.csv"));
        r = run(m_program, {QStringLiteral("--audit-log"), log});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.isEmpty() && r.err.isEmpty());
        const char *script = "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n";
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), log});
        QVERIFY(python.waitForFinished(30000));
        const QJsonArray table = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        QCOMPARE(table.size(), 4);
        QCOMPARE(table.at(0).toArray().at(1).toString(), QStringLiteral("کار"));
        QCOMPARE(table.at(1).toArray().at(1).toString(), QStringLiteral("ذخيره گزارش PDF"));
        QCOMPARE(table.at(1).toArray().at(2).toString(), QStringLiteral("7"));
        QVERIFY(table.at(2).toArray().at(3).toString().startsWith(QStringLiteral("1 آزمودني: ")));
        const QJsonArray fixture = table.at(3).toArray();
        QCOMPARE(fixture.size(), 6);
        QCOMPARE(fixture.at(2).toString(), QStringLiteral("'=1+2"));
        QCOMPARE(fixture.at(3).toString(), QStringLiteral("'@SUM(A1), \"quoted\"\nnext"));
        QCOMPARE(fixture.at(4).toString(), QStringLiteral("u"));

        r = run(m_program, {QStringLiteral("--audit-log"), log, QStringLiteral("--since"), QStringLiteral("2021-01-01")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QByteArray since = readAll(log);
        QVERIFY(!since.contains("2020-01-02"));
        QCOMPARE(since.count("\r\n"), 3); // the heads and today's two rows
    }

    // The SPSS file from the command line holds the group's examinees only.
    void exportSavByGroup()
    {
        QVERIFY(m_folder->addIdentity(QStringLiteral("8"), QStringLiteral("Ali"), QStringLiteral("Rahimi")));
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET \"Group\" = 'C' WHERE Code = '8'")));
        QTemporaryDir out;
        const QString sav = out.filePath(QStringLiteral("c.sav"));
        const Run r = run(m_program, {QStringLiteral("--export-sav"), sav, QStringLiteral("--group=C")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.err.isEmpty());
        QFile file(sav);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("$FL2"));   // an SPSS system file
        QVERIFY(bytes.contains("Rahimi"));
        QVERIFY(!bytes.contains("Karimi"));
    }

    // The backup command makes the same checked copy as the backup window;
    // a build without the backup core says so and fails.
    void backupCommand()
    {
        VELORA_SQLITE_ONLY("a server clinic's backup: backupOfAServerClinic");
        SingleInstance windowProgram(m_folder->path());
        QVERIFY(windowProgram.tryAcquire());
        QTemporaryDir out;
        const QString copy = out.filePath(QStringLiteral("nightly.mdbB"));
        const Run r = run(m_program, {QStringLiteral("--backup"), copy});
#if __has_include("core/Backup.h")
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // A plain file of its own, which the sqlite3 program reads alone.
        QCOMPARE(tool(QStringLiteral("sqlite3"), {copy, QStringLiteral("PRAGMA integrity_check")}), QStringLiteral("ok\n"));
        QCOMPARE(tool(QStringLiteral("sqlite3"), {copy, QStringLiteral("PRAGMA journal_mode")}), QStringLiteral("delete\n"));
        QCOMPARE(tool(QStringLiteral("sqlite3"), {copy, QStringLiteral("SELECT Code || ' ' || TafF FROM IDE")}),
                 QStringLiteral("7 Saved father text QX\n"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("nightly.mdbB")});
#else
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(oneLine(r.err) && r.err.contains(QStringLiteral("no backup core")), qPrintable(r.err));
        QVERIFY(!QFile::exists(copy));
#endif
    }

    // --backup with --passphrase-file seals the backup; --verify-backup
    // opens it and checks it without restoring, and --restore puts it in
    // place; both refuse every change, the database staying as it was.
    void encryptedBackupCommand()
    {
        VELORA_SQLITE_ONLY("a server clinic's backup is not sealed");
        QTemporaryDir out;
        const QString pass = out.filePath(QStringLiteral("pass"));
        QVERIFY(writeAll(pass, "nowruz 1404\n"));
        QCOMPARE(::chmod(QFile::encodeName(pass).constData(), 0644), 0);
        const QString sealed = out.filePath(QStringLiteral("sealed.mdbB"));
        // A passphrase file others may read is refused, and nothing is written.
        Run r = run(m_program, {QStringLiteral("--backup"), sealed, QStringLiteral("--passphrase-file"), pass});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(oneLine(r.err) && r.err.contains(QStringLiteral("chmod 600")), qPrintable(r.err));
        QVERIFY(!QFile::exists(sealed));

        QCOMPARE(::chmod(QFile::encodeName(pass).constData(), 0600), 0);
        r = run(m_program, {QStringLiteral("--backup"), sealed, QStringLiteral("--passphrase-file"), pass});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QByteArray bytes = readAll(sealed);
        QVERIFY(bytes.startsWith("VLR72ENC"));
        QVERIFY(!bytes.contains("Saved father text QX"));
        QVERIFY(!bytes.contains("SQLite format 3"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("pass"), QStringLiteral("sealed.mdbB")}));
        QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden), QStringList());

        // An encrypted backup without a passphrase is a wrong command line.
        r = run(m_program, {QStringLiteral("--verify-backup"), sealed});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(oneLine(r.err), qPrintable(r.err));

        const QString wrong = out.filePath(QStringLiteral("wrong"));
        QVERIFY(writeAll(wrong, "nowruz 1405"));
        QVERIFY(QFile::setPermissions(wrong, QFile::ReadOwner | QFile::WriteOwner));
        const QString plain = out.filePath(QStringLiteral("plain.mdbB"));
        QCOMPARE(run(m_program, {QStringLiteral("--backup"), plain}).exitCode, 0);
        auto changed = [&](const char *name, const QByteArray &content) {
            const QString path = out.filePath(QLatin1String(name));
            return writeAll(path, content) ? path : QString();
        };
        QByteArray flipped = bytes;
        flipped[flipped.size() - 40] = char(flipped[flipped.size() - 40] ^ 0x20);
        const struct { QString file; QString passphrase; int status; QString says; } cases[] = {
            {sealed, pass, 0, QString()},
            {plain, QString(), 0, QString()},
            {sealed, wrong, 1, QStringLiteral("رمز عبور نادرست است")},
            {changed("flipped.mdbB", flipped), pass, 1, QStringLiteral("آسيب ديده")},
            {changed("cut.mdbB", bytes.left(bytes.size() - 100)), pass, 1, QStringLiteral("آسيب ديده")},
            {changed("notes.mdbB", "not a database at all"), QString(), 1, QStringLiteral("نسخه پشتيبان اين برنامه نيست")},
        };
        QVERIFY(m_folder->addIdentity(QStringLiteral("8")));
        const QByteArray database = readAll(m_folder->mainDb());
        for (const auto &c : cases) {
            QVERIFY(!c.file.isEmpty());
            for (const QString &command : {QStringLiteral("--verify-backup"), QStringLiteral("--restore")}) {
                if (command == QLatin1String("--restore") && c.status == 0)
                    continue; // restored once, below
                QStringList args{command, c.file};
                if (!c.passphrase.isEmpty())
                    args << QStringLiteral("--passphrase-file") << c.passphrase;
                r = run(m_program, args);
                QVERIFY2(r.exitCode == c.status, qPrintable(command + QLatin1Char(' ') + c.file + QLatin1String(": ") + r.err));
                if (c.status == 0)
                    QVERIFY(r.err.isEmpty() && r.out.contains(QStringLiteral("سالم")));
                else
                    QVERIFY2(oneLine(r.err) && r.err.contains(c.says), qPrintable(r.err));
                QCOMPARE(readAll(m_folder->mainDb()), database);
            }
        }
        QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden), QStringList());

        // What the command sealed, the restore opens: the examinee comes back.
        r = run(m_program, {QStringLiteral("--restore"), sealed});
        QCOMPARE(r.exitCode, 2);
        r = run(m_program, {QStringLiteral("--restore"), sealed, QStringLiteral("--passphrase-file"), pass});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("restored")));
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT group_concat(Code || ' ' || TafF) FROM IDE")).toString(),
                 QStringLiteral("7 Saved father text QX"));
        QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral("Velstore-before-restore-*")}, QDir::Files).size(), 1);
    }

    // What --passphrase-file names, read once and by one rule: the backup
    // window's shortest passphrase counted in characters, a regular file
    // only (a FIFO would hold the command until someone wrote to it), the
    // file named once and by a name. Nothing is sealed from a refused one.
    void passphraseFileRules_data()
    {
        QTest::addColumn<QString>("kind");       // what "pass" is made as
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("options"); // "@" stands for the path of "pass"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const QStringList once{QStringLiteral("--passphrase-file"), QStringLiteral("@")};
        QTest::newRow("one character") << "file" << QByteArray("x\n") << once << 1 << QStringLiteral("دست کم 8 نويسه");
        QTest::newRow("seven characters") << "file" << QByteArray("nowruz7") << once << 1
                                          << QStringLiteral("دست کم 8 نويسه");
        QTest::newRow("five Persian letters, ten bytes") << "file" << QStringLiteral("نوروز").toUtf8() << once << 1
                                                         << QStringLiteral("دست کم 8 نويسه");
        QTest::newRow("eight Persian characters") << "file" << QStringLiteral("رمز عبور").toUtf8() << once << 0
                                                  << QString();
        QTest::newRow("a FIFO") << "fifo" << QByteArray() << once << 1 << QStringLiteral("فايل معمولي نيست");
        QTest::newRow("a folder") << "folder" << QByteArray() << once << 1 << QStringLiteral("فايل معمولي نيست");
        QTest::newRow("an empty name") << "file" << QByteArray("nowruz 1404") << QStringList{"--passphrase-file="} << 2
                                       << QStringLiteral("needs a value");
        QTest::newRow("named twice") << "file" << QByteArray("nowruz 1404")
                                     << QStringList{"--passphrase-file", "@", "--passphrase-file=@"} << 2
                                     << QStringLiteral("given twice");
    }
    void passphraseFileRules()
    {
        VELORA_SQLITE_ONLY("a server clinic's backup is not sealed");
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir out;
        const QString pass = out.filePath(QStringLiteral("pass"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(pass).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(out.path()).mkdir(QStringLiteral("pass")));
        else
            QVERIFY(writeAll(pass, content));
        QCOMPARE(::chmod(QFile::encodeName(pass).constData(), kind == QLatin1String("folder") ? 0700 : 0600), 0);
        const QString sealed = out.filePath(QStringLiteral("sealed.mdbB"));
        QStringList args{QStringLiteral("--backup"), sealed};
        for (const QString &option : options)
            args << QString(option).replace(QLatin1Char('@'), pass);
        const Run r = run(m_program, args);
        QVERIFY2(r.exitCode == status, qPrintable(r.err));
        if (status == 0) {
            QVERIFY(readAll(sealed).startsWith("VLR72ENC"));
            return;
        }
        QVERIFY2(oneLine(r.err) && r.err.contains(says), qPrintable(r.err));
        QVERIFY(!QFile::exists(sealed));
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("pass")});
    }

    // Every output of the command line, to targets it must refuse (the
    // program's own files however they are reached, a pipe, a folder, a
    // name that is not UTF-8) and to targets it writes as the file system
    // has them (a link to a file of the user's, a new file).
    void outputTargets_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("target");    // in the output folder; LINK is a link to the program folder
        QTest::addColumn<QString>("refusal");   // words of the refusal; "" when the file is written
        struct Case {
            const char *name;
            QString target;
            QString refusal;
        };
        const QList<Case> cases = {
            {"database through a linked folder", QStringLiteral("LINK/Velstore.skn"), QStringLiteral("بانک اطلاعاتي اصلي")},
            {"hard link to the database", QStringLiteral("hard.skn"), QStringLiteral("بانک اطلاعاتي اصلي")},
            {"database by ..", QStringLiteral("LINK/skin/../Velstore.skn"), QStringLiteral("بانک اطلاعاتي اصلي")},
            {"settings database's new -wal", QStringLiteral("LINK/Theme.adz-wal"), QStringLiteral("فايل همراه بانک اطلاعاتي تنظيمات")},
            {"ini through a link", QStringLiteral("ini.csv"), QStringLiteral("فايل تنظيمات برنامه")},
            {"lock through a link", QStringLiteral("lock.csv"), QStringLiteral("فايل قفل برنامه")},
            {"named pipe", QStringLiteral("pipe"), QStringLiteral("فايل معمولي نيست")},
            {"folder", QStringLiteral("folder"), QStringLiteral("پوشه")},
            {"name not UTF-8", QStringLiteral("\\377.out"), QStringLiteral("همان گونه")},
            {"link to the user's file", QStringLiteral("link.out"), QString()},
            {"new file", QStringLiteral("new.out"), QString()},
        };
        for (const char *command : {"--backup", "--export-csv", "--report-pdf"})
            for (const Case &c : cases)
                QTest::newRow(QByteArray(command) + ", " + c.name) << QString::fromLatin1(command) << c.target
                                                                   << c.refusal;
        QTest::addRow("--export-csv, summary through a link to the database")
            << QStringLiteral("--export-csv") << QStringLiteral("summed.csv") << QStringLiteral("بانک اطلاعاتي اصلي");
    }
    void outputTargets()
    {
        VELORA_SQLITE_ONLY("the database file the outputs must not land on");
        QFETCH(QString, command);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        SingleInstance windowProgram(m_folder->path());
        QVERIFY(windowProgram.tryAcquire());
        QTemporaryDir out;
        const auto at = [&out](const char *name) { return out.filePath(QLatin1String(name)); };
        // The program keeps its database in WAL mode; set before the bytes are
        // taken, so that what the successful runs read is all that happens to it.
        QCOMPARE(tool(QStringLiteral("sqlite3"), {m_folder->mainDb(), QStringLiteral("PRAGMA journal_mode=WAL")}),
                 QStringLiteral("wal\n"));
        const QByteArray database = readAll(m_folder->mainDb());
        const QStringList records{m_folder->mainDb(), QStringLiteral(".dump IDE psps Answer QU")};
        const QString recordsBefore = tool(QStringLiteral("sqlite3"), records);
        QVERIFY(recordsBefore.contains(QStringLiteral("Karimi")));
        QVERIFY(QFile::link(m_folder->path(), at("LINK")));
        QCOMPARE(::link(QFile::encodeName(m_folder->mainDb()).constData(), QFile::encodeName(at("hard.skn")).constData()), 0);
        QVERIFY(QFile::link(m_folder->file(QStringLiteral("Velora-72.ini")), at("ini.csv")));
        QVERIFY(QFile::link(windowProgram.lockFilePath(), at("lock.csv")));
        QVERIFY(QFile::link(m_folder->mainDb(), at("summed-summary.csv")));
        QCOMPARE(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0644), 0);
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("folder")));
        // The user's file, readable by others and (as root) someone else's: it stays so.
        QVERIFY(writeAll(at("real.out"), "the user's old file"));
        QCOMPARE(::chmod(QFile::encodeName(at("real.out")).constData(), 0644), 0);
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(QFile::encodeName(at("real.out")).constData(), 4321, 4321), 0);
        QVERIFY(QFile::link(at("real.out"), at("link.out")));

        QStringList args{command};
        if (command == QLatin1String("--report-pdf"))
            args << QStringLiteral("7");
        // The name goes through the shell as bytes: not every name is text.
        const QString script = QStringLiteral("exec \"$0\" \"$@\" \"$(printf '%1')\"").arg(target);
        QProcess p;
        p.setProcessEnvironment(bareEnvironment());
        p.setWorkingDirectory(out.path());
        p.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script, m_program} + args);
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());

        QVERIFY(QFileInfo(at("pipe")).isFile() == false && QFileInfo::exists(at("pipe")));
        QVERIFY(QFileInfo(at("link.out")).isSymLink());
        if (!refusal.isEmpty()) {
            QCOMPARE(readAll(m_folder->mainDb()), database);
            QVERIFY2(p.exitCode() == 1 && oneLine(err) && err.contains(refusal), qPrintable(err));
            QCOMPARE(readAll(at("real.out")), QByteArray("the user's old file"));
            // Nothing made beside the links and files laid out above.
            QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System).size(), 9);
            return;
        }
        QVERIFY2(p.exitCode() == 0 && err.isEmpty(), qPrintable(err));
        // Work done: the records are as they were, and the log holds the command's row.
        QCOMPARE(tool(QStringLiteral("sqlite3"), records), recordsBefore);
        QCOMPARE(tool(QStringLiteral("sqlite3"), {m_folder->mainDb(), QStringLiteral("SELECT count(*) FROM AuditLog")}),
                 QStringLiteral("1\n"));
        const QString written = target == QLatin1String("new.out") ? at("new.out") : at("real.out");
        const QByteArray head = readAll(written).left(16);
        if (command == QLatin1String("--backup"))
            QCOMPARE(head, QByteArray("SQLite format 3\0", 16));
        else if (command == QLatin1String("--report-pdf"))
            QVERIFY(head.startsWith("%PDF"));
        else
            QVERIFY(readAll(written).contains("\r\n7,Sara,Karimi,"));
        const QFileInfo info(written);
        const QFile::Permissions kept = target == QLatin1String("new.out")
                                            ? QFile::ReadOwner | QFile::WriteOwner
                                            : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), kept);
        if (root && written == at("real.out"))
            QCOMPARE(info.ownerId(), uint(4321));
    }

    // A full disk: the system's reason, the user's file named, the old file whole.
    void fullDiskSaysWhy()
    {
        VELORA_SQLITE_ONLY("the outputs' writing is the same for a server clinic");
        SmallDisk disk(256);
        if (!disk.isMounted())
            QSKIP("a small disk of its own needs root");
        const QString csv = disk.path() + QStringLiteral("/old.csv");
        const QString pdf = disk.path() + QStringLiteral("/old.pdf");
        QVERIFY(writeAll(csv, "old export") && writeAll(pdf, "old report"));
        QVERIFY(disk.fill());
        const QList<QStringList> cases = {{QStringLiteral("--export-csv"), csv},
                                          {QStringLiteral("--report-pdf"), QStringLiteral("7"), pdf}};
        for (const QStringList &args : cases) {
            const Run r = run(m_program, args);
            QVERIFY2(r.exitCode == 1 && oneLine(r.err), qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("No space left on device")) && r.err.contains(args.last()),
                     qPrintable(r.err));
        }
        QCOMPARE(readAll(csv), QByteArray("old export"));
        QCOMPARE(readAll(pdf), QByteArray("old report"));
        const QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, (QStringList{QStringLiteral("filler"), QStringLiteral("filler-tail"), QStringLiteral("old.csv"),
                                    QStringLiteral("old.pdf")}));
    }

    // A backup killed half-way leaves its unfinished file; the next backup
    // to that folder removes it.
    void killedBackupLeavesNothingBehind()
    {
        VELORA_SQLITE_ONLY("a server clinic's backup: backupOfAServerClinic");
        QVERIFY(m_folder->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16000) "
                                              "INSERT INTO psps (Code, \"1\") SELECT 'k' || i, hex(randomblob(2000)) FROM n")));
        QTemporaryDir out;
        const QString copy = out.filePath(QStringLiteral("nightly.mdbB"));
        auto unfinished = [&] {
            return QDir(out.path()).entryList({QStringLiteral(".nightly.mdbB.*")}, QDir::Files | QDir::Hidden);
        };
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            QProcess p;
            p.setProcessEnvironment(bareEnvironment());
            p.start(m_program, {QStringLiteral("--backup"), copy});
            QVERIFY(p.waitForStarted());
            QElapsedTimer waited;
            waited.start();
            while (unfinished().isEmpty() && p.state() == QProcess::Running && waited.elapsed() < 20000)
                QThread::usleep(500);
            p.kill(); // SIGKILL: nothing of the program runs after it
            p.waitForFinished();
            caught = !unfinished().isEmpty();
            QFile::remove(copy);
        }
        QVERIFY2(caught, "the backup was never caught half-way");
        const Run r = run(m_program, {QStringLiteral("--backup"), copy});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(unfinished().isEmpty(), qPrintable(unfinished().join(QLatin1Char(' '))));
        QCOMPARE(tool(QStringLiteral("sqlite3"), {copy, QStringLiteral("SELECT count(*) FROM psps")}), QStringLiteral("16001\n"));
    }

    // An installed copy (a "first-contents" folder beside the program) keeps
    // its clinic in the user's data folder, made at the first start and
    // never overwritten afterwards.
    void installedCopyUsesTheUsersFolder()
    {
        VELORA_SQLITE_ONLY("the shipped first contents are database files");
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("lib/velora-72"));
        const QString first = bin + QStringLiteral("/first-contents");
        QVERIFY(QDir().mkpath(first + QStringLiteral("/skin")));
        QVERIFY(QFile::copy(m_program, bin + QStringLiteral("/Velora-72")));
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/Velora-72"),
                                      QFile::ReadOwner | QFile::ExeOwner));
        // A new clinic's database: no examinee yet.
        QVERIFY(Database::createMain(first + QStringLiteral("/Velstore.skn")));
        for (const QString &name : {QStringLiteral("Theme.adz"), QStringLiteral("skin/skin.txt"), QStringLiteral("skin/1.skn")})
            QVERIFY2(QFile::copy(m_folder->file(name), first + QLatin1Char('/') + name), qPrintable(name));
        QVERIFY(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));   // not writable

        QProcessEnvironment env = bareEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        const QString data = root.filePath(QStringLiteral("data/Velora-72"));
        const QString csv = root.filePath(QStringLiteral("x.csv"));
        Run r = run(bin + QStringLiteral("/Velora-72"), {QStringLiteral("--export-csv"), csv}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        for (const QString &name : {QStringLiteral("Velstore.skn"), QStringLiteral("Theme.adz"),
                                    QStringLiteral("skin/skin.txt"), QStringLiteral("skin/1.skn")})
            QVERIFY2(QFile::exists(data + QLatin1Char('/') + name), qPrintable(name));
        QVERIFY(!(QFileInfo(data).permissions() & (QFile::ReadGroup | QFile::ReadOther)));
        QFile exported(csv);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll().count("\r\n"), 1);   // the heads alone: the new clinic is empty

        // The user's clinic gets examinee 7; a later start works on it and
        // does not put the shipped empty database back.
        QVERIFY(QFile::remove(data + QStringLiteral("/Velstore.skn")));
        QVERIFY(QFile::copy(m_folder->mainDb(), data + QStringLiteral("/Velstore.skn")));
        r = run(bin + QStringLiteral("/Velora-72"), {QStringLiteral("--report-pdf"), QStringLiteral("7"),
                                                     root.filePath(QStringLiteral("r.pdf"))}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

private:
    std::unique_ptr<TestFolder> m_folder;
    QString m_program;
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
