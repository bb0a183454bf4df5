#include "core/CodeMark.h"

#include "core/Database.h"
#include "core/SharedConnection.h"
#include "core/Digits.h"
#include "core/PrivateConnection.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace CodeMark {

namespace {

bool isServer(const QSqlDatabase &db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

QString q(const QSqlDatabase &db, const QString &name)
{
    return Database::quoted(db, name);
}

bool isTaken(QSqlDatabase &db, qint64 candidate, bool *taken, QString *why)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A code in the bin is taken too: its examinee may yet come back.
    query.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 = ?) OR EXISTS (SELECT 1 FROM %3 WHERE %2 = ?)")
                      .arg(q(db, QStringLiteral("IDE")), q(db, QStringLiteral("Code")), q(db, QStringLiteral("BinIDE"))));
    query.addBindValue(QString::number(candidate));
    query.addBindValue(QString::number(candidate));
    if (!query.exec() || !query.next()) {
        *why = query.lastError().text();
        return false;
    }
    *taken = query.value(0).toBool();
    return true;
}

} // namespace

qint64 number(const QString &code)
{
    int n = 0;
    while (n < code.size() && code.at(n) >= QLatin1Char('0') && code.at(n) <= QLatin1Char('9'))
        ++n;
    QString digits = code.left(n);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > Digits::MaxCodeLength)
        return Database::HighestCode;
    return digits.isEmpty() ? 0 : qMin(digits.toLongLong(), Database::HighestCode);
}

bool propose(const QString &path, QString *proposal, QString *error)
{
    proposal->clear();
    return Database::onSharedConnection(path, true, error, [&](QSqlDatabase &db, QString *why) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // The last stored record: one step back along the hidden key.
        if (!query.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 DESC LIMIT 1")
                            .arg(q(db, QStringLiteral("Code")), q(db, QStringLiteral("IDE")), q(db, Database::hiddenKey())))) {
            *why = query.lastError().text();
            return false;
        }
        const qint64 last = query.next() ? number(query.value(0).toString()) : 0;
        query.finish();

        qint64 candidate = 0;
        qint64 floor = last;
        for (;;) {
            if (isServer(db)) {
                // Taken from the mark in one statement: the row's lock makes
                // two seats asking at once get two codes.
                query.prepare(QStringLiteral("UPDATE %1 SET %2 = GREATEST(%2, ?) + 1 RETURNING %2")
                                  .arg(q(db, QStringLiteral("CodeMark")), q(db, QStringLiteral("Highest"))));
                query.addBindValue(floor);
                if (!query.exec() || !query.next()) {
                    *why = query.lastError().text();
                    return false;
                }
                candidate = query.value(0).toLongLong();
                query.finish();
            } else {
                if (!query.exec(QStringLiteral("SELECT max(%1) FROM %2")
                                    .arg(q(db, QStringLiteral("Highest")), q(db, QStringLiteral("CodeMark"))))) {
                    *why = query.lastError().text();
                    return false;
                }
                const qint64 mark = query.next() ? query.value(0).toLongLong() : 0;
                query.finish();
                candidate = qMax(mark, floor) + 1;
            }
            if (candidate > Database::HighestCode)
                return true; // no code of the allowed length is left to propose
            bool taken = false;
            if (!isTaken(db, candidate, &taken, why))
                return false;
            if (!taken)
                break;
            floor = candidate;
        }
        *proposal = QString::number(candidate);
        return true;
    });
}

bool raise(const QString &path, const QString &code, QString *error)
{
    return Database::onSharedConnection(path, false, error, [&](QSqlDatabase &db, QString *why) {
        return Database::raiseCodeMark(db, number(code), why);
    });
}

bool highest(const QString &path, qint64 *mark, QString *error)
{
    *mark = 0;
    return Database::onSharedConnection(path, true, error, [&](QSqlDatabase &db, QString *why) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT max(%1) FROM %2")
                            .arg(q(db, QStringLiteral("Highest")), q(db, QStringLiteral("CodeMark"))))
            || !query.next()) {
            *why = query.lastError().text();
            return false;
        }
        *mark = query.value(0).toLongLong();
        return true;
    });
}

namespace {

// What another SQLite file knows of the codes given, read-only and without
// running anything its schema holds: its mark where that is one whole number
// a code can reach (a text, a fraction or a number past the longest code
// tells nothing and would stop every proposal for good), and the codes its
// examinee, answer and bin tables hold; 0 when it has none or cannot be read.
qint64 markOf(const QString &file)
{
    if (!QFileInfo::exists(file))
        return 0;
    Database::PrivateConnection own(QStringLiteral("codemark"));
    QString ignored;
    if (!own.openFile(file, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"), &ignored, true))
        return 0;
    const QSqlDatabase db = own.db();
    qint64 mark = 0;
    QSqlQuery query(db);
    QStringList tables;
    if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        while (query.next())
            tables << query.value(0).toString();
    query.finish();
    if (tables.contains(QStringLiteral("CodeMark"))
        && query.exec(QStringLiteral("SELECT max(Highest) FROM CodeMark WHERE typeof(Highest) = 'integer' "
                                     "AND Highest BETWEEN 0 AND %1")
                          .arg(Database::HighestCode))
        && query.next())
        mark = query.value(0).toLongLong();
    query.finish();
    for (const QString &table : QStringList{QStringLiteral("IDE"), QStringLiteral("psps"), QStringLiteral("Answer")}
                                    + Database::binTables()) {
        if (!tables.contains(table))
            continue;
        if (query.exec(QStringLiteral("SELECT min(max(%1), %2) FROM \"%3\"")
                           .arg(Database::codeNumberSql(db, QStringLiteral("Code")))
                           .arg(Database::HighestCode)
                           .arg(table))
            && query.next())
            mark = qMax(mark, query.value(0).toLongLong());
        query.finish();
    }
    return mark;
}

} // namespace

bool carryInto(const QString &intoFile, const QStringList &fromFiles, QString *error)
{
    // Read first: only one of the files is open at a time.
    qint64 carried = 0;
    for (const QString &file : fromFiles)
        carried = qMax(carried, markOf(file));
    Database::PrivateConnection own(QStringLiteral("codemark"));
    QString why;
    if (!own.openFile(intoFile, QString(), &why)) {
        if (error)
            *error = why;
        return false;
    }
    QSqlDatabase db = own.db();
    // The mark came with the rows: it is made one sane number first.
    const bool ok = db.transaction() && Database::settleCodeMark(db, error)
                    && Database::raiseCodeMark(db, carried, error) && db.commit();
    if (!ok) {
        if (error && error->isEmpty())
            *error = db.lastError().text();
        db.rollback();
    }
    return ok;
}

} // namespace CodeMark
