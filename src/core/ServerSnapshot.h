#pragma once

#include "core/Database.h"
#include "core/PrivateConnection.h"

#include <QString>

#include <optional>

// One moment of a clinic's server database, for a read that takes several
// queries and must not mix before and after: the research export (a count
// and then pages of examinees), a report's identity and answer records.
// SQLite gives this with one read transaction on a file; on the server the
// transaction is REPEATABLE READ, so every query of it sees the snapshot of
// the first, and READ ONLY, so nothing can be written through it.
//
// On the GUI thread it runs on the program's shared connection for the path
// (the same one the data sources use), so a data source read while the
// snapshot is held reads the same moment. The shared connections belong to
// the GUI thread: taken on another thread (a background export), the
// snapshot opens a connection of its own there and removes it when it goes.
// Rolled back when it goes out of scope.
class ServerSnapshot
{
public:
    explicit ServerSnapshot(const QString &path);
    ~ServerSnapshot();
    ServerSnapshot(const ServerSnapshot &) = delete;
    ServerSnapshot &operator=(const ServerSnapshot &) = delete;

    // False when the snapshot could not be taken (error() says why).
    bool isActive() const { return m_active; }
    // True while the snapshot still holds: false once its connection was
    // closed under it (Database::closeAll), after which a query would run
    // outside it.
    bool holds() const;
    QString error() const { return m_error; }
    // The shared connection the snapshot is on.
    QSqlDatabase database() const;

private:
    void openOwn(const QString &path);

    QString m_connection;   // a share of the connection, held for the snapshot's life
    std::optional<Database::PrivateConnection> m_own;   // off the GUI thread: the snapshot's own connection
    std::optional<Database::Transaction> m_transaction;
    QString m_error;
    bool m_active = false;
};
