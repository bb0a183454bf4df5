#include "core/PrivateConnection.h"

#include "core/Database.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>

namespace Database {

PrivateConnection::PrivateConnection(const QString &prefix)
{
    static QAtomicInteger<quint64> serial;
    m_name = QStringLiteral("velora-%1-%2").arg(prefix).arg(serial.fetchAndAddRelaxed(1));
}

void PrivateConnection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool PrivateConnection::openFile(const QString &path, const QString &options, QString *error, bool trustedSchemaOff)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    db.setConnectOptions(options);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    if (trustedSchemaOff) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA trusted_schema=OFF"))) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool PrivateConnection::openDatabase(const QString &path, QString *error)
{
    return connect(m_name, path, error);
}

PrivateConnection::Address PrivateConnection::addressOf(const QSqlDatabase &other)
{
    return {other.driverName(), other.databaseName(), other.hostName(), other.userName(),
            other.password(),   other.connectOptions(), other.port()};
}

bool PrivateConnection::openAt(const Address &where, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(where.driver, m_name);
    db.setDatabaseName(where.name);
    db.setHostName(where.host);
    db.setPort(where.port);
    db.setUserName(where.user);
    db.setPassword(where.password);
    db.setConnectOptions(where.options);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

bool PrivateConnection::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase PrivateConnection::db() const
{
    return QSqlDatabase::database(m_name, false);
}

} // namespace Database
