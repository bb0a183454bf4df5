#include "core/ServerSnapshot.h"

#include "core/BackgroundJob.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString SnapshotIsolation = QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");

} // namespace

ServerSnapshot::ServerSnapshot(const QString &path)
{
    if (!BackgroundJob::onGuiThread()) {
        openOwn(path);
        return;
    }
    m_connection = Database::acquire(path, &m_error);
    if (m_connection.isEmpty())
        return;
    // Inside another action's transaction the isolation can no longer be
    // chosen, and what that action wrote would show in the read: refused.
    if (Database::inTransaction(m_connection)) {
        m_error = QStringLiteral("کار ديگري روي بانک اطلاعاتي در جريان است؛ پس از پايان آن دوباره امتحان کنيد");
        return;
    }
    m_transaction.emplace(path);
    if (!m_transaction->isActive()) {
        m_error = m_transaction->error();
        return;
    }
    QSqlQuery q(database());
    // The first statement of the transaction, before any snapshot is taken.
    if (!q.exec(SnapshotIsolation)) {
        m_error = q.lastError().text();
        return;
    }
    m_active = true;
}

void ServerSnapshot::openOwn(const QString &path)
{
    m_own.emplace(QStringLiteral("snapshot"));
    if (!m_own->openDatabase(path, &m_error))
        return;
    QSqlDatabase db = database();
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return;
    }
    QSqlQuery q(db);
    if (!q.exec(SnapshotIsolation)) {
        m_error = q.lastError().text();
        return;
    }
    m_active = true;
}

ServerSnapshot::~ServerSnapshot()
{
    if (m_own) {
        QSqlDatabase db = database();
        if (db.isOpen())
            db.rollback();
        return;   // m_own closes it
    }
    m_transaction.reset();   // rolled back: nothing was written
    if (!m_connection.isEmpty())
        Database::release(m_connection);
}

bool ServerSnapshot::holds() const
{
    if (m_own)
        return m_active && database().isOpen();
    return m_active && Database::inTransaction(m_connection) && database().isOpen();
}

QSqlDatabase ServerSnapshot::database() const
{
    return m_own ? m_own->db() : QSqlDatabase::database(m_connection, false);
}
