#pragma once

// An HTTP server on 127.0.0.1 that a test scripts per address: the status
// line and headers, the body, a body sent slowly, a connection dropped (or
// reset) in the middle of the body. It runs on the test's own thread and
// records the head of every request it was sent.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

class ScriptedHttpServer
{
public:
    struct Answer
    {
        QByteArray head;            // status line and headers, without the blank line
        QByteArray body;
        qint64 dropAfter = -1;      // send this much of the body, then end the connection
        bool reset = false;         // end it with a reset instead of an orderly close
        int slowChunk = 0;          // send the body in pieces of this size ...
        int slowDelayMs = 0;        // ... this far apart
        bool silent = false;        // accept the connection and close it without a word
        QByteArray basicAuth;       // when set: 401 unless "Authorization: Basic <this>" came
        bool announceClose = true;  // say "Connection: close" before closing it
        qint64 stallAfter = -1;     // send this much of the body, then nothing more, the connection kept open
    };

    // A 200/206 answer with its Content-Length.
    static Answer file(const QByteArray &body, int status = 206)
    {
        Answer answer;
        answer.head = (status == 206 ? QByteArray("HTTP/1.1 206 Partial Content") : QByteArray("HTTP/1.1 200 OK"))
                      + "\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                      + QByteArray::number(body.size());
        if (status == 206)
            answer.head += "\r\nContent-Range: bytes 0-" + QByteArray::number(body.size() - 1) + '/'
                           + QByteArray::number(body.size());
        answer.body = body;
        return answer;
    }
    static Answer status(const QByteArray &statusLine, const QByteArray &body = QByteArray())
    {
        Answer answer;
        answer.head = statusLine + "\r\nContent-Length: " + QByteArray::number(body.size());
        answer.body = body;
        return answer;
    }

    // With a TLS configuration (certificate and key) it speaks HTTPS.
    explicit ScriptedHttpServer(const QSslConfiguration &tls = QSslConfiguration())
    {
        if (!tls.localCertificate().isNull()) {
            auto *server = new QSslServer;
            server->setSslConfiguration(tls);
            m_server.reset(server);
            m_scheme = QStringLiteral("https");
        } else {
            m_server.reset(new QTcpServer);
        }
        // After the handshake, for HTTPS.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        m_server->listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server->serverPort(); }
    QString base() const { return m_scheme + QStringLiteral("://127.0.0.1:%1").arg(port()); }
    QString url(const QString &path) const { return base() + path; }

    void route(const QByteArray &path, const Answer &answer) { m_routes.insert(path, answer); }
    // Heads of the requests received, in order.
    QList<QByteArray> requests;

private:
    void serve(QTcpSocket *socket)
    {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            const int end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = received->left(end);
            received->clear();
            requests.append(head);
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            const QByteArray path = requestLine.size() > 1 ? requestLine.at(1) : QByteArray();
            Answer scripted = m_routes.value(path, status("HTTP/1.1 404 Not Found", "not here"));
            if (!scripted.basicAuth.isEmpty() && !head.contains("\r\nAuthorization: Basic " + scripted.basicAuth)) {
                scripted = status("HTTP/1.1 401 Unauthorized", "who are you");
                scripted.head += "\r\nWWW-Authenticate: Basic realm=\"velora\"";
            }
            answer(socket, scripted);
        });
    }

    static void answer(QTcpSocket *socket, const Answer &answer)
    {
        if (answer.silent) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(answer.head + (answer.announceClose ? "\r\nConnection: close\r\n\r\n" : "\r\n\r\n"));
        const QByteArray body = answer.dropAfter >= 0 ? answer.body.left(answer.dropAfter) : answer.body;
        if (answer.stallAfter >= 0) {
            socket->write(body.left(answer.stallAfter));
            return;
        }
        if (answer.slowChunk > 0) {
            auto sent = std::make_shared<qint64>(0);
            auto *timer = new QTimer(socket);
            QPointer<QTcpSocket> guard(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [=] {
                if (!guard || guard->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                guard->write(body.mid(*sent, answer.slowChunk));
                *sent += answer.slowChunk;
                if (*sent >= body.size()) {
                    timer->stop();
                    end(guard, answer);
                }
            });
            timer->start(answer.slowDelayMs);
            return;
        }
        socket->write(body);
        end(socket, answer);
    }

    static void end(QTcpSocket *socket, const Answer &answer)
    {
        if (answer.dropAfter >= 0 && answer.reset) {
            socket->flush();
            socket->waitForBytesWritten(1000);
            // A linger of zero makes the close a reset.
            struct linger now = {1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
            return;
        }
        socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme = QStringLiteral("http");
    QHash<QByteArray, Answer> m_routes;
};
