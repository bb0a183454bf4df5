// The tablet page in a real browser: headless Chromium, driven by Selenium
// (remote_browser.py), answers a whole questionnaire by clicking, at a phone's
// and a laptop's size, reloads in the middle and goes on. The session is
// opened the clinician's way, from the test window's button, and the records
// must afterwards hold exactly what was clicked. The screenshots stay under
// the build folder (tests/remote-browser/) for a person to look at.

#include "core/Digits.h"
#include "administration/FrmTest.h"
#include "administration/RemoteSession.h"
#include "administration/RemoteSessions.h"
#include "remote/RemoteServer.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString Code = QStringLiteral("207");

// 72 answers, different for each parent and each run, every value used.
QString answers(int seed)
{
    QString digits;
    for (int item = 1; item <= 72; ++item)
        digits += QChar('1' + (item * 5 + seed * 7 + item / 6) % 6);
    return digits;
}

} // namespace

class TestRemoteBrowser : public QObject
{
    Q_OBJECT

private slots:
    // The server outlives a session by a moment; every case starts on its own folder.
    void cleanup() { RemoteServer::instance().stop(); }
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    void answersEveryItemByClicking_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("reloadAt");
        QTest::addColumn<int>("seed"); // which answers are clicked
        // The narrowest phone a parent may bring.
        QTest::newRow("phone 320x640") << QStringLiteral("320x640") << 36 << 1;
        // On the server the page writes through the same store: the phone alone
        // shows that, at half the time.
        if (!TestServer::wanted())
            QTest::newRow("laptop 1280x800") << QStringLiteral("1280x800") << 51 << 4;
    }
    void answersEveryItemByClicking()
    {
        QFETCH(QString, size);
        QFETCH(int, reloadAt);
        QFETCH(int, seed);
        TestFolder folder;
        QVERIFY(folder.isValid());
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        QVERIFY(folder.addIdentity(Code, QStringLiteral("مريم"), QStringLiteral("كاظمي")));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), Code));
        folder.enableRemotePage();

        FrmTest test;
        QString error;
        QVERIFY2(test.load(&error), qPrintable(error));
        QVERIFY(test.prepare(Code));
        test.show();
        QVERIFY(QTest::qWaitForWindowExposed(&test));
        QTest::mouseClick(test.CmdRemote, Qt::LeftButton);
        RemoteSession *window = RemoteSessions::instance().window(Code);
        QVERIFY2(window, qPrintable(prompts->texts(QStringLiteral("message")).join(QLatin1Char('\n'))));
        const QString link = window->RemoteLink->text();
        const QString pin = Digits::toAscii(window->RemotePin->text());
        QVERIFY(link.startsWith(QStringLiteral("http://127.0.0.1:")));
        QCOMPARE(pin.size(), 6);

        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        const QString father = answers(seed);
        const QString mother = answers(seed + 1);
        const QString shots = QStringLiteral(VELORA_SHOTS_DIR "/%1%2")
                                  .arg(TestServer::wanted() ? QStringLiteral("postgresql-") : QString(), size);
        QDir(shots).removeRecursively();
        QProcess browser;
        browser.setProcessChannelMode(QProcess::SeparateChannels);
        browser.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(VELORA_BROWSER_SCRIPT), QStringLiteral("--link"), link, QStringLiteral("--pin"), pin,
                       QStringLiteral("--size"), size, QStringLiteral("--father"), father, QStringLiteral("--mother"),
                       mother, QStringLiteral("--reload-at"), QString::number(reloadAt), QStringLiteral("--shots"),
                       shots});
        QVERIFY(browser.waitForStarted());
        // The server answers on this thread: the event loop must run while the browser works.
        QTRY_VERIFY_WITH_TIMEOUT(browser.state() == QProcess::NotRunning, 240000);
        QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0,
                 qPrintable(QString::fromUtf8(browser.readAllStandardError())));
        qInfo("%s", browser.readAllStandardOutput().trimmed().constData());

        for (int item = 1; item <= 72; ++item) {
            QCOMPARE(folder.answer(QStringLiteral("psps"), Code, item), QString(father.at(item - 1)));
            QCOMPARE(folder.answer(QStringLiteral("Answer"), Code, item), QString(mother.at(item - 1)));
        }
        // The clinician's window followed the answers to the end.
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toString(), Code);
        QVERIFY(!window->isRunning());
        QVERIFY(window->RemoteProgress->text().count(QStringLiteral("۷۲ از ۷۲")) == 2);
        QVERIFY(!window->CmdRemoteEnd->isEnabled());
        QVERIFY(QFile::exists(shots));
    }
};

QTEST_MAIN(TestRemoteBrowser)
#include "tst_remotebrowser.moc"
