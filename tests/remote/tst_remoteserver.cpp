#include "core/AnswerRecords.h"
#include "core/Backup.h"
#include "core/AuditLog.h"
#include "core/Database.h"
#include "remote/RemoteServer.h"
#include "remote/RemoteSettings.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

#include <QThread>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString Code = QStringLiteral("501");
const QString OtherCode = QStringLiteral("502");

void writeRemote(const QString &iniFile, const QVariantMap &values)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.remove(QStringLiteral("Remote"));
    ini.beginGroup(QStringLiteral("Remote"));
    for (auto it = values.begin(); it != values.end(); ++it)
        ini.setValue(it.key(), it.value());
    ini.endGroup();
    ini.sync();
}

const QVariantMap PlainOnLoopback{{QStringLiteral("Enabled"), true},
                                  {QStringLiteral("Listen"), QStringLiteral("127.0.0.1")},
                                  {QStringLiteral("Port"), 0},
                                  {QStringLiteral("AllowPlainHttp"), true}};

struct Http
{
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;   // names in lower case
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request written by hand on a socket, so that a test controls every
// byte (paths with "..", a body's announced length), and the answer's status.
// from: the loopback address the request comes from (the server limits
// connections per address; several devices each have their own).
Http raw(quint16 port, const QByteArray &request, const QString &from = {})
{
    Http h;
    QTcpSocket socket;
    if (!from.isEmpty())
        socket.bind(QHostAddress(from), 0);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(3000))
        return h;
    socket.write(request);
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000 && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(200))
            all += socket.readAll();
        const int end = all.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QList<QByteArray> lines = all.left(end).split('\n');
            int length = -1;
            for (const QByteArray &line : lines.mid(1)) {
                const int colon = line.indexOf(':');
                if (colon > 0)
                    h.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            length = h.headers.value("content-length", "-1").toInt();
            if (length >= 0 && all.size() >= end + 4 + length) {
                h.status = lines.at(0).split(' ').value(1).toInt();
                h.body = all.mid(end + 4, length);
                return h;
            }
        }
    }
    all += socket.readAll();
    if (all.startsWith("HTTP/"))
        h.status = all.split(' ').value(1).toInt();
    return h;
}

// Everything the server sends on one connection until it closes it (or
// five seconds pass: then *closed is false).
QByteArray untilClosed(quint16 port, const QByteArray &request, bool *closed)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    *closed = false;
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(request);
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000 && socket.state() == QAbstractSocket::ConnectedState)
        if (socket.waitForReadyRead(200))
            all += socket.readAll();
    all += socket.readAll();
    *closed = socket.state() != QAbstractSocket::ConnectedState;
    return all;
}

// A throw-away certificate for 127.0.0.1 named in the settings, so that the
// page is served over TLS. False when openssl could not make one.
bool useCertificate(TestFolder &folder, QString *crt)
{
    *crt = folder.file(QStringLiteral("remote.crt"));
    const QString key = folder.file(QStringLiteral("remote.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), *crt});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    writeRemote(folder.file(QStringLiteral("Velora-72.ini")),
                {{QStringLiteral("Enabled"), true}, {QStringLiteral("Listen"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("Port"), 0}, {QStringLiteral("Certificate"), QStringLiteral("remote.crt")},
                 {QStringLiteral("Key"), QStringLiteral("remote.key")}});
    return true;
}

QByteArray requestText(const QByteArray &method, const QByteArray &path, const QByteArray &cookie = {},
                       const QByteArray &body = {}, const QByteArray &type = "application/json")
{
    QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!cookie.isEmpty())
        r += "Cookie: velora_session=" + cookie + "\r\n";
    if (method == "POST")
        r += "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// A real HTTP client, with its own cookie jar, as a browser keeps one.
Http fetch(QNetworkAccessManager &nam, const QByteArray &verb, const QUrl &url, const QByteArray &body = {})
{
    QNetworkRequest request(url);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        done.wait(5000);
    Http h;
    h.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    h.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        h.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    return h;
}

struct Opened
{
    RemoteSessionInfo info;
    QUrl link;
    QByteArray token;
    quint16 port = 0;
    QUrl api(const QString &action) const
    {
        QUrl u = link;
        u.setPath(QStringLiteral("/api/%1/%2").arg(QString::fromLatin1(token), action));
        return u;
    }
    QByteArray apiPath(const QByteArray &action) const { return "/api/" + token + '/' + action; }
};

Opened open(const QString &code)
{
    Opened o;
    QString why;
    if (!RemoteServer::instance().openSession(code, &o.info, &why))
        qWarning() << "openSession:" << why;
    o.link = QUrl(o.info.link);
    o.token = o.link.path().section(QLatin1Char('/'), 2).toLatin1();
    o.port = quint16(o.link.port());
    return o;
}

// Signs in with the PIN and gives the session cookie's value.
QByteArray signIn(const Opened &o)
{
    const Http h = raw(o.port, requestText("POST", o.apiPath("pin"), {}, "{\"pin\":\"" + o.info.pin.toLatin1() + "\"}"));
    const QByteArray setCookie = h.headers.value("set-cookie");
    return QString::fromLatin1(setCookie).section(QLatin1Char(';'), 0, 0).section(QLatin1Char('='), 1).toLatin1();
}

} // namespace

class TestRemoteServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> m_folder;

    // Both answer records of both examinees, to see that nothing was written.
    QStringList records() const
    {
        QStringList fields;
        for (int item = 1; item <= 72; ++item)
            fields << QStringLiteral("COALESCE(\"%1\", '')").arg(item);
        QStringList all;
        for (const QString &code : {Code, OtherCode})
            for (const QString &table : {QStringLiteral("psps"), QStringLiteral("Answer")}) {
                const QVariant row = m_folder->scalar(
                    QStringLiteral("SELECT %1 FROM %2 WHERE Code = ?").arg(fields.join(QStringLiteral(" || ',' || ")), table),
                    {code});
                all << (row.isNull() ? QStringLiteral("<none>") : row.toString());
            }
        return all;
    }

    // The details of the log's rows of an action on the examinee, oldest first.
    QStringList logRows(const QString &action, const QString &code = Code) const
    {
        QStringList rows;
        const int count =
            m_folder->scalar(QStringLiteral("SELECT count(*) FROM AuditLog WHERE Action = ? AND Code = ?"), {action, code}).toInt();
        for (int i = 0; i < count; ++i)
            rows << m_folder
                        ->scalar(QStringLiteral("SELECT Detail FROM AuditLog WHERE Action = ? AND Code = ? ORDER BY RecNo "
                                                "LIMIT 1 OFFSET %1")
                                     .arg(i),
                                 {action, code})
                        .toString();
        return rows;
    }

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(m_folder->isValid());
        QVERIFY(m_folder->addIdentity(Code, QStringLiteral("مريم"), QStringLiteral("احمدي")));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), Code));
        QVERIFY(m_folder->addIdentity(OtherCode, QStringLiteral("سارا"), QStringLiteral("کريمي")));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), OtherCode));
        writeRemote(m_folder->file(QStringLiteral("Velora-72.ini")), PlainOnLoopback);
        RemoteServer::instance().setSessionLifetime(2h);
    }

    void cleanup()
    {
        RemoteServer::instance().stop();
        QVERIFY(!RemoteServer::instance().isListening());
        m_folder.reset();
    }

    void settings_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("problemMentions");   // "" when the settings can be used

        QTest::newRow("off by default") << QVariantMap{} << QStringLiteral("Enabled=true");
        QTest::newRow("no certificate, plain http not allowed")
            << QVariantMap{{QStringLiteral("Enabled"), true}} << QStringLiteral("Certificate");
        QTest::newRow("plain http allowed") << QVariantMap{{QStringLiteral("Enabled"), true},
                                                           {QStringLiteral("AllowPlainHttp"), true}}
                                            << QString();
        QTest::newRow("certificate without key")
            << QVariantMap{{QStringLiteral("Enabled"), true}, {QStringLiteral("Certificate"), QStringLiteral("a.crt")}}
            << QStringLiteral("Key");
        QTest::newRow("bad port") << QVariantMap{{QStringLiteral("Enabled"), true},
                                                 {QStringLiteral("AllowPlainHttp"), true},
                                                 {QStringLiteral("Port"), QStringLiteral("70000")}}
                                  << QStringLiteral("Port");
        QTest::newRow("bad address") << QVariantMap{{QStringLiteral("Enabled"), true},
                                                    {QStringLiteral("AllowPlainHttp"), true},
                                                    {QStringLiteral("Listen"), QStringLiteral("clinic; rm")}}
                                     << QStringLiteral("Listen");
    }
    void settings()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QString, problemMentions);
        const QString ini = m_folder->file(QStringLiteral("Velora-72.ini"));
        writeRemote(ini, values);
        const RemoteSettings::Choice choice = RemoteSettings::read(ini);
        if (problemMentions.isEmpty()) {
            QVERIFY2(choice.problem.isEmpty(), qPrintable(choice.problem));
            QVERIFY(choice.plainHttp());
            return;
        }
        QVERIFY(choice.problem.contains(problemMentions));
        // The window is told why, and nothing listens.
        RemoteSessionInfo info;
        QString why;
        QVERIFY(!RemoteServer::instance().openSession(Code, &info, &why));
        QCOMPARE(why, choice.problem);
        QVERIFY(!RemoteServer::instance().isListening());
    }

    void unknownExamineeIsRefused()
    {
        RemoteSessionInfo info;
        QString why;
        QVERIFY(!RemoteServer::instance().openSession(QStringLiteral("999"), &info, &why));
        QVERIFY(why.contains(QStringLiteral("وجود ندارد")));
        QVERIFY(!RemoteServer::instance().isListening());
    }

    // The whole road of a device through a real HTTP client: page, PIN,
    // answers read back from the records, reload, finish.
    void answersReachTheRecords()
    {
        QSignalSpy progress(&RemoteServer::instance(), &RemoteServer::progress);
        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        QSignalSpy stored(AnswerRecords::changes(), &AnswerRecords::Notifier::stored);
        const Opened o = open(Code);
        QVERIFY(RemoteServer::instance().isListening());
        QCOMPARE(o.info.firstName, QStringLiteral("مريم"));
        QVERIFY(o.info.plainHttp);
        QCOMPARE(o.link.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(o.token.size(), 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(o.info.pin).hasMatch());
        QVERIFY(o.info.expires > QDateTime::currentDateTimeUtc().addSecs(7100));
        // The same examinee again: the same session.
        QCOMPARE(open(Code).info.link, o.info.link);

        QNetworkAccessManager nam;
        const Http page = fetch(nam, "GET", o.link);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("dir=\"rtl\""));
        QVERIFY(!page.body.contains("<script>"));   // no inline script: the policy forbids it
        QVERIFY(page.headers.value("content-security-policy").contains("default-src 'self'"));
        QCOMPARE(page.headers.value("x-content-type-options"), QByteArray("nosniff"));
        QCOMPARE(page.headers.value("referrer-policy"), QByteArray("no-referrer"));
        for (const char *asset : {"/assets/page.js", "/assets/page.css", "/assets/font.ttf"}) {
            QUrl u = o.link;
            u.setPath(QString::fromLatin1(asset));
            QCOMPARE(fetch(nam, "GET", u).status, 200);
        }

        QCOMPARE(fetch(nam, "GET", o.api(QStringLiteral("state"))).status, 401);
        const Http pin = fetch(nam, "POST", o.api(QStringLiteral("pin")), "{\"pin\":\"" + o.info.pin.toLatin1() + "\"}");
        QCOMPARE(pin.status, 200);
        const QByteArray cookie = pin.headers.value("set-cookie");
        QVERIFY(cookie.contains("HttpOnly"));
        QVERIFY(cookie.contains("SameSite=Strict"));
        QVERIFY(!cookie.contains("Secure"));   // plain http: a secure cookie would never come back

        const Http answers[] = {
            fetch(nam, "POST", o.api(QStringLiteral("answer")), R"({"parent":"father","item":3,"value":5})"),
            fetch(nam, "POST", o.api(QStringLiteral("answer")), R"({"parent":"mother","item":72,"value":1})"),
            fetch(nam, "POST", o.api(QStringLiteral("answer")), R"({"parent":"father","item":3,"value":2})"),
        };
        for (const Http &a : answers)
            QCOMPARE(a.status, 200);
        // The father's record did not exist: it was made for the first answer.
        QCOMPARE(m_folder->answer(QStringLiteral("psps"), Code, 3), QStringLiteral("2"));
        QCOMPARE(m_folder->answer(QStringLiteral("Answer"), Code, 72), QStringLiteral("1"));
        QCOMPARE(m_folder->answer(QStringLiteral("psps"), Code, 4), QString());
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT count(*) FROM psps WHERE Code = ?"), {Code}).toInt(), 1);
        QTRY_COMPARE(progress.size(), 3);
        QCOMPARE(progress.last(), (QVariantList{Code, 1, 1}));
        // A test window open on the examinee hears of each answer.
        QTRY_COMPARE(stored.size(), 3);
        QCOMPARE(stored.last(), QVariantList{Code});

        // A reload: the page reads back what was stored, the statements are
        // the clinic's own, and only the first name comes along.
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE QU SET QUS = ? WHERE ID = '1'"), {QStringLiteral("عبارت خود کلينيک")}));
        const Http state = fetch(nam, "GET", o.api(QStringLiteral("state")));
        QCOMPARE(state.status, 200);
        QCOMPARE(state.headers.value("cache-control"), QByteArray("no-store"));
        const QJsonObject s = state.json();
        QCOMPARE(s.value(QStringLiteral("firstName")).toString(), QStringLiteral("مریم"));
        QVERIFY(!state.body.contains(QStringLiteral("احمدي").toUtf8()));
        QVERIFY(!state.body.contains(Code.toUtf8()));
        QCOMPARE(s.value(QStringLiteral("items")).toArray().size(), 72);
        QCOMPARE(s.value(QStringLiteral("items")).toArray().at(1).toString(),
                 QStringLiteral("او برای من وقت می\u200Cگذاشت و با دقت به حرف\u200Cهایم گوش می\u200Cداد."));
        QCOMPARE(s.value(QStringLiteral("father")).toArray().at(2).toString(), QStringLiteral("2"));
        QCOMPARE(s.value(QStringLiteral("mother")).toArray().at(71).toString(), QStringLiteral("1"));
        // Reading the state tells the clinician's window where the device stands.
        QTRY_COMPARE(progress.size(), 4);
        QCOMPARE(progress.last(), (QVariantList{Code, 1, 1}));

        QCOMPARE(fetch(nam, "POST", o.api(QStringLiteral("finish")), "{}").status, 200);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first(), (QVariantList{Code, int(RemoteServer::Finished)}));

        // Each answer has its row, in the log's own words for the tablet,
        // and so have the session's start and end.
        QCOMPARE(logRows(QStringLiteral("answers")),
                 QStringList({QStringLiteral("تبلت: پدر 1 سوال، مادر 0 سوال"), QStringLiteral("تبلت: پدر 1 سوال، مادر 1 سوال"),
                              QStringLiteral("تبلت: پدر 1 سوال، مادر 1 سوال")}));
        QCOMPARE(logRows(QStringLiteral("remote-session")),
                 QStringList({QStringLiteral("آغاز"), QStringLiteral("پايان: پاسخ ها كامل شد")}));

        // The last session ended, and the link still gets the page, which
        // hears that it ended: long after, as long as the program runs.
        QTest::qWait(2500);
        QVERIFY(RemoteServer::instance().isListening());
        QCOMPARE(fetch(nam, "GET", o.link).status, 200);
        const Http gone = fetch(nam, "GET", o.api(QStringLiteral("state")));
        QCOMPARE(gone.status, 410);
        QCOMPARE(gone.json().value(QStringLiteral("ended")).toString(), QStringLiteral("finished"));
        QCOMPARE(fetch(nam, "POST", o.api(QStringLiteral("answer")), R"({"parent":"father","item":9,"value":2})").status,
                 410);
        QCOMPARE(m_folder->answer(QStringLiteral("psps"), Code, 9), QString());
    }

    // An answer whose row in the log cannot be written is not stored: the
    // device is refused, the clinician hears of it, and the session goes on.
    void noAnswerWithoutItsRow()
    {
        QSignalSpy failed(&RemoteServer::instance(), &RemoteServer::storeFailed);
        const Opened o = open(Code);
        const QByteArray cookie = signIn(o);
        QVERIFY(m_folder->exec(QStringLiteral("ALTER TABLE AuditLog RENAME TO AuditLogAside")));
        const Http refused = raw(o.port, requestText("POST", o.apiPath("answer"), cookie, R"({"parent":"mother","item":7,"value":3})"));
        QVERIFY(m_folder->exec(QStringLiteral("ALTER TABLE AuditLogAside RENAME TO AuditLog")));
        QCOMPARE(refused.status, 503);
        QCOMPARE(m_folder->answer(QStringLiteral("Answer"), Code, 7), QString());
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), Code);
        QCOMPARE(raw(o.port, requestText("POST", o.apiPath("answer"), cookie, R"({"parent":"mother","item":7,"value":3})")).status,
                 200);
        QCOMPARE(m_folder->answer(QStringLiteral("Answer"), Code, 7), QStringLiteral("3"));
        QCOMPARE(logRows(QStringLiteral("answers")).size(), 1);
    }

    // A write held up (another program holds the file's write lock) keeps
    // the clinician's windows waiting for nothing: the sessions are listed
    // and ended at once. The end is settled only after that write: it is
    // stored, and the examinee stays closed to the test window until then.
    void aSlowWriteHoldsUpNoWindow()
    {
        if (!m_folder->serverDatabase().isEmpty())
            QSKIP("the held write lock is the file's");
        const Opened o = open(Code);
        const QByteArray cookie = signIn(o);
        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        {
            QSqlDatabase blocker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blocker"));
            blocker.setDatabaseName(Database::mainPath());
            QVERIFY(blocker.open());
            QVERIFY(QSqlQuery(blocker).exec(QStringLiteral("BEGIN IMMEDIATE")));
            std::atomic<int> status{-1};
            QThread *device = QThread::create([&]() {
                status = raw(o.port, requestText("POST", o.apiPath("answer"), cookie, R"({"parent":"father","item":8,"value":6})")).status;
            });
            device->start();
            QTest::qWait(1500);   // the write waits on the lock by now
            QCOMPARE(status.load(), -1);
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(RemoteServer::instance().sessions().size(), 1);
            RemoteServer::instance().endSession(Code);
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(RemoteServer::instance().hasSession(Code));
            QTest::qWait(200);
            QCOMPARE(ended.size(), 0);
            QVERIFY(QSqlQuery(blocker).exec(QStringLiteral("ROLLBACK")));
            blocker.close();
            while (!device->wait(10))
                QCoreApplication::processEvents();
            delete device;
            QCOMPARE(status.load(), 200);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
        QCOMPARE(m_folder->answer(QStringLiteral("psps"), Code, 8), QStringLiteral("6"));
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!RemoteServer::instance().hasSession(Code));
    }

    // Twelve sessions answered at once, each device on its own thread, while
    // the clinic's computer registers another examinee: every answer lands
    // in its own examinee's record with its row.
    void manySessionsAtOnce()
    {
        constexpr int Sessions = 12;
        constexpr int Answers = 6;
        QList<Opened> opened;
        QList<QByteArray> cookies;
        for (int i = 0; i < Sessions; ++i) {
            const QString code = QString::number(600 + i);
            QVERIFY(m_folder->addIdentity(code));
            opened << open(code);
            QVERIFY(!opened.last().token.isEmpty());
            cookies << signIn(opened.last());
            QVERIFY(!cookies.last().isEmpty());
        }
        QCOMPARE(RemoteServer::instance().sessions().size(), Sessions);
        std::atomic<int> refused{0};
        QList<QThread *> devices;
        for (int i = 0; i < Sessions; ++i)
            devices << QThread::create([&, i]() {
                for (int item = 1; item <= Answers; ++item) {
                    const QByteArray body = QStringLiteral(R"({"parent":"%1","item":%2,"value":%3})")
                                                .arg(item % 2 ? QStringLiteral("father") : QStringLiteral("mother"))
                                                .arg(item)
                                                .arg(1 + (i + item) % 6)
                                                .toLatin1();
                    if (raw(opened.at(i).port, requestText("POST", opened.at(i).apiPath("answer"), cookies.at(i), body),
                            QStringLiteral("127.0.0.%1").arg(20 + i))
                            .status
                        != 200)
                        ++refused;
                }
            });
        for (QThread *t : devices)
            t->start();
        // The clinician goes on working meanwhile.
        QVERIFY(m_folder->addIdentity(QStringLiteral("700"), QStringLiteral("نرگس")));
        QVERIFY(AuditLog::record(AuditLog::Action::Registration, QStringLiteral("700"), QString()));
        for (QThread *t : devices) {
            while (!t->wait(10))
                QCoreApplication::processEvents();
            delete t;
        }
        QCOMPARE(refused.load(), 0);
        for (int i = 0; i < Sessions; ++i)
            for (int item = 1; item <= Answers; ++item)
                QCOMPARE(m_folder->answer(item % 2 ? QStringLiteral("psps") : QStringLiteral("Answer"),
                                          QString::number(600 + i), item),
                         QString::number(1 + (i + item) % 6));
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT count(*) FROM AuditLog WHERE Action = 'answers'")).toInt(),
                 Sessions * Answers);
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT count(*) FROM AuditLog WHERE Action = 'registration'")).toInt(), 1);
    }

    // What a stranger on the clinic's network may try, on a session that is
    // signed in: each is refused and nothing is written.
    void hostileRequestsWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");      // "@" stands for the session's token
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("withCookie");

        const QByteArray json = "application/json";
        QTest::newRow("answer as text 7") << QByteArray("POST") << QByteArray("/api/@/answer")
                                          << QByteArray(R"({"parent":"father","item":1,"value":"7"})") << json << true;
        QTest::newRow("answer 7") << QByteArray("POST") << QByteArray("/api/@/answer")
                                  << QByteArray(R"({"parent":"father","item":1,"value":7})") << json << true;
        QTest::newRow("answer 1; DROP") << QByteArray("POST") << QByteArray("/api/@/answer")
                                        << QByteArray(R"({"parent":"father","item":1,"value":"1; DROP TABLE psps"})")
                                        << json << true;
        QTest::newRow("item 73") << QByteArray("POST") << QByteArray("/api/@/answer")
                                 << QByteArray(R"({"parent":"mother","item":73,"value":2})") << json << true;
        QTest::newRow("item 0") << QByteArray("POST") << QByteArray("/api/@/answer")
                                << QByteArray(R"({"parent":"mother","item":0,"value":2})") << json << true;
        QTest::newRow("item 1.5") << QByteArray("POST") << QByteArray("/api/@/answer")
                                  << QByteArray(R"({"parent":"mother","item":1.5,"value":2})") << json << true;
        QTest::newRow("another examinee's code") << QByteArray("POST") << QByteArray("/api/@/answer")
                                                 << QByteArray(R"({"parent":"father","item":1,"value":2,"code":"502"})")
                                                 << json << true;
        QTest::newRow("unknown parent") << QByteArray("POST") << QByteArray("/api/@/answer")
                                        << QByteArray(R"({"parent":"uncle","item":1,"value":2})") << json << true;
        QTest::newRow("form post from another site") << QByteArray("POST") << QByteArray("/api/@/answer")
                                                     << QByteArray("parent=father&item=1&value=2")
                                                     << QByteArray("application/x-www-form-urlencoded") << true;
        QTest::newRow("no cookie") << QByteArray("POST") << QByteArray("/api/@/answer")
                                   << QByteArray(R"({"parent":"father","item":1,"value":2})") << json << false;
        QTest::newRow("wrong token") << QByteArray("POST") << QByteArray("/api/00000000000000000000000000000000/answer")
                                     << QByteArray(R"({"parent":"father","item":1,"value":2})") << json << true;
        QTest::newRow("dot dot in the path") << QByteArray("POST") << QByteArray("/api/@/../@/answer")
                                             << QByteArray(R"({"parent":"father","item":1,"value":2})") << json << true;
        QTest::newRow("escaped dot dot") << QByteArray("GET") << QByteArray("/assets/%2e%2e/%2e%2e/etc/passwd")
                                         << QByteArray() << json << true;
        QTest::newRow("another method") << QByteArray("PUT") << QByteArray("/api/@/answer")
                                        << QByteArray(R"({"parent":"father","item":1,"value":2})") << json << true;
    }
    void hostileRequestsWriteNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(bool, withCookie);
        const Opened o = open(Code);
        const QByteArray cookie = signIn(o);
        QVERIFY(!cookie.isEmpty());
        const QStringList before = records();

        QByteArray request = requestText(method, path.replace('@', o.token), withCookie ? cookie : QByteArray(), body, type);
        if (method == "PUT")
            request.replace("Connection: close\r\n", "Connection: close\r\nContent-Type: application/json\r\nContent-Length: "
                                                         + QByteArray::number(body.size()) + "\r\n");
        const Http h = raw(o.port, request);
        QVERIFY2(h.status >= 400 && h.status < 500, qPrintable(QString::number(h.status)));
        QVERIFY(!h.body.contains("root:"));
        QCOMPARE(records(), before);
        // The session still works for its own device afterwards.
        QCOMPARE(raw(o.port, requestText("POST", o.apiPath("answer"), cookie, R"({"parent":"father","item":1,"value":4})")).status,
                 200);
        QCOMPARE(m_folder->answer(QStringLiteral("psps"), Code, 1), QStringLiteral("4"));
    }

    // One examinee's cookie opens nothing of another's session.
    void anotherExamineesSessionStaysClosed()
    {
        const Opened mine = open(Code);
        const Opened theirs = open(OtherCode);
        QVERIFY(mine.token != theirs.token);
        QVERIFY(mine.info.pin != theirs.info.pin || mine.token != theirs.token);
        const QByteArray cookie = signIn(mine);
        const QStringList before = records();
        QCOMPARE(raw(theirs.port, requestText("POST", theirs.apiPath("answer"), cookie,
                                              R"({"parent":"father","item":1,"value":2})")).status,
                 401);
        QCOMPARE(raw(theirs.port, requestText("GET", theirs.apiPath("state"), cookie)).status, 401);
        QCOMPARE(records(), before);
    }

    // After the fifth wrong PIN the session is locked: even the right PIN is
    // refused afterwards, and the clinician's window hears of it.
    void fiveWrongPinsLock()
    {
        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        const Opened o = open(Code);
        open(OtherCode);   // keeps the server listening
        const QByteArray wrong = o.info.pin == QLatin1String("000000") ? "111111" : "000000";
        for (int attempt = 1; attempt <= 5; ++attempt) {
            const Http h = raw(o.port, requestText("POST", o.apiPath("pin"), {}, "{\"pin\":\"" + wrong + "\"}"));
            QCOMPARE(h.status, attempt < 5 ? 403 : 410);
            QVERIFY(!h.headers.contains("set-cookie"));
        }
        const Http sixth = raw(o.port, requestText("POST", o.apiPath("pin"), {}, "{\"pin\":\"" + o.info.pin.toLatin1() + "\"}"));
        QCOMPARE(sixth.status, 410);
        QCOMPARE(sixth.json().value(QStringLiteral("ended")).toString(), QStringLiteral("locked"));
        QVERIFY(!sixth.headers.contains("set-cookie"));
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first(), (QVariantList{Code, int(RemoteServer::Locked)}));
    }

    // A PIN is typed once: a second device with the link cannot join.
    void pinWorksOnce()
    {
        const Opened o = open(Code);
        QVERIFY(!signIn(o).isEmpty());
        QVERIFY(signIn(o).isEmpty());
    }

    // Finished, ended by the clinician or expired: a replayed answer is
    // refused and the records stay as they were.
    void endedSessionsRefuseAnswers_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("finished") << int(RemoteServer::Finished);
        QTest::newRow("ended by the clinician") << int(RemoteServer::Ended);
        QTest::newRow("expired") << int(RemoteServer::Expired);
    }
    void endedSessionsRefuseAnswers()
    {
        QFETCH(int, how);
        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        if (how == RemoteServer::Expired)
            RemoteServer::instance().setSessionLifetime(1500ms);
        const Opened o = open(Code);
        const Opened other = open(OtherCode);   // keeps the server listening
        const QByteArray cookie = signIn(o);
        const QByteArray answer = R"({"parent":"father","item":5,"value":3})";
        QCOMPARE(raw(o.port, requestText("POST", o.apiPath("answer"), cookie, answer)).status, 200);
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE psps SET \"5\" = NULL WHERE Code = ?"), {Code}));

        if (how == RemoteServer::Finished)
            QCOMPARE(raw(o.port, requestText("POST", o.apiPath("finish"), cookie, "{}")).status, 200);
        else if (how == RemoteServer::Ended)
            RemoteServer::instance().endSession(Code);
        else
            QTest::qWait(1700);

        const Http replay = raw(o.port, requestText("POST", o.apiPath("answer"), cookie, answer));
        QCOMPARE(replay.status, 410);
        QCOMPARE(m_folder->answer(QStringLiteral("psps"), Code, 5), QString());
        QCOMPARE(raw(o.port, requestText("GET", o.apiPath("state"), cookie)).status, 410);
        QTRY_VERIFY(!ended.isEmpty());
        QCOMPARE(ended.first(), (QVariantList{Code, how}));
        QVERIFY(RemoteServer::instance().isListening());
        // The examinee's next session is a new one, with a link of its own.
        const Opened again = open(Code);
        QVERIFY(!again.token.isEmpty());
        QVERIFY(again.token != o.token);
        Q_UNUSED(other);
    }

    // A body larger than the page ever sends is refused on its announced
    // length, before the server waits for a byte of it.
    void largeBodiesAreRefusedUnread()
    {
        const Opened o = open(Code);
        const QByteArray cookie = signIn(o);
        const QStringList before = records();
        QByteArray headers = "POST " + o.apiPath("answer") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: velora_session=" + cookie
                             + "\r\nContent-Type: application/json\r\nContent-Length: 1048576\r\n\r\n";
        const Http announced = raw(o.port, headers + R"({"parent":"father","item":1,"value":2})");
        QCOMPARE(announced.status, 413);

        // Sent in chunks without a length: dropped once it outgrows the limit.
        QByteArray chunked = "POST " + o.apiPath("answer") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: velora_session=" + cookie
                             + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < 8; ++i)
            chunked += "200\r\n" + QByteArray(0x200, ' ') + "\r\n";
        chunked += "0\r\n\r\n";
        const Http streamed = raw(o.port, chunked);
        QVERIFY(streamed.status == 0 || streamed.status >= 400);
        QCOMPARE(records(), before);
    }

    // Requests whose body or path could be read in two ways: each gets a 400
    // of our own (with the page's security headers), the connection is closed
    // so that nothing sent after it is answered, and nothing is written.
    void ambiguousRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("framing");   // "@" stands for the token, "~" for the cookie
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("path");

        const QByteArray answer = R"({"parent":"father","item":1,"value":2})";
        const QByteArray smuggled = "POST /api/@/answer HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: velora_session=~\r\n"
                                    "Content-Type: application/json\r\nContent-Length: "
                                    + QByteArray::number(answer.size()) + "\r\n\r\n" + answer;
        const QByteArray api = "/api/@/answer";
        QTest::newRow("unknown Transfer-Encoding") << QByteArray("Transfer-Encoding: gzip\r\n") << answer << api;
        QTest::newRow("chunked and another encoding")
            << QByteArray("Transfer-Encoding: gzip, chunked\r\n")
            << QByteArray::number(answer.size(), 16) + "\r\n" + answer + "\r\n0\r\n\r\n" << api;
        QTest::newRow("Content-Length and Transfer-Encoding")
            << "Content-Length: " + QByteArray::number(5 + smuggled.size()) + "\r\nTransfer-Encoding: chunked\r\n"
            << "0\r\n\r\n" + smuggled << api;
        QTest::newRow("two different Content-Length")
            << "Content-Length: " + QByteArray::number(answer.size()) + "\r\nContent-Length: 2\r\n"
            << answer << api;
        QTest::newRow("two equal Content-Length")
            << "Content-Length: " + QByteArray::number(answer.size()) + "\r\nContent-Length: "
                   + QByteArray::number(answer.size()) + "\r\n"
            << answer << api;
        QTest::newRow("%00 in the path") << "Content-Length: " + QByteArray::number(answer.size()) + "\r\n" << answer
                                         << QByteArray("/api/@/answer%00.css");
        QTest::newRow("%00 in the page's path") << QByteArray() << QByteArray() << QByteArray("/s/@%00/x");
    }
    void ambiguousRequestsAreRefused()
    {
        QFETCH(QByteArray, framing);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, path);
        const Opened o = open(Code);
        const QByteArray cookie = signIn(o);
        QVERIFY(!cookie.isEmpty());
        const QStringList before = records();

        const QByteArray method = body.isEmpty() ? "GET" : "POST";
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: velora_session=~\r\n"
                             + (body.isEmpty() ? QByteArray() : "Content-Type: application/json\r\n") + framing + "\r\n" + body;
        request.replace('@', o.token).replace('~', cookie);
        bool closed = false;
        const QByteArray all = untilClosed(o.port, request, &closed);
        QVERIFY2(all.startsWith("HTTP/1.1 400 "), all.left(200).constData());
        QCOMPARE(all.count("HTTP/1.1 "), 1);   // one reply, one header block: nothing after it was answered
        QVERIFY(closed);
        const QByteArray head = all.left(all.indexOf("\r\n\r\n")).toLower();
        QVERIFY(head.contains("\r\ncontent-security-policy: default-src 'self'"));
        QVERIFY(head.contains("\r\nx-content-type-options: nosniff"));
        QVERIFY(head.contains("\r\nx-frame-options: deny"));
        QVERIFY(head.contains("\r\nconnection: close"));
        QVERIFY(!head.contains("strict-transport-security"));   // plain HTTP: a promise of TLS it could not keep
        QCOMPARE(records(), before);
    }

    // Many slow connections from one address (held open, never finished)
    // leave the page to the other tablets: a request from another address is
    // answered throughout. On loopback, 127.0.0.2 is another machine.
    void oneAddressCannotTakeThePage()
    {
        const Opened o = open(Code);
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 300; ++i)
            slow.push_back(std::make_unique<QTcpSocket>());
        const QByteArray partial = "GET /s/" + o.token + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        int held = 0;
        for (int round = 0; round < 4; ++round) {
            // Every connection the server closed is opened again.
            for (auto &s : slow)
                if (s->state() != QAbstractSocket::ConnectedState) {
                    s->abort();
                    QVERIFY(s->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
                    s->connectToHost(QStringLiteral("127.0.0.1"), o.port);
                }
            for (auto &s : slow)
                if (s->waitForConnected(2000)) {
                    s->write(partial);
                    s->waitForBytesWritten(200);
                }
            QTest::qWait(300);
            held = int(std::count_if(slow.begin(), slow.end(),
                                     [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; }));
            QElapsedTimer clock;
            clock.start();
            const Http page = raw(o.port, requestText("GET", "/s/" + o.token));
            QCOMPARE(page.status, 200);
            // Generous for a loaded machine; without a limit per address it
            // waits for the slow ones to time out.
            QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        }
        // The server let the slow address keep only a few of its connections.
        QVERIFY2(held < 50, qPrintable(QString::number(held)));
    }

    // TLS 1.2 and 1.3 with forward secrecy and AEAD only: older versions and
    // weaker suites are refused even by a client that offers them.
    void tlsVersionsAndSuites_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        // SECLEVEL=0: the client itself would not offer the old ones otherwise.
        const QString old = QStringLiteral("DEFAULT@SECLEVEL=0");
        QTest::newRow("TLS 1.0") << QStringList{QStringLiteral("-tls1"), QStringLiteral("-cipher"), old} << false;
        QTest::newRow("TLS 1.1") << QStringList{QStringLiteral("-tls1_1"), QStringLiteral("-cipher"), old} << false;
        QTest::newRow("TLS 1.2") << QStringList{QStringLiteral("-tls1_2")} << true;
        QTest::newRow("TLS 1.3") << QStringList{QStringLiteral("-tls1_3")} << true;
        QTest::newRow("RSA key exchange, CBC, SHA-1")
            << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"), QStringLiteral("AES128-SHA@SECLEVEL=0")} << false;
        QTest::newRow("RSA key exchange, GCM")
            << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"), QStringLiteral("AES128-GCM-SHA256")} << false;
        QTest::newRow("ECDHE, CBC")
            << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"), QStringLiteral("ECDHE-RSA-AES128-SHA256@SECLEVEL=0")}
            << false;
        QTest::newRow("ECDHE, ChaCha20-Poly1305")
            << QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"), QStringLiteral("ECDHE-RSA-CHACHA20-POLY1305")}
            << true;
    }
    void tlsVersionsAndSuites()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QString crt;
        QVERIFY(useCertificate(*m_folder, &crt));
        const Opened o = open(Code);
        QCOMPARE(o.link.scheme(), QStringLiteral("https"));
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral("openssl"), QStringList{QStringLiteral("s_client"), QStringLiteral("-connect"),
                                                            QStringLiteral("127.0.0.1:%1").arg(o.port)}
                                                    + arguments);
        QVERIFY(client.waitForStarted());
        client.closeWriteChannel();
        QVERIFY(client.waitForFinished(20000));
        const QByteArray out = client.readAll();
        const bool handshake = client.exitCode() == 0 && out.contains("Cipher is ") && !out.contains("Cipher is (NONE)");
        QVERIFY2(handshake == accepted, out.right(600).constData());
    }

    // With the clinic's certificate the page is served over TLS only, and the
    // session cookie is marked Secure.
    void servesWithTheClinicsCertificate()
    {
        QString crt;
        QVERIFY(useCertificate(*m_folder, &crt));

        const Opened o = open(Code);
        QCOMPARE(o.link.scheme(), QStringLiteral("https"));
        QVERIFY(!o.info.plainHttp);
        // Plain HTTP on the same port gets no page.
        QCOMPARE(raw(o.port, requestText("GET", "/s/" + o.token)).status, 0);

        QNetworkAccessManager nam;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(crt));
        QNetworkRequest request(o.link);
        request.setSslConfiguration(ssl);
        QNetworkReply *page = nam.get(request);
        QSignalSpy done(page, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(page->error(), QNetworkReply::NoError);
        QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Browsers keep to https for this host from now on.
        QVERIFY(page->rawHeader("Strict-Transport-Security").startsWith("max-age="));
        page->deleteLater();

        QNetworkRequest pinRequest(o.api(QStringLiteral("pin")));
        pinRequest.setSslConfiguration(ssl);
        pinRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *pin = nam.post(pinRequest, "{\"pin\":\"" + o.info.pin.toLatin1() + "\"}");
        QSignalSpy pinDone(pin, &QNetworkReply::finished);
        QVERIFY(pinDone.wait(10000));
        QCOMPARE(pin->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(pin->rawHeader("Set-Cookie").contains("; Secure"));
        pin->deleteLater();
    }

    void stopsWithTheProgram()
    {
        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        const Opened o = open(Code);
        open(OtherCode);
        QVERIFY(RemoteServer::instance().isListening());
        // What the program's end does (aboutToQuit).
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(!RemoteServer::instance().isListening());
        QCOMPARE(ended.size(), 2);
        QCOMPARE(raw(o.port, requestText("GET", "/s/" + o.token)).status, 0);
    }

    // A restore puts the clinic's file aside and another in its place; while
    // the page's own connection is open on the file its answers would go on
    // into the file put aside. So a restore is refused until the server let
    // go of the file, and then goes through.
    void restoreWaitsForThePagesConnection()
    {
        if (!m_folder->serverDatabase().isEmpty())
            QSKIP("a server's database is not restored from a file");
        const QString copy = m_folder->path() + QStringLiteral("/copy.skn");
        QString why;
        QVERIFY2(Backup::backupDatabase(Database::mainPath(), copy, {}, &why), qPrintable(why));
        const Opened o = open(Code);
        const QByteArray cookie = signIn(o);
        QCOMPARE(raw(o.port, requestText("POST", o.apiPath("answer"), cookie, R"({"parent":"father","item":1,"value":4})")).status, 200);

        QCOMPARE(Backup::restoreDatabase(copy, Database::mainPath(), {}, nullptr, &why), Backup::RestoreResult::InUse);
        QCOMPARE(m_folder->answer(QStringLiteral("psps"), Code, 1), QStringLiteral("4"));

        // The session ended, the page lets go of the file while the link
        // still gets its answer.
        QSignalSpy ended(&RemoteServer::instance(), &RemoteServer::sessionEnded);
        RemoteServer::instance().endSession(Code);
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(RemoteServer::instance().isListening());
        QCOMPARE(Backup::restoreDatabase(copy, Database::mainPath(), {}, nullptr, &why), Backup::RestoreResult::Restored);
        QCOMPARE(raw(o.port, requestText("GET", o.apiPath("state"), cookie)).status, 410);
    }
};

QTEST_MAIN(TestRemoteServer)
#include "tst_remoteserver.moc"
