#pragma once

#include <QString>
#include <QStringList>

// Where the clinic keeps its examinees: the two SQLite files beside the
// program (one seat), or one PostgreSQL database that several seats share.
// Chosen in the program folder's Velora-72.ini, group [Database]:
//
//   Engine=sqlite | postgresql     (sqlite when absent)
//   Host, Port, Name, User         the server, its database and the login
//   SslMode=verify-full            libpq's values; "disable" only by hand
//   SslRootCert=/path/ca.crt       the clinic's certificate authority
//
// The password is never kept here: libpq reads it from the user's password
// file (~/.pgpass, or the file PGPASSFILE names).
namespace DatabaseSettings {

enum class Engine { SQLite, PostgreSQL };

struct Choice
{
    Engine engine = Engine::SQLite;
    QString host;
    int port = 5432;
    QString name;
    QString user;
    QString sslMode = QStringLiteral("verify-full");
    QString sslRootCert;
    // Persian, naming the faulty line, when the group cannot be used. The
    // program then refuses to start rather than fall back to local files.
    QString problem;

    bool isServer() const { return engine == Engine::PostgreSQL; }
};

// The group as the ini file holds it (a file that does not exist: SQLite).
Choice read(const QString &iniFile);
// The program folder's choice, read from its ini file once: every
// connection asks for it, and the clinic's records do not change engines
// while the program runs (a choice edited meanwhile counts from the next
// start). Another program folder (ProgramFolder::setPath) is read anew.
Choice current();
// Forgets what current() read, so that the next call reads the file again:
// for whoever rewrote the [Database] group in this very process (the tests).
void reread();

// The server as a person reads it: host:port/database.
QString serverName(const Choice &c);

// A value in libpq's connection string, quoted by libpq's rules so that a
// space, a quote or a backslash in it stays part of the value.
QString libpqValue(const QString &value);
// The settings besides the address that every connection to the server
// carries: the TLS checks, the time allowed and the name the server's
// administrator sees. Each is keyword=value with the value quoted; none
// holds a ';' (read() refuses it), which Qt's driver takes for a separator.
QStringList connectionOptions(const Choice &c, const QString &applicationName);
// The whole connection string for libpq's own programs (pg_dump): the
// address, the login and connectionOptions(). No password.
QString connectionString(const Choice &c, const QString &applicationName);

} // namespace DatabaseSettings
