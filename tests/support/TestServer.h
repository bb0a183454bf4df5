#pragma once

#include <QString>
#include <QStringList>

// A PostgreSQL server of the tests' own, for the runs that test the program
// on a clinic's shared server (VELORA_TEST_ENGINE=postgresql, set by CTest
// for the second run of a test). It is made with initdb in a temporary
// folder, listens on a free port of 127.0.0.1 only and is stopped and removed
// when the test program ends (and stops by itself should the test program
// die). The server refuses to run as root, so under root it runs as the
// system user velora-pgtest, which ./velora.sh test creates.
namespace TestServer {

// True in a run on the server.
bool wanted();
// Starts the server on the first call. False with *why when it cannot; then
// *maySkip tells whether a test may be skipped rather than fail: only when
// not root and no server program is installed.
bool start(QString *why, bool *maySkip);
QString host();
int port();
QString user();
// A new empty database on the server: its name, or "" with *why.
QString createDatabase(QString *why);

// Writes into the program folder's ini file a [Database] group that chooses
// a server which does not answer (127.0.0.1, port 1, where nothing listens),
// for tests of what the program does when its server cannot be reached.
void chooseUnreachableServer(const QString &iniFile);

// For the benchmarks: settings ("name=value") given to the server when it
// starts, after the tests' own, which they override (fsync=on for a server
// that writes as a clinic's does, log_statement=all to see what the program
// sends). Only before the first start().
void setSettings(const QStringList &settings);
// The server's data folder ("" when it is not running): its log folder
// "log" when logging_collector=on was set.
QString dataFolder();

} // namespace TestServer

// Starts the server in initTestCase of a test that runs on both engines:
// fails the test when it cannot, skips only where that is allowed.
#define VELORA_START_TEST_ENGINE()                                                                             \
    do {                                                                                                       \
        if (TestServer::wanted()) {                                                                            \
            QString why_;                                                                                      \
            bool maySkip_ = false;                                                                             \
            if (!TestServer::start(&why_, &maySkip_)) {                                                        \
                if (maySkip_)                                                                                  \
                    QSKIP(qPrintable(QStringLiteral("PostgreSQL run skipped: ") + why_));                      \
                QFAIL(qPrintable(QStringLiteral("PostgreSQL test server did not start: ") + why_));           \
            }                                                                                                  \
        }                                                                                                      \
    } while (false)

// In a test of what only SQLite files have (file permissions, a damaged
// file, duplicate codes of old files): skips the run on the server.
#define VELORA_SQLITE_ONLY(why)                                                                                \
    do {                                                                                                       \
        if (TestServer::wanted())                                                                              \
            QSKIP(why);                                                                                        \
    } while (false)
