#include "core/ExamineeListReader.h"

#include "core/Database.h"
#include "core/PersianText.h"
#include "core/PrivateConnection.h"
#include "core/SharedConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

using Filter = ExamineeListReader::Filter;
using Row = ExamineeListReader::Row;
using Names = ExamineeListReader::Names;

QString quoted(const QSqlDatabase &db, const QString &name)
{
    return Database::quoted(db, name); // as the engine spells it
}

// How many of the answer record's 72 fields hold an answer, for the first
// record of the examinee's code (as the windows read it); NULL when there is
// no record.
QString answeredCount(const QSqlDatabase &db, const QString &table, const QString &alias)
{
    QStringList terms;
    for (const QString &field : Database::answerFields())
        terms << QStringLiteral("(CASE WHEN %1.%2 <> '' THEN 1 ELSE 0 END)").arg(alias, quoted(db, field));
    return QStringLiteral("(SELECT %1 FROM %2 %3 WHERE %3.%4 = %5.%4 ORDER BY %3.%6 LIMIT 1)")
        .arg(terms.join(QLatin1Char('+')), quoted(db, table), alias, quoted(db, QStringLiteral("Code")),
             quoted(db, QStringLiteral("IDE")), quoted(db, Database::hiddenKey()));
}

QString selectList(const QSqlDatabase &db)
{
    QStringList columns{quoted(db, Database::hiddenKey())};
    for (const QString &name : ExamineeListReader::fields())
        columns << quoted(db, name);
    columns << answeredCount(db, QStringLiteral("psps"), QStringLiteral("f"))
            << answeredCount(db, QStringLiteral("Answer"), QStringLiteral("m"));
    return columns.join(QStringLiteral(", "));
}

// The filter's condition and, when given, the key's: " WHERE ..." or "".
// Values bound in the same order: the filter's, then the key.
QString where(const QSqlDatabase &db, const Filter &filter, const QString &keyCondition = QString())
{
    QStringList terms;
    if (!filter.field.isEmpty())
        terms << quoted(db, filter.field) + QStringLiteral(" = ?");
    if (!keyCondition.isEmpty())
        terms << quoted(db, Database::hiddenKey()) + keyCondition;
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

void bindFilter(QSqlQuery &q, const Filter &filter)
{
    if (!filter.field.isEmpty())
        q.addBindValue(filter.value);
}

bool failed(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = q.lastError().text();
    return false;
}

Row readRow(const QSqlQuery &q)
{
    Row row;
    row.key = q.value(0).toLongLong();
    const int n = int(ExamineeListReader::fields().size());
    for (int i = 1; i <= n; ++i)
        row.values << q.value(i).toString();
    row.fatherAnswered = q.value(n + 1);
    row.motherAnswered = q.value(n + 2);
    return row;
}

bool readRows(QSqlQuery &q, QVector<Row> *rows, QString *error)
{
    if (!q.exec())
        return failed(q, error);
    while (q.next())
        rows->append(readRow(q));
    return !q.lastError().isValid() || failed(q, error);
}

// The reads themselves, on the connection given: the list's share, or a
// worker's own connection.
bool countOn(const QSqlDatabase &db, const Filter &filter, int *count, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT count(*) FROM IDE") + where(db, filter));
    bindFilter(q, filter);
    if (!q.exec() || !q.next())
        return failed(q, error);
    *count = q.value(0).toInt();
    return true;
}

bool rowsAfterOn(const QSqlDatabase &db, const Filter &filter, qint64 after, int limit, QVector<Row> *rows,
                 QString *error)
{
    rows->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM IDE%2 ORDER BY %3 LIMIT %4")
                  .arg(selectList(db), where(db, filter, after < 0 ? QString() : QStringLiteral(" > ?")),
                       quoted(db, Database::hiddenKey()))
                  .arg(limit));
    bindFilter(q, filter);
    if (after >= 0)
        q.addBindValue(after);
    return readRows(q, rows, error);
}

bool keyAfterOn(const QSqlDatabase &db, const Filter &filter, qint64 from, int steps, bool backwards, qint64 *key,
                QString *error)
{
    *key = -1;
    if (steps < 1)
        return true;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString condition = from < 0 ? QString() : backwards ? QStringLiteral(" < ?") : QStringLiteral(" > ?");
    // Only the key is read: the walk stays in the key's index.
    q.prepare(QStringLiteral("SELECT %1 FROM IDE%2 ORDER BY %1%3 LIMIT 1 OFFSET %4")
                  .arg(quoted(db, Database::hiddenKey()), where(db, filter, condition),
                       backwards ? QStringLiteral(" DESC") : QString())
                  .arg(steps - 1));
    bindFilter(q, filter);
    if (from >= 0)
        q.addBindValue(from);
    if (!q.exec())
        return failed(q, error);
    if (q.next())
        *key = q.value(0).toLongLong();
    return !q.lastError().isValid() || failed(q, error);
}

bool rowsWithKeysOn(const QSqlDatabase &db, const QVector<qint64> &keys, QVector<Row> *rows, QString *error)
{
    rows->clear();
    if (keys.isEmpty())
        return true;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QStringList marks(int(keys.size()), QStringLiteral("?"));
    q.prepare(QStringLiteral("SELECT %1 FROM IDE WHERE %2 IN (%3) ORDER BY %2")
                  .arg(selectList(db), quoted(db, Database::hiddenKey()), marks.join(QLatin1Char(','))));
    for (const qint64 key : keys)
        q.addBindValue(key);
    return readRows(q, rows, error);
}

bool readNamesOn(const QSqlDatabase &db, Names *names, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1, %2, %3 FROM IDE ORDER BY %1")
                    .arg(quoted(db, Database::hiddenKey()), quoted(db, QStringLiteral("FName")),
                         quoted(db, QStringLiteral("LName")))))
        return failed(q, error);
    Names read;
    while (q.next()) {
        read.keys << q.value(0).toLongLong();
        read.first << PersianText::folded(q.value(1).toString());
        read.last << PersianText::folded(q.value(2).toString());
    }
    if (q.lastError().isValid())
        return failed(q, error);
    *names = std::move(read);
    return true;
}

bool distinctValuesOn(const QSqlDatabase &db, const Filter &filter, const QString &field, QStringList *values,
                      QString *error)
{
    values->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DISTINCT %1 FROM IDE%2 ORDER BY 1").arg(quoted(db, field), where(db, filter)));
    bindFilter(q, filter);
    if (!q.exec())
        return failed(q, error);
    while (q.next()) {
        const QString value = q.value(0).toString();
        if (!value.isEmpty())
            *values << value;
    }
    return true;
}

} // namespace

const QStringList &ExamineeListReader::fields()
{
    static const QStringList names = {QStringLiteral("Code"), QStringLiteral("FName"), QStringLiteral("LName"),
                                      QStringLiteral("Group"), QStringLiteral("Date")};
    return names;
}



ExamineeListReader::ExamineeListReader(const QString &databaseFile) : m_file(databaseFile)
{
}

ExamineeListReader::~ExamineeListReader()
{
    if (!m_connection.isEmpty())
        Database::release(m_connection);
}

bool ExamineeListReader::connectOnce(QString *error)
{
    if (!m_connection.isEmpty())
        return true;
    m_connection = Database::acquire(m_file, error);
    return !m_connection.isEmpty();
}

// Runs body(db, &failure) on the list's share; a server connection lost
// meanwhile is opened anew and the read tried once more. A connection that
// could not be had says so in its own words; a read that failed, in the
// words of its first failure (the second may only echo the lost connection).
template <typename Body>
bool ExamineeListReader::withRetry(QString *error, Body body)
{
    QString why;
    if (!connectOnce(&why)) {
        if (error)
            *error = why;
        return false;
    }
    QString firstFailure;
    int attempts = 0;
    const bool ok = Database::retryIfLost(m_connection, &why, [&](QSqlDatabase &db, QString *) {
        QString failure;
        if (body(db, &failure))
            return true;
        if (attempts++ == 0)
            firstFailure = failure;
        return false;
    });
    if (!ok && error)
        *error = attempts == 0 ? why : QStringLiteral("خواندن فهرست آزمودني ها ممکن نشد:\n%1").arg(firstFailure);
    return ok;
}

bool ExamineeListReader::count(const Filter &filter, int *count, QString *error)
{
    return withRetry(error, [&](const QSqlDatabase &db, QString *why) { return countOn(db, filter, count, why); });
}

bool ExamineeListReader::rowsAfter(const Filter &filter, qint64 after, int limit, QVector<Row> *rows, QString *error)
{
    return withRetry(error, [&](const QSqlDatabase &db, QString *why) {
        return rowsAfterOn(db, filter, after, limit, rows, why);
    });
}

bool ExamineeListReader::keyAfter(const Filter &filter, qint64 from, int steps, bool backwards, qint64 *key,
                                  QString *error)
{
    *key = -1;
    if (steps < 1)
        return true;
    return withRetry(error, [&](const QSqlDatabase &db, QString *why) {
        return keyAfterOn(db, filter, from, steps, backwards, key, why);
    });
}

bool ExamineeListReader::rowsWithKeys(const QVector<qint64> &keys, QVector<Row> *rows, QString *error)
{
    rows->clear();
    if (keys.isEmpty())
        return true;
    return withRetry(error, [&](const QSqlDatabase &db, QString *why) { return rowsWithKeysOn(db, keys, rows, why); });
}

bool ExamineeListReader::readNames(Names *names, QString *error)
{
    return withRetry(error, [&](const QSqlDatabase &db, QString *why) { return readNamesOn(db, names, why); });
}

bool ExamineeListReader::distinctValues(const Filter &filter, const QString &field, QStringList *values,
                                        QString *error)
{
    values->clear();
    return withRetry(error, [&](const QSqlDatabase &db, QString *why) {
        return distinctValuesOn(db, filter, field, values, why);
    });
}

QFuture<ExamineeListReader::NamesRead> ExamineeListReader::readNamesInBackground()
{
    QString why;
    if (!connectOnce(&why))
        return {};
    const QSqlDatabase db = Database::connection(m_connection, &why);
    if (!db.isOpen())
        return {};
    // The same file or server, as the list's share reaches it.
    const Database::PrivateConnection::Address where = Database::PrivateConnection::addressOf(db);
    return QtConcurrent::run([where]() {
        NamesRead read;
        Database::PrivateConnection own(QStringLiteral("names"));
        QString failure;
        if (own.openAt(where, &failure))
            readNamesOn(own.db(), &read, &failure);
        if (!failure.isEmpty())
            read.error = QStringLiteral("خواندن فهرست آزمودني ها ممکن نشد:\n%1").arg(failure);
        return read;
    });
}
