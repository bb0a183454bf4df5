#include "core/AnswerRecords.h"

#include "core/AuditLog.h"
#include "core/Database.h"
#include "core/SharedConnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <mutex>

namespace AnswerRecords {

namespace {

constexpr Parent BothParents[] = {Parent::Father, Parent::Mother};

QString answerText(int value)
{
    return QString::number(value);
}

QString readFailed(Parent parent, const QString &why)
{
    return QStringLiteral("خواندن جدول %1 ممکن نشد: %2").arg(table(parent), why);
}

QString writeFailed(Parent parent, const QString &why)
{
    return QStringLiteral("نوشتن در جدول %1 ممکن نشد: %2").arg(table(parent), why);
}

Failure refusedBy(Parent parent, const QString &text)
{
    Failure f;
    f.recordRefused = true;
    f.refusedBy = parent;
    f.text = text;
    return f;
}

Failure otherFailure(const QString &text)
{
    Failure f;
    f.text = text;
    return f;
}

// An item and a value the records can hold; "" when they are, otherwise
// the message that refuses them.
QString outOfRange(int item, int value)
{
    if (item < 1 || item > Items)
        return QStringLiteral("شماره سوال %1 بيرون از 1 تا %2 است و پاسخي نوشته نشد.").arg(item).arg(Items);
    if (value < 1 || value > 6)
        return QStringLiteral("پاسخ %1 بيرون از 1 تا 6 است و پاسخي نوشته نشد.").arg(value);
    return QString();
}

QString codeMissing()
{
    return QStringLiteral("کد آزمودني خالي است و پاسخي نوشته نشد.");
}

// The key of the parent's record (the first row of the code), -1 when there
// is none. False with *why when it could not be read.
bool recordKey(QSqlDatabase &db, Parent parent, const QString &code, qint64 *key, QString *why)
{
    const QString rowKey = Database::quoted(db, Database::hiddenKey());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1 LIMIT 1")
                  .arg(rowKey, Database::quoted(db, table(parent)), Database::quoted(db, QStringLiteral("Code"))));
    q.addBindValue(code);
    if (!q.exec()) {
        *why = q.lastError().text();
        return false;
    }
    *key = q.next() ? q.value(0).toLongLong() : -1;
    return true;
}

// The key of the parent's record, made with only its code when there is
// none. Runs inside a transaction: the insert sits in a savepoint of its
// own, so that on a server, where another seat may make the record first
// and the insert is refused as a duplicate, the transaction goes on with
// that seat's record.
bool recordKeyMade(QSqlDatabase &db, Parent parent, const QString &code, qint64 *key, Failure *failure)
{
    QString why;
    if (!recordKey(db, parent, code, key, &why)) {
        *failure = refusedBy(parent, readFailed(parent, why));
        return false;
    }
    if (*key >= 0)
        return true;
    const QString savepoint = QStringLiteral("velora_answer_record");
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SAVEPOINT ") + savepoint)) {
        *failure = refusedBy(parent, writeFailed(parent, Database::errorText(q.lastError(), db.databaseName())));
        return false;
    }
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                  .arg(Database::quoted(db, table(parent)), Database::quoted(db, QStringLiteral("Code"))));
    q.addBindValue(code);
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        QSqlQuery undo(db);
        undo.exec(QStringLiteral("ROLLBACK TO ") + savepoint);
        undo.exec(QStringLiteral("RELEASE ") + savepoint);
        if (!Database::isDuplicate(error)) {
            *failure = refusedBy(parent, writeFailed(parent, Database::errorText(error, db.databaseName())));
            return false;
        }
    } else if (!q.exec(QStringLiteral("RELEASE ") + savepoint)) {
        *failure = refusedBy(parent, writeFailed(parent, Database::errorText(q.lastError(), db.databaseName())));
        return false;
    }
    if (!recordKey(db, parent, code, key, &why) || *key < 0) {
        *failure = refusedBy(parent, writeFailed(parent, why.isEmpty() ? QStringLiteral("رکورد ساخته نشد") : why));
        return false;
    }
    return true;
}

// Writes the items given (item -> value, 0 empties) into the parent's
// record, made when missing. One statement when the record exists, as it
// does for every answer but an examinee's first.
bool writeItems(QSqlDatabase &db, Parent parent, const QString &code, const QMap<int, int> &items, Failure *failure)
{
    const QString rowKey = Database::quoted(db, Database::hiddenKey());
    const QString tableName = Database::quoted(db, table(parent));
    QStringList sets;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        sets << Database::quoted(db, QString::number(it.key())) + QStringLiteral(" = ?");
    const auto update = [&](bool byCode, qint64 key) {
        QSqlQuery q(db);
        const QString which = byCode ? QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1 LIMIT 1)")
                                           .arg(rowKey, tableName, Database::quoted(db, QStringLiteral("Code")))
                                     : QStringLiteral("?");
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4")
                      .arg(tableName, sets.join(QStringLiteral(", ")), rowKey, which));
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            q.addBindValue(it.value() == 0 ? QVariant(QMetaType(QMetaType::QString)) : QVariant(answerText(it.value())));
        q.addBindValue(byCode ? QVariant(code) : QVariant(key));
        if (!q.exec()) {
            *failure = refusedBy(parent, writeFailed(parent, Database::errorText(q.lastError(), db.databaseName())));
            return -1;
        }
        return q.numRowsAffected();
    };
    if (!items.isEmpty()) {
        const int rows = update(true, -1);
        if (rows < 0)
            return false;
        if (rows > 0)
            return true;
    }
    qint64 key = -1;
    if (!recordKeyMade(db, parent, code, &key, failure))
        return false;
    return items.isEmpty() || update(false, key) >= 0;
}

bool readRecord(QSqlDatabase &db, Parent parent, const QString &code, Answers *answers, QString *why)
{
    QStringList fields;
    for (const QString &f : Database::answerFields())
        fields << Database::quoted(db, f);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4 LIMIT 1")
                  .arg(fields.join(QStringLiteral(", ")), Database::quoted(db, table(parent)),
                       Database::quoted(db, QStringLiteral("Code")), Database::quoted(db, Database::hiddenKey())));
    q.addBindValue(code);
    if (!q.exec()) {
        *why = readFailed(parent, q.lastError().text());
        return false;
    }
    const bool exists = q.next();
    answers->setRecord(parent, exists);
    for (int item = 1; item <= Items; ++item)
        answers->setText(parent, item, exists && !q.value(item - 1).isNull() ? q.value(item - 1).toString() : QString());
    return true;
}

// Runs body on the program's connection to its main database, in a
// transaction (a savepoint of one the caller has open).
template <typename Body>
bool inMainTransaction(Failure *failure, Body body)
{
    const QString path = Database::mainPath();
    Database::Transaction transaction(path);
    if (!transaction.isActive()) {
        *failure = otherFailure(transaction.error());
        return false;
    }
    QString why;
    const QString name = Database::acquire(path, &why);
    if (name.isEmpty()) {
        *failure = otherFailure(why);
        return false;
    }
    QSqlDatabase db = Database::connection(name, &why);
    const bool ok = db.isOpen() ? body(db) : (*failure = otherFailure(why), false);
    Database::release(name);
    if (!ok)
        return false;
    if (!transaction.commit()) {
        *failure = otherFailure(transaction.error());
        return false;
    }
    return true;
}

// Runs body in a transaction of its own on a connection the caller opened.
template <typename Body>
bool inOwnTransaction(QSqlDatabase &db, Failure *failure, Body body)
{
    if (!db.isOpen() || !db.transaction()) {
        *failure = otherFailure(db.lastError().text());
        return false;
    }
    if (!body(db)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *failure = otherFailure(Database::errorText(db.lastError(), db.databaseName()));
        db.rollback();
        return false;
    }
    return true;
}

bool storeBody(QSqlDatabase &db, const QString &code, Parent parent, int item, int value, Failure *failure)
{
    return writeItems(db, parent, code, QMap<int, int>{{item, value}}, failure);
}

// Writes the pending answers; with no answers pending at all, makes both
// records where missing.
bool commitBody(QSqlDatabase &db, const QString &code, const PendingAnswers &pending, const QString &logWhere,
                Failure *failure)
{
    for (Parent parent : BothParents)
        if ((pending.isEmpty() || !pending.items(parent).isEmpty())
            && !writeItems(db, parent, code, pending.items(parent), failure))
            return false;
    if (logWhere.isEmpty() || pending.isEmpty())
        return true;
    // Stored answers and their row in the log go together.
    Answers after;
    QString why;
    if (!read(db, code, &after, &why)) {
        *failure = otherFailure(why);
        return false;
    }
    const QString detail =
        AuditLog::answersDetail(logWhere, after.answered(Parent::Father), after.answered(Parent::Mother));
    if (!AuditLog::recordOn(db, AuditLog::Action::AnswersSaved, code, detail, &why)) {
        *failure = otherFailure(why);
        return false;
    }
    return true;
}

bool checkedPending(const QString &code, const PendingAnswers &pending, Failure *failure)
{
    if (code.isEmpty()) {
        *failure = otherFailure(codeMissing());
        return false;
    }
    for (Parent parent : BothParents) {
        const QMap<int, int> &items = pending.items(parent);
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            // 0 empties an item; any other value must be an answer.
            const QString refusal = outOfRange(it.key(), it.value() == 0 ? 1 : it.value());
            if (!refusal.isEmpty()) {
                *failure = refusedBy(parent, refusal);
                return false;
            }
        }
    }
    return true;
}

bool checkedAnswer(const QString &code, int item, int value, QString *error)
{
    const QString refusal = code.isEmpty() ? codeMissing() : outOfRange(item, value);
    if (refusal.isEmpty())
        return true;
    if (error)
        *error = refusal;
    return false;
}

} // namespace

QString table(Parent parent)
{
    return parent == Parent::Father ? QStringLiteral("psps") : QStringLiteral("Answer");
}

QString recordTitle(Parent parent)
{
    return parent == Parent::Father ? QStringLiteral("پاسخ هاي پدر") : QStringLiteral("پاسخ هاي مادر");
}

int Answers::value(Parent parent, int item) const
{
    const QString stored = text(parent, item);
    if (stored.size() != 1 || stored.at(0) < QLatin1Char('1') || stored.at(0) > QLatin1Char('6'))
        return 0;
    return stored.at(0).unicode() - '0';
}

QString Answers::text(Parent parent, int item) const
{
    if (item < 1 || item > Items)
        return QString();
    return m_texts[index(parent)].at(item - 1);
}

int Answers::answered(Parent parent) const
{
    int count = 0;
    for (int item = 1; item <= Items; ++item)
        if (value(parent, item) != 0)
            ++count;
    return count;
}

int Answers::answeredByBoth() const
{
    int count = 0;
    for (int item = 1; item <= Items; ++item)
        if (value(Parent::Father, item) != 0 && value(Parent::Mother, item) != 0)
            ++count;
    return count;
}

void Answers::setText(Parent parent, int item, const QString &text)
{
    if (item >= 1 && item <= Items)
        m_texts[index(parent)][item - 1] = text;
}

void PendingAnswers::applyTo(Answers *answers) const
{
    for (Parent parent : BothParents) {
        const QMap<int, int> &pending = items(parent);
        for (auto it = pending.cbegin(); it != pending.cend(); ++it)
            answers->setText(parent, it.key(), it.value() == 0 ? QString() : answerText(it.value()));
    }
}

bool read(const QString &code, Answers *answers, QString *error)
{
    Answers fresh;
    const bool ok = Database::onSharedConnection(Database::mainPath(), true, error, [&](QSqlDatabase &db, QString *why) {
        return read(db, code, &fresh, why);
    });
    if (ok)
        *answers = fresh;
    return ok;
}

bool read(QSqlDatabase &db, const QString &code, Answers *answers, QString *error)
{
    Answers fresh;
    QString why;
    for (Parent parent : BothParents) {
        if (!readRecord(db, parent, code, &fresh, &why)) {
            if (error)
                *error = why;
            return false;
        }
    }
    *answers = fresh;
    return true;
}

bool ensureRecords(const QString &code, Failure *failure)
{
    return commit(code, PendingAnswers(), QString(), failure);
}

bool ensureRecords(QSqlDatabase &db, const QString &code, Failure *failure)
{
    return commit(db, code, PendingAnswers(), QString(), failure);
}

bool storeAnswer(const QString &code, Parent parent, int item, int value, QString *error)
{
    if (!checkedAnswer(code, item, value, error))
        return false;
    Failure failure;
    if (!inMainTransaction(&failure, [&](QSqlDatabase &db) { return storeBody(db, code, parent, item, value, &failure); })) {
        if (error)
            *error = failure.text;
        return false;
    }
    changes()->announce(code);
    return true;
}

bool storeAnswer(QSqlDatabase &db, const QString &code, Parent parent, int item, int value, QString *error)
{
    if (!checkedAnswer(code, item, value, error))
        return false;
    Failure failure;
    if (!inOwnTransaction(db, &failure, [&](QSqlDatabase &on) { return storeBody(on, code, parent, item, value, &failure); })) {
        if (error)
            *error = failure.text;
        return false;
    }
    changes()->announce(code);
    return true;
}

bool commit(const QString &code, const PendingAnswers &pending, const QString &logWhere, Failure *failure)
{
    Failure local;
    Failure *f = failure ? failure : &local;
    if (!checkedPending(code, pending, f))
        return false;
    if (!inMainTransaction(f, [&](QSqlDatabase &db) { return commitBody(db, code, pending, logWhere, f); }))
        return false;
    if (!pending.isEmpty())
        changes()->announce(code);
    return true;
}

bool commit(QSqlDatabase &db, const QString &code, const PendingAnswers &pending, const QString &logWhere,
            Failure *failure)
{
    Failure local;
    Failure *f = failure ? failure : &local;
    if (!checkedPending(code, pending, f))
        return false;
    if (!inOwnTransaction(db, f, [&](QSqlDatabase &on) { return commitBody(on, code, pending, logWhere, f); }))
        return false;
    if (!pending.isEmpty())
        changes()->announce(code);
    return true;
}

bool commitWithin(QSqlDatabase &db, const QString &code, const PendingAnswers &pending, const QString &logWhere,
                  Failure *failure)
{
    Failure local;
    Failure *f = failure ? failure : &local;
    return checkedPending(code, pending, f) && commitBody(db, code, pending, logWhere, f);
}

void Notifier::announce(const QString &code)
{
    if (QThread::currentThread() == thread()) {
        emit stored(code);
        return;
    }
    QMetaObject::invokeMethod(this, [this, code] { emit stored(code); }, Qt::QueuedConnection);
}

Notifier *changes()
{
    static Notifier *notifier = nullptr;
    static std::once_flag made;
    std::call_once(made, [] {
        // Lives as long as the program: windows and worker threads may
        // announce until the very end.
        notifier = new Notifier;
        if (QCoreApplication *app = QCoreApplication::instance())
            notifier->moveToThread(app->thread());
    });
    return notifier;
}

} // namespace AnswerRecords
