#pragma once

#include <QString>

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
// The program folder's choice.
Choice current();

} // namespace DatabaseSettings
