#pragma once

#include "core/AnswerRecords.h"
#include "core/AuditLog.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The tablet page's reads and writes of answer records, on a thread of the
// server's own with a database connection opened and closed on that thread
// (Qt's connections belong to the thread that opened them). The server's
// request threads hand each call over and wait for it.
class RemoteStore : public QObject
{
    Q_OBJECT
public:
    explicit RemoteStore(QObject *parent = nullptr);
    ~RemoteStore() override;

    // Only on the store's thread.
    bool open(QString *error);
    void close();
    // Both answer records of the code, read through the domain layer.
    bool read(const QString &code, AnswerRecords::Answers *answers, QString *error);
    // One answer 1..6 to an item 1..72, stored through the domain layer (a
    // missing record is made) with its row in the log («تبلت») in the same
    // transaction; open windows are told by its notifier.
    bool store(const QString &code, AnswerRecords::Parent parent, int item, int value, QString *error);
    // Answers of several examinees together, in one transaction: each
    // examinee's answers with their row in the log. All or none; false with
    // *error when none was stored.
    struct Answer
    {
        QString code;
        AnswerRecords::Parent parent;
        int item;
        int value;
    };
    bool storeTogether(const QList<Answer> &answers, QString *error);
    // A row of the log on the store's connection, in a transaction of its own.
    bool record(AuditLog::Action action, const QString &code, const QString &detail, QString *error);

private:
    QString m_connection;
};
