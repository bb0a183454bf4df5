#include "remote/RemoteStore.h"

#include "core/Database.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString tableOf(RemoteStore::Parent parent)
{
    return parent == RemoteStore::Father ? QStringLiteral("psps") : QStringLiteral("Answer");
}

// The answers of the first record of the code, as the test window reads them.
bool readRecord(QSqlDatabase &db, const QString &table, const QString &code, QStringList *answers, QString *error)
{
    QStringList fields;
    for (const QString &f : Database::answerFields())
        fields << Database::quoted(db, f);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4 LIMIT 1")
                  .arg(fields.join(QStringLiteral(", ")), Database::quoted(db, table),
                       Database::quoted(db, QStringLiteral("Code")), Database::quoted(db, Database::hiddenKey())));
    q.addBindValue(code);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    *answers = QStringList(Database::answerFields().size(), QString());
    if (q.next())
        for (int i = 0; i < answers->size(); ++i)
            (*answers)[i] = q.value(i).toString();
    return true;
}

} // namespace

RemoteStore::RemoteStore(QObject *parent) : QObject(parent)
{
    static QAtomicInteger<quint64> serial;
    m_connection = QStringLiteral("velora-remote-%1").arg(serial.fetchAndAddRelaxed(1));
}

RemoteStore::~RemoteStore() = default;

bool RemoteStore::open(QString *error)
{
    if (QSqlDatabase::contains(m_connection))
        return true;
    if (!Database::connect(m_connection, Database::mainPath(), error)) {
        QSqlDatabase::removeDatabase(m_connection);
        return false;
    }
    return true;
}

void RemoteStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool RemoteStore::read(const QString &code, QStringList *father, QStringList *mother, QString *error)
{
    if (!open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (readRecord(db, tableOf(Father), code, father, error)
            && readRecord(db, tableOf(Mother), code, mother, error))
            return true;
        // A server restarted meanwhile: one more read on a new connection.
        if (attempt == 0 && db.driverName() != QLatin1String("QSQLITE")) {
            close();
            if (!open(error))
                return false;
            db = QSqlDatabase::database(m_connection, false);
        }
    }
    return false;
}

bool RemoteStore::store(const QString &code, Parent parent, int item, const QString &value, QString *error)
{
    if (!open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString table = Database::quoted(db, tableOf(parent));
    const QString field = Database::quoted(db, QString::number(item));
    const QString codeField = Database::quoted(db, QStringLiteral("Code"));
    const QString key = Database::quoted(db, Database::hiddenKey());
    QSqlQuery q(db);
    // The first record of the code, the one the test window writes.
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = (SELECT min(%3) FROM %1 WHERE %4 = ?)")
                  .arg(table, field, key, codeField));
    q.addBindValue(value);
    q.addBindValue(code);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    if (q.numRowsAffected() > 0)
        return true;
    q.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(table, codeField, field));
    q.addBindValue(code);
    q.addBindValue(value);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}
