#pragma once

#include "core/BackgroundJob.h"

#include <QString>
#include <QVector>

// Moving a clinic from its program folder's two SQLite files to the
// PostgreSQL server its Velora-72.ini now names (Velora-72
// --migrate-to-postgresql).
//
// The clinic writes [Database] Engine=postgresql ... into the folder's
// Velora-72.ini and leaves Velstore.skn and Theme.adz where they are. From
// then on the program takes those two paths for the server, so the files are
// read here through a read-only SQLite connection of this move's own.
//
// Nothing is lost and nothing is half-moved: the files are only read; the
// server receives every examinee, answer and interpretation, the item
// statements and the settings record in one transaction, which is committed
// only when the server, read back inside it, holds exactly what the files
// hold (row counts and a checksum). A server that already holds an examinee
// is refused, and so is a file holding two examinees (or two answer records)
// under one code, which the server could not keep apart.
//
// The move is long work for a BackgroundJob: it reaches the server through
// a connection of its own, opened and removed on the thread it runs on, and
// never through the database's shared connections. A move cancelled before
// it committed is rolled back whole.
namespace ServerMove {

struct TableCount
{
    QString table;   // as the program names it: IDE, psps, Answer, QU, Theme
    qint64 rows = 0;
};

struct Outcome
{
    bool ok = false;
    QString error;               // Persian, the cause; may hold line breaks
    QVector<TableCount> counts;  // the rows moved, per table
    QString checksum;            // SHA-256 of what was moved, lower-case hex
    QString server;              // host:port/database
    bool cancelled = false;      // stopped through the job: the server holds what it held
};

// Moves the program folder's files to the server the folder's ini chooses.
// Any thread. With a control (the work of a BackgroundJob) it reports rows
// copied of rows to copy, and stops between batches when asked to, with
// nothing moved.
Outcome moveProgramFolder(BackgroundJob::Control *control = nullptr);

} // namespace ServerMove
