// The examinee browser on a clinic of 100,000 examinees kept on a PostgreSQL
// server (a throwaway server of this machine, as the tests start one).
//
// Opening: from constructing the window to its first page on screen (the
// connection, the schema check and the data sources included), against the
// psql command line connecting and running the two queries the grid's model
// sends for it, the count and the first page, timed in the same run as a
// whole process (start to exit, output thrown away), the two in turn.
// Target: at most 1.5 times psql. Filtering: one keystroke in a name box, or
// a group typed, until the grid has been redrawn. Target: median at most 50 ms.
//
//   bench_browser_server [--log]   --log: print what one opening sends the server
#include "BrowserTiming.h"
#include "Clinic.h"
#include "fonts.h"
#include "records/ExamineeListModel.h"
#include "records/FrmCode.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {


// What the grid's model sends to open on everyone: the count, then the first page.
const char *const CountQuery = "SELECT count(*) FROM IDE";
const char *const PageQuery = "SELECT \"code\", \"fname\", \"lname\", \"group\" FROM IDE ORDER BY \"recno\" LIMIT 128 OFFSET 0";

double psqlMs(const QString &psql, const QString &database, bool *ok)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    // Connected as the program's seat is: without SSL (SslMode=disable).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGSSLMODE"), QStringLiteral("disable"));
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), TestServer::host(),
                         QStringLiteral("-p"), QString::number(TestServer::port()), QStringLiteral("-U"),
                         TestServer::user(), QStringLiteral("-d"), database, QStringLiteral("-c"),
                         QLatin1String(CountQuery), QStringLiteral("-c"), QLatin1String(PageQuery)});
    const bool finished = process.waitForFinished(60000);
    const double ms = clock.nsecsElapsed() / 1e6;
    *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok)
        std::fprintf(stderr, "psql: %s\n", process.readAllStandardError().constData());
    return ms;
}

// The server's statement log from the offset on.
QByteArray logSince(qint64 offset)
{
    QFile log(TestServer::dataFolder() + QStringLiteral("/log/statements.log"));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return {};
    return log.readAll();
}

qint64 logSize()
{
    return QFile(TestServer::dataFolder() + QStringLiteral("/log/statements.log")).size();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Fonts::install();
    QApplication::setFont(QFont(Fonts::family(), 10));
    ScriptedPrompts::install();
    const bool showLog = app.arguments().contains(QStringLiteral("--log"));
    // psql itself: Debian's /usr/bin/psql is a Perl wrapper that picks the
    // version, and starting Perl would be counted as psql's time.
    QString psql;
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : std::as_const(versions))
        if (psql.isEmpty() && QFileInfo(QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(v)).isExecutable())
            psql = QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(v);
    if (psql.isEmpty())
        psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (psql.isEmpty()) {
        std::fprintf(stderr, "bench_browser_server: the psql command line is needed (package postgresql-client)\n");
        return 1;
    }

    if (showLog)
        TestServer::setSettings({QStringLiteral("logging_collector=on"), QStringLiteral("log_directory=log"),
                                 QStringLiteral("log_filename=statements.log"), QStringLiteral("log_statement=all"),
                                 QStringLiteral("log_line_prefix=%a: ")});
    // The program folder's clinic on the server: a database of its own there.
    qputenv("VELORA_TEST_ENGINE", "postgresql");
    QString error;
    bool maySkip = false;
    if (!TestServer::start(&error, &maySkip)) {
        std::fprintf(stderr, "bench_browser_server: the PostgreSQL server did not start: %s\n", qPrintable(error));
        return 1;
    }
    TestFolder folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "bench_browser_server: the program folder on the server was not made\n");
        return 1;
    }
    QElapsedTimer made;
    made.start();
    if (!makeServerClinicAt(TestServer::host(), TestServer::port(), TestServer::user(), folder.serverDatabase(),
                            100000, &error)) {
        std::fprintf(stderr, "bench_browser_server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("clinic of 100000 examinees made on the server in %.1f s\n", made.elapsed() / 1000.0);

    if (showLog) {
        const qint64 before = logSize();
        if (BrowserTiming::openMs() < 0)
            return 1;
        QTest::qWait(200); // the collector writes what it got
        std::printf("--- what one opening sends the server ---\n%s---\n", logSince(before).constData());
    }

    std::vector<double> open, commandLine;
    for (int run = 0; run < 11; ++run) {
        bool ok = false;
        commandLine.push_back(psqlMs(psql, folder.serverDatabase(), &ok));
        if (!ok)
            return 1;
        const double ms = BrowserTiming::openMs();
        if (ms < 0)
            return 1;
        open.push_back(ms);
    }

    FrmCode window(QStringLiteral("کد آزمودني"));
    if (!window.load(&error))
        return 1;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    const std::vector<double> keys = BrowserTiming::filterKeystrokesMs(window);
    // The grid must show what was asked for: the last filter's examinees.
    const bool shown = window.Adodc2->filterField() == QLatin1String("LName") && window.Adodc2->rowCount() > 0
                       && window.Adodc2->data(window.Adodc2->index(0, 2)).toString() == QLatin1String("O'Neil");

    const double openMs = BrowserTiming::median(open), cliMs = BrowserTiming::median(commandLine),
                 keyMs = BrowserTiming::median(keys);
    const double ratio = openMs / cliMs;
    std::printf("examinee browser, 100000 examinees on PostgreSQL (medians of %zu)\n", open.size());
    std::printf("  opening the browser                 %8.1f ms (min %.1f, max %.1f)\n", openMs,
                *std::min_element(open.begin(), open.end()), *std::max_element(open.begin(), open.end()));
    std::printf("  psql, its count and first page      %8.1f ms (min %.1f, max %.1f)\n", cliMs,
                *std::min_element(commandLine.begin(), commandLine.end()),
                *std::max_element(commandLine.begin(), commandLine.end()));
    std::printf("  filter keystroke (%zu)               %8.1f ms, max %.1f ms\n", keys.size(), keyMs,
                *std::max_element(keys.begin(), keys.end()));
    std::printf("%s opening / psql = %.2f <= 1.5\n", ratio <= 1.5 ? "PASS" : "NOT MET", ratio);
    std::printf("%s filter keystroke median %.1f ms <= 50 ms\n", keyMs <= 50 ? "PASS" : "NOT MET", keyMs);
    if (!shown)
        std::printf("FAIL the grid does not show the last filter's examinees\n");
    return shown ? 0 : 1;
}
