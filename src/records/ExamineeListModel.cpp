#include "records/ExamineeListModel.h"

#include "core/Database.h"
#include "core/PersianText.h"
#include "core/Questionnaire.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

QString quoted(const QSqlDatabase &db, const QString &name)
{
    return Database::quoted(db, name); // as the engine spells it
}

QString persianNumber(int number)
{
    QString digits = QString::number(number);
    for (QChar &c : digits)
        c = QChar(0x06F0 + c.digitValue());
    return digits;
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

} // namespace

ExamineeListModel::ExamineeListModel(const QString &databaseFile, QObject *parent)
    : QAbstractTableModel(parent), m_file(databaseFile)
{
}

ExamineeListModel::~ExamineeListModel()
{
    // The background read has its own connection to the file; it must be
    // finished before the file's last share is given back (and a test folder,
    // say, removed).
    m_namesRead.waitForFinished();
    if (!m_connection.isEmpty())
        Database::release(m_connection);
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
    return QStringLiteral("ناقص (%1 از %2)").arg(persianNumber(answered), persianNumber(Questionnaire::ItemCount));
}

bool ExamineeListModel::connectOnce()
{
    if (!m_connection.isEmpty())
        return true;
    m_connection = Database::acquire(m_file, &m_error);
    return !m_connection.isEmpty();
}

QString ExamineeListModel::whereClause() const
{
    if (m_field.isEmpty() || m_containing)
        return QString();
    const QSqlDatabase db = Database::connection(m_connection);
    return QStringLiteral(" WHERE ") + quoted(db, m_field) + QStringLiteral(" = ?");
}

QString ExamineeListModel::selectList(const QSqlDatabase &db) const
{
    QStringList columns{quoted(db, Database::hiddenKey())};
    for (const QString &name : fields())
        columns << quoted(db, name);
    columns << quoted(db, QStringLiteral("Date")) << answeredCount(db, QStringLiteral("psps"), QStringLiteral("f"))
            << answeredCount(db, QStringLiteral("Answer"), QStringLiteral("m"));
    return columns.join(QStringLiteral(", "));
}

ExamineeListModel::Row ExamineeListModel::readRow(const QSqlQuery &q) const
{
    Row row;
    row.key = q.value(0).toLongLong();
    for (int i = 1; i <= fields().size() + 1; ++i)
        row.cells << q.value(i).toString();
    const int first = fields().size() + 2;
    for (int parent = 0; parent < 2; ++parent) {
        const QVariant answered = q.value(first + parent);
        row.cells << answerState(answered.toInt(), !answered.isNull());
    }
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
    const bool counted = readWithRetry([this](QSqlQuery &q) {
        q.prepare(QStringLiteral("SELECT count(*) FROM IDE") + whereClause());
        if (!m_field.isEmpty())
            q.addBindValue(m_value);
        if (!q.exec() || !q.next())
            return false;
        m_count = q.value(0).toInt();
        return true;
    });
    // Everyone shown and their number changed (another seat registered or
    // deleted meanwhile): the next search reads the names anew.
    if (counted && m_field.isEmpty() && m_namesLoaded && m_count != m_names.keys.size()) {
        forgetNames();
        prefetchNames();
    }
    return done(counted);
}

bool ExamineeListModel::readWithRetry(const std::function<bool(QSqlQuery &)> &read)
{
    if (!connectOnce())
        return false;
    // A server connection lost meanwhile (the server restarted) is opened
    // anew and the read tried once more.
    QString why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 && !Database::reconnectIfLost(m_connection))
            break;
        QSqlDatabase db = Database::connection(m_connection, &m_error);
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (read(q))
            return true;
        if (attempt == 0)
            why = q.lastError().text();
    }
    m_error = QStringLiteral("خواندن فهرست آزمودني ها ممکن نشد:\n%1").arg(why);
    return false;
}

namespace {

// Reads (key, first name, last name) of every examinee, in key order, with
// the names folded for comparing.
template <typename Names>
bool readNames(QSqlQuery &q, Names *names)
{
    while (q.next()) {
        names->keys << q.value(0).toLongLong();
        names->first << PersianText::folded(q.value(1).toString());
        names->last << PersianText::folded(q.value(2).toString());
    }
    return true;
}

QString namesQuery(const QSqlDatabase &db)
{
    return QStringLiteral("SELECT %1, %2, %3 FROM IDE ORDER BY %1")
        .arg(quoted(db, Database::hiddenKey()), quoted(db, QStringLiteral("FName")), quoted(db, QStringLiteral("LName")));
}

} // namespace

void ExamineeListModel::prefetchNames()
{
    if (m_namesLoaded || m_namesRead.isRunning() || !connectOnce())
        return;
    const QSqlDatabase db = Database::connection(m_connection);
    if (!db.isOpen())
        return;
    // The same file or server, reached through a connection that belongs to
    // the worker's thread: Qt's connections may only be used by the thread
    // that opened them.
    struct Where {
        QString driver, name, host, user, password, options;
        int port;
    } where{db.driverName(), db.databaseName(), db.hostName(), db.userName(), db.password(),
            db.connectOptions(), db.port()};
    const QString query = namesQuery(db);
    m_namesRead = QtConcurrent::run([where, query]() {
        static QAtomicInteger<quint64> serial;
        const QString name = QStringLiteral("velora-names-%1").arg(serial.fetchAndAddRelaxed(1));
        Names names;
        {
            QSqlDatabase own = QSqlDatabase::addDatabase(where.driver, name);
            own.setDatabaseName(where.name);
            own.setHostName(where.host);
            own.setPort(where.port);
            own.setUserName(where.user);
            own.setPassword(where.password);
            own.setConnectOptions(where.options);
            if (!own.open()) {
                names.error = own.lastError().text();
            } else {
                QSqlQuery q(own);
                q.setForwardOnly(true);
                if (!q.exec(query))
                    names.error = q.lastError().text();
                else
                    readNames(q, &names);
                if (names.error.isEmpty() && q.lastError().isValid())
                    names.error = q.lastError().text();
            }
            own.close();
        }
        QSqlDatabase::removeDatabase(name);
        return names;
    });
}

void ExamineeListModel::forgetNames()
{
    // A read still running holds the names as they were: it is let finish
    // (its connection must be closed before this model may go) and dropped.
    m_namesRead.waitForFinished();
    m_namesRead = QFuture<Names>();
    m_namesLoaded = false;
    m_names = Names();
}

bool ExamineeListModel::loadNames()
{
    if (m_namesLoaded)
        return true;
    if (m_namesRead.isValid()) {
        Names read = m_namesRead.result();
        m_namesRead = QFuture<Names>();
        if (read.error.isEmpty()) {
            m_names = std::move(read);
            m_namesLoaded = true;
            return true;
        }
        // The background read failed (a server gone for a moment, say): read
        // once more on the list's own connection, which knows how to retry.
    }
    return readWithRetry([this](QSqlQuery &q) {
        const QSqlDatabase db = Database::connection(m_connection);
        if (!q.exec(namesQuery(db)))
            return false;
        Names names;
        readNames(q, &names);
        m_names = std::move(names);
        m_namesLoaded = true;
        return true;
    });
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
    QSqlDatabase db = Database::connection(m_connection, &m_error);
    if (db.isOpen()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (m_containing) {
            // The rows of the search's keys on this page, by key.
            const int first = number * PageSize;
            const int last = qMin(first + PageSize, int(m_found.size()));
            QStringList marks;
            for (int i = first; i < last; ++i)
                marks << QStringLiteral("?");
            if (marks.isEmpty())
                return &*m_pages.insert(number, rows);
            q.prepare(QStringLiteral("SELECT %1 FROM IDE WHERE %2 IN (%3) ORDER BY %2")
                          .arg(selectList(db), quoted(db, Database::hiddenKey()), marks.join(QLatin1Char(','))));
            for (int i = first; i < last; ++i)
                q.addBindValue(m_found.at(i));
        } else {
            q.prepare(QStringLiteral("SELECT %1 FROM IDE%2 ORDER BY %3 LIMIT %4 OFFSET %5")
                          .arg(selectList(db), whereClause(), quoted(db, Database::hiddenKey()))
                          .arg(PageSize)
                          .arg(qint64(number) * PageSize));
            if (!m_field.isEmpty())
                q.addBindValue(m_value);
        }
        if (q.exec()) {
            rows.reserve(PageSize);
            while (q.next())
                rows << readRow(q);
        } else {
            m_error = q.lastError().text();
        }
    }
    return &*m_pages.insert(number, rows);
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
    QSqlDatabase db = Database::connection(m_connection, &m_error);
    if (column.isEmpty() || !db.isOpen())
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
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DISTINCT %1 FROM IDE%2 ORDER BY 1")
                  .arg(quoted(db, column), whereClause()));
    if (!m_field.isEmpty())
        q.addBindValue(m_value);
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
