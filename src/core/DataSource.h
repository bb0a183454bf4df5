#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>

class QSqlDatabase;

// A window's view of one table of one database file: the rows it selected, a
// current row, a filter, and edits that are written to the file only when
// the window commits them. Every window owns its data sources from loading
// to unloading; a row committed through one source is seen by another only
// after that one re-reads (refresh or filter).
//
// Filters are always bound parameters. A field name is checked against the
// table's columns (matched without regard to case) and the value is never
// pasted into SQL, so a code or a name holding an apostrophe matches itself.
// Rows come in stored order, so of two rows with one code the first wins.
//
// A clinic's tables grow to hundreds of thousands of rows, and most windows
// only ever look at one examinee. So a source over the whole table reads only
// the row it stands on, one indexed look-up per move; a filtered source
// (one examinee's records) holds its few rows in memory.
class DataSource : public QObject
{
    Q_OBJECT
public:
    DataSource(const QString &databaseFile, const QString &table, QObject *parent = nullptr);
    ~DataSource() override;

    // Connects and stands on the first row. False (with lastError()) when the
    // file is missing, unreadable or has no such table.
    bool open();
    // Opens every source in turn; at the first failure *error says why.
    static bool openAll(std::initializer_list<DataSource *> sources, QString *error);
    bool isOpen() const { return m_open; }
    QString table() const { return m_table; }
    QString databaseFile() const { return m_file; }
    QStringList columns() const { return m_columns; }
    // The column's name as the table spells it, or "" when there is none.
    QString column(const QString &anyCase) const;

    // Re-reads the table: drops the filter, unsaved edits and a new row that
    // was never committed, and stands on the first row.
    bool refresh();
    // Re-reads only the rows whose field equals the value; stands on the
    // first. False (with lastError()) when the field is unknown or the
    // file could not be read: then the source has no current row.
    bool setFilter(const QString &field, const QString &value);
    bool isFiltered() const { return !m_filterField.isEmpty(); }

    // The number of rows the source selects (a new row counts).
    int recordCount() const;
    bool isEmpty() const { return !hasCurrent() && recordCount() == 0; }
    // False when there are no rows (the windows' "no record" test).
    bool hasCurrent() const { return m_current >= 0 && m_current < m_rows.size(); }

    // Starts a new, uncommitted row and stands on it.
    void addNew();
    bool isNew() const;
    bool isDirty() const;

    // The field of the current row; empty text for NULL or when there is no row.
    QString field(const QString &name) const;
    // Changes the current row in memory. False when there is no current row
    // or no such field.
    bool setField(const QString &name, const QString &value);

    // Commits the current row to the file at once. False (with lastError())
    // when it could not be written; the edits then stay pending.
    bool update();

    QString lastError() const { return m_lastError; }
    // True when the last update() was refused because a value the database
    // keeps unique (the examinee code on a server) was stored meanwhile.
    bool duplicateRefused() const { return m_duplicate; }
    // True when the last update() was refused because another seat saved
    // the record after this source read it; lastError() names what it
    // changed. Saving again is refused too: the record must be read anew.
    bool conflictRefused() const { return m_conflict; }

    void setError(const QString &text);

signals:
    // The current row changed (moved, reloaded, added or emptied).
    void currentChanged();
    void fieldChanged(const QString &field, const QString &value);

private:
    struct Row {
        qint64 key = -1;                 // hidden surrogate key; -1 for a new row
        qint64 version = 0;              // the row version read (servers only)
        QVector<QString> read;           // the values as read or last written,
        QVector<bool> readNull;          // to name what another seat changed
        QVector<QString> values;         // in column order
        QVector<bool> isNull;
        QVector<bool> dirty;
    };

    bool connectOnce();
    int columnIndex(const QString &anyCase) const;
    QString selectList() const;
    // Reads the rows of the filter (every matching row) into m_rows.
    bool loadFiltered();
    // Unfiltered: reads the table's first row and stands on it.
    bool readFirst();
    bool readRows(const QString &sql, const QVariantList &values, QVector<Row> *rows);
    void setCurrent(int index);
    // The row as the database holds it now (versioned tables).
    struct Stored {
        bool exists = false;
        qint64 version = 0;
        QVector<QString> values;
        QVector<bool> isNull;
    };
    Stored readStored(QSqlDatabase &db, qint64 key);
    // After an update that changed no row: the row is gone, or was saved
    // since it was read. True when that save was another window's of this
    // seat, on other fields (and mayTakeOver): the row then stands as
    // stored, with this source's edits, to be written again. Otherwise false
    // with lastError().
    bool overNewerRow(QSqlDatabase &db, Row &row, bool mayTakeOver);
    // The log's rows for a write of an examinee's identity record.
    bool logWrite(bool newRecord, const QVector<bool> &dirty);
    // The message for a save refused because another seat changed the row.
    QString conflictMessage(const QStringList &changedTitles) const;

    QString m_file;
    QString m_table;
    QString m_connection;
    bool m_open = false;
    QStringList m_columns;
    QHash<QString, int> m_columnByLowerName;
    // Filtered: every selected row. Unfiltered: the row stood on (and a new
    // row while one is being added).
    QVector<Row> m_rows;
    int m_current = -1;
    mutable int m_count = -1;   // unfiltered: rows counted when first asked since the last read
    QString m_filterField;
    QString m_filterValue;
    QString m_lastError;
    bool m_duplicate = false;
    bool m_conflict = false;
    bool m_versioned = false;            // the table keeps row versions
};

// The message for a save refused because another seat saved the record
// (what: "مشخصات آزمودني با کد ...") after it was read; the titles name the
// fields that seat changed.
QString savedMeanwhileMessage(const QString &what, const QStringList &changedTitles);
