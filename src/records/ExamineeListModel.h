#pragma once

#include "core/ExamineeListReader.h"

#include <QAbstractTableModel>
#include <QFuture>
#include <QHash>
#include <QStringList>
#include <QVector>

// The examinees of table IDE as the browser's grid shows them: Code, FName,
// LName, Group and the test date, in stored order, with the state of each
// parent's answers; all of them, those whose field equals one value, or
// those whose first or last name contains a typed text.
//
// A clinic may hold a hundred thousand examinees and the grid shows some
// twenty of them at a time, so the model never loads the table: it counts
// the selected rows and reads the rows the grid asks for, a page at a time.
// A search by part of a name keeps only the names themselves in memory, so
// each further key is answered without scanning the table again. They are
// read on a connection of their own in the background as soon as the window
// has its list (prefetchNames), so the first key typed does not wait for a
// hundred thousand names to be read and folded.
class ExamineeListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ExamineeListModel(const QString &databaseFile, QObject *parent = nullptr);
    ~ExamineeListModel() override;

    // The grid's identity fields, in column order (the date follows them,
    // then the father's and the mother's answers).
    static const QStringList &fields();
    enum Column { CodeColumn, FirstNameColumn, LastNameColumn, GroupColumn, DateColumn, FatherColumn, MotherColumn,
                  ColumnCount };
    // The hidden key of the examinee on a row (-1 outside the rows), and the
    // code shown there.
    qint64 keyAt(int row) const;
    QString codeAt(int row) const;

    // Every examinee (an empty field), or those whose field equals the value
    // exactly. The value is a bound parameter: a name with an apostrophe
    // matches itself. False (with lastError()) when the file could not be
    // read; the grid is then empty.
    bool select(const QString &field = QString(), const QString &value = QString());
    // Those whose first name (FName) or last name (LName) contains the text,
    // the Arabic and Persian yeh and kaf and the three kinds of digits taken
    // as one, so that «علی» typed on a Persian keyboard finds «علي».
    bool selectContaining(const QString &field, const QString &text);
    // Starts reading the names a search compares in the background; the first
    // search waits only for what is left of that read.
    void prefetchNames();
    // The names a search compares are read anew (after a deletion, say).
    void forgetNames();
    QString filterField() const { return m_field; }
    QString filterValue() const { return m_value; }
    bool isContaining() const { return m_containing; }
    QString lastError() const { return m_error; }

    // The distinct values of a field among the selected rows, sorted: the
    // entries of a name box's list.
    QStringList distinctValues(const QString &field) const;

    // The caption of the first column: the clinic's word for the code.
    void setCodeCaption(const QString &caption);

    // What a parent's answer record holds: "بدون پاسخ", "ناقص (۳۸ از ۷۲)", "کامل".
    static QString answerState(int answered, bool hasRecord);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        qint64 key = -1;
        QStringList cells;   // one per column
    };
    static constexpr int PageSize = 128;

    // The rows an equality filter selects (none for a search by part of a name).
    ExamineeListReader::Filter filter() const;
    static Row shown(const ExamineeListReader::Row &read);
    // Pages are read by key: a page is the rows after the key of the row
    // before its first (-1 for the first page).
    const QVector<Row> *page(int number) const;
    bool keyBefore(int first, qint64 *key) const;
    const Row *rowAt(int row) const;
    // The names of every examinee, folded, read when a search by part of a
    // name begins.
    bool loadNames();

    // The list's reads and its share of the file; reading through a const
    // model (a page the grid asks for) may take the share or renew it.
    mutable ExamineeListReader m_reader;
    QString m_field;  // the filter's column as the table spells it, "" for none
    QString m_value;
    bool m_containing = false;
    QString m_codeCaption;
    int m_count = 0;
    // A search by part of a name: the keys of the rows it found, in order.
    QVector<qint64> m_found;
    ExamineeListReader::Names m_names;
    bool m_namesLoaded = false;
    QFuture<ExamineeListReader::NamesRead> m_namesRead; // the background read, while one is pending
    mutable QHash<int, QVector<Row>> m_pages;
    mutable QString m_error;
};
