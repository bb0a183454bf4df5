// The tablet page's first page in headless Chromium with its CPU slowed four
// times (target: ready within 1 s): a session opened the clinician's way on
// a fresh program folder, the browser driven by bench/remote_first_page.py.
//
//   build/bench/bench_remote_first_page [runs=5]

#include "remote/RemoteServer.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString runs = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("5");
    TestFolder folder;
    if (!folder.isValid() || !folder.addIdentity(QStringLiteral("301"), QStringLiteral("مريم"))
        || !folder.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("301"))) {
        std::fprintf(stderr, "bench_remote_first_page: no program folder\n");
        return 1;
    }
    folder.enableRemotePage();
    RemoteSessionInfo info;
    QString error;
    if (!RemoteServer::instance().openSession(QStringLiteral("301"), &info, &error)) {
        std::fprintf(stderr, "bench_remote_first_page: %s\n", qPrintable(error));
        return 1;
    }
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&browser, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VELORA_BENCH_SCRIPT), QStringLiteral("--link"), info.link, QStringLiteral("--pin"),
                   info.pin, QStringLiteral("--runs"), runs});
    // The server's signals come through this loop while the browser works.
    loop.exec();
    RemoteServer::instance().stop();
    return browser.exitStatus() == QProcess::NormalExit ? browser.exitCode() : 1;
}
