#include "records/ExamineeListModel.h"

#include "core/Digits.h"
#include "core/PersianText.h"
#include "core/Questionnaire.h"

#include <utility>

ExamineeListModel::ExamineeListModel(const QString &databaseFile, QObject *parent)
    : QAbstractTableModel(parent), m_reader(databaseFile)
{
}

ExamineeListModel::~ExamineeListModel()
{
    // The background read has its own connection to the file; it must be
    // finished before the reader gives the file's last share back (and a test
    // folder, say, is removed).
    m_namesRead.waitForFinished();
}

const QStringList &ExamineeListModel::fields()
{
    static const QStringList names = {QStringLiteral("Code"), QStringLiteral("FName"), QStringLiteral("LName"),
                                      QStringLiteral("Group")};
    return names;
}

QString ExamineeListModel::answerState(int answered, bool hasRecord)
{
    if (!hasRecord || answered <= 0)
        return QStringLiteral("بدون پاسخ");
    if (answered >= Questionnaire::ItemCount)
        return QStringLiteral("کامل");
    return QStringLiteral("ناقص (%1 از %2)").arg(Digits::persian(answered), Digits::persian(Questionnaire::ItemCount));
}

ExamineeListReader::Filter ExamineeListModel::filter() const
{
    if (m_containing)
        return {};
    return {m_field, m_value};
}

ExamineeListModel::Row ExamineeListModel::shown(const ExamineeListReader::Row &read)
{
    Row row;
    row.key = read.key;
    row.cells = read.values;
    row.cells << answerState(read.fatherAnswered.toInt(), !read.fatherAnswered.isNull())
              << answerState(read.motherAnswered.toInt(), !read.motherAnswered.isNull());
    return row;
}

bool ExamineeListModel::select(const QString &field, const QString &value)
{
    beginResetModel();
    m_pages.clear();
    m_found.clear();
    m_count = 0;
    m_field.clear();
    m_value.clear();
    m_containing = false;
    m_error.clear();
    const auto done = [this](bool ok) {
        endResetModel();
        return ok;
    };

    if (!field.isEmpty()) {
        for (const QString &name : fields())
            if (name.compare(field, Qt::CaseInsensitive) == 0)
                m_field = name;
        if (m_field.isEmpty()) {
            m_error = QStringLiteral("فيلد %1 در فهرست آزمودني ها نيست").arg(field);
            return done(false);
        }
        m_value = value;
    }
    // The pages then read through the same connection.
    const bool counted = m_reader.count(filter(), &m_count, &m_error);
    // Everyone shown and their number changed (another seat registered or
    // deleted meanwhile): the next search reads the names anew.
    if (counted && m_field.isEmpty() && m_namesLoaded && m_count != m_names.keys.size()) {
        forgetNames();
        prefetchNames();
    }
    return done(counted);
}

void ExamineeListModel::prefetchNames()
{
    if (m_namesLoaded || m_namesRead.isRunning())
        return;
    m_namesRead = m_reader.readNamesInBackground();
}

void ExamineeListModel::forgetNames()
{
    // A read still running holds the names as they were: it is let finish
    // (its connection must be closed before this model may go) and dropped.
    m_namesRead.waitForFinished();
    m_namesRead = QFuture<ExamineeListReader::NamesRead>();
    m_namesLoaded = false;
    m_names = ExamineeListReader::Names();
}

bool ExamineeListModel::loadNames()
{
    if (m_namesLoaded)
        return true;
    if (m_namesRead.isValid()) {
        ExamineeListReader::NamesRead read = m_namesRead.result();
        m_namesRead = QFuture<ExamineeListReader::NamesRead>();
        if (read.error.isEmpty()) {
            m_names = std::move(static_cast<ExamineeListReader::Names &>(read));
            m_namesLoaded = true;
            return true;
        }
        // The background read failed (a server gone for a moment, say): read
        // once more on the list's own connection, which knows how to retry.
    }
    ExamineeListReader::Names names;
    if (!m_reader.readNames(&names, &m_error))
        return false;
    m_names = std::move(names);
    m_namesLoaded = true;
    return true;
}

bool ExamineeListModel::selectContaining(const QString &field, const QString &text)
{
    const bool last = field.compare(QStringLiteral("LName"), Qt::CaseInsensitive) == 0;
    if (!last && field.compare(QStringLiteral("FName"), Qt::CaseInsensitive) != 0) {
        m_error = QStringLiteral("فيلد %1 در فهرست آزمودني ها نيست").arg(field);
        return false;
    }
    beginResetModel();
    m_pages.clear();
    m_found.clear();
    m_count = 0;
    m_error.clear();
    m_field = last ? QStringLiteral("LName") : QStringLiteral("FName");
    m_value = text;
    m_containing = true;
    const bool ok = loadNames();
    if (ok) {
        const QString wanted = PersianText::folded(text);
        const QStringList &names = last ? m_names.last : m_names.first;
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).contains(wanted))
                m_found << m_names.keys.at(i);
        m_count = int(m_found.size());
    }
    endResetModel();
    return ok;
}

const QVector<ExamineeListModel::Row> *ExamineeListModel::page(int number) const
{
    auto found = m_pages.constFind(number);
    if (found != m_pages.constEnd())
        return &*found;
    // Scrolling through a long list must not keep it all: a handful of
    // pages around what is on screen is enough.
    if (m_pages.size() > 64)
        m_pages.clear();

    QVector<Row> rows;
    QVector<ExamineeListReader::Row> read;
    const int first = number * PageSize;
    bool ok = true;
    if (m_containing) {
        // The rows of the search's keys on this page, by key.
        const int last = qMin(first + PageSize, int(m_found.size()));
        ok = first >= last || m_reader.rowsWithKeys(m_found.mid(first, last - first), &read, &m_error);
    } else {
        qint64 after = -1;
        ok = keyBefore(first, &after)
             && (first == 0 || after >= 0) // the rows ran out (deleted meanwhile): an empty page
             && m_reader.rowsAfter(filter(), after, PageSize, &read, &m_error);
    }
    if (ok) {
        rows.reserve(read.size());
        for (const ExamineeListReader::Row &r : std::as_const(read))
            rows << shown(r);
    }
    return &*m_pages.insert(number, rows);
}

bool ExamineeListModel::keyBefore(int first, qint64 *key) const
{
    *key = -1;
    if (first <= 0)
        return true;
    // The row the page starts after, reached from the nearest row whose key
    // is known: the list's first or last row, or one that ends a page read.
    // Scrolling on from a page read starts right at its key.
    const int wanted = first - 1;
    int steps = wanted + 1;
    qint64 from = -1;
    bool backwards = false;
    if (m_count - wanted < steps) {
        steps = m_count - wanted;
        backwards = true;
    }
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it->isEmpty())
            continue;
        const int top = it.key() * PageSize;
        const std::pair<int, qint64> ends[] = {{top, it->first().key}, {top + int(it->size()) - 1, it->last().key}};
        for (const auto &[row, rowKey] : ends) {
            if (qAbs(wanted - row) < steps) {
                steps = qAbs(wanted - row);
                from = rowKey;
                backwards = row > wanted;
            }
        }
    }
    if (steps == 0) {
        *key = from;
        return true;
    }
    return m_reader.keyAfter(filter(), from, steps, backwards, key, &m_error);
}

const ExamineeListModel::Row *ExamineeListModel::rowAt(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const QVector<Row> *rows = page(row / PageSize);
    const int offset = row % PageSize;
    return offset < rows->size() ? &rows->at(offset) : nullptr;
}

qint64 ExamineeListModel::keyAt(int row) const
{
    const Row *r = rowAt(row);
    return r ? r->key : -1;
}

QString ExamineeListModel::codeAt(int row) const
{
    const Row *r = rowAt(row);
    return r ? r->cells.value(CodeColumn) : QString();
}

QStringList ExamineeListModel::distinctValues(const QString &field) const
{
    QString column;
    for (const QString &name : fields())
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            column = name;
    if (column.isEmpty())
        return {};
    QStringList values;
    if (m_containing) {
        // The names of the rows the search found.
        for (int row = 0; row < m_count; ++row) {
            const Row *r = rowAt(row);
            const QString value = r ? r->cells.value(fields().indexOf(column)) : QString();
            if (!value.isEmpty() && !values.contains(value))
                values << value;
        }
        values.sort();
        return values;
    }
    m_reader.distinctValues(filter(), column, &values, &m_error);
    return values;
}

void ExamineeListModel::setCodeCaption(const QString &caption)
{
    m_codeCaption = caption;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int ExamineeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int ExamineeListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ExamineeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const Row *r = rowAt(index.row());
    return r ? r->cells.value(index.column()) : QVariant();
}

QVariant ExamineeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section + 1;
    static const QStringList captions = {QString(),
                                         QStringLiteral("نام"),
                                         QStringLiteral("نام خانوادگي"),
                                         QStringLiteral("گروه"),
                                         QStringLiteral("تاريخ آزمون"),
                                         QStringLiteral("پاسخ هاي پدر"),
                                         QStringLiteral("پاسخ هاي مادر")};
    if (section == 0)
        return m_codeCaption.isEmpty() ? QStringLiteral("کد آزمودني") : m_codeCaption;
    return captions.value(section);
}
