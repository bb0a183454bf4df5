#include "core/RecycleBin.h"

#include "core/AuditLog.h"
#include "core/CodeMark.h"
#include "core/Database.h"
#include "core/SharedConnection.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace RecycleBin {

namespace {

const QString Key = Database::hiddenKey();

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool isServer(const QSqlDatabase &db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

QString q(const QSqlDatabase &db, const QString &name)
{
    return Database::quoted(db, name);
}

// The live tables and the bin table of each, in the order a deletion takes them.
struct Pair
{
    QString live, bin;
};
const Pair Tables[] = {
    {QStringLiteral("IDE"), QStringLiteral("BinIDE")},
    {QStringLiteral("Answer"), QStringLiteral("BinAnswer")},
    {QStringLiteral("psps"), QStringLiteral("Binpsps")},
};

bool run(QSqlQuery &query, QString *why)
{
    if (query.exec())
        return true;
    *why = query.lastError().text().trimmed();
    return false;
}

// Every column of a live table but its hidden key, quoted: what a row
// carries into the bin and back.
QStringList dataColumns(const QSqlDatabase &db, const QString &table)
{
    const QSqlRecord record = db.record(q(db, table));
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i).compare(Key, Qt::CaseInsensitive) != 0)
            columns << q(db, record.fieldName(i));
    return columns;
}

// The hidden key of the first row (in stored order) holding the code; -1 for none.
bool firstKey(QSqlDatabase &db, const QString &table, const QString &code, qint64 *key, QString *why)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1 LIMIT 1")
                      .arg(q(db, Key), q(db, table), q(db, QStringLiteral("Code"))));
    query.addBindValue(code);
    if (!run(query, why))
        return false;
    *key = query.next() ? query.value(0).toLongLong() : -1;
    return true;
}

bool moveRow(QSqlDatabase &db, const Pair &tables, qint64 key, const QString &entry, const QString &deleted,
             QString *why)
{
    const QStringList columns = dataColumns(db, tables.live);
    const bool identity = tables.live == QLatin1String("IDE");
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (%2, %3%4, %5) SELECT ?, %6%7, %5 FROM %8 WHERE %7 = ?")
                      .arg(q(db, tables.bin), q(db, QStringLiteral("Entry")),
                           identity ? q(db, QStringLiteral("Deleted")) + QStringLiteral(", ") : QString(),
                           q(db, QStringLiteral("OriginalKey")), columns.join(QStringLiteral(", ")),
                           identity ? QStringLiteral("?, ") : QString(), q(db, Key), q(db, tables.live)));
    query.addBindValue(entry);
    if (identity)
        query.addBindValue(deleted);
    query.addBindValue(key);
    if (!run(query, why))
        return false;
    if (query.numRowsAffected() != 1)
        return fail(why, QStringLiteral("رکورد %1 جدول %2 پيدا نشد").arg(key).arg(tables.live));
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(db, tables.live), q(db, Key)));
    query.addBindValue(key);
    return run(query, why);
}

// Whether a row may take back its old hidden key: nobody holds it, and on a
// server it is one the key's sequence has already handed out (a key above
// that would later be handed out again and refused).
bool keyUsable(QSqlDatabase &db, const QString &table, qint64 key, bool *usable, QString *why)
{
    *usable = false;
    if (key <= 0)
        return true;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 = ?)").arg(q(db, table), q(db, Key)));
    query.addBindValue(key);
    if (!run(query, why) || !query.next())
        return false;
    if (query.value(0).toBool())
        return true;
    if (isServer(db)) {
        query.finish();
        query.prepare(QStringLiteral("SELECT coalesce(pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass), 0)"));
        query.addBindValue(table.toLower());
        query.addBindValue(Key.toLower());
        if (!run(query, why) || !query.next())
            return false;
        *usable = key <= query.value(0).toLongLong();
        return true;
    }
    *usable = true;
    return true;
}

bool putBack(QSqlDatabase &db, const Pair &tables, const QString &entry, bool *duplicate, QString *why)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? ORDER BY %1")
                      .arg(q(db, Key), q(db, QStringLiteral("OriginalKey")), q(db, tables.bin), q(db, QStringLiteral("Entry"))));
    query.addBindValue(entry);
    if (!run(query, why))
        return false;
    QVector<QPair<qint64, qint64>> rows;
    while (query.next())
        rows.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
    query.finish();
    const QStringList columns = dataColumns(db, tables.live);
    for (const auto &[binKey, originalKey] : rows) {
        bool usable = false;
        if (!keyUsable(db, tables.live, originalKey, &usable, why))
            return false;
        query.prepare(QStringLiteral("INSERT INTO %1 (%2%3) SELECT %4%3 FROM %5 WHERE %6 = ?")
                          .arg(q(db, tables.live), usable ? q(db, Key) + QStringLiteral(", ") : QString(),
                               columns.join(QStringLiteral(", ")),
                               usable ? q(db, QStringLiteral("OriginalKey")) + QStringLiteral(", ") : QString(),
                               q(db, tables.bin), q(db, Key)));
        query.addBindValue(binKey);
        if (!run(query, why)) {
            *duplicate = Database::isDuplicate(query.lastError());
            return false;
        }
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(db, tables.bin), q(db, Key)));
        query.addBindValue(binKey);
        if (!run(query, why))
            return false;
    }
    return true;
}

QString stamp(const QDateTime &when)
{
    return (when.isValid() ? when : QDateTime::currentDateTimeUtc()).toUTC().toString(Qt::ISODateWithMs);
}

// Removes the entries the condition on BinIDE selects ("" for all), answers first.
bool removeEntries(const QString &path, const QString &condition, const QVariant &value, int *removed,
                   const QString &reason, QString *error)
{
    if (removed)
        *removed = 0;
    Database::Transaction transaction(path);
    if (!transaction.isActive())
        return fail(error, transaction.error());
    int gone = 0;
    const bool ok = Database::onSharedConnection(path, false, error, [&](QSqlDatabase &db, QString *why) {
        const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.arg(q(db, QStringLiteral("Deleted")));
        QSqlQuery query(db);
        for (const QString &bin : {QStringLiteral("BinAnswer"), QStringLiteral("Binpsps")}) {
            query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM %3%4)")
                              .arg(q(db, bin), q(db, QStringLiteral("Entry")), q(db, QStringLiteral("BinIDE")), where));
            if (!condition.isEmpty())
                query.addBindValue(value);
            if (!run(query, why))
                return false;
        }
        query.prepare(QStringLiteral("DELETE FROM %1%2").arg(q(db, QStringLiteral("BinIDE")), where));
        if (!condition.isEmpty())
            query.addBindValue(value);
        if (!run(query, why))
            return false;
        gone = query.numRowsAffected();
        return true;
    });
    if (!ok)
        return false;
    // Emptying that removed nothing (the daily look for old entries, mostly)
    // leaves no line in the audit log.
    if (gone > 0
        && !AuditLog::record(AuditLog::Action::BinEmpty, QString(),
                             QStringLiteral("%1 آزمودني، %2").arg(gone).arg(reason), error))
        return false;
    if (removed)
        *removed = gone;
    if (!transaction.commit()) {
        if (removed)
            *removed = 0;
        return fail(error, transaction.error());
    }
    return true;
}

} // namespace

bool moveToBin(const QString &path, const QString &code, QString *error, const QDateTime &now)
{
    const QString deleted = stamp(now);
    const QString entry = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The identity record and both answer records go together or not at
    // all: an examinee half deleted would leave answers nobody can reach.
    Database::Transaction transaction(path);
    if (!transaction.isActive())
        return fail(error, transaction.error());
    const bool ok = Database::onSharedConnection(path, false, error, [&](QSqlDatabase &db, QString *why) {
        for (const Pair &tables : Tables) {
            qint64 key = -1;
            if (!firstKey(db, tables.live, code, &key, why))
                return false;
            // An examinee registered but never tested has no father record.
            if (key < 0 && tables.live == QLatin1String("IDE"))
                return fail(why, QStringLiteral("فردي با اين کد وجود ندارد"));
            if (key >= 0 && !moveRow(db, tables, key, entry, deleted, why))
                return false;
        }
        // The code stays given, whatever becomes of the bin.
        return Database::raiseCodeMark(db, CodeMark::number(code), why);
    });
    if (!ok)
        return false;
    // The deletion and its line in the audit log go together.
    if (!AuditLog::record(AuditLog::Action::Deletion, code, QStringLiteral("به سطل بازيافت"), error))
        return false;
    return transaction.commit() || fail(error, transaction.error());
}

QVector<Entry> entries(const QString &path, bool *ok, QString *error)
{
    QVector<Entry> found;
    const bool read = Database::onSharedConnection(path, true, error, [&](QSqlDatabase &db, QString *why) {
        found.clear();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 ORDER BY %6 DESC, %8 DESC")
                          .arg(q(db, QStringLiteral("Entry")), q(db, QStringLiteral("Code")), q(db, QStringLiteral("FName")),
                               q(db, QStringLiteral("LName")), q(db, QStringLiteral("Group")), q(db, QStringLiteral("Deleted")),
                               q(db, QStringLiteral("BinIDE")), q(db, Key)));
        if (!run(query, why))
            return false;
        while (query.next()) {
            Entry e;
            e.entry = query.value(0).toString();
            e.code = query.value(1).toString();
            e.firstName = query.value(2).toString();
            e.lastName = query.value(3).toString();
            e.group = query.value(4).toString();
            e.deleted = QDateTime::fromString(query.value(5).toString(), Qt::ISODateWithMs);
            found << e;
        }
        return true;
    });
    if (ok)
        *ok = read;
    return read ? found : QVector<Entry>();
}

Restored restore(const QString &path, const QString &entry, QString *error)
{
    Database::Transaction transaction(path);
    if (!transaction.isActive()) {
        fail(error, transaction.error());
        return Restored::Failed;
    }
    Restored result = Restored::Failed;
    QString restoredCode;
    const bool ok = Database::onSharedConnection(path, false, error, [&](QSqlDatabase &db, QString *why) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                          .arg(q(db, QStringLiteral("Code")), q(db, QStringLiteral("BinIDE")), q(db, QStringLiteral("Entry"))));
        query.addBindValue(entry);
        if (!run(query, why))
            return false;
        if (!query.next()) {
            result = Restored::Gone;
            return fail(why, QStringLiteral("اين آزمودني ديگر در سطل بازيافت نيست"));
        }
        const QString code = query.value(0).toString();
        restoredCode = code;
        query.finish();
        // Its code may have been given by hand to someone else meanwhile:
        // two examinees under one code would mix their records.
        for (const Pair &tables : Tables) {
            qint64 key = -1;
            if (!firstKey(db, tables.live, code, &key, why))
                return false;
            if (key >= 0) {
                result = Restored::CodeTaken;
                return fail(why, code);
            }
        }
        for (const Pair &tables : Tables) {
            bool duplicate = false;
            if (!putBack(db, tables, entry, &duplicate, why)) {
                // On a server another seat may register the code this very moment.
                if (duplicate) {
                    result = Restored::CodeTaken;
                    *why = code;
                }
                return false;
            }
        }
        return true;
    });
    if (!ok)
        return result;
    if (!AuditLog::record(AuditLog::Action::BinRestore, restoredCode, QString(), error))
        return Restored::Failed;
    if (!transaction.commit()) {
        fail(error, transaction.error());
        return Restored::Failed;
    }
    return Restored::Done;
}

bool empty(const QString &path, int *removed, QString *error)
{
    return removeEntries(path, QString(), QVariant(), removed, QStringLiteral("به درخواست"), error);
}

bool emptyExpired(const QString &path, int *removed, QString *error, const QDateTime &now)
{
    const QDateTime current = now.isValid() ? now : QDateTime::currentDateTimeUtc();
    return removeEntries(path, QStringLiteral("%1 < ?"), stamp(current.addDays(-KeepDays)), removed,
                         QStringLiteral("بيش از %1 روز در سطل").arg(KeepDays), error);
}

} // namespace RecycleBin
