#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The examinee browser's reads of table IDE: how many rows a filter selects,
// a page of them, the rows of given keys, the names a search compares and the
// distinct values of a field. The reader holds the list's share of the file's
// connection (taken on the first read, given back when the reader goes), so
// the window's model never sees a connection or a query.
//
// Every read runs once more when it failed because the connection to the
// server was lost (the server restarted, the network dropped); a read that
// still fails says why in a Persian message. The reads belong to the thread
// the shared connections belong to (the GUI's); only readNamesInBackground()
// works elsewhere, on a connection of its own.
//
// Pages go by the hidden key, in its order: a page is the rows after the key
// that ends the page before it, found through the key's index however deep
// the page lies. Only a jump (the scroll bar dragged far) first walks the
// key index to the key it lands on, without reading the rows on the way.
class ExamineeListReader
{
public:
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

    // Key, first name and last name of every examinee in key order, the names
    // folded for comparing (PersianText::folded).
    struct Names
    {
        QVector<qint64> keys;
        QStringList first, last;
    };
    // What a read in the background gives: the names, or why they could not
    // be read ("" when they were).
    struct NamesRead : Names
    {
        QString error;
    };

    explicit ExamineeListReader(const QString &databaseFile);
    ~ExamineeListReader();
    ExamineeListReader(const ExamineeListReader &) = delete;
    ExamineeListReader &operator=(const ExamineeListReader &) = delete;

    // The identity fields a row carries, in its order.
    static const QStringList &fields();

    bool count(const Filter &filter, int *count, QString *error);
    // Up to limit rows in key order after the key given (-1: from the first).
    bool rowsAfter(const Filter &filter, qint64 after, int limit, QVector<Row> *rows, QString *error);
    // The key `steps` (at least 1) rows on from the key given, forwards or
    // backwards in key order; from -1 counts from the first row (forwards) or
    // from the last (backwards). -1 in *key when the rows run out first.
    bool keyAfter(const Filter &filter, qint64 from, int steps, bool backwards, qint64 *key, QString *error);
    // The rows of the keys given, in key order.
    bool rowsWithKeys(const QVector<qint64> &keys, QVector<Row> *rows, QString *error);
    bool readNames(Names *names, QString *error);
    // The distinct non-empty values of a field among the rows the filter
    // selects, sorted. The field is one of fields(), never a user's text.
    bool distinctValues(const Filter &filter, const QString &field, QStringList *values, QString *error);

    // Reads the names on a worker thread, through a connection to the same
    // file or server that the worker opens and removes itself: Qt's
    // connections may only be used by the thread that opened them, and the
    // shared ones are the GUI thread's. An empty future (not isValid()) when
    // the file's own connection could not be had to learn where to connect.
    // The caller waits for the future before the reader goes, so the file is
    // not given back (or removed) while the worker still reads it.
    QFuture<NamesRead> readNamesInBackground();

private:
    bool connectOnce(QString *error);
    template <typename Body>
    bool withRetry(QString *error, Body body);

    QString m_file;
    QString m_connection;   // the list's share, "" until the first read
};
