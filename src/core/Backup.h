#pragma once

#include <QString>

class QDateTime;

#include <functional>

// Copies of the main database: a backup written to a file of the user's
// choice, and a backup brought back in place of the main database.
//
// A clinic's database holds years of clients' records, so every step here
// keeps what it must keep: a copy is written to a temporary file beside its
// target and renamed into place only when it is complete and checked, an
// earlier file under the target's name survives a failed copy, and a restore
// keeps the database it replaced under a dated name beside it.
namespace Backup {

// Called on the thread that runs the copy: before every chunk (every few
// milliseconds for a database's pages) with the bytes copied so far and the
// whole length, and once with done == total before the finished copy is
// flushed and checked. Returning false before the last chunk stops the copy
// (nothing is left behind). These functions block: a window runs them off
// its own thread (BackgroundJob), its between reporting to the job.
using Between = std::function<bool(qint64 done, qint64 total)>;

// Backs the database file up to target through SQLite's online backup, all
// pages read in one read transaction: the copy is one moment of the
// database, and with the write-ahead log every save of the program goes on
// meanwhile, however slow the target. The copy is a plain file of its own
// (rollback journal, no -wal beside it) and must pass the integrity check
// before it replaces anything. between is called every few milliseconds with
// the bytes copied and the whole length; false stops the backup. Failures
// read "پشتيبان گيري انجام نشد: " with the system's reason and target.
//
// For a clinic on a PostgreSQL server (Database::isOnServer) the backup is
// PostgreSQL's own: pg_dump in its custom format, connected as the program
// is (the password from libpq's password file, never asked for), one
// snapshot of the whole database. It is written to a temporary file beside
// target, must list every table of the program under pg_restore --list, is
// flushed to the disk and only then renamed over target. While pg_dump and
// the check run, between is called every few milliseconds with the bytes
// written so far and a total of 0 (the length is not known beforehand);
// returning false stops pg_dump and leaves nothing behind.
bool backupDatabase(const QString &database, const QString &target, const Between &between,
                    QString *error = nullptr);

// backupDatabase into a file the caller holds open and that has no name
// (the plain copy an encrypted backup seals): the same copy and checks, not
// flushed to the disk, which the sealed file is; nothing is renamed.
bool backupInto(const QString &database, int descriptor, const Between &between, QString *error = nullptr);

// The file ending of a backup: "mdbB" for the database file, "dump" for a
// clinic on a server.
QString backupSuffix(const QString &database);

// Why a clinic on a server is not restored from here, and how its
// administrator restores it (Persian).
QString serverRestoreRefusal();

// The PostgreSQL client program name ("pg_dump", "pg_restore"): the one of
// the highest version under /usr/lib/postgresql, else the one on PATH; ""
// when neither is installed.
QString serverTool(const QString &name);
// Takes the client programs from this folder alone ("" for the usual places
// again): for an installation of its own, and for tests.
void setServerToolFolder(const QString &folder);
// That folder itself, for a test to replace and put back (tests/support/HookGuard.h).
QString &serverToolFolder();

// Whether a file may be restored as a main database: an SQLite file whose
// schema is the program's own (Database::foreignSchema: the tables IDE,
// psps, Answer and QU with their columns, no trigger, view, other table or
// index) that passes the integrity check. False with a Persian reason.
bool isMainDatabase(const QString &file, QString *error = nullptr);
// The same for a file the caller holds open (shown names it in messages).
bool isMainDatabase(int descriptor, const QString &shown, QString *error = nullptr);

enum class RestoreResult {
    Restored,
    NotAMainDatabase,   // the chosen file is not a Velora main database; nothing touched
    InUse,              // a window of the program still holds the database open; nothing touched
    Failed,             // the copy or the swap failed; the database is as it was
};

// The step of a restore that touches the program's shared connections, which
// belong to the GUI thread: refused (InUse, with the reason in *error) while
// a window of the program holds the database open, else every connection is
// closed (each opens again when next used) and Restored is returned.
// restoreDatabase takes this step itself when it runs on the GUI thread; a
// window that runs the restore on a worker takes it first, on its own thread.
RestoreResult releaseConnections(const QString &database, QString *error = nullptr);

// Puts the backup's records in place of the database. Nothing of the
// backup's schema is taken: a file whose schema is not the program's own is
// refused, and the rows of its tables are copied (hidden keys kept) into a
// database the program builds itself beside the database (the backup, held
// open from the first check to the last row read, passing the integrity
// check meanwhile), flushed and renamed over the database in one step. The
// database must not be held open by this program or another one (InUse):
// its log is written into it and removed first, so no stale -wal is ever
// read into the restored file, and the log of who did what is carried over
// while it is held. A database that cannot be read (damaged) or is missing
// does not stop a restore from a good backup: a damaged one is kept aside
// as it is, with its -wal and -journal, and what can be read of its log is
// carried over; *notice then says in a line or two what could not be. The
// database it replaced stays beside it under a dated name, given back in
// *keptAs (empty when there was none). Failures read "بازگرداني انجام نشد: "
// with the system's reason and the database's name.
RestoreResult restoreDatabase(const QString &backup, const QString &database, const Between &between,
                              QString *keptAs = nullptr, QString *error = nullptr, QString *notice = nullptr);
// The same for a backup the caller holds open (an opened sealed backup, a
// file with no name); shown names it in messages.
RestoreResult restoreDatabase(int backupDescriptor, const QString &shown, const QString &database,
                              const Between &between, QString *keptAs = nullptr, QString *error = nullptr,
                              QString *notice = nullptr);

// Removes what a killed backup or restore left in the folder (see
// FileWrite::removeLeftovers: only what a writer certainly gone left).
void removeLeftovers(const QString &folder);

// How many examinees (records of IDE) a main database file holds: the
// database itself or a plain backup, looked at read-only, nothing written.
// -1 with the reason when the file cannot be read as one.
int examineeCount(const QString &file, QString *error = nullptr);

// The dated name the replaced database is kept under:
// "Velstore-before-restore-20261213-143005.skn" beside it; a second copy
// kept in the same second is "...-143005-2.skn", and so on.
QString keptName(const QString &database, const QDateTime &when, int copy = 1);

// Why the main database cannot be read (a damaged header or page): the
// reason, or "" when it reads (or is on a server, or missing).
QString damage(const QString &database);
// What the window and the command line say at the start on such a database:
// what happened and how to restore it.
QString damagedDatabaseText(const QString &database, const QString &why);

} // namespace Backup
