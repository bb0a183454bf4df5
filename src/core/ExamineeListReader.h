#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The examinee browser's reads of table IDE, on the connection given (the
// list's share of the file, or a worker's own connection): how many rows a
// filter selects, a page of them, the rows of given keys, the names a search
// compares and the distinct values of a field.
//
// Pages go by the hidden key, in its order: a page is the rows after the key
// that ends the page before it, found through the key's index however deep
// the page lies. Only a jump (the scroll bar dragged far) first walks the
// key index to the key it lands on, without reading the rows on the way.
namespace ExamineeListReader {

// Every examinee (an empty field), or those whose field (as IDE spells it)
// equals the value. The value is a bound parameter.
struct Filter
{
    QString field;
    QString value;
};

struct Row
{
    qint64 key = -1;
    QStringList values;              // Code, FName, LName, Group, Date
    QVariant fatherAnswered;         // answered items of the parent's first record;
    QVariant motherAnswered;         // null without a record
};

// The identity fields a row carries, in its order.
const QStringList &fields();

bool count(const QSqlDatabase &db, const Filter &filter, int *count, QString *error);
// Up to limit rows in key order after the key given (-1: from the first).
bool rowsAfter(const QSqlDatabase &db, const Filter &filter, qint64 after, int limit, QVector<Row> *rows,
               QString *error);
// The key `steps` (at least 1) rows on from the key given, forwards or
// backwards in key order; from -1 counts from the first row (forwards) or
// from the last (backwards). -1 in *key when the rows run out first.
bool keyAfter(const QSqlDatabase &db, const Filter &filter, qint64 from, int steps, bool backwards, qint64 *key,
              QString *error);
// The rows of the keys given, in key order.
bool rowsWithKeys(const QSqlDatabase &db, const QVector<qint64> &keys, QVector<Row> *rows, QString *error);

// Key, first name and last name of every examinee in key order, the names
// folded for comparing (PersianText::folded).
struct Names
{
    QVector<qint64> keys;
    QStringList first, last;
};
bool readNames(const QSqlDatabase &db, Names *names, QString *error);

// The distinct non-empty values of a field among the rows the filter
// selects, sorted.
bool distinctValues(const QSqlDatabase &db, const Filter &filter, const QString &field, QStringList *values,
                    QString *error);

} // namespace ExamineeListReader
