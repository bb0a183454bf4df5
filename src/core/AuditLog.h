#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Who did what to whose record: one row per action that touches a person's
// record, kept in the main database beside the records themselves (table
// AuditLog; on a server the same table, where the seats may add rows but
// never change or remove one).
//
// A row holds the time (UTC), the action, the examinee's code (empty for an
// action on the whole clinic), a short detail, the user (the system user for
// the files; on a server the database login, which the server fills in
// itself) and the computer's name.
//
// The program only ever adds rows: there is no call here that changes or
// removes one.
class DataSource;
class QSqlDatabase;

namespace AuditLog {

enum class Action {
    Registration,        // an examinee registered
    IdentityChange,      // an examinee's details edited
    AnswersSaved,        // answers stored (test or answer sheet), with the number of items
    ScoringRun,          // an examinee scored
    InterpretationSaved, // an interpretation stored
    ReportPrinted,
    ReportPdf,
    ReportDocx,
    Export,              // research export, with the number of examinees
    Deletion,
    BinRestore,          // an examinee brought back from the recycle bin
    BinEmpty,            // the recycle bin emptied
    Backup,
    Restore,
    ServerMove,          // the clinic's files moved to a server
    AnswersSetAside,     // a second answer record under one code kept aside (older files)
    RemoteSession,       // a tablet session started or ended (the detail says which, and why it ended)
};

// The stable word stored for an action ("registration", ...), and the
// action of a stored word (false for a word this version does not know).
QString key(Action action);
bool fromKey(const QString &key, Action *action);
// The action's name as the log window and the CSV file show it (Persian).
// A word this version does not know is shown as stored.
QString title(const QString &key);
// Every action, in the order of the enum (for the window's filter).
QVector<Action> actions();

// Writes one row into the program folder's main database.
//
// Inside a Database::Transaction on that database the row belongs to the
// action's own transaction: false means the caller must not commit, so an
// action is never stored without its row. Outside one (an action that is
// not a write of the database: a report, an export, a backup) the row is
// written in a transaction of its own; when that fails the failure handler
// is told (the program shows it to the user) and false is returned, with
// the reason in *error.
bool record(Action action, const QString &code, const QString &detail, QString *error = nullptr);
// Writes one row on a connection the caller holds (one opened on a worker
// thread), inside whatever transaction is open there. False with *error.
bool recordOn(QSqlDatabase &db, Action action, const QString &code, const QString &detail, QString *error = nullptr);

// The rows of one write of an examinee's identity record (table IDE), which
// every window saves through its data source: a new record is a
// registration; changed interpretation fields (TafF, TafM, Tafkoli) are an
// interpretation saved, other changed fields an identity change, each
// naming the fields. As record(), in the write's transaction when there is one.
bool recordIdentityWrite(bool newRecord, const QStringList &fields, const QString &code, QString *error = nullptr);

// The detail of a report's row: which profile, and whether the
// interpretation went with it.
QString reportDetail(bool bothParents, bool withInterpretation);

// The detail of an answers row: where they were given ("آزمون" or
// "پاسخنامه") and how many items of each parent's record hold an answer
// (a parent without a record counts nothing).
QString answersDetail(const QString &where, const DataSource *father, const DataSource *mother);
// The same from the counts of answered items.
QString answersDetail(const QString &where, int fatherAnswered, int motherAnswered);

// The detail of an export's row: how many examinees, and where to.
QString exportDetail(int examinees, const QString &file);

// Who hears about a row that could not be written outside a transaction:
// the windows install a message box, the command line standard error.
// Without one, the failure goes to the program's warning log.
void setFailureHandler(std::function<void(const QString &message)> handler);
// The handler itself, for a test to replace and put back (tests/support/HookGuard.h).
std::function<void(const QString &message)> &failureHandler();

// The Persian message for a row that could not be written.
QString failureMessage(Action action, const QString &code, const QString &why);

// The user a row names on the SQLite files: the account the program runs as,
// from the system's own account records, never from the environment.
QString systemUser();

struct Entry {
    QString time;      // UTC, ISO 8601 ("2026-12-13T08:55:32.123Z")
    QString action;    // the stored word (see key())
    QString code;
    QString detail;
    QString user;
    QString computer;
};

struct Filter {
    QString code;      // empty: every examinee
    QDate from, to;    // local days, each end included; invalid: open
};

// The rows of the main database that pass the filter, oldest first. False
// with *error (Persian) when they could not be read.
bool read(const Filter &filter, QVector<Entry> *entries, QString *error = nullptr);

// The time of a row in the computer's own time zone, as the window shows it.
QString localTime(const QString &utc);

// The rows as CSV (UTF-8 with a byte-order mark, CRLF, Persian heads): any
// cell that would start a formula in a spreadsheet is kept as text with a
// leading apostrophe, and control characters other than line breaks are left
// out.
QByteArray csv(const QVector<Entry> &entries);

} // namespace AuditLog
