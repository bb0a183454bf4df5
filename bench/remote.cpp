// The tablet page under a full waiting room, and what listening costs.
//
// Twenty sessions answer at once: twenty client threads, one per examinee,
// each signs in with its PIN and stores the 144 answers of a questionnaire
// (father and mother, item by item) over HTTP on 127.0.0.1, one request per
// answer as the page sends them. Each answer is timed from the request until
// the server's reply that it was stored. Target: p95 <= 100 ms. Every answer
// is then read back from the records.
//
// Idle memory: the process's resident size before the server starts, and
// after it has listened with twenty open sessions for 30 s and again after
// the load. Target: growth while listening idle <= 10 MB.
//
// VELORA_TEST_ENGINE=postgresql runs it on a PostgreSQL server of its own.
// "bench_remote --serve" instead opens one session on a fresh folder, prints
// its link and PIN and serves it for ten minutes, to look at the page.
#include "core/AnswerRecords.h"
#include "remote/RemoteServer.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int Sessions = 20;

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void idle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// One request on a fresh connection; the status of the reply (0: none) and its headers.
// Each device comes from an address of its own (127.0.0.10 + device), as
// tablets on a clinic's network do: the server limits connections per address.
int request(quint16 port, const QByteArray &text, int device, QByteArray *headers = nullptr)
{
    QTcpSocket socket;
    socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + device)), 0);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write(text);
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        all += socket.readAll();
    all += socket.readAll();
    if (headers)
        *headers = all.left(all.indexOf("\r\n\r\n"));
    return all.startsWith("HTTP/") ? all.split(' ').value(1).toInt() : 0;
}

QByteArray post(const QByteArray &path, const QByteArray &body, const QByteArray &cookie)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
           + (cookie.isEmpty() ? QByteArray() : "Cookie: velora_session=" + cookie + "\r\n") + "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

int answerFor(int session, int parent, int item) { return (session + parent * 3 + item) % 6 + 1; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (TestServer::wanted()) {
        QString why;
        bool maySkip = false;
        if (!TestServer::start(&why, &maySkip)) {
            std::fprintf(stderr, "PostgreSQL server: %s\n", qPrintable(why));
            return 2;
        }
    }
    TestFolder folder;
    if (!folder.isValid())
        return 2;
    QStringList codes;
    for (int i = 0; i < Sessions; ++i) {
        codes << QString::number(7001 + i);
        if (!folder.addIdentity(codes.last()))
            return 2;
    }
    folder.enableRemotePage();
    AnswerRecords::changes();   // the notifier lives in this thread, as in the program

    if (app.arguments().contains(QStringLiteral("--serve"))) {
        RemoteSessionInfo info;
        QString why;
        if (!RemoteServer::instance().openSession(codes.first(), &info, &why)) {
            std::fprintf(stderr, "openSession: %s\n", qPrintable(why));
            return 2;
        }
        std::printf("%s\n%s\n", qPrintable(info.link), qPrintable(info.pin));
        std::fflush(stdout);
        QObject::connect(&RemoteServer::instance(), &RemoteServer::sessionEnded, &app, [&]() {
            AnswerRecords::Answers answers;
            if (AnswerRecords::read(codes.first(), &answers, &why))
                std::printf("father: %s\nmother: %s\n", qPrintable(answers.texts(AnswerRecords::Parent::Father).join(QLatin1Char(','))),
                            qPrintable(answers.texts(AnswerRecords::Parent::Mother).join(QLatin1Char(','))));
            std::fflush(stdout);
        });
        idle(600000);
        return 0;
    }

    idle(500);
    const double before = residentMb();
    std::vector<RemoteSessionInfo> infos(Sessions);
    for (int i = 0; i < Sessions; ++i) {
        QString why;
        if (!RemoteServer::instance().openSession(codes.at(i), &infos[size_t(i)], &why)) {
            std::fprintf(stderr, "openSession: %s\n", qPrintable(why));
            return 2;
        }
    }
    idle(30000);
    const double listening = residentMb();

    // Sign in every device first (the PIN is typed once).
    std::vector<QByteArray> cookies(Sessions), paths(Sessions);
    const quint16 port = quint16(QUrl(infos[0].link).port());
    for (int i = 0; i < Sessions; ++i) {
        paths[size_t(i)] = "/api/" + QUrl(infos[size_t(i)].link).path().section(QLatin1Char('/'), 2).toLatin1() + '/';
        QByteArray headers;
        if (request(port, post(paths[size_t(i)] + "pin", "{\"pin\":\"" + infos[size_t(i)].pin.toLatin1() + "\"}", {}), i,
                    &headers)
            != 200)
            return 2;
        const int at = headers.indexOf("velora_session=");
        cookies[size_t(i)] = headers.mid(at + 15, 64);
    }

    std::vector<std::vector<double>> times(Sessions);
    std::atomic<int> failures{0};
    std::atomic<int> running{Sessions};
    std::vector<std::thread> devices;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < Sessions; ++i)
        devices.emplace_back([&, i]() {
            for (int item = 1; item <= 72; ++item)
                for (int parent = 0; parent < 2; ++parent) {
                    const QByteArray body = QByteArrayLiteral("{\"parent\":\"") + (parent ? "mother" : "father")
                                            + "\",\"item\":" + QByteArray::number(item)
                                            + ",\"value\":" + QByteArray::number(answerFor(i, parent, item)) + '}';
                    QElapsedTimer clock;
                    clock.start();
                    const int status = request(port, post(paths[size_t(i)] + "answer", body, cookies[size_t(i)]), i);
                    times[size_t(i)].push_back(double(clock.nsecsElapsed()) / 1e6);
                    if (status != 200)
                        ++failures;
                }
            --running;
        });
    while (running > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (auto &t : devices)
        t.join();
    const double loadSeconds = double(wall.elapsed()) / 1000.0;
    idle(2000);
    const double after = residentMb();

    int wrong = 0;
    for (int i = 0; i < Sessions; ++i) {
        AnswerRecords::Answers answers;
        QString why;
        if (!AnswerRecords::read(codes.at(i), &answers, &why))
            return 2;
        for (int item = 1; item <= 72; ++item)
            wrong += (answers.value(AnswerRecords::Parent::Father, item) != answerFor(i, 0, item))
                     + (answers.value(AnswerRecords::Parent::Mother, item) != answerFor(i, 1, item));
    }
    RemoteServer::instance().stop();

    std::vector<double> all;
    for (const auto &t : times)
        all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    const double p50 = all[all.size() / 2];
    const double p95 = all[size_t(double(all.size()) * 0.95)];
    const double worst = all.back();
    std::printf("tablet page (%s): %d sessions x 144 answers at once in %.1f s, %d refused, %d stored wrong\n",
                TestServer::wanted() ? "PostgreSQL" : "SQLite", Sessions, loadSeconds, int(failures), wrong);
    std::printf("answer stored: p50 %.1f ms, p95 %.1f ms, worst %.1f ms\n", p50, p95, worst);
    std::printf("resident memory: %.1f MB before, %.1f MB listening idle 30 s, %.1f MB after the load\n", before,
                listening, after);
    const bool fastOk = p95 <= 100;
    const bool memoryOk = listening - before <= 10;
    std::printf("%s answer p95 %.1f ms <= 100 ms\n", fastOk ? "PASS" : "FAIL", p95);
    std::printf("%s idle growth while listening %.1f MB <= 10 MB\n", memoryOk ? "PASS" : "FAIL", listening - before);
    return fastOk && memoryOk && failures == 0 && wrong == 0 ? 0 : 1;
}
