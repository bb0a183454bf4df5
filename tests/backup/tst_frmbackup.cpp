#include "backup/Frmbackup.h"
#include "core/Backup.h"
#include "core/BackupCrypt.h"
#include "core/Database.h"
#include "core/FileWrite.h"
#include "core/PersianDate.h"
#include "core/ProgramEnd.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestFrmbackup : public QObject
{
    Q_OBJECT

    ScriptedPrompts *m_prompts = nullptr;
    int m_ends = 0;
    std::optional<HookGuard<std::function<void()>>> m_end;
    // The folder of the client programs, as the program had it, back after each test.
    std::optional<HookGuard<QString>> m_tools;

    QPointer<Frmbackup> openWindow()
    {
        QPointer<Frmbackup> window = Frmbackup::open();
        return window;
    }

    // Clicks a button of the window and waits until a copy it started, if
    // any, has ended and the window has said how.
    static void clickAndWait(const QPointer<Frmbackup> &window, QPushButton *button)
    {
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isCopying(), 30000);
    }

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    void init()
    {
        m_prompts = ScriptedPrompts::install();
        m_ends = 0;
        m_end.emplace(ProgramEnd::handler(), [this] { ++m_ends; });
        m_tools.emplace(Backup::serverToolFolder());
    }
    void cleanup()
    {
        m_end.reset();
        m_tools.reset();
    }

    void loadsWithClockDateAndProposedName()
    {
        VELORA_SQLITE_ONLY("the database file of the folder; a server clinic: onAServer");
        TestFolder folder;
        QPointer<Frmbackup> window = openWindow();
        QVERIFY(window);
        const QString date = PersianDate::text(QDate::currentDate(), 4);
        QCOMPARE(window->Label1->text(), date);
        QCOMPARE(window->Label3->text(), date);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{1,2}\\.\\d\\d$")).match(window->Label2->text()).hasMatch());
        QVERIFY(window->Timer1->isActive());
        QCOMPARE(window->Timer1->interval(), 1000);
        QVERIFY(window->Frame1->isHidden());
        QVERIFY(window->Text4->toPlainText().startsWith(QStringLiteral("اين قسمت از برنامه جهت پشتيبان گيري و")));
        QVERIFY(window->Text4->toPlainText().endsWith(QStringLiteral("موفق و پيروز باشيد")));
        QCOMPARE(window->defaultBackupName(), QStringLiteral("Veloraدر تاريخ") + date + QStringLiteral(" ساعت)")
                                                  + window->Label2->text() + QStringLiteral(").mdbB"));
        window->Command3->click();
        QVERIFY(window->Frame1->isVisible());
        window->Command2->click();
        QVERIFY(window->Frame1->isHidden());

        // The save dialog starts in Back (made when missing) with the proposed name.
        QVERIFY(!QFileInfo::exists(Frmbackup::backupFolder()));
        const QString chosen = folder.file(QStringLiteral("Back/mine.mdbB"));
        m_prompts->files.enqueue(chosen);
        window->b1->click();
        QVERIFY(QFileInfo(Frmbackup::backupFolder()).isDir());
        QVERIFY(FileWrite::isOwnerOnly(Frmbackup::backupFolder()));
        QCOMPARE(QDir::fromNativeSeparators(window->Text1->text()), chosen);
        QCOMPARE(m_prompts->texts(QStringLiteral("save")), QStringList{QStringLiteral("Database Backup (*.mdbB)")});
        // A name typed without its ending gets it.
        m_prompts->files.enqueue(folder.file(QStringLiteral("Back/monday")));
        window->b1->click();
        QCOMPARE(QDir::fromNativeSeparators(window->Text1->text()), folder.file(QStringLiteral("Back/monday.mdbB")));
        // A cancelled dialog leaves the box as it was.
        m_prompts->files.enqueue(QString());
        window->b1->click();
        QCOMPARE(QDir::fromNativeSeparators(window->Text1->text()), folder.file(QStringLiteral("Back/monday.mdbB")));

        // Esc closes the window, and closing it ends the program.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window);
        QCOMPARE(m_ends, 1);
    }

    void backsUpAndEnds()
    {
        VELORA_SQLITE_ONLY("the database file of the folder; a server clinic: onAServer");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("12")));
        QPointer<Frmbackup> window = openWindow();
        const QString target = folder.file(QStringLiteral("copy.mdbB"));

        clickAndWait(window, window->VisualButtonEx2); // no path yet
        QCOMPARE(m_prompts->shown.last().text, QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد"));
        QCOMPARE(m_prompts->shown.last().title, QStringLiteral("خطا"));

        window->Text1->setText(QDir::toNativeSeparators(target));
        clickAndWait(window, window->VisualButtonEx2);
        // One plain file that the sqlite3 program reads alone, with the examinee.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {target, QStringLiteral("PRAGMA integrity_check; PRAGMA journal_mode; "
                                                                         "SELECT Code FROM IDE")});
        QVERIFY(sqlite.waitForFinished());
        QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()), QStringLiteral("ok\ndelete\n12\n"));
        QVERIFY(FileWrite::isOwnerOnly(target));
        QCOMPARE(m_prompts->shown.last().text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
        QTRY_VERIFY(!window);
        QCOMPARE(m_ends, 1);
    }

    void existingBackupIsReplacedOnlyOnYes()
    {
        VELORA_SQLITE_ONLY("the database file of the folder; a server clinic: onAServer");
        TestFolder folder;
        const QString target = folder.file(QStringLiteral("old.mdbB"));
        QVERIFY(FileWrite::replace(target, "last week's backup"));
        QPointer<Frmbackup> window = openWindow();
        window->Text1->setText(target);
        m_prompts->answers.enqueue(false);
        clickAndWait(window, window->VisualButtonEx2);
        QCOMPARE(m_prompts->texts(QStringLiteral("question")),
                 QStringList{QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟")});
        QCOMPARE(m_prompts->shown.last().text, QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"));
        QCOMPARE(readFile(target), QByteArray("last week's backup"));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(m_ends, 0);

        // The database itself, reached through a link: refused before any question.
        QTemporaryDir elsewhere;
        const QString linked = elsewhere.filePath(QStringLiteral("linked.mdbB"));
        QVERIFY(QFile::link(folder.mainDb(), linked));
        const QByteArray database = readFile(folder.mainDb());
        m_prompts->clear();
        window->Text1->setText(linked);
        clickAndWait(window, window->VisualButtonEx2);
        QVERIFY(m_prompts->texts(QStringLiteral("question")).isEmpty());
        QVERIFY2(m_prompts->shown.last().text.contains(QStringLiteral("بانک اطلاعاتي اصلي برنامه")),
                 qPrintable(m_prompts->shown.last().text));
        QCOMPARE(readFile(folder.mainDb()), database);
        QVERIFY(QFileInfo(linked).isSymLink());
        window->Text1->setText(target);

        // A copy that fails (the database is gone) keeps the old backup and the window.
        QVERIFY(QFile::rename(folder.mainDb(), folder.file(QStringLiteral("elsewhere"))));
        m_prompts->answers.enqueue(true);
        clickAndWait(window, window->VisualButtonEx2);
        QVERIFY(m_prompts->shown.last().text.startsWith(QStringLiteral("اشکال در ايجاد نسخه پشتيباني\n")));
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Critical);
        QCOMPARE(readFile(target), QByteArray("last week's backup"));
        QVERIFY(window && window->isVisible());
        QVERIFY(window->VisualButtonEx2->isEnabled());
        QCOMPARE(m_ends, 0);
        window->close();
    }

    void restoresOnlyAMainDatabase()
    {
        VELORA_SQLITE_ONLY("the database file of the folder; a server clinic: onAServer");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        const QByteArray before = readFile(folder.mainDb());
        const QString text = folder.file(QStringLiteral("notes.mdbB"));
        QVERIFY(FileWrite::replace(text, "not a database"));
        QPointer<Frmbackup> window = openWindow();

        clickAndWait(window, window->VisualButtonEx3);
        QCOMPARE(m_prompts->shown.last().text, QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد"));

        window->Text2->setText(text);
        m_prompts->answers.enqueue(false);
        clickAndWait(window, window->VisualButtonEx3);
        QCOMPARE(m_prompts->shown.last().text, QStringLiteral("عدم موفقيت در بازيابي اطلاعات "));

        m_prompts->answers.enqueue(true);
        clickAndWait(window, window->VisualButtonEx3);
        QCOMPARE(m_prompts->shown.last().title, QStringLiteral("خطا"));
        QVERIFY(m_prompts->shown.last().text.contains(QStringLiteral("نسخه پشتيبان اين برنامه نيست")));
        QCOMPARE(readFile(folder.mainDb()), before);
        QVERIFY(window && window->isVisible());

        // A real backup (made from a database with another examinee) comes back.
        const QString backup = folder.file(QStringLiteral("real.mdbB"));
        QVERIFY(QFile::copy(folder.mainDb(), backup));
        QVERIFY(folder.addIdentity(QStringLiteral("2")));
        window->Text2->setText(backup);
        m_prompts->answers.enqueue(true);
        clickAndWait(window, window->VisualButtonEx3);
        QVERIFY(m_prompts->shown.last().text.startsWith(QStringLiteral("بازيابي اطلاعات انجام شد")));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT group_concat(Code) FROM IDE")).toString(), QStringLiteral("1"));
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("Velstore-before-restore-*.skn")}).size(), 1);
        QTRY_VERIFY(!window);
        QCOMPARE(m_ends, 1);
    }

    // Opened from the settings: the restore says what it replaces (the
    // examinees now, those of the backup, the backup's date) with No as the
    // default; No replaces nothing, and closing goes back to the program.
    void restoreFromTheSettingsAsksWhatItReplaces()
    {
        VELORA_SQLITE_ONLY("the database file of the folder; a server clinic: onAServer");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        const QString backup = folder.file(QStringLiteral("spring.mdbB"));
        QVERIFY(Backup::backupDatabase(folder.mainDb(), backup, {}));
        const QDateTime written(QDate(2026, 3, 21), QTime(10, 30));
        {
            QFile file(backup);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        for (const QString &code : {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")})
            QVERIFY(folder.addIdentity(code));
        const QByteArray before = readFile(folder.mainDb());

        QPointer<Frmbackup> window = Frmbackup::open(false);
        QVERIFY(window);
        window->Text2->setText(backup);
        m_prompts->answers.enqueue(false);
        clickAndWait(window, window->VisualButtonEx3);
        const QList<ScriptedPrompts::Shown> questions = [this] {
            QList<ScriptedPrompts::Shown> found;
            for (const ScriptedPrompts::Shown &s : m_prompts->shown)
                if (s.kind == QLatin1String("question"))
                    found << s;
            return found;
        }();
        QCOMPARE(questions.size(), 1);
        const QString asked = questions.first().text;
        QVERIFY2(asked.contains(QStringLiteral("(4 آزمودني)")) && asked.contains(QStringLiteral("(1 آزمودني)"))
                     && asked.contains(PersianDate::text(written.date(), 0)) && asked.contains(QStringLiteral("10:30")),
                 qPrintable(asked));
        QVERIFY(asked.indexOf(QStringLiteral("(4 آزمودني)")) < asked.indexOf(QStringLiteral("(1 آزمودني)")));
        QVERIFY(questions.first().noByDefault);
        QCOMPARE(readFile(folder.mainDb()), before);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT COUNT(*) FROM IDE")).toInt(), 4);

        QVERIFY(window);
        window->Command1->click();
        QTRY_VERIFY(!window);
        QCOMPARE(m_ends, 0);
    }

    // A sealed backup: typed twice (a mismatch or a short passphrase makes
    // nothing), then restored only with its passphrase; a wrong one leaves
    // the database as it is and the window open.
    void sealedBackupAndRestore()
    {
        VELORA_SQLITE_ONLY("the database file of the folder; a server clinic: onAServer");
        BackupCrypt::setCost({1, 8 * 1024 * 1024});
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("12"), QStringLiteral("Shirin")));
        const QString target = folder.file(QStringLiteral("sealed.mdbB"));
        const QString codes = QStringLiteral("SELECT group_concat(Code) FROM IDE");
        QPointer<Frmbackup> window = openWindow();
        // No clinic passphrase: plain by default, and the window says so.
        QVERIFY(!window->CheckEncrypt->isChecked());
        QVERIFY(window->LabelKind->text().contains(QStringLiteral("بدون رمز")));
        window->CheckEncrypt->click();
        QVERIFY(window->LabelKind->text().contains(QStringLiteral("رمزگذاري مي شود")));
        window->Text1->setText(target);

        const struct { QStringList typed; QString refusal; } refused[] = {
            {{QStringLiteral("kutah")}, QStringLiteral("دست کم 8 نويسه")},
            {{QStringLiteral("shab-e yalda"), QStringLiteral("shab-e yald")}, QStringLiteral("دو رمز عبور يکي نيستند")},
            {{QStringLiteral("shab-e yalda"), QString()}, QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان")},
        };
        for (const auto &r : refused) {
            m_prompts->clear();
            for (const QString &p : r.typed)
                m_prompts->passwords.enqueue(p);
            clickAndWait(window, window->VisualButtonEx2);
            QVERIFY2(m_prompts->texts(QStringLiteral("message")).join(QLatin1Char('|')).contains(r.refusal),
                     qPrintable(m_prompts->texts(QStringLiteral("message")).join(QLatin1Char('|'))));
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(window && window->isVisible());
        }
        m_prompts->clear();
        m_prompts->passwords << QStringLiteral("shab-e yalda") << QStringLiteral("shab-e yalda");
        clickAndWait(window, window->VisualButtonEx2);
        QCOMPARE(m_prompts->texts(QStringLiteral("password")).size(), 2);
        QVERIFY(m_prompts->shown.last().text.startsWith(QStringLiteral("نسخه پشتيبان تهيه گرديد")));
        QVERIFY(readFile(target).startsWith("VLR72ENC"));
        QVERIFY(!readFile(target).contains("Shirin"));
        QTRY_VERIFY(!window);

        QVERIFY(folder.addIdentity(QStringLiteral("34")));
        const QByteArray before = readFile(folder.mainDb());
        window = openWindow();
        window->Text2->setText(target);
        m_prompts->clear();
        m_prompts->answers << true << true;
        m_prompts->passwords << QStringLiteral("shab-e yalda!");
        clickAndWait(window, window->VisualButtonEx3);
        QCOMPARE(m_prompts->texts(QStringLiteral("password")).size(), 1);
        QCOMPARE(m_prompts->shown.last().title, QStringLiteral("خطا"));
        QVERIFY2(m_prompts->shown.last().text.contains(QStringLiteral("رمز عبور نادرست است")),
                 qPrintable(m_prompts->shown.last().text));
        QCOMPARE(readFile(folder.mainDb()), before);
        QVERIFY(window && window->isVisible());

        m_prompts->passwords << QStringLiteral("shab-e yalda");
        clickAndWait(window, window->VisualButtonEx3);
        QVERIFY(m_prompts->shown.last().text.startsWith(QStringLiteral("بازيابي اطلاعات انجام شد")));
        QCOMPARE(folder.scalar(codes).toString(), QStringLiteral("12"));
        QTRY_VERIFY(!window);
        QVERIFY(QDir(folder.path()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // With the clinic's passphrase set in the settings, backups are sealed
    // by default and only with that passphrase.
    void clinicPassphraseIsChecked()
    {
        VELORA_SQLITE_ONLY("the database file of the folder; a server clinic: onAServer");
        BackupCrypt::setCost({1, 8 * 1024 * 1024});
        TestFolder folder;
        QVERIFY(BackupCrypt::setClinicPassphrase(folder.file(QStringLiteral("Velora-72.ini")), "clinic passphrase"));
        const QString target = folder.file(QStringLiteral("sealed.mdbB"));
        QPointer<Frmbackup> window = openWindow();
        QVERIFY(window->CheckEncrypt->isChecked());
        window->Text1->setText(target);
        m_prompts->passwords << QStringLiteral("another passphrase");
        clickAndWait(window, window->VisualButtonEx2);
        QVERIFY(m_prompts->texts(QStringLiteral("message")).join(QLatin1Char('|')).contains(QStringLiteral("يکي نيست")));
        QVERIFY(!QFileInfo::exists(target));
        m_prompts->passwords << QStringLiteral("clinic passphrase");
        clickAndWait(window, window->VisualButtonEx2);
        QVERIFY(m_prompts->shown.last().text.startsWith(QStringLiteral("نسخه پشتيبان تهيه گرديد")));
        QString error;
        QVERIFY2(BackupCrypt::verifyBackup(target, "clinic passphrase", folder.path(), &error), qPrintable(error));
        QTRY_VERIFY(!window);
    }

    void restoreWaitsForOtherWindows()
    {
        VELORA_SQLITE_ONLY("the database file of the folder; a server clinic: onAServer");
        TestFolder folder;
        const QString backup = folder.file(QStringLiteral("real.mdbB"));
        QVERIFY(QFile::copy(folder.mainDb(), backup));
        QVERIFY(folder.addIdentity(QStringLiteral("5")));
        const QString share = Database::acquire(folder.mainDb()); // a window still open
        QPointer<Frmbackup> window = openWindow();
        window->Text2->setText(backup);
        m_prompts->answers.enqueue(true);
        clickAndWait(window, window->VisualButtonEx3);
        QVERIFY(m_prompts->shown.last().text.endsWith(QStringLiteral("تمامي فرم ها را ببندبد به جز فرم اصلي و اين پنجره")));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT group_concat(Code) FROM IDE")).toString(), QStringLiteral("5"));
        QVERIFY(window && window->isVisible());
        Database::release(share);
        window->close();
    }

    // A clinic on the server: the window proposes a .dump, says what it
    // is, shows itself busy while pg_dump runs and can stop it; restoring
    // is left to the server's administrator.
    void onAServer()
    {
        if (!TestServer::wanted())
            QSKIP("a clinic on the test server: its own run");
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(QStringLiteral("12")));
        QPointer<Frmbackup> window = openWindow();
        QVERIFY(window);
        QVERIFY(window->defaultBackupName().endsWith(QLatin1String(").dump")));
        QVERIFY(window->Text4->toPlainText().contains(QStringLiteral("قالب custom")));
        QVERIFY(window->Text4->toPlainText().contains(QStringLiteral("pg_restore")));
        m_prompts->files.enqueue(folder.file(QStringLiteral("Back/monday")));
        window->b1->click();
        QCOMPARE(m_prompts->texts(QStringLiteral("save")), QStringList{QStringLiteral("PostgreSQL dump (*.dump)")});
        const QString target = folder.file(QStringLiteral("Back/monday.dump"));
        QCOMPARE(QDir::fromNativeSeparators(window->Text1->text()), target);

        // Restoring: refused at once, nothing asked.
        window->Text2->setText(folder.file(QStringLiteral("Back/old.dump")));
        clickAndWait(window, window->VisualButtonEx3);
        QCOMPARE(m_prompts->shown.last().text, Backup::serverRestoreRefusal());
        QVERIFY(m_prompts->texts(QStringLiteral("question")).isEmpty());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);

        // A pg_dump that takes its time: the bar is busy, the exit button
        // stops it, and last week's backup stays.
        QVERIFY(FileWrite::replace(target, "last week's dump"));
        QTemporaryDir tools;
        const QString slow = tools.filePath(QStringLiteral("pg_dump"));
        QVERIFY(FileWrite::replace(slow, "#!/bin/sh\nexec sleep 30\n"));
        QVERIFY(QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(Backup::serverTool(QStringLiteral("pg_restore")), tools.filePath(QStringLiteral("pg_restore"))));
        Backup::setServerToolFolder(tools.path());
        bool busy = false;
        QTimer::singleShot(300, window, [&] {
            busy = window->isCopying() && window->ProgressBar1->isVisible() && window->ProgressBar1->maximum() == 0
                   && !window->VisualButtonEx2->isEnabled() && window->Command1->isEnabled()
                   && window->Command1->text() == QStringLiteral("توقف");
            window->Command1->click();
        });
        m_prompts->answers.enqueue(true);
        QElapsedTimer took;
        took.start();
        clickAndWait(window, window->VisualButtonEx2);
        QVERIFY(busy);
        QVERIFY(took.elapsed() < 10000);
        QVERIFY2(m_prompts->shown.last().text.contains(QStringLiteral("پشتيبان گيري متوقف شد")),
                 qPrintable(m_prompts->shown.last().text));
        QCOMPARE(readFile(target), QByteArray("last week's dump"));
        QVERIFY(QDir(folder.file(QStringLiteral("Back"))).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->Command1->text(), QStringLiteral("خروج"));
        QCOMPARE(m_ends, 0);

        // With PostgreSQL's own pg_dump the backup is made and the window ends.
        Backup::setServerToolFolder(QString());
        m_prompts->answers.enqueue(true);
        clickAndWait(window, window->VisualButtonEx2);
        QVERIFY2(m_prompts->shown.last().text.startsWith(QStringLiteral("نسخه پشتيبان تهيه گرديد\n")),
                 qPrintable(m_prompts->shown.last().text));
        QVERIFY(m_prompts->shown.last().text.contains(QStringLiteral("pg_restore")));
        QVERIFY(FileWrite::isOwnerOnly(target));
        QProcess list;
        list.start(Backup::serverTool(QStringLiteral("pg_restore")), {QStringLiteral("--list"), target});
        QVERIFY(list.waitForFinished(30000));
        QCOMPARE(list.exitCode(), 0);
        QVERIFY(list.readAllStandardOutput().contains("TABLE DATA public ide "));
        QTRY_VERIFY(!window);
        QCOMPARE(m_ends, 1);
    }
};

QTEST_MAIN(TestFrmbackup)
#include "tst_frmbackup.moc"
