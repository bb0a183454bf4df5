// Downloads 100 MB from a server on 127.0.0.1, with FileDownloader (1024-byte
// chunks, a progress event after each) and with curl from the same server in
// the same run, alternately; prints the medians, their ratio and the peak
// memory of this process, which must not grow with the size of the file.
#include "core/FileDownloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr qint64 FileSize = 100LL * 1024 * 1024;
constexpr int Piece = 1024 * 1024;
constexpr qint64 InFlight = 4LL * Piece;

// Serves FileSize bytes of a pattern to every GET, generated as it goes so
// the server itself holds a few megabytes at most.
class StreamingServer : public QTcpServer
{
public:
    StreamingServer() : m_piece(Piece, Qt::Uninitialized)
    {
        for (int i = 0; i < Piece; ++i)
            m_piece[i] = char((i * 31 + 3) & 0xff);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto sent = std::make_shared<qint64>(-1);
        auto pump = [this, socket, sent] {
            while (*sent >= 0 && *sent < FileSize && socket->bytesToWrite() < InFlight) {
                const qint64 size = std::min<qint64>(Piece, FileSize - *sent);
                socket->write(m_piece.constData(), size);
                *sent += size;
            }
            if (*sent >= FileSize && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::readyRead, socket, [socket, sent, pump] {
            const QByteArray request = socket->readAll();
            if (*sent < 0 && request.contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                              + QByteArray::number(FileSize) + "\r\nConnection: close\r\n\r\n");
                *sent = 0;
                pump();
            }
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    QByteArray m_piece;
};

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::fprintf(stderr, "bench_download: curl is not installed\n");
        return 1;
    }
    QThread serverThread;
    serverThread.start();
    auto *server = new StreamingServer;
    server->moveToThread(&serverThread);
    quint16 port = 0;
    QMetaObject::invokeMethod(server, [&] {
        server->listen(QHostAddress::LocalHost, 0);
        port = server->serverPort();
    }, Qt::BlockingQueuedConnection);
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(port);

    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.bin"));
    const QString theirs = dir.filePath(QStringLiteral("curl.bin"));
    const long before = peakKilobytes();
    std::vector<double> oursSeconds, curlSeconds;
    qint64 progressEvents = 0;
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    for (int run = 0; run < runs; ++run) {
        FileDownloader downloader;
        QObject::connect(&downloader, &FileDownloader::DownloadProgress, [&](const QString &) { ++progressEvents; });
        QElapsedTimer clock;
        clock.start();
        // Waits by the downloader's own signal, as a window does.
        QEventLoop wait;
        bool ok = false;
        QObject::connect(&downloader, &FileDownloader::finished, [&](const FileDownloader::Result &result) {
            ok = result.complete();
            wait.quit();
        });
        if (downloader.start(url, ours) && downloader.isDownloading())
            wait.exec();
        oursSeconds.push_back(clock.nsecsElapsed() / 1e9);
        if (!ok || QFile(ours).size() != FileSize) {
            std::fprintf(stderr, "bench_download: FileDownloader failed\n");
            return 1;
        }
        QFile::remove(ours);

        QProcess process;
        clock.restart();
        process.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), theirs, url});
        process.waitForFinished(-1);
        curlSeconds.push_back(clock.nsecsElapsed() / 1e9);
        if (process.exitCode() != 0 || QFile(theirs).size() != FileSize) {
            std::fprintf(stderr, "bench_download: curl failed\n");
            return 1;
        }
        QFile::remove(theirs);
    }
    const double mb = FileSize / (1024.0 * 1024.0);
    const double oursRate = mb / median(oursSeconds);
    const double curlRate = mb / median(curlSeconds);
    std::printf("bench_download: 100 MB over 127.0.0.1, %d runs each, %lld progress events\n", runs,
                static_cast<long long>(progressEvents));
    std::printf("  FileDownloader median %.3f s (%.0f MB/s)\n", median(oursSeconds), oursRate);
    std::printf("  curl           median %.3f s (%.0f MB/s)\n", median(curlSeconds), curlRate);
    std::printf("  ratio %.2f (target >= 0.80)\n", oursRate / curlRate);
    std::printf("  peak RSS %ld KB before the downloads, %ld KB after (file %lld KB)\n", before, peakKilobytes(),
                static_cast<long long>(FileSize / 1024));
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return oursRate >= 0.8 * curlRate ? 0 : 2;
}
