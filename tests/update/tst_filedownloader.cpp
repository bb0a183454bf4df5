#include "core/FileDownloader.h"
#include "support/ScriptedHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <optional>
#include <system_error>

#include <sys/resource.h>

namespace {

QByteArray bytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xff);
    return data;
}

// Runs one download to its end, waiting for it the way a window does: by its
// finished signal. True when the file arrived whole.
bool download(FileDownloader &downloader, const QString &url, const QString &destination,
              const QString &user = QString(), const QString &password = QString())
{
    std::optional<FileDownloader::Result> result;
    const auto connection = QObject::connect(&downloader, &FileDownloader::finished,
                                             [&](const FileDownloader::Result &ended) { result = ended; });
    const bool started = downloader.start(url, destination, user, password);
    const bool ended = QTest::qWaitFor([&] { return result.has_value(); }, 60000);
    QObject::disconnect(connection);
    return started && ended && result->complete() && !downloader.isDownloading();
}

// Everything one download raised, in order, as "kind:text".
struct Recorder
{
    explicit Recorder(FileDownloader &downloader)
    {
        QObject::connect(&downloader, &FileDownloader::DownloadErrors, [this](const QString &e) { events << "error:" + e; });
        QObject::connect(&downloader, &FileDownloader::DownloadEvents, [this](const QString &e) { events << "event:" + e; });
        QObject::connect(&downloader, &FileDownloader::DowloadComplete, [this] { events << QStringLiteral("complete"); });
        QObject::connect(&downloader, &FileDownloader::DownloadProgress, [this](const QString &p) { events << "progress:" + p; });
    }
    QStringList of(const QString &kind) const
    {
        QStringList found;
        for (const QString &e : events)
            if (e.startsWith(kind))
                found << e.mid(kind.size());
        return found;
    }
    QStringList events;
};

} // namespace

Q_DECLARE_METATYPE(ScriptedHttpServer::Answer)

class TestFileDownloader : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        using Answer = ScriptedHttpServer::Answer;
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("whole");          // the file arrives and finished() says Complete
        QTest::addColumn<QString>("error");       // the one error raised ("" for none; "*" = any)
        QTest::addColumn<QStringList>("progress");

        const QByteArray body = bytes(2500);
        const QStringList steps = {"41", "82", "100", "100"};
        QTest::newRow("206 in chunks of 1024") << ScriptedHttpServer::file(body, 206) << true << QString() << steps;
        QTest::newRow("200 taken like 206") << ScriptedHttpServer::file(body, 200) << true << QString() << steps;
        QTest::newRow("204") << ScriptedHttpServer::status("HTTP/1.1 204 No Content") << false
                             << QStringLiteral("Nothing to download!") << QStringList();
        QTest::newRow("401") << ScriptedHttpServer::status("HTTP/1.1 401 Unauthorized", "no") << false
                             << QStringLiteral("Authorization failed!") << QStringList();
        QTest::newRow("404") << ScriptedHttpServer::status("HTTP/1.1 404 Not Found", "gone") << false
                             << QStringLiteral("The file, \"%URL%\" was not found!") << QStringList();
        QTest::newRow("500") << ScriptedHttpServer::status("HTTP/1.1 500 Internal Server Error", "oops") << false
                             << QStringLiteral("The server returned the following response:\n\nHTTP/1.1 500 Internal Server Error")
                             << QStringList();
        QTest::newRow("announced empty body") << ScriptedHttpServer::file(QByteArray(), 200) << false
                                              << QStringLiteral("Nothing to download!") << QStringList();

        Answer reset = ScriptedHttpServer::file(body, 206);
        reset.dropAfter = 1500;
        reset.reset = true;
        QTest::newRow("connection reset in the body") << reset << false
                                                      << QStringLiteral("The connection with the server was reset.")
                                                      << QStringList{"*"};
        Answer shortBody = ScriptedHttpServer::file(body, 200);
        shortBody.dropAfter = 2048;
        QTest::newRow("body shorter than its length") << shortBody << false
                                                      << QStringLiteral("The connection with the server was reset.")
                                                      << QStringList{"41", "82", "82"};
        Answer noLength;
        noLength.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream";
        noLength.body = body;
        QTest::newRow("no length: read to the end, shown as busy")
            << noLength << true << QString() << QStringList{"", "", "", ""};
        // A big body of unknown length, the connection closed right after it:
        // the close ends the download at once, the whole file is there.
        Answer bigNoLength;
        bigNoLength.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream";
        bigNoLength.body = bytes(4 * 1000 * 1000);
        bigNoLength.announceClose = false;
        QTest::newRow("no length, big, ended by the close") << bigNoLength << true << QString() << QStringList{"*"};
        QTest::newRow("big, announced length") << ScriptedHttpServer::file(bigNoLength.body, 200) << true << QString()
                                               << QStringList{"*"};
        Answer silent;
        silent.silent = true;
        QTest::newRow("connection closed without an answer") << silent << false
                                                              << QStringLiteral("Cannot establish connection.")
                                                              << QStringList();
    }
    void answers()
    {
        using Answer = ScriptedHttpServer::Answer;
        QFETCH(Answer, answer);
        QFETCH(bool, whole);
        QFETCH(QString, error);
        QFETCH(QStringList, progress);

        ScriptedHttpServer server;
        server.route("/Soft/setup.exe", answer);
        QTemporaryDir dir;
        const QString destination = dir.filePath(QStringLiteral("setup.exe"));
        // An older file of that name is replaced, or removed when nothing whole arrives.
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old setup");
        old.close();

        FileDownloader downloader;
        Recorder recorder(downloader);
        const QString url = server.url(QStringLiteral("/Soft/setup.exe"));
        QCOMPARE(download(downloader, url, destination), whole);

        QCOMPARE(recorder.events.first(), QStringLiteral("event:Getting file information"));
        const QStringList errors = recorder.of(QStringLiteral("error:"));
        if (error.isEmpty())
            QCOMPARE(errors, QStringList());
        else
            QCOMPARE(errors, QStringList{QString(error).replace(QStringLiteral("%URL%"), url)});
        if (progress != QStringList{"*"}) // how much a reset lets through is the system's affair
            QCOMPARE(recorder.of(QStringLiteral("progress:")), progress);
        QCOMPARE(recorder.of(QStringLiteral("complete")).size(), whole ? 1 : 0);
        if (whole) {
            QCOMPARE(recorder.events.last(), QStringLiteral("complete"));
            QFile file(destination);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), answer.body);
            // The setup program is the owner's alone until it is checked.
            QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup
                                           | QFileDevice::WriteGroup | QFileDevice::ExeOwner),
                     QFileDevice::Permissions());
        } else {
            QVERIFY(!QFile::exists(destination));
        }
        QCOMPARE(dir.path(), QFileInfo(destination).absolutePath());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), whole ? QStringList{"setup.exe"} : QStringList());

        // The request asks for the whole file from byte 0, and for it as it is.
        // (The network library may send it again on a new connection when the
        // server ends one abruptly; every copy carries the same headers.)
        if (!answer.silent) {
            QVERIFY(!server.requests.isEmpty());
            for (const QByteArray &request : server.requests) {
                QVERIFY(request.contains("\r\nRange: bytes=0-"));
                QVERIFY(request.contains("\r\nAccept-Encoding: identity"));
            }
        }
    }

    // A write the system refuses is reported in the system's own words, also
    // when part of the last piece was written: a file grown past the size
    // limit of its process fails as a full disk does, part way through.
    void aRefusedWriteSaysWhy()
    {
        ScriptedHttpServer server;
        server.route("/Soft/setup.exe", ScriptedHttpServer::file(bytes(300000), 200));
        QTemporaryDir dir;
        const QString destination = dir.filePath(QStringLiteral("setup.exe"));
        FileDownloader downloader;
        Recorder recorder(downloader);
        rlimit before{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 100000 + 500; // not on a chunk's edge: the last write is cut short
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const bool whole = download(downloader, server.url(QStringLiteral("/Soft/setup.exe")), destination);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!whole);
        QCOMPARE(recorder.of(QStringLiteral("error:")),
                 QStringList{QStringLiteral("Cannot write file to disk.\n\nError %1: %2")
                                 .arg(EFBIG)
                                 .arg(QString::fromStdString(std::system_category().message(EFBIG)))});
        QVERIFY(!QFile::exists(destination));
    }

    void refusedConnection()
    {
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            port = closed.serverPort();
        }
        QTemporaryDir dir;
        FileDownloader downloader;
        Recorder recorder(downloader);
        QVERIFY(!download(downloader, QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(port),
                                         dir.filePath(QStringLiteral("setup.exe"))));
        QCOMPARE(recorder.of(QStringLiteral("error:")), QStringList{"Cannot establish connection."});
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("setup.exe"))));
    }

    void cancelHalfwayLeavesNothing()
    {
        ScriptedHttpServer::Answer slow = ScriptedHttpServer::file(bytes(40 * 1024));
        slow.slowChunk = 1024;
        slow.slowDelayMs = 15;
        ScriptedHttpServer server;
        server.route("/setup.exe", slow);
        QTemporaryDir dir;
        const QString destination = dir.filePath(QStringLiteral("setup.exe"));

        FileDownloader downloader;
        Recorder recorder(downloader);
        int eventsAtCancel = -1;
        bool fileWhileRunning = false;
        QObject::connect(&downloader, &FileDownloader::DownloadProgress, [&](const QString &percent) {
            if (eventsAtCancel < 0 && percent.toInt() >= 50) {
                fileWhileRunning = QFile::exists(destination);
                eventsAtCancel = recorder.events.size();
                downloader.Cancel();
            }
        });
        QVERIFY(!download(downloader, server.url(QStringLiteral("/setup.exe")), destination));
        QVERIFY(fileWhileRunning);
        QVERIFY(!QFile::exists(destination));
        // Nothing after the cancel: no error, no more progress, no completion.
        QCOMPARE(recorder.events.size(), eventsAtCancel);
        QVERIFY(recorder.of(QStringLiteral("error:")).isEmpty());
        QVERIFY(downloader.bytesReceived() < 40 * 1024);
        QVERIFY(!downloader.isDownloading());
    }

    void cancelWhileTheRequestIsPending()
    {
        ScriptedHttpServer::Answer slow = ScriptedHttpServer::file(bytes(4096));
        slow.slowChunk = 4096;
        slow.slowDelayMs = 5000;
        ScriptedHttpServer server;
        server.route("/setup.exe", slow);
        QTemporaryDir dir;
        FileDownloader downloader;
        Recorder recorder(downloader);
        QTimer::singleShot(100, &downloader, [&] { downloader.Cancel(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!download(downloader, server.url(QStringLiteral("/setup.exe")), dir.filePath(QStringLiteral("s.exe"))));
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(recorder.events, QStringList{"event:Getting file information"});
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void notEnoughFreeSpace()
    {
        ScriptedHttpServer server;
        server.route("/setup.exe", ScriptedHttpServer::file(bytes(2500)));
        QTemporaryDir dir;
        const QString destination = dir.filePath(QStringLiteral("setup.exe"));
        FileDownloader downloader;
        QString askedAbout;
        downloader.setFreeSpaceQuery([&](const QString &folder) {
            askedAbout = folder;
            return qint64(2499);
        });
        Recorder recorder(downloader);
        QVERIFY(!download(downloader, server.url(QStringLiteral("/setup.exe")), destination));
        QCOMPARE(askedAbout, dir.path());
        QCOMPARE(recorder.of(QStringLiteral("error:")),
                 QStringList{"There is not enough free space on disk for this file."});
        QVERIFY(recorder.of(QStringLiteral("progress:")).isEmpty());
        QVERIFY(!QFile::exists(destination));

        // Exactly enough is enough.
        downloader.setFreeSpaceQuery([](const QString &) { return qint64(2500); });
        QVERIFY(download(downloader, server.url(QStringLiteral("/setup.exe")), destination));
    }

    void destinationFolder()
    {
        ScriptedHttpServer server;
        server.route("/setup.exe", ScriptedHttpServer::file(bytes(3000)));
        QTemporaryDir dir;
        FileDownloader downloader;
        Recorder recorder(downloader);
        // One missing level is made ...
        const QString oneLevel = dir.filePath(QStringLiteral("new/setup.exe"));
        QVERIFY(download(downloader, server.url(QStringLiteral("/setup.exe")), oneLevel));
        QCOMPARE(QFileInfo(oneLevel).size(), 3000);
        // ... two are not: the disk error is reported and nothing is left.
        const QString twoLevels = dir.filePath(QStringLiteral("a/b/setup.exe"));
        QVERIFY(!download(downloader, server.url(QStringLiteral("/setup.exe")), twoLevels));
        const QStringList errors = recorder.of(QStringLiteral("error:"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Cannot write file to disk.\n\nError ")), qPrintable(errors.first()));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a"))));
    }

    void credentialsAreOfferedNeverShown()
    {
        ScriptedHttpServer::Answer guarded = ScriptedHttpServer::file(bytes(2000));
        guarded.basicAuth = QByteArray("clinic:s3cret-word").toBase64();
        ScriptedHttpServer server;
        server.route("/setup.exe", guarded);
        QTemporaryDir dir;
        const QString destination = dir.filePath(QStringLiteral("setup.exe"));
        FileDownloader downloader;
        Recorder recorder(downloader);
        QVERIFY(download(downloader, server.url(QStringLiteral("/setup.exe")), destination,
                                        QStringLiteral("clinic"), QStringLiteral("s3cret-word")));
        QVERIFY(!download(downloader, server.url(QStringLiteral("/setup.exe")), destination,
                                         QStringLiteral("clinic"), QStringLiteral("wrong-word")));
        QCOMPARE(recorder.of(QStringLiteral("error:")), QStringList{"Authorization failed!"});
        // A password written into the address stays out of the 404 message.
        QVERIFY(!download(downloader, 
            QStringLiteral("http://clinic:s3cret-word@127.0.0.1:%1/missing.exe").arg(server.port()), destination));
        const QString last = recorder.of(QStringLiteral("error:")).last();
        QVERIFY2(last.contains(QStringLiteral("was not found")) && !last.contains(QStringLiteral("s3cret")), qPrintable(last));
    }

    // A certificate nobody vouches for fails the transfer; one that is trusted
    // works, and a redirect from it to plain HTTP is refused.
    void tlsIsNeverWeakened()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        QProcess make;
        make.setWorkingDirectory(dir.path());
        make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", "key.pem", "-out", "cert.pem"});
        QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
        QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);

        ScriptedHttpServer secure(tls);
        secure.route("/setup.exe", ScriptedHttpServer::file(bytes(3000)));
        ScriptedHttpServer plain;
        plain.route("/setup.exe", ScriptedHttpServer::file(bytes(3000)));
        ScriptedHttpServer::Answer downgrade;
        downgrade.head = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + plain.url("/setup.exe").toLatin1();
        secure.route("/moved.exe", downgrade);
        const QString destination = dir.filePath(QStringLiteral("setup.exe"));

        FileDownloader downloader;
        Recorder recorder(downloader);
        QVERIFY(!download(downloader, secure.url(QStringLiteral("/setup.exe")), destination));
        QCOMPARE(recorder.of(QStringLiteral("error:")).size(), 1);
        QVERIFY(recorder.of(QStringLiteral("error:")).first().startsWith(QStringLiteral("Error: ")));
        QVERIFY(!QFile::exists(destination));

        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const bool trusted = download(downloader, secure.url(QStringLiteral("/setup.exe")), destination);
        recorder.events.clear();
        const bool downgraded = download(downloader, secure.url(QStringLiteral("/moved.exe")), destination);
        QSslConfiguration::setDefaultConfiguration(before);
        QVERIFY(trusted);
        QVERIFY(!downgraded);
        QCOMPARE(recorder.of(QStringLiteral("error:")),
                 QStringList{QStringLiteral("Error: redirect to a less secure address refused (%1) occurred.")
                                 .arg(plain.url(QStringLiteral("/setup.exe")))});
        QVERIFY(!QFile::exists(destination));
        QVERIFY(plain.requests.isEmpty());
    }

    void percentRoundsHalvesToEven_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("1024 of 2500") << qint64(1024) << qint64(2500) << qint64(41);
        QTest::newRow("2048 of 2500") << qint64(2048) << qint64(2500) << qint64(82);
        QTest::newRow("all") << qint64(2500) << qint64(2500) << qint64(100);
        QTest::newRow("0.5 goes to 0") << qint64(5) << qint64(1000) << qint64(0);
        QTest::newRow("1.5 goes to 2") << qint64(15) << qint64(1000) << qint64(2);
        QTest::newRow("2.5 goes to 2") << qint64(25) << qint64(1000) << qint64(2);
        QTest::newRow("past 2 GB") << qint64(3'000'000'000) << qint64(6'000'000'000) << qint64(50);
        QTest::newRow("past 4 GB, 1024 short") << qint64(5'000'000'000 - 1024) << qint64(5'000'000'000) << qint64(100);
    }
    void percentRoundsHalvesToEven()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, expected);
        QFETCH(qint64, percent);
        QCOMPARE(FileDownloader::percent(received, expected), percent);
    }
};


QTEST_GUILESS_MAIN(TestFileDownloader)
#include "tst_filedownloader.moc"
