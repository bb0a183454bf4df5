#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>

// The two database files beside the program and what is in them.
//
// A clinic with several seats keeps both on one PostgreSQL server instead
// (Velora-72.ini, group [Database]; see DatabaseSettings.h). The paths of the
// two files in the program folder then stand for that server database: every
// function here takes them as before, and only this file knows which engine
// answers. Any other path (a backup copy, a file being restored) is always
// an SQLite file.
namespace Database {

QString mainFileName();       // "Velstore.skn": examinees, answers, interpretations, items
QString settingsFileName();   // "Theme.adz": the clinic's settings record

QString mainPath();           // in the program folder
QString settingsPath();

// The hidden surrogate key every table carries, so a row can be updated or
// deleted exactly even when two rows hold the same examinee code.
QString hiddenKey();
// The version a server keeps with each examinee, statement and settings
// record, raised by every save, so that a seat saving a record another seat
// changed meanwhile is refused. SQLite files, used by one seat, have none.
QString rowVersion();
// A field's name as the windows call it, for messages.
QString fieldTitle(const QString &field);

// A table or field name quoted for the connection's engine. The server keeps
// its names in lower case, so that a name written plainly in a query (IDE,
// Code) and a quoted one find the same column there too.
QString quoted(const QSqlDatabase &db, const QString &name);
// What an INSERT ends with so that the new row's key can be read, and the
// key read after it ran.
QString returningKey(const QSqlDatabase &db);
qint64 insertedKey(QSqlQuery &query);

// True when the database refused a write because a value it keeps unique
// (the examinee code on a server) is stored already.
bool isDuplicate(const QSqlError &error);

// A failed write in words for the user: when the disk of the file at path
// ran out of room (SQLite's "database or disk is full", or an I/O error on a
// disk with next to nothing left), that it is full and nothing was saved;
// otherwise the database's own text.
QString errorText(const QSqlError &error, const QString &path = QString());
QString diskFullText(const QString &path);

// True when the path is one of the program folder's two database files and
// the clinic keeps them on a server.
bool isOnServer(const QString &path);

// The schema's numbered steps, recorded in the table schema_version.
int schemaVersion();

// The answer fields "1" ... "72".
const QStringList &answerFields();

// The columns of one of the program's tables in an SQLite file, in the order
// the program makes them (the hidden key first); empty for any other name.
QStringList fileColumns(const QString &table);

// What makes an SQLite file other than a database this program made, in
// Persian ("" when nothing does): the main file (mainFile) holds IDE, psps,
// Answer and QU, the settings file Theme, each with exactly its columns,
// besides only the record of schema steps and the code indexes (and, in a
// file of this version, the recycle bin and the code mark, the log, the
// answer records kept aside, and the statistics SQLite's ANALYZE writes).
// The code mark must be one row of one whole number from 0 to HighestCode.
// A trigger, a view, a table or an index of the file's own would otherwise
// run or linger in the clinic's database. The connection should have
// "PRAGMA trusted_schema=OFF" set before it read anything.
QString foreignSchema(const QSqlDatabase &db, bool mainFile);

// --- The recycle bin and the highest code given ---------------------------
// BinIDE, Binpsps and BinAnswer hold the records of deleted examinees (see
// RecycleBin.h); CodeMark's one row holds the highest examinee code ever
// given, so that no code is proposed twice (see CodeMark.h).
const QStringList &binTables();
// The highest number a code may stand for: 18 nines, the longest code.
constexpr qint64 HighestCode = 999999999999999999LL;
// An SQL expression for the number a code column stands for (its leading
// digits), in the engine's dialect; not yet capped at HighestCode.
QString codeNumberSql(const QSqlDatabase &db, const QString &column);
// Raises the mark to the number given (never lowers it).
bool raiseCodeMark(QSqlDatabase &db, qint64 number, QString *error);
// Raises the mark to the highest code the examinee, answer and bin tables
// hold: after rows came in from elsewhere (a restore, a move to a server).
bool raiseCodeMarkToCodes(QSqlDatabase &db, QString *error);
// Makes the mark one whole number from 0 to HighestCode in one row (a text,
// a fraction, a number out of range or a row too many counts for nothing),
// then raises it to the codes held: for a file whose mark came from
// elsewhere. Never lowers a sane mark.
bool settleCodeMark(QSqlDatabase &db, QString *error);

// For a database file built from another file's rows (a restore; called
// once the rows are in): when one code holds two answer records, the schema
// step that keeps the first and puts the others aside (in KeptAnswers, with
// a log row) is taken again at the file's first open, so that the log rows
// follow the ones carried over. False with *error when the file could not be
// read or written.
bool settleAnswerRecordsAtFirstOpen(const QString &file, QString *error);

// Creates a database file with its tables and first contents. Refuses to
// touch a file that already exists: examinees are never overwritten.
// The file is readable and writable by its owner only. For a path that
// stands for the server, brings the server database's schema up to date
// (creating it in an empty database) and touches no record.
bool createMain(const QString &path, QString *error = nullptr);
// createMain into a file that exists already, empty (the caller made it and
// holds it open).
bool buildMainInto(const QString &path, QString *error = nullptr);
bool createSettings(const QString &path, QString *error = nullptr);

// The item statements the questionnaire ships with.
QStringList defaultQuestions();

// Opens a fresh connection to a database file under the given connection
// name, with write-ahead logging (the -wal and -shm files beside it) and full
// synchronous writes. Fails (with a Persian message naming the
// file) when the file does not exist or cannot be opened as a database.
bool connect(const QString &connectionName, const QString &path, QString *error);

// --- The shared connections -------------------------------------------
// Everything that reads or writes one database file in this process goes
// through one connection, opened on first use: opening SQLite is the costly
// part of a window's loading, and one connection lets a transaction cover
// every data source of the file.

// Takes a share of the file's connection, opening it when it is not open.
// Returns the connection's name, or "" with *error when it cannot be opened.
QString acquire(const QString &path, QString *error = nullptr);
// Gives a share back; the last one closes the connection.
void release(const QString &connectionName);
// The open connection of a name handed out by acquire(). A connection that
// closeAll() closed is opened again here, so a share stays usable.
QSqlDatabase connection(const QString &connectionName, QString *error = nullptr);
// After a failed query on a server: when the connection itself was lost (the
// server restarted, the network dropped) and no transaction is open on it,
// opens it anew and gives true, so that a read can be tried once more. A
// write is never repeated by itself: the seat sees it refused and saves again.
bool reconnectIfLost(const QString &connectionName);
// How many shares of the file's connection are held now, together with the
// connections threads of the program's own hold on it (see below).
int users(const QString &path);
// A connection a thread of the program's own opens on the file by itself
// (the tablet page's server stores answers on a thread of its own) is
// counted here while it is open, so that a restore is refused while it is:
// it would go on writing into the file that is put aside. Any thread.
void holdOnOtherThread(const QString &path, int delta);
// Closes every open connection of every file (shares stay valid and open
// again on their next use), so that a file can be replaced safely.
void closeAll();

// --- Questions answered without loading a table --------------------------
// Each is one query. A read that fails gives false and says why in *error,
// so a caller can tell "none" from "could not read".

// True when the table holds at least one record.
bool hasRecords(const QString &path, const QString &table, bool *ok = nullptr, QString *error = nullptr);
// True when a record of the table holds the code in its Code field.
bool codeExists(const QString &path, const QString &table, const QString &code, bool *ok = nullptr,
                QString *error = nullptr);

// --- One action, one transaction ------------------------------------------
// A guard over the file's connection: everything written through the file's
// data sources while it lives belongs to one transaction, committed by
// commit() and rolled back on every other way out of the scope. Guards nest
// (an inner one is a savepoint of the outer).
// While a guard is open on a connection, a data source that wrote through
// it registers how to take back what it now believes stored: a rollback runs
// these, so no source takes a rolled-back write for a saved one.
bool inTransaction(const QString &connectionName);
void onRollback(const QString &connectionName, std::function<void()> undo);

class Transaction
{
public:
    explicit Transaction(const QString &path);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // False when the transaction could not be begun (error() says why).
    bool isActive() const { return m_active; }
    // Makes every write of the guard permanent. False (with error()) when it
    // could not be; everything is then rolled back.
    bool commit();
    void rollback();
    QString error() const { return m_error; }

private:
    QString m_connection;
    QString m_savepoint;    // empty for the outermost guard
    int m_undoMark = 0;     // the undo steps registered before this guard
    QString m_error;
    bool m_active = false;
};

} // namespace Database
