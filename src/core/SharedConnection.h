#pragma once

#include "core/Database.h"

#include <QSqlDatabase>
#include <QString>

namespace Database {

// Runs body(db, &why) on a connection handed out by acquire(). When it
// fails because the connection to the server was lost (the server restarted,
// the network dropped) and no transaction is open on it, the connection is
// opened anew and body runs once more; only for work that may be repeated (a
// read). False with *why when the connection could not be had or body failed.
template <typename Body>
bool retryIfLost(const QString &connectionName, QString *why, Body body)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 && !reconnectIfLost(connectionName))
            break;
        QSqlDatabase db = connection(connectionName, why);
        if (!db.isOpen())
            break;
        if (body(db, why))
            return true;
    }
    return false;
}

// Runs body(db, &why) on the file's shared connection, inside any
// transaction already open on it. A read is tried once more on a lost server
// connection (retryIfLost); a write never is (the user sees it refused and
// saves again). False with *error (why it failed) when the connection could
// not be had or the body failed.
template <typename Body>
bool onSharedConnection(const QString &path, bool read, QString *error, Body body)
{
    QString why;
    const QString name = acquire(path, &why);
    bool ok = false;
    if (!name.isEmpty()) {
        if (read) {
            ok = retryIfLost(name, &why, body);
        } else {
            QSqlDatabase db = connection(name, &why);
            ok = db.isOpen() && body(db, &why);
        }
        release(name);
    }
    if (!ok && error)
        *error = why;
    return ok;
}

} // namespace Database
