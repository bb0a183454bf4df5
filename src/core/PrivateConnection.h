#pragma once

#include <QSqlDatabase>
#include <QString>

// A connection of one piece of work's own, beside the shared ones of
// Database::acquire(): a look at a file that is no clinic's (a backup, a
// file being moved or restored), a read in one transaction of its own, a
// worker thread's connection. It gets a name no other connection has, and
// is closed and removed when it goes out of scope (declare it before any
// QSqlDatabase or QSqlQuery that uses it, so that they are gone first).
// The thread that opens it uses it and ends it.
namespace Database {

class PrivateConnection
{
public:
    // prefix: a word for the connection's name (what it is for).
    explicit PrivateConnection(const QString &prefix);
    ~PrivateConnection() { close(); }
    PrivateConnection(const PrivateConnection &) = delete;
    PrivateConnection &operator=(const PrivateConnection &) = delete;

    // A SQLite file opened as it is: no schema step, no server choice;
    // options are Qt's (e.g. "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000").
    // With trustedSchemaOff nothing written in the file's schema (a view, a
    // trigger) runs while it is open. False with *error (the driver's words).
    bool openFile(const QString &path, const QString &options, QString *error, bool trustedSchemaOff = false);
    // The database a path stands for, as Database::connect() opens it: the
    // file itself, or the clinic's server for the program folder's files.
    // False with *error (Persian).
    bool openDatabase(const QString &path, QString *error);
    // Where another connection reaches its database (driver, address, login
    // and options), taken on that connection's thread and handed to
    // another, which opens the same database with openAt(). False with *error.
    struct Address {
        QString driver, name, host, user, password, options;
        int port = -1;
    };
    static Address addressOf(const QSqlDatabase &other);
    bool openAt(const Address &where, QString *error);

    // Closes and removes the connection now (a transaction still open is
    // rolled back); the destructor does it otherwise.
    void close();

    bool isOpen() const;
    QSqlDatabase db() const;
    QString name() const { return m_name; }

private:
    QString m_name;
};

} // namespace Database
