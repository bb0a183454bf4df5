// The clinician's side of a questionnaire answered on a tablet: the test
// window's button, the session window (QR code, link, PIN, progress, end),
// the sessions panel, one examinee edited in one place at a time, and what
// the link does once the session is over.

#include "core/Digits.h"
#include "administration/FrmTest.h"
#include "administration/RemoteSession.h"
#include "administration/RemoteSessions.h"
#include "remote/RemoteServer.h"
#include "support/QrDecode.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Code = QStringLiteral("101");


// The page's state of the session behind a link, as a device without the
// PIN's cookie asks for it: 401 (PIN wanted) while it runs, 410 once it ended.
int stateStatus(const QString &link)
{
    QUrl url(link);
    url.setPath(QStringLiteral("/api/") + url.path().section(QLatin1Char('/'), -1) + QStringLiteral("/state"));
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        return -1;
    reply->deleteLater();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A wrong PIN typed on the page.
int sendPin(const QString &link, const QString &pin)
{
    QUrl url(link);
    url.setPath(QStringLiteral("/api/") + url.path().section(QLatin1Char('/'), -1) + QStringLiteral("/pin"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkAccessManager network;
    QNetworkReply *reply = network.post(request, QStringLiteral("{\"pin\":\"%1\"}").arg(pin).toUtf8());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        return -1;
    reply->deleteLater();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A program folder with one examinee and the tablet server switched on for
// this computer alone, and the test window on that examinee.
struct Clinic
{
    TestFolder folder;
    ScriptedPrompts *prompts = ScriptedPrompts::install();
    std::unique_ptr<FrmTest> test;

    bool open(const QStringList &fatherAnswers = {})
    {
        if (!folder.isValid() || !folder.addIdentity(Code, QStringLiteral("مريم"))
            || !folder.addAnswerRecord(QStringLiteral("Answer"), Code)
            || (!fatherAnswers.isEmpty() && !folder.addAnswerRecord(QStringLiteral("psps"), Code, fatherAnswers)))
            return false;
        folder.enableRemotePage();
        test = std::make_unique<FrmTest>();
        QString error;
        if (!test->load(&error) || !test->prepare(Code))
            return false;
        test->show();
        return QTest::qWaitForWindowExposed(test.get());
    }
    // The test window's button: the examinee goes over to the tablet.
    RemoteSession *startSession()
    {
        QTest::mouseClick(test->CmdRemote, Qt::LeftButton);
        RemoteSession *window = RemoteSessions::instance().window(Code);
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }
};

} // namespace

class TestRemoteSession : public QObject
{
    Q_OBJECT

private slots:
    // The server outlives a session by a moment; every case starts on its own folder.
    void cleanup()
    {
        RemoteServer::instance().stop();
        delete RemoteSessions::instance().window(Code);
        delete RemoteSessions::instance().panel();
    }
    void buttonNeedsAnExaminee()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        ScriptedPrompts::install();
        QVERIFY(folder.addIdentity(Code));
        FrmTest test;
        QString error;
        QVERIFY2(test.load(&error), qPrintable(error));
        QVERIFY(!test.CmdRemote->isEnabled());
        QVERIFY(!test.prepare(QStringLiteral("999")));
        QVERIFY(!test.CmdRemote->isEnabled());
        QVERIFY(test.prepare(Code));
        QVERIFY(test.CmdRemote->isEnabled());
        QCOMPARE(test.CmdRemote->text(), QStringLiteral("پاسخ روي تبلت يا گوشي"));
    }

    void windowShowsTheSession()
    {
        Clinic clinic;
        QVERIFY(clinic.open());
        RemoteSession *window = clinic.startSession();
        QVERIFY2(window, qPrintable(clinic.prompts->texts(QStringLiteral("message")).join(QLatin1Char('\n'))));
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal()); // the test window stays usable beside it
        const QString link = window->RemoteLink->text();
        QVERIFY2(link.startsWith(QStringLiteral("http://")), qPrintable(link));
        // The camera reads the same link the label shows.
        QCOMPARE(decodedQr(window->RemoteQr->pixmap().toImage()), link);
        const QString pin = Digits::toAscii(window->RemotePin->text());
        QCOMPARE(pin.size(), 6);
        QVERIFY(std::all_of(pin.cbegin(), pin.cend(), [](QChar c) { return c >= '0' && c <= '9'; }));
        QVERIFY(window->RemoteName->text().contains(QStringLiteral("مريم")));
        QVERIFY(window->RemoteProgress->text().contains(QStringLiteral("۰ از ۷۲")));
        // Plain HTTP: the clinician is told what that means.
        QVERIFY(window->RemoteWarning->isVisible());
        QVERIFY(window->RemoteWarning->text().contains(QStringLiteral("شبكه اي مورد اعتماد")));
        QVERIFY(window->CmdRemoteEnd->isEnabled());
        // The test window handed the examinee over and closed.
        QVERIFY(!clinic.test->isVisible());
        // Started again (from the examinee list): the same session comes forward.
        QCOMPARE(RemoteSessions::instance().start(nullptr, Code), window);
        QCOMPARE(RemoteServer::instance().sessions().size(), 1);
        // The panel lists it.
        RemoteSessionsPanel *panel = RemoteSessions::instance().panel();
        QVERIFY(panel && panel->isVisible() && !panel->isModal());
        QCOMPARE(panel->SessionsTable->rowCount(), 1);
        QVERIFY(panel->SessionsTable->item(0, RemoteSessionsPanel::ExamineeColumn)->text().contains(QStringLiteral("مريم")));
        QCOMPARE(panel->SessionsTable->item(0, RemoteSessionsPanel::DeviceColumn)->text(), QStringLiteral("هنوز وصل نشده"));
    }

    // Answers stored before show at once; each answer the page stores moves
    // the count of its parent.
    void progressFollowsThePage()
    {
        Clinic clinic;
        QVERIFY(clinic.open({QStringLiteral("4"), QStringLiteral("5")}));
        RemoteSession *window = clinic.startSession();
        QVERIFY(window);
        QCOMPARE(window->RemoteProgress->text(), QStringLiteral("پدر: ۲ از ۷۲   مادر: ۰ از ۷۲"));

        const QUrl link(window->RemoteLink->text());
        const QString api = QStringLiteral("/api/") + link.path().section(QLatin1Char('/'), -1) + QStringLiteral("/");
        QNetworkAccessManager network; // keeps the PIN's cookie
        auto post = [&](const QString &action, const QByteArray &body) {
            QUrl url = link;
            url.setPath(api + action);
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            QNetworkReply *reply = network.post(request, body);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            const int status = finished.wait(10000)
                                   ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                                   : -1;
            reply->deleteLater();
            return status;
        };
        QCOMPARE(post(QStringLiteral("pin"),
                      QStringLiteral("{\"pin\":\"%1\"}").arg(Digits::toAscii(window->RemotePin->text())).toUtf8()),
                 200);
        // The PIN is used: it goes from view, and the panel shows the device.
        QTRY_COMPARE(window->RemotePin->text(), QStringLiteral("—"));
        QVERIFY(window->RemoteQr->pixmap().isNull());
        QTRY_COMPARE(RemoteSessions::instance().panel()->SessionsTable->item(0, RemoteSessionsPanel::DeviceColumn)->text(),
                     QStringLiteral("وصل است"));
        QCOMPARE(post(QStringLiteral("answer"), R"({"parent":"mother","item":3,"value":6})"), 200);
        QTRY_COMPARE(window->RemoteProgress->text(), QStringLiteral("پدر: ۲ از ۷۲   مادر: ۱ از ۷۲"));
        QCOMPARE(post(QStringLiteral("answer"), R"({"parent":"father","item":3,"value":1})"), 200);
        QTRY_COMPARE(window->RemoteProgress->text(), QStringLiteral("پدر: ۳ از ۷۲   مادر: ۱ از ۷۲"));
        QCOMPARE(RemoteSessions::instance().panel()->SessionsTable->item(0, RemoteSessionsPanel::FatherColumn)->text(),
                 QStringLiteral("۳ از ۷۲"));

        // An answer that cannot be stored: the clinician's window says so too.
        QVERIFY(clinic.folder.exec(QStringLiteral("ALTER TABLE AuditLog RENAME TO AuditLogAside")));
        const int refused = post(QStringLiteral("answer"), R"({"parent":"father","item":4,"value":1})");
        QVERIFY(clinic.folder.exec(QStringLiteral("ALTER TABLE AuditLogAside RENAME TO AuditLog")));
        QCOMPARE(refused, 503);
        QTRY_VERIFY(window->RemoteState->text().contains(QStringLiteral("ذخيره نشد")));
    }

    void endButtonEndsTheSession()
    {
        Clinic clinic;
        QVERIFY(clinic.open());
        RemoteSession *window = clinic.startSession();
        QVERIFY(window);
        const QString link = window->RemoteLink->text();
        QCOMPARE(RemoteSessions::instance().panel()->SessionsTable->rowCount(), 1);
        QCOMPARE(stateStatus(link), 401);
        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        QTest::mouseClick(window->CmdRemoteEnd, Qt::LeftButton);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toString(), Code);
        QVERIFY(!window->isRunning());
        QVERIFY(window->RemoteQr->pixmap().isNull()); // nobody scans a dead link
        QVERIFY(!window->CmdRemoteEnd->isEnabled());
        QVERIFY(window->RemoteState->text().contains(QStringLiteral("پايان يافت")));
        QCOMPARE(stateStatus(link), 410);
        QTRY_COMPARE(RemoteSessions::instance().panel()->SessionsTable->rowCount(), 0);
        // Closing an ended session asks nothing.
        clinic.prompts->clear();
        QPointer<RemoteSession> guard(window);
        window->close();
        QTRY_VERIFY(guard.isNull());
        QVERIFY(clinic.prompts->texts(QStringLiteral("question")).isEmpty());
    }

    // The session window only shows the session: closed, the session runs
    // on and the panel still lists it.
    void closingTheWindowLeavesTheSessionRunning()
    {
        Clinic clinic;
        QVERIFY(clinic.open());
        RemoteSession *window = clinic.startSession();
        QVERIFY(window);
        const QString link = window->RemoteLink->text();
        QPointer<RemoteSession> guard(window);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(guard.isNull());
        QVERIFY(clinic.prompts->texts(QStringLiteral("question")).isEmpty());
        QCOMPARE(stateStatus(link), 401);
        QCOMPARE(RemoteSessions::instance().panel()->SessionsTable->rowCount(), 1);
    }

    // One examinee is answered in one place at a time. The test window
    // hands its pending choice to the records before the tablet takes over;
    // while the session is open (or its last write may still land) the test
    // window does not open on the examinee, and while a test window is open
    // on him no session starts from elsewhere.
    void oneExamineeInOnePlace()
    {
        Clinic clinic;
        QVERIFY(clinic.open());
        QTest::mouseClick(clinic.test->Command1, Qt::LeftButton);
        clinic.test->Option[4]->click();   // chosen, not yet written
        // Elsewhere (the examinee list): refused while the test window is open.
        QVERIFY(!RemoteSessions::instance().start(nullptr, Code));
        QVERIFY(clinic.prompts->texts(QStringLiteral("message")).join(QString()).contains(QStringLiteral("پنجره آزمون")));
        QVERIFY(!RemoteServer::instance().hasSession(Code));

        RemoteSession *window = clinic.startSession();
        QVERIFY(window);
        QCOMPARE(clinic.folder.answer(QStringLiteral("psps"), Code, 1), QStringLiteral("4"));
        QVERIFY(!clinic.test->isVisible());

        FrmTest second;
        QString error;
        QVERIFY2(second.load(&error), qPrintable(error));
        clinic.prompts->clear();
        QVERIFY(!second.prepare(Code));
        const QString refusal = clinic.prompts->texts(QStringLiteral("refusal")).join(QString())
                                + clinic.prompts->texts(QStringLiteral("notice")).join(QString());
        QVERIFY2(refusal.contains(QStringLiteral("جلسه تبلت")) && refusal.contains(QStringLiteral("مريم")), qPrintable(refusal));

        // Once the session's end is settled, the test window opens again.
        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        QTest::mouseClick(window->CmdRemoteEnd, Qt::LeftButton);
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(!RemoteServer::instance().hasSession(Code));
        QVERIFY(second.prepare(Code));
        // Closed with no choice of its own, the window logs no answers: the
        // first window's row is the only one in its name.
        second.reject();
        QCOMPARE(clinic.folder
                     .scalar(QStringLiteral("SELECT count(*) FROM AuditLog WHERE Action = 'answers' AND Detail LIKE ?"),
                             {QStringLiteral("آزمون%")})
                     .toInt(),
                 1);
    }

    // Wrong PINs typed on the page lock the session: the window says why
    // and stops showing the code and the PIN.
    void wrongPinsLockAndTheWindowSaysSo()
    {
        Clinic clinic;
        QVERIFY(clinic.open());
        RemoteSession *window = clinic.startSession();
        QVERIFY(window);
        const QString link = window->RemoteLink->text();
        const QString wrong = Digits::toAscii(window->RemotePin->text()) == QStringLiteral("000000")
                                  ? QStringLiteral("111111")
                                  : QStringLiteral("000000");
        int status = 0;
        for (int attempt = 0; attempt < 10 && status != 410; ++attempt)
            status = sendPin(link, wrong);
        QCOMPARE(status, 410);
        QTRY_VERIFY(!window->isRunning());
        QVERIFY(window->RemoteState->text().contains(QStringLiteral("رمز ورود چند بار اشتباه")));
        QVERIFY(window->RemoteQr->pixmap().isNull());
        QVERIFY(!window->CmdRemoteEnd->isEnabled());
    }
};

QTEST_MAIN(TestRemoteSession)
#include "tst_remotesession.moc"
