#include "core/Database.h"

#include "core/ProgramFolder.h"
#include "core/Questionnaire.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>

namespace Database {

namespace {

QString quoted(const QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Creates the empty file first, owner-only, so SQLite (and its journal,
// which copies the file's permissions) never exposes client data to others.
bool createEmptyPrivateFile(const QString &path, QString *error)
{
    if (QFileInfo::exists(path))
        return fail(error, QStringLiteral("فايل %1 از قبل وجود دارد و بازنويسي نمي شود").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(error, QStringLiteral("فايل %1 ساخته نشد: %2").arg(path, file.errorString()));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

using Filler = bool (*)(QSqlDatabase &, QString *);

bool createWith(const QString &path, QString *error, Filler fill)
{
    if (!createEmptyPrivateFile(path, error))
        return false;
    const QString name = QStringLiteral("create_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QString connectError;
        if (!connect(name, path, &connectError)) {
            fail(error, connectError);
        } else {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.transaction();
            ok = fill(db, error);
            ok = ok ? db.commit() : (db.rollback(), false);
            if (!ok && error && error->isEmpty())
                *error = db.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(path); // a half-made file would pass for a good one at the next start
    return ok;
}

bool exec(QSqlQuery &query, const QString &sql, QString *error)
{
    if (query.exec(sql))
        return true;
    return fail(error, query.lastError().text());
}

// The tables an examinee's code ties together. Every window finds an
// examinee by code; without an index each look-up reads the whole table.
const char *const CodeTables[] = {"IDE", "psps", "Answer"};

QString codeIndexName(const QString &table)
{
    return table + QStringLiteral("_Code");
}

bool createCodeIndexes(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    for (const char *table : CodeTables) {
        const QString t = QLatin1String(table);
        if (!exec(q, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                         .arg(quoted(db, codeIndexName(t)), quoted(db, t), quoted(db, QStringLiteral("Code"))),
                  error))
            return false;
    }
    return true;
}

// A main database made by an earlier version has no code indexes: they are
// added the first time it is opened. Only when a table lacks its index is
// anything written, and a file that cannot be written to (read-only media)
// is simply used without them.
void addMissingCodeIndexes(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type IN ('table', 'index')")))
        return;
    QStringList tables, indexes;
    while (q.next()) {
        tables << q.value(0).toString();
        indexes << q.value(1).toString();
    }
    q.finish();
    bool missing = false;
    for (const char *table : CodeTables) {
        const QString t = QLatin1String(table);
        if (tables.contains(t) && !indexes.contains(codeIndexName(t)))
            missing = true;
    }
    if (!missing || !tables.contains(QStringLiteral("IDE")))
        return;
    QString ignored;
    createCodeIndexes(db, &ignored);
}

bool configure(QSqlDatabase &db, QString *why)
{
    QSqlQuery q(db);
    // Reading the schema proves the file really is a database, not just any file.
    const bool ok = q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"))
                    && q.exec(QStringLiteral("PRAGMA synchronous=FULL"))
                    && q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!ok && why)
        *why = q.lastError().text();
    q.finish();
    return ok;
}

bool createTable(QSqlDatabase &db, const QString &table, const QStringList &textFields,
                 const QStringList &integerFields, QString *error)
{
    QStringList columns{quoted(db, hiddenKey()) + QStringLiteral(" INTEGER PRIMARY KEY")};
    for (const QString &f : textFields)
        columns << quoted(db, f) + QStringLiteral(" TEXT");
    for (const QString &f : integerFields)
        columns << quoted(db, f) + QStringLiteral(" INTEGER");
    QSqlQuery q(db);
    return exec(q, QStringLiteral("CREATE TABLE %1 (%2)")
                       .arg(quoted(db, table), columns.join(QStringLiteral(", "))),
                error);
}

bool fillMain(QSqlDatabase &db, QString *error)
{
    const QStringList identity = {
        QStringLiteral("Code"),  QStringLiteral("FName"),  QStringLiteral("LName"),
        QStringLiteral("Jens"),  QStringLiteral("Sen"),    QStringLiteral("Taahol"),
        QStringLiteral("Tahsil"), QStringLiteral("Group"), QStringLiteral("Date"),
        QStringLiteral("Time"),  QStringLiteral("TafF"),   QStringLiteral("TafM"),
        QStringLiteral("Tafkoli"),
    };
    const QStringList answers = QStringList{QStringLiteral("Code")} + answerFields();
    if (!createTable(db, QStringLiteral("IDE"), identity, {}, error)
        || !createTable(db, QStringLiteral("psps"), answers, {}, error)
        || !createTable(db, QStringLiteral("Answer"), answers, {}, error)
        || !createTable(db, QStringLiteral("QU"), {QStringLiteral("ID"), QStringLiteral("QUS")}, {}, error))
        return false;

    if (!createCodeIndexes(db, error))
        return false;

    const QStringList questions = defaultQuestions();
    if (questions.size() != Questionnaire::ItemCount)
        return fail(error, QStringLiteral("متن سوالات پرسشنامه کامل نيست"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO QU (ID, QUS) VALUES (?, ?)"));
    for (int i = 0; i < questions.size(); ++i) {
        insert.addBindValue(QString::number(i + 1));
        insert.addBindValue(questions.at(i));
        if (!insert.exec())
            return fail(error, insert.lastError().text());
    }
    return true;
}

bool fillSettings(QSqlDatabase &db, QString *error)
{
    const QStringList fields = {
        QStringLiteral("Name"), QStringLiteral("Adress"), QStringLiteral("T1"), QStringLiteral("T2"),
        QStringLiteral("T3"),   QStringLiteral("T4"),     QStringLiteral("T5"), QStringLiteral("T6"),
        QStringLiteral("T11"),
    };
    if (!createTable(db, QStringLiteral("Theme"), fields, {QStringLiteral("Check1")}, error))
        return false;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO Theme (Name, Adress, T11, Check1) VALUES (?, ?, ?, 0)"));
    insert.addBindValue(QStringLiteral("کلينيک روانشناسي"));
    insert.addBindValue(QStringLiteral("نشاني کلينيک را در تنظيمات وارد کنيد"));
    insert.addBindValue(QStringLiteral("کد آزمودني"));
    if (!insert.exec())
        return fail(error, insert.lastError().text());
    return true;
}

} // namespace

QString mainFileName() { return QStringLiteral("Velstore.skn"); }
QString settingsFileName() { return QStringLiteral("Theme.adz"); }
QString mainPath() { return ProgramFolder::file(mainFileName()); }
QString settingsPath() { return ProgramFolder::file(settingsFileName()); }
QString hiddenKey() { return QStringLiteral("RecNo"); }

const QStringList &answerFields()
{
    static const QStringList fields = [] {
        QStringList names;
        for (int i = 1; i <= Questionnaire::ItemCount; ++i)
            names << QString::number(i);
        return names;
    }();
    return fields;
}

QStringList defaultQuestions()
{
    QFile file(QStringLiteral(":/velora/questions.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

bool createMain(const QString &path, QString *error)
{
    return createWith(path, error, fillMain);
}

bool createSettings(const QString &path, QString *error)
{
    return createWith(path, error, fillSettings);
}

bool connect(const QString &connectionName, const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(path));
    if (!info.isFile() || !info.isReadable())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي قابل خواندن نيست:\n%1").arg(path));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2")
                               .arg(path, db.lastError().text()));
    QString why;
    if (!configure(db, &why)) {
        db.close();
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي خراب است يا قابل خواندن نيست:\n%1\n%2")
                               .arg(path, why));
    }
    addMissingCodeIndexes(db);
    return true;
}

// --- Shared connections ---------------------------------------------------

namespace {

struct Share
{
    QString path;
    int users = 0;
};

QHash<QString, Share> &shares()
{
    static QHash<QString, Share> registry;
    return registry;
}

// Transactions open on each connection, for nesting guards as savepoints.
QHash<QString, int> &transactionDepth()
{
    static QHash<QString, int> depth;
    return depth;
}

// What to take back on a rollback, per connection, in the order registered.
QHash<QString, QVector<std::function<void()>>> &undoSteps()
{
    static QHash<QString, QVector<std::function<void()>>> steps;
    return steps;
}

// Runs (latest first) and forgets the undo steps registered after the mark.
void undoSince(const QString &connection, int mark)
{
    auto &steps = undoSteps()[connection];
    while (steps.size() > mark) {
        const std::function<void()> undo = steps.takeLast();
        undo();
    }
}

QString connectionNameFor(const QString &path)
{
    const QByteArray key = QFileInfo(path).absoluteFilePath().toUtf8();
    return QStringLiteral("velora_")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

} // namespace

QString acquire(const QString &path, QString *error)
{
    const QString name = connectionNameFor(path);
    Share &share = shares()[name];
    if (share.users == 0) {
        if (QSqlDatabase::contains(name))
            QSqlDatabase::removeDatabase(name);
        QString why;
        if (!connect(name, path, &why)) {
            if (QSqlDatabase::contains(name))
                QSqlDatabase::removeDatabase(name);
            shares().remove(name);
            fail(error, why);
            return QString();
        }
        share.path = path;
    }
    ++share.users;
    return name;
}

void release(const QString &connectionName)
{
    auto it = shares().find(connectionName);
    if (it == shares().end())
        return;
    if (--it->users > 0)
        return;
    shares().erase(it);
    transactionDepth().remove(connectionName);
    undoSteps().remove(connectionName);
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QSqlDatabase connection(const QString &connectionName, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isOpen())
        return db;
    const QString path = shares().value(connectionName).path;
    if (!db.isValid() || path.isEmpty()) {
        fail(error, QStringLiteral("اتصال به بانک اطلاعاتي برقرار نيست"));
        return db;
    }
    QString why;
    if (!QFileInfo::exists(path)) {
        fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(path));
    } else if (!db.open()) {
        fail(error, QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2").arg(path, db.lastError().text()));
    } else if (!configure(db, &why)) {
        db.close();
        fail(error, QStringLiteral("فايل بانک اطلاعاتي خراب است يا قابل خواندن نيست:\n%1\n%2").arg(path, why));
    }
    return db;
}

int users(const QString &path)
{
    return shares().value(connectionNameFor(path)).users;
}

void closeAll()
{
    for (auto it = shares().cbegin(); it != shares().cend(); ++it) {
        QSqlDatabase db = QSqlDatabase::database(it.key(), false);
        db.close();
    }
    transactionDepth().clear();
    undoSteps().clear();
}

bool inTransaction(const QString &connectionName)
{
    return transactionDepth().value(connectionName) > 0;
}

void onRollback(const QString &connectionName, std::function<void()> undo)
{
    if (inTransaction(connectionName))
        undoSteps()[connectionName].push_back(std::move(undo));
}

namespace {

// One query on a file's shared connection, opened for the question only
// when nobody holds it.
template <typename Body>
bool ask(const QString &path, bool *ok, QString *error, Body body)
{
    QString why;
    const QString name = acquire(path, &why);
    bool answered = false;
    bool answer = false;
    if (!name.isEmpty()) {
        QSqlDatabase db = connection(name, &why);
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            answered = body(db, q) && q.next();
            if (answered)
                answer = q.value(0).toBool();
            else
                why = q.lastError().text();
            q.finish();
        }
        release(name);
    }
    if (ok)
        *ok = answered;
    if (!answered && error)
        *error = QStringLiteral("خواندن بانک اطلاعاتي ممکن نشد:\n%1\n%2").arg(path, why);
    return answer;
}

} // namespace

bool hasRecords(const QString &path, const QString &table, bool *ok, QString *error)
{
    return ask(path, ok, error, [&](QSqlDatabase &db, QSqlQuery &q) {
        return q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(quoted(db, table)));
    });
}

bool codeExists(const QString &path, const QString &table, const QString &code, bool *ok, QString *error)
{
    return ask(path, ok, error, [&](QSqlDatabase &db, QSqlQuery &q) {
        q.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 = ?)")
                      .arg(quoted(db, table), quoted(db, QStringLiteral("Code"))));
        q.addBindValue(code);
        return q.exec();
    });
}

// --- Transactions -----------------------------------------------------------

Transaction::Transaction(const QString &path)
{
    m_connection = acquire(path, &m_error);
    if (m_connection.isEmpty())
        return;
    QSqlDatabase db = connection(m_connection, &m_error);
    if (!db.isOpen())
        return;
    int &depth = transactionDepth()[m_connection];
    m_undoMark = int(undoSteps().value(m_connection).size());
    if (depth == 0) {
        m_active = db.transaction();
    } else {
        m_savepoint = QStringLiteral("velora_%1").arg(depth);
        QSqlQuery q(db);
        m_active = q.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
        if (!m_active)
            m_error = q.lastError().text();
    }
    if (m_active)
        ++depth;
    else if (m_error.isEmpty())
        m_error = db.lastError().text();
}

Transaction::~Transaction()
{
    rollback();
    if (!m_connection.isEmpty())
        release(m_connection);
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    bool ok;
    if (m_savepoint.isEmpty()) {
        ok = db.commit();
        if (!ok)
            m_error = db.lastError().text();
    } else {
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("RELEASE ") + m_savepoint);
        if (!ok)
            m_error = q.lastError().text();
    }
    if (!ok) {
        rollback();
        return false;
    }
    m_active = false;
    if (--transactionDepth()[m_connection] == 0)
        undoSteps().remove(m_connection); // stored for good: nothing to take back
    return true;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    --transactionDepth()[m_connection];
    undoSince(m_connection, m_undoMark);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return;
    if (m_savepoint.isEmpty()) {
        db.rollback();
    } else {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
        q.exec(QStringLiteral("RELEASE ") + m_savepoint);
    }
}

} // namespace Database
