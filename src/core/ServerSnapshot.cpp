#include "core/ServerSnapshot.h"

#include <QSqlError>
#include <QSqlQuery>

ServerSnapshot::ServerSnapshot(const QString &path)
{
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
    if (!q.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"))) {
        m_error = q.lastError().text();
        return;
    }
    m_active = true;
}

ServerSnapshot::~ServerSnapshot()
{
    m_transaction.reset();   // rolled back: nothing was written
    if (!m_connection.isEmpty())
        Database::release(m_connection);
}

bool ServerSnapshot::holds() const
{
    return m_active && Database::inTransaction(m_connection) && database().isOpen();
}

QSqlDatabase ServerSnapshot::database() const
{
    return QSqlDatabase::database(m_connection, false);
}
