#pragma once

#include "core/Database.h"

#include <QSqlDatabase>
#include <QString>

namespace Database {

// Runs body(db, &why) on the file's shared connection, inside any
// transaction already open on it. A read on a server whose connection was
// lost is tried once more on a connection opened anew; a write never is (the
// user sees it refused and saves again). False with *error (why it failed)
// when the connection could not be had or the body failed.
template <typename Body>
bool onSharedConnection(const QString &path, bool read, QString *error, Body body)
{
    QString why;
    const QString name = acquire(path, &why);
    bool ok = false;
    if (!name.isEmpty()) {
        for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
            if (attempt > 0 && (!read || !reconnectIfLost(name)))
                break;
            QSqlDatabase db = connection(name, &why);
            if (!db.isOpen())
                break;
            ok = body(db, &why);
        }
        release(name);
    }
    if (!ok && error)
        *error = why;
    return ok;
}

} // namespace Database
