/*
 * Drives the update windows end to end against a local scripted HTTP server that UpdateFixture
 * fills as the maker would. The windows are the Progress download window, the FrmUpdate on-demand
 * check and the startup notice inside Frm1. Before each test, init swaps the hooks for starting
 * the setup program, testing for a connection and ending the program for recorders. It also
 * installs ScriptedPrompts, so message boxes are captured and their titles, icons and texts can be
 * asserted. Tests click buttons, wait until the window's controller settles, then check prompts,
 * recorded starts, end counts and files left in a temporary folder. cleanup drops the hook guards
 * in reverse order.
 */
#include "core/FileDownloader.h"
#include "core/ProgramEnd.h"
#include "core/UpdateHooks.h"
#include "core/UpdateRelease.h"
#include "core/UpdateSource.h"
#include "app/WindowOpeners.h"
#include "shell/Frm1.h"
#include "widgets/FileDownloaderIcon.h"
#include "update/FrmUpdate.h"
#include "update/Progress.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "UpdateFixture.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>

namespace {

// Expected texts: the download button's caption when idle and while downloading, and the success
// message including its trailing space.
const QString Download = QStringLiteral("دانلود");
const QString Cancel = QStringLiteral("انصراف");
const QString Success = QStringLiteral("دانلود فايل با موفقيت به پايان رسيد ");

// Arguments of one call to the startSetup hook, kept in order so tests can count starts and check
// the path and folder passed.
struct Started
{
    QString program;
    QString folder;
};

} // namespace

// The slots share fields reset by init, so each test sees no prompts, starts or program ends from
// earlier ones.
class TestUpdateWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The returned pointer is kept to read the prompts shown during this test only.
        m_prompts = ScriptedPrompts::install();
        m_started.clear();
        m_ended = 0;
        // The guard is emplaced before changing members through it. Starting a setup is only
        // recorded and reported as successful, and the connection test answers online unless a
        // test overrides it.
        m_hooks.emplace(updateHooks());
        (*m_hooks)->startSetup = [this](const QString &program, const QString &folder) {
            m_started.append({program, folder});
            return true;
        };
        (*m_hooks)->online = [] { return true; };
        // The program-end handler is replaced by a counter, so tests can assert exactly one end
        // after a started setup and none after a refused one.
        m_end.emplace(ProgramEnd::handler(), [this] { ++m_ended; });
    }
    void cleanup()
    {
        // Reset in the reverse order of init, the end guard first and then the update hooks.
        m_end.reset();
        m_hooks.reset();
    }

    // Downloads a 2500-byte setup and checks the window's layout and initial state, the progress
    // shown, the success prompt and the single start with the saved path and folder. It also
    // checks the saved bytes, the file permissions and one program end.
    void completeDownloadIsVerifiedThenStarted()
    {
        TestFolder folder;
        UpdateFixture maker;
        const QByteArray setup = UpdateFixture::setupBytes(2500);
        maker.publish(setup);
        maker.configure(folder.path());

        Progress window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Downloading File ... "));
        QVERIFY(window.Text->isHidden() && window.Label1->isHidden());
        // At 15 twips per pixel, 1020 / 15 = 68 and 945 / 15 = 63.
        QCOMPARE(window.FileDownloader->size(), QSize(68, 63)); // 1020 x 945 twips
        QCOMPARE(window.I1->width(), 0);
        QCOMPARE(window.destination(), folder.file(QStringLiteral("setup-Velora-72.exe")));
        window.show();
        QStringList shown;
        QList<int> widths;
        // Runs at each progress report and records the percentage label and bar width. The button
        // must read Cancel for as long as progress is reported.
        connect(window.FileDownloader->engine(), &FileDownloader::DownloadProgress, this, [&] {
            shown << window.SkinLabel4->text();
            widths << window.I1->width();
            QCOMPARE(window.cmdUpdate->text(), Cancel);
        });
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));

        QCOMPARE(shown, (QStringList{"41%", "82%", "100%", "100%"}));
        // The bar ends filling the whole width of the frame it sits in.
        QCOMPARE(widths.last(), window.Pic1->width());
        QCOMPARE(m_prompts->texts(QStringLiteral("message")), QStringList{Success});
        QCOMPARE(m_prompts->shown.first().title, QStringLiteral("Success"));
        QCOMPARE(window.cmdUpdate->text(), Download);
        QCOMPARE(m_started.size(), 1);
        const QString saved = folder.file(QStringLiteral("setup-Velora-72.exe"));
        QCOMPARE(m_started.first().program, saved);
        QCOMPARE(m_started.first().folder, folder.path());
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), setup);
        // Executable for its owner, for nobody else.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(file.permissions() & QFileDevice::ExeOwner);
        QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
        QCOMPARE(m_ended, 1);
    }

    // Without a usable key nothing could be checked, so nothing is fetched.
    void nothingIsFetchedWithoutAKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("no key configured") << QString();
        QTest::newRow("key not usable") << QStringLiteral("AAAA");
    }
    void nothingIsFetchedWithoutAKey()
    {
        QFETCH(QString, key);
        TestFolder folder;
        UpdateFixture maker;
        maker.publish(UpdateFixture::setupBytes(3000));
        maker.configure(folder.path(), key);
        Progress window;
        window.show();
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")),
                 QStringList{Signature::message(key.isEmpty() ? Signature::Result::NoKey : Signature::Result::BadKey)});
        QCOMPARE(m_prompts->shown.first().title, QStringLiteral("Error"));
        QCOMPARE(m_prompts->shown.first().icon, Prompts::Icon::Critical);
        // Without a usable key not even the manifest is requested.
        QVERIFY(maker.server.requests.isEmpty());
        QVERIFY(m_started.isEmpty());
        QCOMPARE(window.cmdUpdate->text(), Download);
    }

    // Only a setup program named by a manifest the maker signed, of a newer
    // version, with the manifest's size and hash, is started; every other is
    // deleted. No file carries the setup program's name before its checks.
    void onlyANewerSignedReleaseStarts_data() { UpdateFixture::releaseRows(); }
    // The fault and says rows come from the fixture: an empty says means a good release. The
    // progress handler watches the disk during the download. The partial file must appear, and the
    // setup program's real name must never appear before the checks finish.
    void onlyANewerSignedReleaseStarts()
    {
        QFETCH(QString, fault);
        QFETCH(QString, says);
        TestFolder folder;
        UpdateFixture maker;
        const QByteArray setup = UpdateFixture::setupBytes(3000);
        maker.publishRelease(setup, fault);
        maker.configure(folder.path());
        const QString saved = folder.file(QStringLiteral("setup-Velora-72.exe"));

        Progress window;
        window.show();
        bool finalNameSeen = false;
        bool partialSeen = false;
        connect(window.FileDownloader->engine(), &FileDownloader::DownloadProgress, this, [&] {
            // The flags only ever go from false to true, so one sighting at any progress report is
            // enough.
            finalNameSeen = finalNameSeen || QFile::exists(saved);
            partialSeen = partialSeen || QFile::exists(UpdateRelease::partialPath(saved));
        });
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QVERIFY(partialSeen);
        QVERIFY(!finalNameSeen);
        QCOMPARE(window.cmdUpdate->text(), Download);
        const QStringList messages = m_prompts->texts(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        if (says.isEmpty()) {
            QCOMPARE(messages.first(), Success);
            QCOMPARE(m_started.size(), 1);
            QCOMPARE(m_started.first().program, saved);
            // Only the verified setup remains; no partial or manifest file is left under a setup
            // name.
            QCOMPARE(UpdateFixture::setupFiles(folder.path()), QStringList{"setup-Velora-72.exe"});
            QCOMPARE(m_ended, 1);
        } else {
            QVERIFY2(messages.first().contains(says), qPrintable(messages.first()));
            QCOMPARE(m_prompts->shown.first().title, QStringLiteral("Error"));
            QCOMPARE(m_prompts->shown.first().icon, Prompts::Icon::Critical);
            QVERIFY(m_started.isEmpty());
            QCOMPARE(UpdateFixture::setupFiles(folder.path()), QStringList());
            QCOMPARE(m_ended, 0);
        }
    }

    // A download killed with its program leaves its temporary file; the next
    // run removes it, but never the one of a copy that is still downloading.
    void leftoversOfAKilledDownloadGo()
    {
        TestFolder folder;
        UpdateFixture maker;
        maker.configure(folder.path());
        const auto parts = UpdateFixture::leaveParts(folder.file(QStringLiteral("setup-Velora-72.exe")));
        QVERIFY(parts);
        Progress window;
        QVERIFY(!QFile::exists(parts->killed));
        QVERIFY(QFile::exists(parts->running));
    }

    // Cancels a slowed download part way, checks that nothing is left, shown or started, then
    // downloads again to success in the same window.
    void cancelThenDownloadAgain()
    {
        TestFolder folder;
        UpdateFixture maker;
        const QByteArray setup = UpdateFixture::setupBytes(30 * 1024);
        ScriptedHttpServer::Answer slow = ScriptedHttpServer::file(setup);
        // 30 KiB sent in 1024-byte chunks every 15 ms takes about 30 × 15 = 450 ms, giving the
        // handler time to press Cancel at 20 % or more.
        slow.slowChunk = 1024;
        slow.slowDelayMs = 15;
        maker.publish(setup);
        maker.server.route(UpdateFixture::SetupPath, slow);
        maker.configure(folder.path());
        const QString saved = folder.file(QStringLiteral("setup-Velora-72.exe"));

        Progress window;
        window.show();
        bool pressed = false;
        auto connection = connect(window.FileDownloader->engine(), &FileDownloader::DownloadProgress, this,
                                  [&](const QString &percent) {
                                      // The pressed flag makes the Cancel click happen once, at
                                      // the first report of 20 % or more.
                                      if (!pressed && percent.toInt() >= 20) {
                                          pressed = true;
                                          QCOMPARE(window.cmdUpdate->text(), Cancel);
                                          QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
                                      }
                                  });
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QVERIFY(pressed);
        QCOMPARE(window.cmdUpdate->text(), Download);
        QVERIFY(!QFile::exists(saved));
        QVERIFY(m_prompts->shown.isEmpty());
        QVERIFY(m_started.isEmpty());

        // The second press downloads the whole file and starts it.
        disconnect(connection);
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")), QStringList{Success});
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(QFileInfo(saved).size(), setup.size());
    }

    // With nothing published the setup address answers 404. The error prompt must name the full
    // address and the button must return to its idle text. The second half closes the window at
    // the first progress report and expects no file and no further prompt.
    void serverErrorsAreShown()
    {
        TestFolder folder;
        UpdateFixture maker;   // publishes nothing: every address answers 404
        maker.configure(folder.path());
        Progress window;
        window.show();
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        const QString address = maker.server.url(QString::fromLatin1(UpdateFixture::SetupPath));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")),
                 QStringList{QStringLiteral("The file, \"%1\" was not found!").arg(address)});
        QCOMPARE(m_prompts->shown.first().title, QStringLiteral("Error"));
        QCOMPARE(window.cmdUpdate->text(), Download);
        QVERIFY(m_started.isEmpty());

        // Closing the window mid-download stops it and leaves nothing.
        ScriptedHttpServer::Answer slow = ScriptedHttpServer::file(UpdateFixture::setupBytes(20 * 1024));
        slow.slowChunk = 1024;
        slow.slowDelayMs = 15;
        maker.server.route(UpdateFixture::SetupPath, slow);
        // Closing at the first progress report interrupts the download after it has begun writing,
        // so the check below covers removal of a started file.
        connect(window.FileDownloader->engine(), &FileDownloader::DownloadProgress, &window, &QWidget::close);
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QVERIFY(!window.isVisible());
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("setup-Velora-72.exe"))));
        // The only prompt is still the 404 from the first half; closing the window shows none.
        QCOMPARE(m_prompts->shown.size(), 1);
    }

    void onDemandCheck_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QByteArray>("versionFile");  // "<none>": the server has none
        QTest::addColumn<QString>("message");          // "" when the window makes way for the download
        QTest::newRow("same version") << true << QByteArray("23") << QStringLiteral("شما آخرين ورژن نرم افزار را داريد  ");
        QTest::newRow("no number") << true << QByteArray("soon") << QStringLiteral("شما آخرين ورژن نرم افزار را داريد  ");
        QTest::newRow("newer") << true << QByteArray("24\r\n") << QString();
        QTest::newRow("offline") << false << QByteArray("24") << QStringLiteral("ارتباط شما با اينترنت برقرار نمي باشد ");
        QTest::newRow("version file unreachable") << true << QByteArray("<none>")
                                                  << QStringLiteral("ارتباط با سرور بروزرساني برقرار نشد؛ لطفا بعدا دوباره امتحان کنيد.");
    }
    void onDemandCheck()
    {
        QFETCH(bool, online);
        QFETCH(QByteArray, versionFile);
        QFETCH(QString, message);
        TestFolder folder;
        UpdateFixture maker;
        if (versionFile != "<none>")
            maker.publishVersion(versionFile);
        maker.configure(folder.path());
        (*m_hooks)->online = [online] { return online; };

        FrmUpdate window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Velora 2.3"));
        QCOMPARE(window.Label1->text(), QStringLiteral("Velora 2.3"));
        window.show();
        QTest::mouseClick(window.Command1, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        // The check must not leave an override cursor behind, whatever its outcome.
        QVERIFY(!QApplication::overrideCursor());
        if (message.isEmpty()) {
            QVERIFY(!window.isVisible());
            QCOMPARE(window.result(), int(FrmUpdate::NewerVersion));
            QVERIFY(m_prompts->shown.isEmpty());
        } else {
            QVERIFY(window.isVisible());
            QCOMPARE(m_prompts->texts(QStringLiteral("message")), QStringList{message});
            QCOMPARE(m_prompts->shown.first().title, QStringLiteral("پيام"));
            QCOMPARE(window.windowTitle(), QStringLiteral("Velora 2.3"));
        }
        // Offline, the check must not contact the server at all; every other row makes exactly one
        // request.
        QCOMPARE(maker.server.requests.size(), online ? 1 : 0);
    }

    // FrmUpdate::open blocks in its own modal loop, so a 20 ms timer answers the windows from
    // inside it. It clicks the check button once and then closes the Progress window when that
    // becomes modal. open returning with opened set shows the download window followed the check.
    void newerVersionOpensTheDownloadWindow()
    {
        TestFolder folder;
        UpdateFixture maker;
        maker.publishVersion("24");
        maker.configure(folder.path());
        QString opened;
        bool clicked = false;
        // Answers whichever window is modal: the check first, then the download window.
        QTimer watcher;
        watcher.setInterval(20);
        connect(&watcher, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            // The clicked flag stops a second click while the check window stays modal during its
            // request.
            if (auto *check = qobject_cast<FrmUpdate *>(modal); check && !clicked) {
                clicked = true;
                QTest::mouseClick(check->Command1, Qt::LeftButton);
            } else if (auto *download = qobject_cast<Progress *>(modal)) {
                opened = download->objectName();
                download->close();
            }
        });
        watcher.start();
        FrmUpdate::open(nullptr);
        QCOMPARE(opened, QStringLiteral("Progress"));
    }

    void startupCheckShowsTheNoticeOnlyWhenNewer_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QByteArray>("versionFile");
        QTest::addColumn<bool>("shown");
        QTest::newRow("23") << true << QByteArray("23") << false;
        QTest::newRow("24") << true << QByteArray("24") << true;
        QTest::newRow("24 and notes") << true << QByteArray("24\nnew charts") << true;
        QTest::newRow("no number") << true << QByteArray("x") << false;
        QTest::newRow("unreachable") << true << QByteArray("<none>") << false;
        QTest::newRow("offline") << false << QByteArray("24") << false;
    }
    void startupCheckShowsTheNoticeOnlyWhenNewer()
    {
        QFETCH(bool, online);
        QFETCH(QByteArray, versionFile);
        QFETCH(bool, shown);
        TestFolder folder;
        UpdateFixture maker;
        if (versionFile != "<none>")
            maker.publishVersion(versionFile);
        maker.configure(folder.path());
        (*m_hooks)->online = [online] { return online; };
        int checks = 0;
        HookGuard<WindowOpeners> openers(windowOpeners());
        // The opener counts calls and runs the notice check on the main window's Frame2. The
        // static_cast relies on the opener only ever being passed a Frm1.
        openers->startupCheck = [&checks](QWidget &main) {
            ++checks;
            UpdateNotice::runStartupCheck(*static_cast<Frm1 &>(main).Frame2);
        };

        Frm1 window;
        QString error;
        // load reports its failure through the error string, which QVERIFY2 prints.
        QVERIFY2(window.load(&error), qPrintable(error));
        window.show();
        QVERIFY(window.Frame2->isHidden());
        // The ten seconds, shortened; the timer fires once and stays off.
        window.Timer3->start(10);
        QTRY_COMPARE(checks, 1);
        if (shown) {
            QTRY_VERIFY(window.Frame2->isVisible());
            auto *title = window.Frame2->findChild<QLabel *>(QStringLiteral("SkinLabel6"));
            auto *text = window.Frame2->findChild<QLabel *>(QStringLiteral("SkinLabel11"));
            auto *backup = window.Frame2->findChild<QLabel *>(QStringLiteral("SkinLabel12"));
            auto *close = window.Frame2->findChild<QPushButton *>(QStringLiteral("Command14"));
            QVERIFY(title && text && backup && close);
            QCOMPARE(title->text(), QStringLiteral("آپديت جديد نرم افزار"));
            QCOMPARE(text->text(), QStringLiteral("ورژن جديد نرم افزار بر روي سايت قرار گرفته است جهت آپديت روي دكمه بروزرساني كليك كنيد"));
            QCOMPARE(backup->text(), QStringLiteral("قبل از بروزرساني حتما بكاپ بگيريد"));
            QCOMPARE(close->text(), QStringLiteral("بستن"));
            QTest::mouseClick(close, Qt::LeftButton);
            QVERIFY(window.Frame2->isHidden());
        } else {
            // When online, the test waits for the one version request, then gives the notice 200
            // ms to appear wrongly before checking that it stayed hidden.
            if (online)
                QTRY_COMPARE(maker.server.requests.size(), 1);
            QTest::qWait(200);
            QVERIFY(window.Frame2->isHidden());
        }
        // After firing once, the timer must be off and the check must not have run a second time.
        QVERIFY(!window.Timer3->isActive());
        QCOMPARE(checks, 1);
        QVERIFY(m_prompts->shown.isEmpty());
        // The opener is cleared and the quiet close flag set before the window is destroyed at the
        // end of the scope.
        openers->startupCheck = nullptr;
        window.setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
    }

private:
    // Guards held in optionals so init can create them per test and cleanup can drop them in a
    // chosen order.
    std::optional<HookGuard<UpdateHooks>> m_hooks;
    std::optional<HookGuard<std::function<void()>>> m_end;
    // Set by init for every test.
    ScriptedPrompts *m_prompts = nullptr;
    // Each startSetup call, in order; cleared by init.
    QList<Started> m_started;
    // Calls to the replaced program-end handler; zeroed by init.
    int m_ended = 0;
};

// The full QApplication main is needed because these tests create and click widgets.
QTEST_MAIN(TestUpdateWindows)
#include "tst_updatewindows.moc"
