#include "core/DataSource.h"

#include "core/AuditLog.h"
#include "core/Database.h"
#include "core/SharedConnection.h"

#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString quotedField(const QSqlDatabase &db, const QString &name)
{
    return Database::quoted(db, name);
}

QString quotedTable(const QSqlDatabase &db, const QString &name)
{
    return Database::quoted(db, name);
}

// The row versions this program's own saves gave, by connection, table and
// key. A save refused because the row's version moved on can then tell a
// change made in another window of this seat (the chart window saving an
// interpretation while the scoring window holds the same examinee) from one
// made by another seat.
QHash<QString, qint64> &ownVersions()
{
    static QHash<QString, qint64> versions;
    return versions;
}

QString ownKey(const QString &connection, const QString &table, qint64 key)
{
    return connection + QChar(0x1f) + table.toLower() + QChar(0x1f) + QString::number(key);
}

} // namespace

DataSource::DataSource(const QString &databaseFile, const QString &table, QObject *parent)
    : QObject(parent), m_file(databaseFile), m_table(table)
{
}

DataSource::~DataSource()
{
    if (m_open)
        Database::release(m_connection);
}

void DataSource::setError(const QString &text)
{
    m_lastError = text;
}

bool DataSource::connectOnce()
{
    if (m_open)
        return true;
    QString error;
    const QString name = Database::acquire(m_file, &error);
    if (name.isEmpty()) {
        setError(error);
        return false;
    }
    QSqlRecord record;
    {
        QSqlDatabase db = Database::connection(name, &error);
        if (db.isOpen())
            record = db.record(quotedTable(db, m_table));
    }
    if (record.isEmpty()) {
        Database::release(name);
        setError(error.isEmpty() ? QStringLiteral("جدول %1 در فايل %2 پيدا نشد").arg(m_table, m_file) : error);
        return false;
    }
    m_connection = name;
    m_columns.clear();
    m_columnByLowerName.clear();
    m_versioned = false;
    for (int i = 0; i < record.count(); ++i) {
        const QString column = record.fieldName(i);
        if (column.compare(Database::hiddenKey(), Qt::CaseInsensitive) == 0)
            continue;
        if (column.compare(Database::rowVersion(), Qt::CaseInsensitive) == 0) {
            m_versioned = true;
            continue;
        }
        m_columnByLowerName.insert(column.toLower(), int(m_columns.size()));
        m_columns << column;
    }
    m_open = true;
    return true;
}

bool DataSource::open()
{
    return connectOnce() && refresh();
}

bool DataSource::openAll(std::initializer_list<DataSource *> sources, QString *error)
{
    for (DataSource *source : sources) {
        if (!source->open()) {
            if (error)
                *error = source->lastError();
            return false;
        }
    }
    return true;
}

int DataSource::columnIndex(const QString &anyCase) const
{
    return m_columnByLowerName.value(anyCase.toLower(), -1);
}

QString DataSource::column(const QString &anyCase) const
{
    const int i = columnIndex(anyCase);
    return i < 0 ? QString() : m_columns.at(i);
}

QString DataSource::selectList() const
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QStringList select{quotedField(db, Database::hiddenKey())};
    if (m_versioned)
        select << quotedField(db, Database::rowVersion());
    for (const QString &c : m_columns)
        select << quotedField(db, c);
    return QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), quotedTable(db, m_table));
}

bool DataSource::readRows(const QString &sql, const QVariantList &values, QVector<Row> *rows)
{
    QString error;
    QString firstFailure;
    int attempts = 0;
    QSqlQuery q;
    const bool ran = Database::retryIfLost(m_connection, &error, [&](QSqlDatabase &db, QString *) {
        q = QSqlQuery(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (q.exec())
            return true;
        if (attempts++ == 0)
            firstFailure = q.lastError().text();
        return false;
    });
    if (!ran) {
        setError(QStringLiteral("خواندن جدول %1 ممکن نشد: %2").arg(m_table, attempts == 0 ? error : firstFailure));
        return false;
    }
    const int n = int(m_columns.size());
    const int first = m_versioned ? 2 : 1;
    while (q.next()) {
        Row row;
        row.key = q.value(0).toLongLong();
        if (m_versioned)
            row.version = q.value(1).toLongLong();
        row.values.resize(n);
        row.isNull.resize(n);
        row.dirty.fill(false, n);
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i + first);
            row.isNull[i] = v.isNull();
            row.values[i] = v.isNull() ? QString() : v.toString();
        }
        row.read = row.values;
        row.readNull = row.isNull;
        rows->push_back(std::move(row));
    }
    if (q.lastError().isValid()) {
        setError(QStringLiteral("خواندن جدول %1 ممکن نشد: %2").arg(m_table, q.lastError().text()));
        return false;
    }
    // Finish the read at once: an open read pins its moment of the
    // database and keeps the write-ahead log from being written back.
    q.finish();
    return true;
}

void DataSource::setCurrent(int index)
{
    m_current = index;
    emit currentChanged();
}

bool DataSource::loadFiltered()
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString key = quotedField(db, Database::hiddenKey());
    const QString sql = selectList()
                        + QStringLiteral(" WHERE %1 = ? ORDER BY %2").arg(quotedField(db, m_filterField), key);
    QVector<Row> rows;
    const bool ok = readRows(sql, {m_filterValue}, &rows);
    m_rows = std::move(rows);
    setCurrent(m_rows.isEmpty() ? -1 : 0);
    return ok;
}

bool DataSource::readFirst()
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString sql = selectList()
                        + QStringLiteral(" ORDER BY %1 LIMIT 1").arg(quotedField(db, Database::hiddenKey()));
    QVector<Row> rows;
    if (!readRows(sql, {}, &rows))
        return false;
    if (rows.isEmpty())
        return false;
    m_rows = std::move(rows);
    setCurrent(0);
    return true;
}

bool DataSource::refresh()
{
    if (!connectOnce())
        return false;
    m_filterField.clear();
    m_filterValue.clear();
    m_count = -1;
    m_rows.clear();
    m_current = -1;
    m_lastError.clear();
    if (readFirst())
        return true;
    // No first row: an empty table, or a read that failed (m_lastError says).
    m_count = 0;
    setCurrent(-1);
    return m_lastError.isEmpty();
}

bool DataSource::setFilter(const QString &field, const QString &value)
{
    if (!connectOnce())
        return false;
    const QString name = column(field);
    if (name.isEmpty()) {
        setError(QStringLiteral("فيلد %1 در جدول %2 وجود ندارد").arg(field, m_table));
        m_rows.clear();
        setCurrent(-1);
        return false;
    }
    m_filterField = name;
    m_filterValue = value;
    m_lastError.clear();
    return loadFiltered();
}

int DataSource::recordCount() const
{
    if (isFiltered())
        return int(m_rows.size());
    if (m_count < 0) {
        m_count = 0;
        QSqlDatabase db = Database::connection(m_connection);
        if (db.isOpen()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(quotedTable(db, m_table))) && q.next())
                m_count = q.value(0).toInt();
            q.finish();
        }
    }
    return m_count + (isNew() ? 1 : 0);
}

void DataSource::addNew()
{
    const int n = int(m_columns.size());
    Row row;
    row.values.resize(n);
    row.isNull.fill(true, n);
    row.dirty.fill(false, n);
    if (!isFiltered()) {
        // The whole-table source holds only the row it stands on.
        recordCount(); // the count of stored rows, before the new one stands
        m_rows.clear();
    }
    m_rows.push_back(std::move(row));
    setCurrent(int(m_rows.size()) - 1);
}

bool DataSource::isNew() const
{
    return hasCurrent() && m_rows.at(m_current).key < 0;
}

bool DataSource::isDirty() const
{
    if (!hasCurrent())
        return false;
    const Row &row = m_rows.at(m_current);
    return row.key < 0 || row.dirty.contains(true);
}

QString DataSource::field(const QString &name) const
{
    if (!hasCurrent())
        return QString();
    const int i = columnIndex(name);
    return i < 0 ? QString() : m_rows.at(m_current).values.at(i);
}

bool DataSource::setField(const QString &name, const QString &value)
{
    const int i = columnIndex(name);
    if (!hasCurrent() || i < 0)
        return false;
    Row &row = m_rows[m_current];
    // Empty text is stored as no value, as an unanswered item is.
    const bool null = value.isEmpty();
    if (row.values.at(i) == value && row.isNull.at(i) == null)
        return true;
    row.values[i] = value;
    row.isNull[i] = null;
    row.dirty[i] = true;
    emit fieldChanged(m_columns.at(i), value);
    return true;
}

bool DataSource::update()
{
    if (!hasCurrent()) {
        setError(QStringLiteral("رکوردي براي ذخيره وجود ندارد"));
        return false;
    }
    m_duplicate = false;
    m_conflict = false;
    if (!connectOnce())
        return false;
    Row &row = m_rows[m_current];
    QString error;
    QSqlDatabase db = Database::connection(m_connection, &error);
    if (!db.isOpen()) {
        setError(QStringLiteral("نوشتن در جدول %1 ممکن نشد: %2").arg(m_table, error));
        return false;
    }
    QSqlQuery q(db);
    for (bool retried = false;; retried = true) {
        QStringList names;
        QVector<int> changed;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (row.key < 0 ? !row.isNull.at(i) : row.dirty.at(i)) {
                names << quotedField(db, m_columns.at(i));
                changed << i;
            }
        }
        const QString table = quotedTable(db, m_table);
        if (row.key < 0) {
            if (names.isEmpty())
                q.prepare(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table) + Database::returningKey(db));
            else
                q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")),
                                   QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")))
                          + Database::returningKey(db));
        } else {
            if (changed.isEmpty())
                return true;
            QStringList sets;
            for (const QString &n : std::as_const(names))
                sets << n + QStringLiteral(" = ?");
            QString where = quotedField(db, Database::hiddenKey()) + QStringLiteral(" = ?");
            if (m_versioned) {
                // Written only over the version this source read, and the
                // version raised: a seat that read the row before this write
                // finds its own save refused instead of undoing this one.
                const QString version = quotedField(db, Database::rowVersion());
                sets << QStringLiteral("%1 = %1 + 1").arg(version);
                where += QStringLiteral(" AND %1 = ?").arg(version);
            }
            q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where));
        }
        for (int i : std::as_const(changed))
            q.addBindValue(row.isNull.at(i) ? QVariant(QMetaType(QMetaType::QString)) : QVariant(row.values.at(i)));
        if (row.key >= 0) {
            q.addBindValue(row.key);
            if (m_versioned)
                q.addBindValue(row.version);
        }

        if (!q.exec()) {
            m_duplicate = Database::isDuplicate(q.lastError());
            setError(QStringLiteral("نوشتن در جدول %1 ممکن نشد: %2").arg(m_table, Database::errorText(q.lastError(), db.databaseName())));
            q.finish();
            // A lost server connection is renewed for the next save; this one is
            // reported, as it may or may not have reached the server.
            Database::reconnectIfLost(m_connection);
            return false;
        }
        if (row.key < 0 || q.numRowsAffected() > 0)
            break;
        if (!overNewerRow(db, row, !retried))
            return false;
    }
    const qint64 keyBefore = row.key;
    const qint64 versionBefore = row.version;
    const QVector<bool> dirtyBefore = row.dirty;
    const QVector<QString> readBefore = row.read;
    const QVector<bool> readNullBefore = row.readNull;
    if (row.key < 0) {
        row.key = Database::insertedKey(q);
        row.version = 0;
        if (!isFiltered() && m_count >= 0)
            ++m_count;
    } else if (m_versioned) {
        ++row.version;
    }
    const QString own = ownKey(m_connection, m_table, row.key);
    const qint64 ownBefore = ownVersions().value(own, -1);
    if (m_versioned)
        ownVersions().insert(own, row.version);
    row.read = row.values;
    row.readNull = row.isNull;
    row.dirty.fill(false);
    // Inside a transaction the write is stored only when the transaction is:
    // should it be rolled back, the row is again what it was before, a new
    // row new again and its edits pending, so nothing is taken for saved.
    if (Database::inTransaction(m_connection)) {
        const qint64 keyAfter = row.key;
        QPointer<DataSource> self(this);
        const bool versioned = m_versioned;
        Database::onRollback(m_connection, [self, keyBefore, keyAfter, versionBefore, dirtyBefore, readBefore,
                                            readNullBefore, versioned, own, ownBefore] {
            if (versioned) {
                if (ownBefore < 0)
                    ownVersions().remove(own);
                else
                    ownVersions().insert(own, ownBefore);
            }
            if (!self)
                return;
            for (Row &r : self->m_rows) {
                if (r.key != keyAfter)
                    continue;
                r.key = keyBefore;
                r.version = versionBefore;
                r.read = readBefore;
                r.readNull = readNullBefore;
                for (int i = 0; i < r.dirty.size() && i < dirtyBefore.size(); ++i)
                    r.dirty[i] = r.dirty[i] || dirtyBefore[i];
                if (keyBefore < 0 && !self->isFiltered() && self->m_count > 0)
                    --self->m_count;
            }
        });
    }
    // Inside a transaction a row the log refused fails the write with it
    // (the rollback above then takes the write back).
    return logWrite(keyBefore < 0, dirtyBefore);
}

bool DataSource::logWrite(bool newRecord, const QVector<bool> &dirty)
{
    if (m_table.compare(QLatin1String("IDE"), Qt::CaseInsensitive) != 0
        || QFileInfo(m_file) != QFileInfo(Database::mainPath()))
        return true;
    QStringList fields;
    for (int i = 0; i < dirty.size() && i < m_columns.size(); ++i)
        if (dirty.at(i))
            fields << m_columns.at(i);
    QString why;
    if (AuditLog::recordIdentityWrite(newRecord, fields, field(QStringLiteral("Code")), &why)
        || !Database::inTransaction(m_connection))
        return true;
    setError(QStringLiteral("نوشتن در جدول %1 ممکن نشد: %2").arg(m_table, why));
    return false;
}

bool DataSource::overNewerRow(QSqlDatabase &db, Row &row, bool mayTakeOver)
{
    const Stored now = m_versioned ? readStored(db, row.key) : Stored();
    if (!now.exists) {
        setError(QStringLiteral("اين رکورد ديگر در جدول %1 وجود ندارد").arg(m_table));
        return false;
    }
    QVector<int> theirs;
    bool overlap = false;
    for (int i = 0; i < m_columns.size(); ++i) {
        const bool nowEmpty = now.isNull.value(i) || now.values.value(i).isEmpty();
        const bool readEmpty = row.readNull.value(i) || row.read.value(i).isEmpty();
        if (nowEmpty != readEmpty || (!nowEmpty && now.values.value(i) != row.read.value(i))) {
            theirs << i;
            overlap = overlap || row.dirty.at(i);
        }
    }
    // This seat's own other window saved the row last, and other fields
    // than these edits: the edits are written over its row as it now is.
    if (mayTakeOver && !overlap && ownVersions().value(ownKey(m_connection, m_table, row.key), -1) == now.version) {
        row.version = now.version;
        row.read = now.values;
        row.readNull = now.isNull;
        for (int i : std::as_const(theirs)) {
            row.values[i] = now.values.at(i);
            row.isNull[i] = now.isNull.at(i);
            emit fieldChanged(m_columns.at(i), row.values.at(i));
        }
        return true;
    }
    m_conflict = true;
    QStringList titles;
    for (int i : std::as_const(theirs))
        titles << Database::fieldTitle(m_columns.at(i));
    setError(conflictMessage(titles));
    return false;
}

DataSource::Stored DataSource::readStored(QSqlDatabase &db, qint64 key)
{
    Stored stored;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(selectList() + QStringLiteral(" WHERE %1 = ?").arg(quotedField(db, Database::hiddenKey())));
    q.addBindValue(key);
    if (q.exec() && q.next()) {
        stored.exists = true;
        stored.version = q.value(1).toLongLong();
        for (int i = 0; i < m_columns.size(); ++i) {
            const QVariant v = q.value(i + 2);
            stored.isNull << v.isNull();
            stored.values << (v.isNull() ? QString() : v.toString());
        }
    }
    q.finish();
    return stored;
}

QString DataSource::conflictMessage(const QStringList &changedTitles) const
{
    QString what;
    const QString table = m_table.toLower();
    if (table == QLatin1String("ide"))
        what = QStringLiteral("مشخصات آزمودني با کد %1").arg(field(QStringLiteral("Code")));
    else if (table == QLatin1String("qu"))
        what = QStringLiteral("سوال %1").arg(field(QStringLiteral("ID")));
    else if (table == QLatin1String("theme"))
        what = QStringLiteral("تنظيمات کلينيک");
    else
        what = QStringLiteral("اين رکورد جدول %1").arg(m_table);
    return savedMeanwhileMessage(what, changedTitles);
}

QString savedMeanwhileMessage(const QString &what, const QStringList &changedTitles)
{
    const QString fields = changedTitles.isEmpty()
                               ? QString()
                               : QStringLiteral(" (%1)").arg(changedTitles.join(QStringLiteral("، ")));
    return QStringLiteral("%1 را پس از باز شدن در اين پنجره، کاربر ديگري تغيير داده است%2.\n"
                          "تا تغيير او از دست نرود، تغييرات اين پنجره ذخيره نشد. پنجره را ببنديد و دوباره باز کنيد "
                          "تا اطلاعات تازه را ببينيد، سپس تغييرات خود را دوباره وارد کنيد.")
        .arg(what, fields);
}

