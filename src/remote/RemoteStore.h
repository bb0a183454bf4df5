#pragma once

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
    enum Parent { Father, Mother };

    explicit RemoteStore(QObject *parent = nullptr);
    ~RemoteStore() override;

    // Only on the store's thread.
    bool open(QString *error);
    void close();
    // The 72 answers of each parent ("" for unanswered, also without a record).
    bool read(const QString &code, QStringList *father, QStringList *mother, QString *error);
    // One answer, "1" ... "6", into field "item" of the parent's record
    // (psps for the father, Answer for the mother); a missing record is made.
    bool store(const QString &code, Parent parent, int item, const QString &value, QString *error);

private:
    QString m_connection;
};
