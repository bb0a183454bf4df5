// Moving a large clinic (100,000 examinees by default, each with a father's
// and a mother's record of 72 answers) from its SQLite files to a PostgreSQL
// server, as `Velora-72 --migrate-to-postgresql` does: the time of the whole
// move (copy, read back and checksum of both sides, commit) and the largest
// memory the process held.
//
// The server is the tests' own (initdb in a temporary folder, fsync off), so
// the time is the program's part, not a disk's:
//   build/bench/bench_server_move [examinees=100000]
#include "Clinic.h"
#include "core/DatabaseSettings.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/ServerMove.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int examinees = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 100000;
    QString why;
    bool maySkip = false;
    if (!TestServer::start(&why, &maySkip)) {
        std::fprintf(stderr, "server_move: no test server: %s\n", qPrintable(why));
        return maySkip ? 0 : 1;
    }
    const QString database = TestServer::createDatabase(&why);
    QTemporaryDir folder;
    ProgramFolder::setPath(folder.path());
    // The files first, while the folder still keeps its clinic in files.
    if (database.isEmpty() || !makeClinic(Database::mainPath(), examinees, 0, &why)
        || !Database::createSettings(Database::settingsPath(), &why)) {
        std::fprintf(stderr, "server_move: clinic not made: %s\n", qPrintable(why));
        return 1;
    }
    {
        QSettings ini(folder.filePath(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Database"));
        ini.setValue(QStringLiteral("Engine"), QStringLiteral("postgresql"));
        ini.setValue(QStringLiteral("Host"), TestServer::host());
        ini.setValue(QStringLiteral("Port"), TestServer::port());
        ini.setValue(QStringLiteral("Name"), database);
        ini.setValue(QStringLiteral("User"), TestServer::user());
        ini.setValue(QStringLiteral("SslMode"), QStringLiteral("disable"));
        ini.sync();
        DatabaseSettings::reread();
    }
    QElapsedTimer clock;
    clock.start();
    const ServerMove::Outcome outcome = ServerMove::moveProgramFolder();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!outcome.ok) {
        std::fprintf(stderr, "server_move: failed: %s\n", qPrintable(outcome.error));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("server_move: %d examinees moved in %.1f s (%.0f examinees/s), peak memory %ld MB\n", examinees,
                seconds, examinees / seconds, usage.ru_maxrss / 1024);
    for (const ServerMove::TableCount &c : outcome.counts)
        std::printf("  %s %lld\n", qPrintable(c.table), c.rows);
    return 0;
}
