#pragma once

#include "core/Questionnaire.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class QSqlDatabase;

// An examinee's two answer records: the father's (table psps) and the
// mother's (table Answer), one row each, keyed by the examinee code. Every
// window, the command line and the tablet page read and write answers here,
// so the rules below hold wherever an answer comes from:
//
// - a record is made, with only its code, the first time an answer needs it;
// - every answer given is written, even one equal to what was read, so that
//   of two seats answering one item the later answer is the one stored;
// - what is written together is written in one transaction: all or nothing;
// - of two rows holding one code (old files) the first is the record.
//
// Each call has two forms. The plain one runs on the program's own connection
// to its main database and belongs to the GUI thread (inside a
// Database::Transaction the caller has open, it becomes part of it). The one
// taking a QSqlDatabase runs on a connection the caller opened on its own
// thread, in a transaction of its own there; the caller must not have one
// open on it.
namespace AnswerRecords {

enum class Parent { Father, Mother };

constexpr int Items = Questionnaire::ItemCount;

// The table that holds a parent's record, and the Persian name of that
// record for messages ("پاسخ هاي پدر").
QString table(Parent parent);
QString recordTitle(Parent parent);

// One examinee's answers as stored.
class Answers
{
public:
    // Whether the parent's record exists at all.
    bool hasRecord(Parent parent) const { return m_exists[index(parent)]; }
    // The answer 1..6 to an item 1..72; 0 when it is not answered (empty, or
    // anything else stored there), or for an item out of range.
    int value(Parent parent, int item) const;
    // The stored text, exactly as read ("" for an empty field): the scoring
    // key reads odd values of old files in its own lenient way.
    QString text(Parent parent, int item) const;
    QStringList texts(Parent parent) const { return m_texts[index(parent)]; }
    // How many items hold an answer 1..6.
    int answered(Parent parent) const;
    // How many items hold an answer of both parents.
    int answeredByBoth() const;

    void setRecord(Parent parent, bool exists) { m_exists[index(parent)] = exists; }
    void setText(Parent parent, int item, const QString &text);

private:
    static int index(Parent parent) { return parent == Parent::Father ? 0 : 1; }
    std::array<bool, 2> m_exists{};
    std::array<QStringList, 2> m_texts{QStringList(Items), QStringList(Items)};
};

// Answers given but not yet stored: per parent, item -> value, where 1..6 is
// an answer and 0 empties the item.
class PendingAnswers
{
public:
    void set(Parent parent, int item, int value) { m_items[index(parent)].insert(item, value); }
    bool has(Parent parent, int item) const { return m_items[index(parent)].contains(item); }
    int value(Parent parent, int item) const { return m_items[index(parent)].value(item); }
    const QMap<int, int> &items(Parent parent) const { return m_items[index(parent)]; }
    bool isEmpty() const { return m_items[0].isEmpty() && m_items[1].isEmpty(); }
    void clear()
    {
        m_items[0].clear();
        m_items[1].clear();
    }
    // The pending answers laid over stored ones.
    void applyTo(Answers *answers) const;

private:
    static int index(Parent parent) { return parent == Parent::Father ? 0 : 1; }
    std::array<QMap<int, int>, 2> m_items;
};

// Why a write failed. When one record refused it, refusedBy names that
// parent (recordRefused is true); otherwise the transaction, the connection
// or the log failed. text is in Persian.
struct Failure {
    bool recordRefused = false;
    Parent refusedBy = Parent::Father;
    QString text;
};

// Reads both records of the code. A record that does not exist reads as
// unanswered (hasRecord false). False with *error when they could not be read
// (the message names the table).
bool read(const QString &code, Answers *answers, QString *error);
bool read(QSqlDatabase &db, const QString &code, Answers *answers, QString *error);

// Makes both records of the code, with only the code, where they are missing.
bool ensureRecords(const QString &code, Failure *failure);
bool ensureRecords(QSqlDatabase &db, const QString &code, Failure *failure);

// Stores one answer: item 1..72, value 1..6. The parent's record is made when
// there is none. An item or a value out of range is refused with a Persian
// message and nothing is written.
bool storeAnswer(const QString &code, Parent parent, int item, int value, QString *error);
bool storeAnswer(QSqlDatabase &db, const QString &code, Parent parent, int item, int value, QString *error);

// Writes the pending answers of both parents together: a record is made
// where a parent's answers need one, every pending item is written, and,
// when logWhere is not
// empty, the log's row of the answers saved (logWhere says where they were
// given: "آزمون", "پاسخنامه") goes in the same transaction. Either all of it
// is stored or none; the caller keeps its pending answers until this
// succeeds. A value out of range is refused before anything is written.
bool commit(const QString &code, const PendingAnswers &pending, const QString &logWhere, Failure *failure);
bool commit(QSqlDatabase &db, const QString &code, const PendingAnswers &pending, const QString &logWhere,
            Failure *failure);
// The same inside a transaction the caller has opened on db and commits (a
// worker storing several examinees' answers in one transaction); telling the
// notifier is the caller's, once that commit succeeded.
bool commitWithin(QSqlDatabase &db, const QString &code, const PendingAnswers &pending, const QString &logWhere,
                  Failure *failure);

// Tells open windows that an examinee's answers were stored, wherever that
// happened. It lives in the GUI thread; stored() is emitted after every
// successful storeAnswer() and commit(), and reaches the GUI thread queued
// when the write ran on another thread.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Emits stored(code) in the notifier's own thread: at once there,
    // queued from any other.
    void announce(const QString &code);

signals:
    void stored(const QString &code);
};

// The one notifier. First used on any thread, it lives in the application's
// thread.
Notifier *changes();

} // namespace AnswerRecords
