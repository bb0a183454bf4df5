#include "remote/RemoteServer.h"

#include "core/AnswerRecords.h"
#include "core/AuditLog.h"
#include "core/Database.h"
#include "core/PersianText.h"
#include "core/TestWindows.h"
#include "core/Questionnaire.h"
#include "core/SharedConnection.h"
#include "remote/RemoteSettings.h"
#include "remote/RemoteStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QNetworkInterface>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sodium.h>

#include <cstring>

using namespace std::chrono_literals;

namespace {

constexpr int Items = Questionnaire::ItemCount;
constexpr int TokenBytes = 16;          // 128 bits
constexpr int CookieBytes = 32;
constexpr int WrongPinsAllowed = 5;
// The page sends a few dozen bytes at a time; anything larger is refused
// before it is read.
constexpr qulonglong MaxBody = 1024;
constexpr auto CookieName = "velora_session";
// Connections from one address at a time: a browser opens up to six to one
// server, and a reload may open more before the old ones time out. What is
// beyond is closed at once, so one machine (a busy or a hostile one) cannot
// hold every connection and keep the other tablets from the page.
constexpr unsigned int ConnectionsPerAddress = 12;
constexpr unsigned int Connections = 256;
// Seconds a connection may stay silent. The page's requests are a few hundred
// bytes, sent at once; a connection left half-sent is let go soon.
constexpr unsigned int IdleSeconds = 10;
// TLS 1.2 and 1.3 only, with forward-secret key exchange and AEAD ciphers:
// no RSA key exchange, no CBC, no SHA-1 MACs.
constexpr auto TlsPriorities = "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:"
                               "+CHACHA20-POLY1305:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-RSA:+ECDHE-ECDSA";

struct Session
{
    QString code;
    QString firstName;
    unsigned char token[TokenBytes];
    QByteArray tokenText;   // hex
    QByteArray pin;         // six ASCII digits
    QByteArray cookie;      // hex, given once the PIN was right
    bool pinUsed = false;
    int wrongPins = 0;
    QDateTime expires;
    bool open = true;
    // The end was carried through the store's thread: no write of this
    // session can follow.
    bool settled = false;
    int reason = RemoteServer::Ended;
    QStringList items;      // the 72 statements
    // The answers as last read, with the device's own laid over them since:
    // what the clinician's progress counts.
    AnswerRecords::Answers answers;
    bool answersRead = false;
};

struct Reply
{
    unsigned int status = MHD_HTTP_NOT_FOUND;
    QByteArray body;
    QByteArray type = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    bool cacheable = false;
    bool close = false;     // the connection ends with this reply
};

Reply json(unsigned int status, const QJsonObject &object)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

Reply error(unsigned int status, const QString &why)
{
    return json(status, {{QStringLiteral("error"), why}});
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return raw.toHex();
}

// The log's detail of a session's end.
QString endDetail(int reason)
{
    switch (reason) {
    case RemoteServer::Finished:
        return QStringLiteral("پايان: پاسخ ها كامل شد");
    case RemoteServer::Expired:
        return QStringLiteral("پايان: دو ساعت گذشت");
    case RemoteServer::Locked:
        return QStringLiteral("پايان: رمز چند بار اشتباه وارد شد");
    default:
        return QStringLiteral("پايان");
    }
}

QString endText(int reason)
{
    switch (reason) {
    case RemoteServer::Finished:
        return QStringLiteral("finished");
    case RemoteServer::Expired:
        return QStringLiteral("expired");
    case RemoteServer::Locked:
        return QStringLiteral("locked");
    default:
        return QStringLiteral("ended");
    }
}

QByteArray resource(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Request
{
    QByteArray body;
    bool refused = false;
    bool headersChecked = false;
    // "%00" in the request line as sent: the library would cut the path there.
    bool nulInPath = false;
};

// Made when the request line has arrived, before the library unescapes the
// path, so that what it would hide is still seen.
void *requestLine(void *, const char *uri, MHD_Connection *)
{
    auto *request = new Request;
    request->nulInPath = std::strstr(uri, "%00") != nullptr;
    return request;
}

struct Framing
{
    int lengths = 0;
    int encodings = 0;
    QByteArray encoding;
};

MHD_Result countFraming(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *f = static_cast<Framing *>(cls);
    if (qstricmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0)
        ++f->lengths;
    if (qstricmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
        ++f->encodings;
        f->encoding = QByteArray(value ? value : "").trimmed().toLower();
    }
    return MHD_YES;
}

// A request whose body could be read in two ways (two lengths, a length and
// chunks, an encoding the library does not know and would wait on forever),
// or whose path hides a NUL. Another server in the way, a proxy, could read
// such a request otherwise than we do; it is refused and its connection
// closed, so that nothing after it on the connection is read as a request.
bool ambiguous(MHD_Connection *c, const Request &request)
{
    Framing f;
    MHD_get_connection_values(c, MHD_HEADER_KIND, &countFraming, &f);
    return request.nulInPath || f.lengths > 1 || (f.encodings > 0 && f.lengths > 0) || f.encodings > 1
           || (f.encodings == 1 && f.encoding != "chunked");
}

// One answer a request thread waits on while the store's thread stores it,
// together with whatever other answers arrived meanwhile.
struct AnswerJob
{
    std::shared_ptr<Session> session;
    RemoteStore::Answer answer;
    bool ended = false;
    bool stored = false;
    QString why;
    QSemaphore done;
};

} // namespace

struct RemoteServer::Private
{
    RemoteServer *q = nullptr;
    mutable QMutex mutex;                        // guards sessions and their fields; never held across a database call
    QList<std::shared_ptr<Session>> sessions;    // open ones and, until the server stops, ended ones
    MHD_Daemon *daemon = nullptr;                // GUI thread only
    bool tls = false;
    QByteArray certificate, key;                 // PEM, kept while the server runs
    QThread *storeThread = nullptr;
    RemoteStore *store = nullptr;
    QMutex queueMutex;                           // guards queue
    QList<AnswerJob *> queue;                    // answers waiting for the store's thread
    void storeQueued();                          // on the store's thread
    QTimer expiryTimer;
    std::chrono::milliseconds lifetime = 2h;
    QByteArray page, css, script, font;

    // --- request threads ---
    template <typename F>
    void onStore(F f) { QMetaObject::invokeMethod(store, f, Qt::BlockingQueuedConnection); }

    std::shared_ptr<Session> find(const QByteArray &tokenText) const;
    Reply route(MHD_Connection *c, const QByteArray &method, const QByteArray &path, const QByteArray &body);
    Reply api(MHD_Connection *c, const std::shared_ptr<Session> &s, const QByteArray &method, const QByteArray &action,
              const QByteArray &body);
    Reply state(const std::shared_ptr<Session> &s);
    Reply answer(const std::shared_ptr<Session> &s, const QByteArray &body);
    // Closes the session (with the mutex held) and carries its end through
    // the store's thread: the log's row, then the announcement.
    void close(const std::shared_ptr<Session> &s, int reason);
    void settle(const std::shared_ptr<Session> &s, int reason);   // on the store's thread
    RemoteSessionInfo infoOf(const Session &s) const;             // with the mutex held

    // --- GUI thread ---
    bool start(const RemoteSettings::Choice &settings, QString *error);
    void stopListening();
    QString linkFor(const RemoteSettings::Choice &settings, const QByteArray &tokenText) const;
    quint16 port = 0;
    RemoteSettings::Choice settings;
};

std::shared_ptr<Session> RemoteServer::Private::find(const QByteArray &tokenText) const
{
    if (tokenText.size() != TokenBytes * 2)
        return nullptr;
    for (const char c : tokenText)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return nullptr;
    const QByteArray token = QByteArray::fromHex(tokenText);
    std::shared_ptr<Session> found;
    // Every session is compared, each in constant time, so how long the
    // answer takes tells nothing about how near a guess came.
    for (const auto &s : sessions)
        if (sodium_memcmp(s->token, token.constData(), TokenBytes) == 0)
            found = s;
    return found;
}

namespace {

MHD_Result send(MHD_Connection *c, const Reply &r, bool tls)
{
    MHD_Response *response =
        MHD_create_response_from_buffer(size_t(r.body.size()), const_cast<char *>(r.body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.type.constData());
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; "
                            "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                            "frame-ancestors 'none'");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, r.cacheable ? "max-age=3600" : "no-store");
    // Over TLS the browser keeps to https for this host from now on. A host
    // given as an address is exempt in browsers, a clinic's name is not.
    if (tls)
        MHD_add_response_header(response, "Strict-Transport-Security", "max-age=31536000");
    if (r.close)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    for (const auto &h : r.headers)
        MHD_add_response_header(response, h.first.constData(), h.second.constData());
    const MHD_Result queued = MHD_queue_response(c, r.status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result handle(void *cls, MHD_Connection *c, const char *url, const char *method, const char * /*version*/,
                  const char *upload, size_t *uploadSize, void **context)
{
    auto *d = static_cast<RemoteServer::Private *>(cls);
    auto *request = static_cast<Request *>(*context);
    if (!request) {
        request = new Request;
        *context = request;
    }
    if (!request->headersChecked) {
        request->headersChecked = true;
        if (ambiguous(c, *request)) {
            request->refused = true;
            Reply r = error(MHD_HTTP_BAD_REQUEST, QStringLiteral("request"));
            r.close = true;
            return send(c, r, d->tls);
        }
        // A body larger than the page ever sends is refused on its headers,
        // before a byte of it is read.
        if (const char *length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
            bool ok = false;
            const qulonglong n = QByteArray(length).toULongLong(&ok);
            if (!ok || n > MaxBody) {
                request->refused = true;
                Reply r = error(MHD_HTTP_CONTENT_TOO_LARGE, QStringLiteral("too large"));
                r.close = true;
                return send(c, r, d->tls);
            }
        }
        return MHD_YES;
    }
    if (*uploadSize) {
        // A body sent in chunks without a length: the connection is dropped
        // as soon as it outgrows the limit.
        if (request->refused || qulonglong(request->body.size()) + *uploadSize > MaxBody)
            return MHD_NO;
        request->body.append(upload, qsizetype(*uploadSize));
        *uploadSize = 0;
        return MHD_YES;
    }
    if (request->refused)
        return MHD_YES;
    return send(c, d->route(c, QByteArray(method), QByteArray(url), request->body), d->tls);
}

void completed(void *, MHD_Connection *, void **context, MHD_RequestTerminationCode)
{
    delete static_cast<Request *>(*context);
    *context = nullptr;
}

} // namespace

Reply RemoteServer::Private::route(MHD_Connection *c, const QByteArray &method, const QByteArray &path,
                                   const QByteArray &body)
{
    const bool get = method == "GET";
    const bool post = method == "POST";
    if (!get && !post)
        return error(MHD_HTTP_METHOD_NOT_ALLOWED, QStringLiteral("method"));

    // The page's own files.
    if (get) {
        Reply r;
        r.status = MHD_HTTP_OK;
        r.cacheable = true;
        if (path == "/assets/page.css") {
            r.body = css;
            r.type = "text/css; charset=utf-8";
            return r;
        }
        if (path == "/assets/page.js") {
            r.body = script;
            r.type = "text/javascript; charset=utf-8";
            return r;
        }
        if (path == "/assets/font.ttf" && !font.isEmpty()) {
            r.body = font;
            r.type = "font/ttf";
            return r;
        }
    }

    const QList<QByteArray> parts = path.split('/');
    // "/s/<token>": the page of one session.
    if (get && parts.size() == 3 && parts.at(0).isEmpty() && parts.at(1) == "s") {
        QMutexLocker lock(&mutex);
        if (find(parts.at(2))) {
            Reply r;
            r.status = MHD_HTTP_OK;
            r.body = page;
            r.type = "text/html; charset=utf-8";
            return r;
        }
        return error(MHD_HTTP_NOT_FOUND, QStringLiteral("unknown"));
    }
    // "/api/<token>/<action>"
    if (parts.size() == 4 && parts.at(0).isEmpty() && parts.at(1) == "api") {
        std::shared_ptr<Session> s;
        {
            QMutexLocker lock(&mutex);
            s = find(parts.at(2));
        }
        if (!s)
            return error(MHD_HTTP_NOT_FOUND, QStringLiteral("unknown"));
        return api(c, s, method, parts.at(3), body);
    }
    return error(MHD_HTTP_NOT_FOUND, QStringLiteral("unknown"));
}

void RemoteServer::Private::close(const std::shared_ptr<Session> &s, int reason)
{
    if (!s->open)
        return;
    s->open = false;
    s->reason = reason;
    // Queued behind any write the store's thread has been handed: the end
    // is settled only after the last of them.
    if (store)
        QMetaObject::invokeMethod(store, [this, s, reason]() { settle(s, reason); }, Qt::QueuedConnection);
}

void RemoteServer::Private::storeQueued()
{
    QList<AnswerJob *> jobs;
    {
        QMutexLocker lock(&queueMutex);
        jobs.swap(queue);
    }
    if (jobs.isEmpty())
        return;
    // Checked on the store's thread, where the end of a session is settled
    // too: an end decided before this point stores nothing more, one decided
    // after is announced only once these writes are done.
    QList<AnswerJob *> live;
    {
        QMutexLocker lock(&mutex);
        for (AnswerJob *job : std::as_const(jobs)) {
            job->ended = !job->session->open;
            if (!job->ended)
                live << job;
        }
    }
    // The answers that came together are stored in one transaction, each
    // examinee's with its row in the log; when that fails, each on its own,
    // so that one refused answer refuses no other device's.
    QList<RemoteStore::Answer> answers;
    for (const AnswerJob *job : std::as_const(live))
        answers << job->answer;
    QString why;
    if (live.size() > 1 && store->storeTogether(answers, &why)) {
        for (AnswerJob *job : std::as_const(live))
            job->stored = true;
    } else {
        for (AnswerJob *job : std::as_const(live)) {
            const RemoteStore::Answer &a = job->answer;
            job->stored = store->store(a.code, a.parent, a.item, a.value, &job->why);
        }
    }
    for (AnswerJob *job : std::as_const(jobs))
        job->done.release();
}

void RemoteServer::Private::settle(const std::shared_ptr<Session> &s, int reason)
{
    QString why;
    // A row that cannot be written does not keep the session open: the
    // device is already refused; the warning log keeps the reason.
    if (!store->record(AuditLog::Action::RemoteSession, s->code, endDetail(reason), &why))
        qWarning("remote: the end of a session was not logged: %s", qPrintable(why));
    bool anyOpen = false;
    {
        QMutexLocker lock(&mutex);
        s->settled = true;
        // An ended link needs only its token and why it ended.
        s->items.clear();
        s->answers = AnswerRecords::Answers();
        for (const auto &other : std::as_const(sessions))
            anyOpen = anyOpen || other->open;
    }
    // No session open: the database is let go (a restore may go through);
    // the next session opens it again.
    if (!anyOpen)
        store->close();
    RemoteServer *server = q;
    const QString code = s->code;
    QMetaObject::invokeMethod(q, [server, code, reason]() { emit server->sessionEnded(code, reason); },
                              Qt::QueuedConnection);
}

RemoteSessionInfo RemoteServer::Private::infoOf(const Session &s) const
{
    RemoteSessionInfo info{s.code, s.firstName, linkFor(settings, s.tokenText),
                           s.pinUsed ? QString() : QString::fromLatin1(s.pin), s.expires, !tls};
    info.connected = s.pinUsed;
    if (s.answersRead) {
        info.fatherAnswered = s.answers.answered(AnswerRecords::Parent::Father);
        info.motherAnswered = s.answers.answered(AnswerRecords::Parent::Mother);
    }
    return info;
}

Reply RemoteServer::Private::api(MHD_Connection *c, const std::shared_ptr<Session> &s, const QByteArray &method,
                                 const QByteArray &action, const QByteArray &body)
{
    const bool post = method == "POST";
    if (post) {
        // Only the page's own requests: a form of another site cannot send JSON.
        const QByteArray type = QByteArray(MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE));
        if (!type.startsWith("application/json"))
            return error(MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, QStringLiteral("type"));
    }
    const QByteArray cookie = QByteArray(MHD_lookup_connection_value(c, MHD_COOKIE_KIND, CookieName));

    QMutexLocker lock(&mutex);
    if (s->open && QDateTime::currentDateTimeUtc() >= s->expires)
        close(s, RemoteServer::Expired);
    if (!s->open)
        return json(MHD_HTTP_GONE, {{QStringLiteral("ended"), endText(s->reason)}});
    const bool signedIn = s->pinUsed && cookie.size() == s->cookie.size()
                          && sodium_memcmp(cookie.constData(), s->cookie.constData(), size_t(cookie.size())) == 0;

    if (action == "pin" && post) {
        if (signedIn)
            return json(MHD_HTTP_OK, {{QStringLiteral("ok"), true}});
        if (s->pinUsed)
            return error(MHD_HTTP_FORBIDDEN, QStringLiteral("used"));
        const QJsonObject o = QJsonDocument::fromJson(body).object();
        const QByteArray pin = o.value(QStringLiteral("pin")).toString().toLatin1();
        if (pin.size() == s->pin.size() && sodium_memcmp(pin.constData(), s->pin.constData(), size_t(pin.size())) == 0) {
            s->pinUsed = true;
            s->cookie = randomHex(CookieBytes);
            RemoteServer *server = q;
            const QString code = s->code;
            QMetaObject::invokeMethod(q, [server, code]() { emit server->signedIn(code); }, Qt::QueuedConnection);
            const qint64 seconds = qMax<qint64>(1, QDateTime::currentDateTimeUtc().secsTo(s->expires));
            Reply r = json(MHD_HTTP_OK, {{QStringLiteral("ok"), true}});
            r.headers << qMakePair(QByteArray("Set-Cookie"),
                                   QByteArray(CookieName) + '=' + s->cookie + "; Path=/api/" + s->tokenText
                                       + "; Max-Age=" + QByteArray::number(seconds) + "; HttpOnly; SameSite=Strict"
                                       + (tls ? "; Secure" : ""));
            return r;
        }
        if (++s->wrongPins >= WrongPinsAllowed) {
            close(s, RemoteServer::Locked);
            return json(MHD_HTTP_GONE, {{QStringLiteral("ended"), endText(s->reason)}});
        }
        return json(MHD_HTTP_FORBIDDEN, {{QStringLiteral("error"), QStringLiteral("pin")},
                                         {QStringLiteral("left"), WrongPinsAllowed - s->wrongPins}});
    }
    if (action != "state" && action != "answer" && action != "finish")
        return error(MHD_HTTP_NOT_FOUND, QStringLiteral("unknown"));
    if (!signedIn)
        return error(MHD_HTTP_UNAUTHORIZED, QStringLiteral("pin"));
    // The database is read and written without the lock.
    if (action == "state" && method == "GET") {
        lock.unlock();
        return state(s);
    }
    if (action == "answer" && post) {
        lock.unlock();
        return answer(s, body);
    }
    if (action == "finish" && post) {
        close(s, RemoteServer::Finished);
        return json(MHD_HTTP_OK, {{QStringLiteral("ok"), true}});
    }
    return error(MHD_HTTP_METHOD_NOT_ALLOWED, QStringLiteral("method"));
}

Reply RemoteServer::Private::state(const std::shared_ptr<Session> &s)
{
    AnswerRecords::Answers answers;
    QString why;
    bool ok = false;
    const QString code = s->code;
    QJsonArray items;
    onStore([&]() { ok = store->read(code, &answers, &why); });
    if (!ok)
        return error(MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("read"));
    {
        QMutexLocker lock(&mutex);
        // Ended meanwhile: its statements are gone, and the page is told.
        if (!s->open)
            return json(MHD_HTTP_GONE, {{QStringLiteral("ended"), endText(s->reason)}});
        s->answers = answers;
        s->answersRead = true;
        // The page is read in the device's fonts: Persian letters, and the
        // words of the statements joined as Persian writes them.
        QStringList statements;
        for (const QString &item : std::as_const(s->items))
            statements << PersianText::forWeb(item);
        items = QJsonArray::fromStringList(statements);
    }
    // The clinician sees at once what was answered before, at the clinic's
    // computer or on this device before a reload.
    RemoteServer *server = q;
    const int f = answers.answered(AnswerRecords::Parent::Father);
    const int m = answers.answered(AnswerRecords::Parent::Mother);
    QMetaObject::invokeMethod(q, [server, code, f, m]() { emit server->progress(code, f, m); }, Qt::QueuedConnection);
    // Only answers 1..6 go to the page; anything else an old file holds
    // shows as unanswered there.
    const auto values = [&answers](AnswerRecords::Parent parent) {
        QJsonArray list;
        for (int item = 1; item <= Items; ++item) {
            const int v = answers.value(parent, item);
            list << (v ? QString::number(v) : QString());
        }
        return list;
    };
    return json(MHD_HTTP_OK, {{QStringLiteral("firstName"), PersianText::forDocuments(s->firstName)},
                              {QStringLiteral("items"), items},
                              {QStringLiteral("father"), values(AnswerRecords::Parent::Father)},
                              {QStringLiteral("mother"), values(AnswerRecords::Parent::Mother)}});
}

Reply RemoteServer::Private::answer(const std::shared_ptr<Session> &s, const QByteArray &body)
{
    // Exactly {"parent": "father"|"mother", "item": 1..72, "value": 1..6},
    // numbers as numbers: anything else is refused before the database.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    const QJsonObject o = doc.object();
    const QString parentText = o.value(QStringLiteral("parent")).toString();
    const QJsonValue item = o.value(QStringLiteral("item"));
    const QJsonValue value = o.value(QStringLiteral("value"));
    const auto whole = [](const QJsonValue &v, int low, int high) {
        return v.isDouble() && v.toDouble() == double(v.toInt()) && v.toInt() >= low && v.toInt() <= high;
    };
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() || o.size() != 3
        || (parentText != QLatin1String("father") && parentText != QLatin1String("mother")) || !whole(item, 1, Items)
        || !whole(value, 1, 6))
        return error(MHD_HTTP_BAD_REQUEST, QStringLiteral("answer"));

    const AnswerRecords::Parent parent =
        parentText == QLatin1String("father") ? AnswerRecords::Parent::Father : AnswerRecords::Parent::Mother;
    const QString code = s->code;
    bool readBefore = false;
    {
        QMutexLocker lock(&mutex);
        readBefore = s->answersRead;
    }
    AnswerJob job;
    job.session = s;
    job.answer = {code, parent, item.toInt(), value.toInt()};
    bool first = false;
    {
        QMutexLocker lock(&queueMutex);
        first = queue.isEmpty();
        queue << &job;
    }
    // One call drains every answer queued by then.
    if (first)
        QMetaObject::invokeMethod(store, [this]() { storeQueued(); }, Qt::QueuedConnection);
    job.done.acquire();
    const bool ended = job.ended;
    const bool stored = job.stored;
    const QString why = job.why;
    bool readBack = false;
    AnswerRecords::Answers answers;
    // The first answer of a session that was never read: what the records
    // hold, for the clinician's count; later ones are laid over it.
    if (stored && !readBefore) {
        QString readError;
        onStore([&]() { readBack = store->read(code, &answers, &readError); });
    }
    RemoteServer *server = q;
    if (ended) {
        QMutexLocker lock(&mutex);
        return json(MHD_HTTP_GONE, {{QStringLiteral("ended"), endText(s->reason)}});
    }
    if (!stored) {
        QMetaObject::invokeMethod(q, [server, code, why]() { emit server->storeFailed(code, why); },
                                  Qt::QueuedConnection);
        return error(MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("store"));
    }
    int f = 0, m = 0;
    {
        QMutexLocker lock(&mutex);
        if (readBack) {
            s->answers = answers;
            s->answersRead = true;
        }
        s->answers.setText(parent, item.toInt(), QString::number(value.toInt()));
        f = s->answers.answered(AnswerRecords::Parent::Father);
        m = s->answers.answered(AnswerRecords::Parent::Mother);
    }
    QMetaObject::invokeMethod(q, [server, code, f, m]() { emit server->progress(code, f, m); }, Qt::QueuedConnection);
    return json(MHD_HTTP_OK, {{QStringLiteral("father"), f}, {QStringLiteral("mother"), m}});
}

// --- GUI thread -------------------------------------------------------------

bool RemoteServer::Private::start(const RemoteSettings::Choice &chosen, QString *error)
{
    settings = chosen;
    tls = !chosen.certificate.isEmpty();
    if (tls) {
        if (!MHD_is_feature_supported(MHD_FEATURE_TLS)) {
            *error = QStringLiteral("کتابخانه سرور (libmicrohttpd) بدون TLS ساخته شده است");
            return false;
        }
        QFile cert(chosen.certificate), keyFile(chosen.key);
        if (!cert.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("گواهي \u2066%1\u2069 يا کليد \u2066%2\u2069 خوانده نشد")
                         .arg(chosen.certificate, chosen.key);
            return false;
        }
        certificate = cert.readAll();
        key = keyFile.readAll();
    }
    page = resource(QStringLiteral(":/remote/page.html"));
    css = resource(QStringLiteral(":/remote/page.css"));
    script = resource(QStringLiteral(":/remote/page.js"));
    font = resource(QStringLiteral(":/fonts/VeloraVazirmatn-Regular.ttf"));

    storeThread = new QThread;
    storeThread->setObjectName(QStringLiteral("velora-remote-store"));
    store = new RemoteStore;
    store->moveToThread(storeThread);
    storeThread->start();
    bool opened = false;
    QString why;
    onStore([&]() { opened = store->open(&why); });
    if (!opened) {
        *error = QStringLiteral("بانک اطلاعاتي براي صفحه پاسخ باز نشد:\n%1").arg(why);
        stopListening();
        return false;
    }

    const QHostAddress address(chosen.listen);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    sockaddr *where = nullptr;
    unsigned int flags = MHD_USE_AUTO_INTERNAL_THREAD;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(quint16(chosen.port));
        const Q_IPV6ADDR a = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, a.c, sizeof(a.c));
        where = reinterpret_cast<sockaddr *>(&v6);
        flags |= MHD_USE_IPv6;
    } else {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(quint16(chosen.port));
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        where = reinterpret_cast<sockaddr *>(&v4);
    }
    QList<MHD_OptionItem> options{
        {MHD_OPTION_SOCK_ADDR, 0, where},
        {MHD_OPTION_THREAD_POOL_SIZE, 4, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, Connections, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, ConnectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, IdleSeconds, nullptr},
        // Request line and headers must fit in this; the body is kept apart.
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 16 * 1024, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&completed), nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&requestLine), nullptr},
    };
    if (tls) {
        flags |= MHD_USE_TLS;
        certificate.append('\0');
        key.append('\0');
        options << MHD_OptionItem{MHD_OPTION_HTTPS_MEM_KEY, 0, key.data()}
                << MHD_OptionItem{MHD_OPTION_HTTPS_MEM_CERT, 0, certificate.data()}
                << MHD_OptionItem{MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(TlsPriorities)};
    }
    options << MHD_OptionItem{MHD_OPTION_END, 0, nullptr};
    daemon = MHD_start_daemon(flags, quint16(chosen.port), nullptr, nullptr, &handle, this, MHD_OPTION_ARRAY,
                              options.data(), MHD_OPTION_END);
    if (!daemon) {
        *error = tls ? QStringLiteral("سرور صفحه پاسخ روي درگاه %1 شروع نشد: درگاه در دست برنامه ديگري است، "
                                      "يا گواهي و کليد درست نيستند يا با هم نمي خوانند")
                           .arg(chosen.port)
                     : QStringLiteral("سرور صفحه پاسخ روي درگاه %1 شروع نشد: درگاه در دست برنامه ديگري است")
                           .arg(chosen.port);
        stopListening();
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    port = info ? info->port : quint16(chosen.port);
    expiryTimer.start();
    return true;
}

void RemoteServer::Private::stopListening()
{
    expiryTimer.stop();
    if (daemon) {
        // Waits for the requests being answered; none is accepted after.
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }
    if (store) {
        // Queued behind every end still to be settled.
        RemoteStore *s = store;
        QMetaObject::invokeMethod(s, [s]() { s->close(); delete s; }, Qt::BlockingQueuedConnection);
        store = nullptr;
    }
    if (storeThread) {
        storeThread->quit();
        storeThread->wait();
        delete storeThread;
        storeThread = nullptr;
    }
    sodium_memzero(key.data(), size_t(key.size()));
    key.clear();
    certificate.clear();
    QMutexLocker lock(&mutex);
    sessions.clear();
}

QString RemoteServer::Private::linkFor(const RemoteSettings::Choice &chosen, const QByteArray &tokenText) const
{
    QString host = chosen.address;
    if (host.isEmpty()) {
        const QHostAddress listen(chosen.listen);
        if (listen != QHostAddress::AnyIPv4 && listen != QHostAddress::AnyIPv6 && listen != QHostAddress::Any) {
            host = listen.toString();
        } else {
            // The machine's first address on the clinic's network.
            for (const QHostAddress &a : QNetworkInterface::allAddresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal()) {
                    host = a.toString();
                    break;
                }
            if (host.isEmpty())
                host = QStringLiteral("127.0.0.1");
        }
    }
    QUrl url;
    url.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/s/") + QString::fromLatin1(tokenText));
    return url.toString();
}

RemoteServer::RemoteServer() : d(std::make_unique<Private>())
{
    d->q = this;
    if (sodium_init() < 0)
        qFatal("libsodium could not start");
    d->expiryTimer.setInterval(10s);
    connect(&d->expiryTimer, &QTimer::timeout, this, &RemoteServer::checkExpiry);
    // Never serving after the program ends: the server stops with the program.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &RemoteServer::stop);
}

RemoteServer::~RemoteServer()
{
    // A program that ended without quitting its event loop: nothing more is
    // served, and the database thread ends before the process does.
    if (d->daemon)
        MHD_stop_daemon(d->daemon);
    d->daemon = nullptr;
    if (d->storeThread) {
        d->storeThread->quit();
        d->storeThread->wait();
    }
}

RemoteServer &RemoteServer::instance()
{
    static RemoteServer server;
    return server;
}

bool RemoteServer::isListening() const
{
    return d->daemon != nullptr;
}

void RemoteServer::setSessionLifetime(std::chrono::milliseconds lifetime)
{
    d->lifetime = lifetime;
}

bool RemoteServer::openSession(const QString &code, RemoteSessionInfo *info, QString *error)
{
    QString why;
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // A session whose two hours passed is not handed out again.
    checkExpiry();
    {
        QMutexLocker lock(&d->mutex);
        for (const auto &s : std::as_const(d->sessions))
            if (s->open && s->code == code) {
                if (info)
                    *info = d->infoOf(*s);
                return true;
            }
    }
    const RemoteSettings::Choice chosen = RemoteSettings::current();
    if (!chosen.problem.isEmpty())
        return fail(chosen.problem);

    // The examinee's first name and the clinic's statements, read once.
    auto session = std::make_shared<Session>();
    session->code = code;
    session->items = QStringList(Items, QString());
    bool found = false;
    const bool read = Database::onSharedConnection(Database::mainPath(), true, &why, [&](QSqlDatabase &db, QString *e) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4 LIMIT 1")
                      .arg(Database::quoted(db, QStringLiteral("FName")), Database::quoted(db, QStringLiteral("IDE")),
                           Database::quoted(db, QStringLiteral("Code")), Database::quoted(db, Database::hiddenKey())));
        q.addBindValue(code);
        if (!q.exec()) {
            *e = q.lastError().text();
            return false;
        }
        found = q.next();
        if (found)
            session->firstName = q.value(0).toString().trimmed();
        q.finish();
        if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3")
                        .arg(Database::quoted(db, QStringLiteral("ID")), Database::quoted(db, QStringLiteral("QUs")),
                             Database::quoted(db, QStringLiteral("QU"))))) {
            *e = q.lastError().text();
            return false;
        }
        while (q.next()) {
            bool ok = false;
            const int id = q.value(0).toString().trimmed().toInt(&ok);
            if (ok && id >= 1 && id <= Items)
                session->items[id - 1] = q.value(1).toString();
        }
        return true;
    });
    if (!read)
        return fail(QStringLiteral("خواندن آزمودني و عبارت هاي پرسشنامه ممکن نشد:\n%1").arg(why));
    if (!found)
        return fail(QStringLiteral("فردي با اين مشخصات وجود ندارد"));
    // One examinee's answers are edited in one place at a time.
    if (TestWindows::isOpen(code))
        return fail(QStringLiteral("پنجره آزمون اين آزمودني باز است. آن را ببنديد، سپس جلسه تبلت را آغاز كنيد."));

    if (!d->daemon && !d->start(chosen, error))
        return false;

    randombytes_buf(session->token, TokenBytes);
    session->tokenText = QByteArray(reinterpret_cast<const char *>(session->token), TokenBytes).toHex();
    session->pin = QByteArray::number(randombytes_uniform(1000000)).rightJustified(6, '0');
    session->expires = QDateTime::currentDateTimeUtc().addMSecs(d->lifetime.count());
    // The session's start in the log, before any answer of it can be.
    if (!Database::onSharedConnection(Database::mainPath(), false, &why, [&](QSqlDatabase &db, QString *e) {
            return AuditLog::recordOn(db, AuditLog::Action::RemoteSession, code, QStringLiteral("آغاز"), e);
        }))
        return fail(QStringLiteral("جلسه آغاز نشد:\n%1").arg(why));
    {
        QMutexLocker lock(&d->mutex);
        d->sessions << session;
        if (info)
            *info = d->infoOf(*session);
    }
    return true;
}

bool RemoteServer::hasSession(const QString &code) const
{
    QMutexLocker lock(&d->mutex);
    for (const auto &s : std::as_const(d->sessions))
        if (s->code == code && (s->open || !s->settled))
            return true;
    return false;
}

QList<RemoteSessionInfo> RemoteServer::sessions() const
{
    QList<RemoteSessionInfo> open;
    QMutexLocker lock(&d->mutex);
    for (const auto &s : std::as_const(d->sessions))
        if (s->open)
            open << d->infoOf(*s);
    return open;
}

bool RemoteServer::session(const QString &code, RemoteSessionInfo *info) const
{
    QMutexLocker lock(&d->mutex);
    for (const auto &s : std::as_const(d->sessions))
        if (s->open && s->code == code) {
            *info = d->infoOf(*s);
            return true;
        }
    return false;
}

void RemoteServer::endSession(const QString &code)
{
    checkExpiry();
    QMutexLocker lock(&d->mutex);
    for (const auto &s : std::as_const(d->sessions))
        if (s->open && s->code == code)
            d->close(s, Ended);
}

void RemoteServer::stop()
{
    {
        QMutexLocker lock(&d->mutex);
        for (const auto &s : std::as_const(d->sessions))
            d->close(s, Ended);
    }
    // Every end is settled (logged, announced) before the store goes.
    d->stopListening();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void RemoteServer::checkExpiry()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QMutexLocker lock(&d->mutex);
    for (const auto &s : std::as_const(d->sessions))
        if (s->open && now >= s->expires)
            d->close(s, Expired);
}
