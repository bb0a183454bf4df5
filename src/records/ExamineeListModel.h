#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

// The examinees of table IDE as the browser's grid shows them: Code, FName,
// LName, Group, in stored order, narrowed to one field equal to one value.
//
// A clinic may hold a hundred thousand examinees and the grid shows some
// twenty of them at a time, so the model never loads the table: it counts
// the selected rows and reads the rows the grid asks for, a page at a time.
class ExamineeListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ExamineeListModel(const QString &databaseFile, QObject *parent = nullptr);
    ~ExamineeListModel() override;

    // The grid's fields, in column order.
    static const QStringList &fields();

    // Every examinee (an empty field), or those whose field equals the value
    // exactly. The value is a bound parameter: a name with an apostrophe
    // matches itself. False (with lastError()) when the file could not be
    // read; the grid is then empty.
    bool select(const QString &field = QString(), const QString &value = QString());
    QString filterField() const { return m_field; }
    QString filterValue() const { return m_value; }
    QString lastError() const { return m_error; }

    // The distinct values of a field among the selected rows, sorted: the
    // entries of a name box's list.
    QStringList distinctValues(const QString &field) const;

    // The caption of the first column: the clinic's word for the code.
    void setCodeCaption(const QString &caption);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    using Row = QStringList;
    static constexpr int PageSize = 128;

    QString whereClause() const;
    const QVector<Row> *page(int number) const;

    QString m_file;
    QString m_connection;
    QString m_field;  // the filter's column as the table spells it, "" for none
    QString m_value;
    QString m_codeCaption;
    int m_count = 0;
    mutable QHash<int, QVector<Row>> m_pages;
    mutable QString m_error;
};
