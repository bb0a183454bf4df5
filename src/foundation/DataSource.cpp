#include "foundation/DataSource.h"

#include "foundation/Database.h"
#include "foundation/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>

namespace {

// The sources of one database file share one connection: opening SQLite is
// the costly part of a window's loading, and a window opens several sources
// on the same file. Every source still reads its own rows and finishes its
// read at once, so sharing changes nothing of what each source sees.
QHash<QString, int> &connectionUsers()
{
    static QHash<QString, int> users;
    return users;
}

QString connectionFor(const QString &file)
{
    const QByteArray key = QFileInfo(file).absoluteFilePath().toUtf8();
    return QStringLiteral("velora_") + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

void releaseConnection(const QString &name)
{
    int &users = connectionUsers()[name];
    if (--users > 0)
        return;
    connectionUsers().remove(name);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

DataSource::DataSource(const QString &databaseFile, const QString &table, QObject *parent)
    : QObject(parent), m_file(databaseFile), m_table(table), m_connection(connectionFor(databaseFile))
{
}

DataSource::~DataSource()
{
    if (m_open)
        releaseConnection(m_connection);
}

void DataSource::setError(const QString &text)
{
    m_lastError = text;
}

bool DataSource::connectOnce()
{
    if (m_open)
        return true;
    if (connectionUsers().value(m_connection) == 0) {
        QString error;
        if (!Database::connect(m_connection, m_file, &error)) {
            if (QSqlDatabase::contains(m_connection))
                QSqlDatabase::removeDatabase(m_connection);
            setError(error);
            return false;
        }
    }
    ++connectionUsers()[m_connection];
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QSqlRecord record = db.record(m_table);
    if (record.isEmpty()) {
        releaseConnection(m_connection);
        setError(QStringLiteral("جدول %1 در فايل %2 پيدا نشد").arg(m_table, m_file));
        return false;
    }
    m_columns.clear();
    m_columnByLowerName.clear();
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        if (name.compare(Database::hiddenKey(), Qt::CaseInsensitive) == 0)
            continue;
        m_columnByLowerName.insert(name.toLower(), int(m_columns.size()));
        m_columns << name;
    }
    m_open = true;
    return true;
}

bool DataSource::open()
{
    return connectOnce() && refresh();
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

bool DataSource::load(const QString &whereColumn, const QString &value)
{
    if (!connectOnce())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlDriver *driver = db.driver();
    QStringList select{driver->escapeIdentifier(Database::hiddenKey(), QSqlDriver::FieldName)};
    for (const QString &c : std::as_const(m_columns))
        select << driver->escapeIdentifier(c, QSqlDriver::FieldName);
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(select.join(QStringLiteral(", ")),
                           driver->escapeIdentifier(m_table, QSqlDriver::TableName));
    if (!whereColumn.isEmpty())
        sql += QStringLiteral(" WHERE %1 = ?").arg(driver->escapeIdentifier(whereColumn, QSqlDriver::FieldName));
    sql += QStringLiteral(" ORDER BY %1").arg(select.first());

    QVector<Row> rows;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        if (!whereColumn.isEmpty())
            q.addBindValue(value);
        if (!q.exec()) {
            setError(QStringLiteral("خواندن جدول %1 ممکن نشد: %2").arg(m_table, q.lastError().text()));
            return false;
        }
        const int n = int(m_columns.size());
        while (q.next()) {
            Row row;
            row.key = q.value(0).toLongLong();
            row.values.resize(n);
            row.isNull.resize(n);
            row.dirty.fill(false, n);
            for (int i = 0; i < n; ++i) {
                const QVariant v = q.value(i + 1);
                row.isNull[i] = v.isNull();
                row.values[i] = v.isNull() ? QString() : v.toString();
            }
            rows.push_back(std::move(row));
        }
        // Finish the read before anyone commits: with the rollback journal an
        // open read would keep other connections from writing.
        q.finish();
    }
    m_rows = std::move(rows);
    m_current = m_rows.isEmpty() ? -1 : 0;
    emit currentChanged();
    return true;
}

bool DataSource::refresh()
{
    m_filterField.clear();
    m_filterValue.clear();
    return load(QString(), QString());
}

bool DataSource::setFilter(const QString &field, const QString &value)
{
    if (!connectOnce())
        return false;
    const QString name = column(field);
    if (name.isEmpty()) {
        setError(QStringLiteral("فيلد %1 در جدول %2 وجود ندارد").arg(field, m_table));
        return false;
    }
    m_filterField = name;
    m_filterValue = value;
    return load(name, value);
}

bool DataSource::moveTo(int index)
{
    if (index < 0 || index >= m_rows.size())
        return false;
    m_current = index;
    emit currentChanged();
    return true;
}

bool DataSource::moveFirst() { return moveTo(0); }
bool DataSource::moveLast() { return moveTo(int(m_rows.size()) - 1); }
bool DataSource::moveNext() { return moveTo(m_current + 1); }
bool DataSource::movePrevious() { return moveTo(m_current - 1); }

void DataSource::addNew()
{
    const int n = int(m_columns.size());
    Row row;
    row.values.resize(n);
    row.isNull.fill(true, n);
    row.dirty.fill(false, n);
    m_rows.push_back(std::move(row));
    m_current = int(m_rows.size()) - 1;
    emit currentChanged();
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
    if (!connectOnce())
        return false;
    Row &row = m_rows[m_current];
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlDriver *driver = db.driver();
    QSqlQuery q(db);

    QStringList names;
    QVector<int> changed;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (row.key < 0 ? !row.isNull.at(i) : row.dirty.at(i)) {
            names << driver->escapeIdentifier(m_columns.at(i), QSqlDriver::FieldName);
            changed << i;
        }
    }
    const QString table = driver->escapeIdentifier(m_table, QSqlDriver::TableName);
    if (row.key < 0) {
        if (names.isEmpty())
            q.prepare(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
        else
            q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table, names.join(QStringLiteral(", ")),
                               QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
    } else {
        if (changed.isEmpty())
            return true;
        QStringList sets;
        for (const QString &n : std::as_const(names))
            sets << n + QStringLiteral(" = ?");
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                      .arg(table, sets.join(QStringLiteral(", ")),
                           driver->escapeIdentifier(Database::hiddenKey(), QSqlDriver::FieldName)));
    }
    for (int i : std::as_const(changed))
        q.addBindValue(row.isNull.at(i) ? QVariant(QMetaType(QMetaType::QString)) : QVariant(row.values.at(i)));
    if (row.key >= 0)
        q.addBindValue(row.key);

    if (!q.exec()) {
        setError(QStringLiteral("نوشتن در جدول %1 ممکن نشد: %2").arg(m_table, q.lastError().text()));
        return false;
    }
    if (row.key >= 0 && q.numRowsAffected() == 0) {
        setError(QStringLiteral("اين رکورد ديگر در جدول %1 وجود ندارد").arg(m_table));
        return false;
    }
    if (row.key < 0)
        row.key = q.lastInsertId().toLongLong();
    row.dirty.fill(false);
    return true;
}

bool DataSource::deleteCurrent()
{
    if (!hasCurrent()) {
        setError(QStringLiteral("رکوردي براي حذف وجود ندارد"));
        return false;
    }
    Row &row = m_rows[m_current];
    if (row.key >= 0) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlDriver *driver = db.driver();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                      .arg(driver->escapeIdentifier(m_table, QSqlDriver::TableName),
                           driver->escapeIdentifier(Database::hiddenKey(), QSqlDriver::FieldName)));
        q.addBindValue(row.key);
        if (!q.exec()) {
            setError(QStringLiteral("حذف از جدول %1 ممکن نشد: %2").arg(m_table, q.lastError().text()));
            return false;
        }
    }
    m_rows.removeAt(m_current);
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    emit currentChanged();
    return true;
}

void DataSource::bind(QLineEdit *box, const QString &field)
{
    const QString name = column(field).isEmpty() ? field : column(field);
    auto show = [this, box, name] {
        const QString value = this->field(name);
        if (box->text() != value)
            box->setText(value);
    };
    connect(this, &DataSource::currentChanged, box, show);
    connect(this, &DataSource::fieldChanged, box, [box, name](const QString &f, const QString &v) {
        if (f == name && box->text() != v)
            box->setText(v);
    });
    connect(box, &QLineEdit::textChanged, this, [this, name](const QString &text) { setField(name, text); });
    show();
}

void DataSource::bind(QPlainTextEdit *box, const QString &field)
{
    const QString name = column(field).isEmpty() ? field : column(field);
    auto show = [this, box, name] {
        const QString value = this->field(name);
        if (box->toPlainText() != value)
            box->setPlainText(value);
    };
    connect(this, &DataSource::currentChanged, box, show);
    connect(this, &DataSource::fieldChanged, box, [box, name](const QString &f, const QString &v) {
        if (f == name && box->toPlainText() != v)
            box->setPlainText(v);
    });
    connect(box, &QPlainTextEdit::textChanged, this, [this, box, name] { setField(name, box->toPlainText()); });
    show();
}

void DataSource::bind(QComboBox *box, const QString &field)
{
    const QString name = column(field).isEmpty() ? field : column(field);
    auto show = [this, box, name] {
        const QString value = this->field(name);
        if (box->currentText() == value)
            return;
        if (box->isEditable())
            box->setEditText(value);
        else
            box->setCurrentIndex(box->findText(value));
    };
    connect(this, &DataSource::currentChanged, box, show);
    connect(box, &QComboBox::currentTextChanged, this, [this, name](const QString &text) { setField(name, text); });
    show();
}

void DataSource::bind(QCheckBox *box, const QString &field)
{
    const QString name = column(field).isEmpty() ? field : column(field);
    auto show = [this, box, name] {
        const QString v = this->field(name);
        const bool checked = !v.isEmpty() && v != QLatin1String("0");
        if (box->isChecked() != checked)
            box->setChecked(checked);
    };
    connect(this, &DataSource::currentChanged, box, show);
    connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
        setField(name, on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    show();
}

bool findOrCreateAnswerRecord(DataSource &source, const QString &code)
{
    if (!source.setFilter(QStringLiteral("Code"), code))
        return false;
    if (source.hasCurrent())
        return true;
    source.addNew();
    source.setField(QStringLiteral("Code"), code);
    if (!source.update()) {
        // Drop the row that was not written; the write's error stays in lastError().
        const QString why = source.lastError();
        source.setFilter(QStringLiteral("Code"), code);
        source.setError(why);
        return false;
    }
    return source.setFilter(QStringLiteral("Code"), code) && source.hasCurrent();
}

bool commitOrReport(DataSource &source, QWidget *owner, const QString &what)
{
    if (source.update())
        return true;
    prompts().message(owner,
                      QStringLiteral("%1 ذخيره نشد.\n%2\nاطلاعات وارد شده روي صفحه باقي مانده است؛ دوباره امتحان کنيد.")
                          .arg(what, source.lastError()),
                      QStringLiteral("خطا"), Prompts::Icon::Critical);
    return false;
}
