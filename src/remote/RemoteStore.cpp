#include "remote/RemoteStore.h"

#include "core/Database.h"

#include <QAtomicInteger>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>

RemoteStore::RemoteStore(QObject *parent) : QObject(parent)
{
    static QAtomicInteger<quint64> serial;
    m_connection = QStringLiteral("velora-remote-%1").arg(serial.fetchAndAddRelaxed(1));
}

RemoteStore::~RemoteStore() = default;

bool RemoteStore::open(QString *error)
{
    if (QSqlDatabase::contains(m_connection))
        return true;
    if (!Database::connect(m_connection, Database::mainPath(), error)) {
        QSqlDatabase::removeDatabase(m_connection);
        return false;
    }
    // While it is open a restore must not put the file aside under it.
    Database::holdOnOtherThread(Database::mainPath(), +1);
    return true;
}

void RemoteStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    Database::holdOnOtherThread(Database::mainPath(), -1);
}

bool RemoteStore::read(const QString &code, AnswerRecords::Answers *answers, QString *error)
{
    if (!open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (AnswerRecords::read(db, code, answers, error))
        return true;
    // A server restarted meanwhile: one more read on a new connection.
    if (db.driverName() == QLatin1String("QSQLITE"))
        return false;
    close();
    if (!open(error))
        return false;
    db = QSqlDatabase::database(m_connection, false);
    return AnswerRecords::read(db, code, answers, error);
}

bool RemoteStore::store(const QString &code, AnswerRecords::Parent parent, int item, int value, QString *error)
{
    if (!open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Each answer the device sends is one batch: the answer and its row in
    // the log are stored together or not at all, so no tablet answer is
    // ever without its row, whatever ends the program.
    AnswerRecords::PendingAnswers batch;
    batch.set(parent, item, value);
    AnswerRecords::Failure failure;
    if (AnswerRecords::commit(db, code, batch, QStringLiteral("تبلت"), &failure))
        return true;
    if (error)
        *error = failure.text;
    // A write is never repeated by itself (the device sees it refused and
    // taps again); a lost server connection is opened anew for that tap.
    if (db.driverName() != QLatin1String("QSQLITE") && !db.isOpen())
        close();
    return false;
}

bool RemoteStore::storeTogether(const QList<Answer> &answers, QString *error)
{
    if (!open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // In the order they came: a later answer to the same item wins.
    QStringList codes;
    QHash<QString, AnswerRecords::PendingAnswers> batches;
    for (const Answer &a : answers) {
        if (!batches.contains(a.code))
            codes << a.code;
        batches[a.code].set(a.parent, a.item, a.value);
    }
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    for (const QString &code : std::as_const(codes)) {
        AnswerRecords::Failure failure;
        if (!AnswerRecords::commitWithin(db, code, batches.value(code), QStringLiteral("تبلت"), &failure)) {
            db.rollback();
            if (error)
                *error = failure.text;
            return false;
        }
    }
    if (!db.commit()) {
        if (error)
            *error = Database::errorText(db.lastError(), db.databaseName());
        db.rollback();
        return false;
    }
    for (const QString &code : std::as_const(codes))
        AnswerRecords::changes()->announce(code);
    return true;
}

bool RemoteStore::record(AuditLog::Action action, const QString &code, const QString &detail, QString *error)
{
    if (!open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    return AuditLog::recordOn(db, action, code, detail, error);
}
