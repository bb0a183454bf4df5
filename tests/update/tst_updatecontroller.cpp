// The update controller on its own, without a window: what both download
// windows rely on.
#include "core/ProgramEnd.h"
#include "core/UpdateController.h"
#include "core/UpdateHooks.h"
#include "core/UpdateSource.h"
#include "support/HookGuard.h"
#include "update/UpdateFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

UpdateSource sourceOf(const UpdateFixture &maker)
{
    UpdateSource source;
    source.server = maker.server.base();
    source.publicKey = maker.keyText();
    return source;
}

} // namespace

class TestUpdateController : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_started.clear();
        m_ended = 0;
    }

    // Check, download, verify and start, in that order, and the program ends
    // once; the setup program has its final name before anyone is told, and
    // is started only after that.
    void checkDownloadVerifyStart()
    {
        HookGuard<UpdateHooks> hooks(updateHooks());
        hooks->online = [] { return true; };
        hooks->startSetup = [this](const QString &program, const QString &folder) {
            m_started << program << folder;
            return true;
        };
        HookGuard<std::function<void()>> end(ProgramEnd::handler(), [this] { ++m_ended; });

        QTemporaryDir folder;
        UpdateFixture maker;
        const QByteArray setup = UpdateFixture::setupBytes(2500);
        maker.publishVersion("24");
        maker.publish(setup);
        const UpdateSource source = sourceOf(maker);
        const QString destination = folder.filePath(QStringLiteral("setup-Velora-72.exe"));

        UpdateController controller;
        QSignalSpy checked(&controller, &UpdateController::versionChecked);
        controller.checkVersion(source);
        QVERIFY(checked.wait(10000));
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.first().first().value<UpdateController::VersionCheck>().answer, UpdateController::Answer::Newer);

        QStringList progress;
        QList<UpdateController::State> states;
        QStringList whenAccepted;   // what was on disk and started when the controller said so
        std::optional<UpdateController::Result> result;
        connect(&controller, &UpdateController::progress, this, [&](const QString &percent) { progress << percent; });
        connect(&controller, &UpdateController::stateChanged, this,
                [&](UpdateController::State state) { states << state; });
        connect(&controller, &UpdateController::accepted, this, [&](const QString &program) {
            whenAccepted << program << UpdateFixture::setupFiles(folder.path()) << m_started;
        });
        connect(&controller, &UpdateController::finished, this,
                [&](const UpdateController::Result &ended) { result = ended; });
        QSignalSpy failed(&controller, &UpdateController::failed);

        controller.update(source, source.setupAddress(), destination);
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 30000));

        QCOMPARE(result->outcome, UpdateController::Outcome::Started);
        QVERIFY(!result->failed());
        QCOMPARE(failed.size(), 0);
        QCOMPARE(progress, (QStringList{"41", "82", "100", "100"}));
        QCOMPARE(states, (QList<UpdateController::State>{UpdateController::State::Downloading,
                                                          UpdateController::State::Verifying,
                                                          UpdateController::State::Ended}));
        QCOMPARE(whenAccepted, (QStringList{destination, QStringLiteral("setup-Velora-72.exe")}));
        QCOMPARE(m_started, (QStringList{destination, folder.path()}));
        QCOMPARE(m_ended, 1);
        QFile file(destination);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), setup);
        QCOMPARE(UpdateFixture::setupFiles(folder.path()), QStringList{"setup-Velora-72.exe"});
    }

    // A cancel in the middle of the body ends the update at once: no partial
    // file, no manifest asked for, nothing started, the program goes on.
    void cancelInTheMiddleLeavesNothing()
    {
        HookGuard<UpdateHooks> hooks(updateHooks());
        hooks->startSetup = [this](const QString &program, const QString &folder) {
            m_started << program << folder;
            return true;
        };
        HookGuard<std::function<void()>> end(ProgramEnd::handler(), [this] { ++m_ended; });

        QTemporaryDir folder;
        UpdateFixture maker;
        const QByteArray setup = UpdateFixture::setupBytes(30 * 1024);
        maker.publish(setup);
        ScriptedHttpServer::Answer stalled = ScriptedHttpServer::file(setup);
        stalled.stallAfter = 12 * 1024;
        maker.server.route(UpdateFixture::SetupPath, stalled);
        const UpdateSource source = sourceOf(maker);
        const QString destination = folder.filePath(QStringLiteral("setup-Velora-72.exe"));

        UpdateController controller;
        QString lastPercent;
        connect(&controller, &UpdateController::progress, this, [&](const QString &percent) { lastPercent = percent; });
        QSignalSpy finished(&controller, &UpdateController::finished);
        QSignalSpy failed(&controller, &UpdateController::failed);
        controller.update(source, source.setupAddress(), destination);
        QTRY_COMPARE(lastPercent, QStringLiteral("40"));
        QVERIFY(controller.isBusy());
        QVERIFY(QFile::exists(UpdateRelease::partialPath(destination)));

        controller.cancel();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<UpdateController::Result>().outcome,
                 UpdateController::Outcome::Cancelled);
        QCOMPARE(controller.state(), UpdateController::State::Idle);
        QCOMPARE(UpdateFixture::setupFiles(folder.path()), QStringList());
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(lastPercent, QStringLiteral("40"));
        for (const QByteArray &request : maker.server.requests)
            QVERIFY2(!request.contains(".manifest"), request.constData());
        QVERIFY(m_started.isEmpty());
        QCOMPARE(m_ended, 0);
    }

private:
    QStringList m_started;
    int m_ended = 0;
};

QTEST_GUILESS_MAIN(TestUpdateController)
#include "tst_updatecontroller.moc"
