#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// A window's view of one table of one database file: the rows it loaded, a
// current row, a filter, and edits that are written to the file only when
// the window commits them. Every window owns its data sources from loading
// to unloading; a row committed through one source is seen by another only
// after that one re-reads (refresh or filter).
//
// Filters are always bound parameters. A field name is checked against the
// table's columns (matched without regard to case) and the value is never
// pasted into SQL, so a code or a name holding an apostrophe matches itself.
// Rows come in stored order, so of two rows with one code the first wins.
class DataSource : public QObject
{
    Q_OBJECT
public:
    DataSource(const QString &databaseFile, const QString &table, QObject *parent = nullptr);
    ~DataSource() override;

    // Connects and loads every row. False (with lastError()) when the file is
    // missing, unreadable or has no such table.
    bool open();
    bool isOpen() const { return m_open; }
    QString table() const { return m_table; }
    QString databaseFile() const { return m_file; }
    QStringList columns() const { return m_columns; }
    // The column's name as the table spells it, or "" when there is none.
    QString column(const QString &anyCase) const;

    // Re-reads the whole table: drops the filter, unsaved edits and a new row
    // that was never committed, and stands on the first row.
    bool refresh();
    // Re-reads only the rows whose field equals the value; stands on the first.
    bool setFilter(const QString &field, const QString &value);
    bool isFiltered() const { return !m_filterField.isEmpty(); }

    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // False when there are no rows (the windows' "no record" test).
    bool hasCurrent() const { return m_current >= 0 && m_current < m_rows.size(); }
    int position() const { return m_current; }
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    bool moveTo(int index);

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
    // Deletes the current row from the file.
    bool deleteCurrent();

    QString lastError() const { return m_lastError; }
    void setError(const QString &text);

    // Ties a control to a field both ways: the control shows the current
    // row's value whenever the row changes (its change signals fire, as the
    // windows expect) and every edit of the control changes the field.
    void bind(QLineEdit *box, const QString &field);
    void bind(QPlainTextEdit *box, const QString &field);
    void bind(QComboBox *box, const QString &field);
    void bind(QCheckBox *box, const QString &field); // "1" checked, "0" cleared

signals:
    // The current row changed (moved, reloaded, added or emptied).
    void currentChanged();
    void fieldChanged(const QString &field, const QString &value);

private:
    struct Row {
        qint64 key = -1;                 // hidden surrogate key; -1 for a new row
        QVector<QString> values;         // in column order
        QVector<bool> isNull;
        QVector<bool> dirty;
    };

    bool load(const QString &whereColumn, const QString &value);
    bool connectOnce();
    int columnIndex(const QString &anyCase) const;

    QString m_file;
    QString m_table;
    QString m_connection;
    bool m_open = false;
    QStringList m_columns;
    QHash<QString, int> m_columnByLowerName;
    QVector<Row> m_rows;
    int m_current = -1;
    QString m_filterField;
    QString m_filterValue;
    QString m_lastError;
};

// Positions an answer-table source on the examinee's record, creating the
// record (with only its code) when there is none. False with lastError()
// when the record could not be created.
bool findOrCreateAnswerRecord(DataSource &source, const QString &code);

// Commits a data source; when the write fails the user is told, in Persian,
// what was not saved and why. What was typed stays on screen to try again.
bool commitOrReport(DataSource &source, QWidget *owner, const QString &what);
