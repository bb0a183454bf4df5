#include "records/ExamineeListModel.h"

#include "core/Database.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString quoted(const QSqlDatabase &db, const QString &name)
{
    return Database::quoted(db, name); // as the engine spells it
}

} // namespace

ExamineeListModel::ExamineeListModel(const QString &databaseFile, QObject *parent)
    : QAbstractTableModel(parent), m_file(databaseFile)
{
}

ExamineeListModel::~ExamineeListModel()
{
    if (!m_connection.isEmpty())
        Database::release(m_connection);
}

const QStringList &ExamineeListModel::fields()
{
    static const QStringList names = {QStringLiteral("Code"), QStringLiteral("FName"), QStringLiteral("LName"),
                                      QStringLiteral("Group")};
    return names;
}

QString ExamineeListModel::whereClause() const
{
    if (m_field.isEmpty())
        return QString();
    const QSqlDatabase db = Database::connection(m_connection);
    return QStringLiteral(" WHERE ") + quoted(db, m_field) + QStringLiteral(" = ?");
}

bool ExamineeListModel::select(const QString &field, const QString &value)
{
    beginResetModel();
    m_pages.clear();
    m_count = 0;
    m_field.clear();
    m_value.clear();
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
    if (m_connection.isEmpty()) {
        m_connection = Database::acquire(m_file, &m_error);
        if (m_connection.isEmpty())
            return done(false);
    }
    // A server connection lost meanwhile (the server restarted) is opened
    // anew and the count asked once more; the pages then read through it.
    QString why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 && !Database::reconnectIfLost(m_connection))
            break;
        QSqlDatabase db = Database::connection(m_connection, &m_error);
        if (!db.isOpen())
            return done(false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT count(*) FROM IDE") + whereClause());
        if (!m_field.isEmpty())
            q.addBindValue(m_value);
        if (q.exec() && q.next()) {
            m_count = q.value(0).toInt();
            return done(true);
        }
        if (attempt == 0)
            why = q.lastError().text();
    }
    m_error = QStringLiteral("خواندن فهرست آزمودني ها ممکن نشد:\n%1").arg(why);
    return done(false);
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
    QSqlDatabase db = Database::connection(m_connection, &m_error);
    if (db.isOpen()) {
        QStringList columns;
        for (const QString &name : fields())
            columns << quoted(db, name);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT %1 FROM IDE%2 ORDER BY %3 LIMIT %4 OFFSET %5")
                      .arg(columns.join(QStringLiteral(", ")), whereClause(), quoted(db, Database::hiddenKey()))
                      .arg(PageSize)
                      .arg(qint64(number) * PageSize));
        if (!m_field.isEmpty())
            q.addBindValue(m_value);
        if (q.exec()) {
            rows.reserve(PageSize);
            while (q.next()) {
                Row row;
                for (int i = 0; i < fields().size(); ++i)
                    row << q.value(i).toString();
                rows << row;
            }
        } else {
            m_error = q.lastError().text();
        }
    }
    return &*m_pages.insert(number, rows);
}

QStringList ExamineeListModel::distinctValues(const QString &field) const
{
    QString column;
    for (const QString &name : fields())
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            column = name;
    QSqlDatabase db = Database::connection(m_connection, &m_error);
    if (column.isEmpty() || !db.isOpen())
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DISTINCT %1 FROM IDE%2 ORDER BY 1")
                  .arg(quoted(db, column), whereClause()));
    if (!m_field.isEmpty())
        q.addBindValue(m_value);
    QStringList values;
    if (!q.exec()) {
        m_error = q.lastError().text();
        return values;
    }
    while (q.next()) {
        const QString value = q.value(0).toString();
        if (!value.isEmpty())
            values << value;
    }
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
    return parent.isValid() ? 0 : int(fields().size());
}

QVariant ExamineeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const QVector<Row> *rows = page(index.row() / PageSize);
    const int offset = index.row() % PageSize;
    if (offset >= rows->size())
        return QVariant();
    return rows->at(offset).value(index.column());
}

QVariant ExamineeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section + 1;
    static const QStringList captions = {QString(), QStringLiteral("نام"), QStringLiteral("نام خانوادگي"),
                                         QStringLiteral("گروه")};
    if (section == 0)
        return m_codeCaption.isEmpty() ? QStringLiteral("کد آزمودني") : m_codeCaption;
    return captions.value(section);
}
