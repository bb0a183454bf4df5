/*
 * Drives the updater's Progress window end to end against a scripted HTTP server set up by
 * UpdateFixture, then checks its bar, labels, prompts and the files left in a temporary folder.
 * init installs ScriptedPrompts and two hook guards. With them, starting the setup program only
 * records its path and folder into m_started, and ending the program only counts into m_ended.
 * Each test makes its own folder, fixture and window and clicks cmdUpdate. It then waits for
 * UpdateFixture::settled on the window's controller before it looks at the final state.
 */
#include "core/FileDownloader.h"
#include "core/ProgramEnd.h"
#include "core/UpdateHooks.h"
#include "core/UpdateRelease.h"
#include "core/UpdateSource.h"
#include "widgets/FileDownloaderIcon.h"
#include "updater/UpdaterProgress.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "update/UpdateFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using Velora72update::Progress;

namespace {
// Texts of cmdUpdate when idle and while downloading; the tests compare the button against these
// to tell which state the window is in.
const QString Download = QStringLiteral("دانلود");
const QString Cancel = QStringLiteral("انصراف");
} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so each one starts with no recorded launches and an end count of
    // zero.
    void init()
    {
        m_prompts = ScriptedPrompts::install();
        m_started.clear();
        m_ended = 0;
        // The startSetup replacement below returns true, so the window sees a launch that
        // succeeded and nothing is actually run.
        m_hooks.emplace(updateHooks());
        (*m_hooks)->startSetup = [this](const QString &program, const QString &folder) {
            m_started << program << folder;
            return true;
        };
        // Counts the program-end requests instead of letting them reach the real handler, so a
        // test can check how many times the window asked to end.
        m_end.emplace(ProgramEnd::handler(), [this] { ++m_ended; });
    }
    void cleanup()
    {
        // The guards are dropped in the reverse of the order init created them.
        m_end.reset();
        m_hooks.reset();
    }

    // Checks the state right after construction, with no click. The one-second Timer1 is already
    // running, the hidden Text field holds the setup URL served by the fixture, and the
    // destination is the setup file name inside the given folder.
    void opensReady()
    {
        QTemporaryDir folder;
        UpdateFixture maker;
        maker.configure(folder.path());
        Progress window(folder.path());
        QCOMPARE(window.windowTitle(), QStringLiteral("Downloading File ... "));
        QCOMPARE(window.Label3->text(), QStringLiteral("Velora-72"));
        QCOMPARE(window.cmdUpdate->text(), Download);
        QCOMPARE(window.ProgressBar->minimum(), 0);
        QCOMPARE(window.ProgressBar->maximum(), 100);
        QVERIFY(window.Timer1->isActive());
        QCOMPARE(window.Timer1->interval(), 1000);
        QVERIFY(window.Text->isHidden());
        QCOMPARE(window.Text->text(), maker.server.url(QString::fromLatin1(UpdateFixture::SetupPath)));
        QCOMPARE(window.destination(), folder.filePath(QStringLiteral("setup-Velora-72.exe")));
        QCOMPARE(window.FileDownloader->size(), QSize(68, 63));
    }

    void completeDownloadStartsFromItsOwnFolder()
    {
        QTemporaryDir folder;
        UpdateFixture maker;
        const QByteArray setup = UpdateFixture::setupBytes(2500);
        maker.publish(setup);
        maker.configure(folder.path());
        Progress window(folder.path());
        window.show();
        QList<int> values;
        // Samples the bar at every progress signal, so the check below sees each step and not only
        // the last one.
        connect(window.FileDownloader->engine(), &FileDownloader::DownloadProgress, this,
                [&] { values << window.ProgressBar->value(); });
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        // 41 and 82 are 1024 and 2048 of the 2500 bytes, rounded to whole percents (40.96 and
        // 81.92); 100 then appears twice, once for the last chunk and once for the end of the
        // transfer.
        QCOMPARE(values, (QList<int>{41, 82, 100, 100}));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")),
                 QStringList{QStringLiteral("دانلود فايل با موفقيت به پايان رسيد ")});
        QCOMPARE(m_prompts->shown.first().title, QStringLiteral("Success"));
        const QString saved = folder.filePath(QStringLiteral("setup-Velora-72.exe"));
        // The saved setup is launched with its own folder as the second argument.
        QCOMPARE(m_started, (QStringList{saved, folder.path()}));
        QVERIFY(QFileInfo(saved).isExecutable());
        // After success the window is back to idle (bar at 0, button reading Download) and the
        // program was asked to end exactly once.
        QCOMPARE(window.ProgressBar->value(), 0);
        QCOMPARE(window.cmdUpdate->text(), Download);
        QCOMPARE(m_ended, 1);
    }

    void cancelLeavesNothingAndZero()
    {
        QTemporaryDir folder;
        UpdateFixture maker;
        // 40 % of the file arrives, then the server goes quiet: the bar holds
        // still while the window is watched.
        ScriptedHttpServer::Answer stalled = ScriptedHttpServer::file(UpdateFixture::setupBytes(30 * 1024));
        // 12 of 30 KiB is the 40 percent mentioned above; the wait below needs only 30, which the
        // bar passes before the stall.
        stalled.stallAfter = 12 * 1024;
        maker.server.route(UpdateFixture::SetupPath, stalled);
        maker.configure(folder.path());
        Progress window(folder.path());
        window.show();
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QTRY_VERIFY(window.ProgressBar->value() >= 30);
        QCOMPARE(window.cmdUpdate->text(), Cancel);
        // Label4 follows the bar within a second.
        QTRY_COMPARE_WITH_TIMEOUT(window.Label4->text(), QString::number(window.ProgressBar->value()), 1100);
        // The same button, now reading Cancel, stops the transfer.
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QCOMPARE(window.ProgressBar->value(), 0);
        QCOMPARE(window.cmdUpdate->text(), Download);
        QTRY_COMPARE_WITH_TIMEOUT(window.Label4->text(), QStringLiteral("0"), 1100);
        // No file with "setup" in its name is left, so neither a partial nor a final setup file
        // survives the cancel.
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).filter(QStringLiteral("setup")).isEmpty());
        QVERIFY(m_prompts->shown.isEmpty());
        QVERIFY(m_started.isEmpty());
        QCOMPARE(m_ended, 0);
    }

    void exitEndsAtOnceWithoutAPartialFile()
    {
        QTemporaryDir folder;
        UpdateFixture maker;
        ScriptedHttpServer::Answer slow = ScriptedHttpServer::file(UpdateFixture::setupBytes(30 * 1024));
        // 30 chunks of 1 KiB at 20 ms each take about 600 ms, so the exit click lands while bytes
        // are still arriving.
        slow.slowChunk = 1024;
        slow.slowDelayMs = 20;
        maker.server.route(UpdateFixture::SetupPath, slow);
        maker.configure(folder.path());
        Progress window(folder.path());
        window.show();
        int endedDuringDownload = -1;
        // Clicks Command1 on the first progress signal only and records the end count at that
        // moment. A value of 1 below means the end was requested during the click itself, not
        // after the download settled.
        connect(window.FileDownloader->engine(), &FileDownloader::DownloadProgress, this, [&] {
            if (endedDuringDownload < 0) {
                QTest::mouseClick(window.Command1, Qt::LeftButton);
                endedDuringDownload = m_ended;
            }
        });
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QCOMPARE(endedDuringDownload, 1);
        QVERIFY(!QFile::exists(window.destination()));
        QVERIFY(m_started.isEmpty());
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // The updater takes the same checks as the program: only a newer release
    // named by a signed manifest starts, and nothing carries the setup
    // program's name before that.
    void onlyANewerSignedReleaseStarts_data() { UpdateFixture::releaseRows(); }
    void onlyANewerSignedReleaseStarts()
    {
        // Each row names a fault to build into the published release, and text the error message
        // must contain; an empty says marks a release that should pass.
        QFETCH(QString, fault);
        QFETCH(QString, says);
        QTemporaryDir folder;
        UpdateFixture maker;
        maker.publishRelease(UpdateFixture::setupBytes(4000), fault);
        maker.configure(folder.path());
        Progress window(folder.path());
        window.show();
        const QString saved = window.destination();
        bool finalNameSeen = false;
        connect(window.FileDownloader->engine(), &FileDownloader::DownloadProgress, this,
                [&] { finalNameSeen = finalNameSeen || QFile::exists(saved); });
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QVERIFY(!finalNameSeen);
        const QStringList messages = m_prompts->texts(QStringLiteral("message"));
        // Exactly one message either way, the success notice or the error.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(window.cmdUpdate->text(), Download);
        QCOMPARE(window.ProgressBar->value(), 0);
        if (says.isEmpty()) {
            QCOMPARE(m_started, (QStringList{saved, folder.path()}));
            QCOMPARE(UpdateFixture::setupFiles(folder.path()), QStringList{"setup-Velora-72.exe"});
            QCOMPARE(m_ended, 1);
        } else {
            QVERIFY2(messages.first().contains(says), qPrintable(messages.first()));
            QCOMPARE(m_prompts->shown.first().title, QStringLiteral("Error"));
            QVERIFY(m_started.isEmpty());
            // A refused release leaves no setup file behind.
            QCOMPARE(UpdateFixture::setupFiles(folder.path()), QStringList());
            QCOMPARE(m_ended, 0);
        }
    }

    void withoutAKeyNothingIsFetched()
    {
        QTemporaryDir folder;
        UpdateFixture maker;
        maker.publish(UpdateFixture::setupBytes(4000));
        // A null QString as the key: the window must refuse before sending any request, which the
        // server's empty request list shows.
        maker.configure(folder.path(), QString());
        Progress window(folder.path());
        window.show();
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")), QStringList{Signature::message(Signature::Result::NoKey)});
        QVERIFY(maker.server.requests.isEmpty());
        QVERIFY(m_started.isEmpty());
    }

    // Killed in the middle of a download, the updater leaves only a temporary
    // file, which its next start removes; another copy's download in progress stays.
    void leftoversOfAKilledDownloadGo()
    {
        QTemporaryDir folder;
        UpdateFixture maker;
        maker.configure(folder.path());
        // Leaves leftover files next to the destination; parts->running stands for another copy's
        // download that is still in progress.
        const auto parts = UpdateFixture::leaveParts(folder.filePath(QStringLiteral("setup-Velora-72.exe")));
        QVERIFY(parts);
        // No click here: constructing the window is what clears the leftovers, and the one file
        // left must be the running one.
        Progress window(folder.path());
        QCOMPARE(UpdateFixture::setupFiles(folder.path()), QStringList{QFileInfo(parts->running).fileName()});
    }

    void errorsGoBackToIdle()
    {
        QTemporaryDir folder;
        UpdateFixture maker;
        // A 401 answer must end in the "Authorization failed!" error and put the window back to
        // idle.
        maker.server.route(UpdateFixture::SetupPath, ScriptedHttpServer::status("HTTP/1.1 401 Unauthorized"));
        maker.configure(folder.path());
        Progress window(folder.path());
        window.show();
        QTest::mouseClick(window.cmdUpdate, Qt::LeftButton);
        QVERIFY(UpdateFixture::settled(window.controller()));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")), QStringList{QStringLiteral("Authorization failed!")});
        QCOMPARE(m_prompts->shown.first().title, QStringLiteral("Error"));
        QCOMPARE(window.cmdUpdate->text(), Download);
        QCOMPARE(window.ProgressBar->value(), 0);
    }

private:
    // Optional so that init can build fresh guards for each test and cleanup can end them before
    // the next test starts.
    std::optional<HookGuard<UpdateHooks>> m_hooks;
    std::optional<HookGuard<std::function<void()>>> m_end;
    ScriptedPrompts *m_prompts = nullptr;
    // Program path and folder from each startSetup call, in that order.
    QStringList m_started;
    int m_ended = 0;
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
