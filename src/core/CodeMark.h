#pragma once

#include <QString>

// The next examinee code to propose, and the highest code ever given.
//
// A code once given is never proposed again, even after its examinee was
// deleted and the recycle bin emptied: a printed report or a paper answer
// sheet marked with it would otherwise be taken for the next examinee's.
// The database keeps the highest code given (table CodeMark, one row),
// raised in the same transaction as every registration; the proposal is one
// more than that mark or than the last stored code, whichever is higher,
// and moves on past any code that is taken. It reads one row and a few
// indexed look-ups, however many examinees the clinic holds.
namespace CodeMark {

// The number a code stands for: its leading digits (0 without any),
// at most the longest code the program gives.
qint64 number(const QString &code);

// The code to propose for a new examinee of the main database at path.
// *proposal is "" when no code of at most Digits::MaxCodeLength digits is
// left (the clinician types one). False with *error when the database could
// not be read. On a server the proposal is reserved at once (the mark is
// raised to it), so two seats registering at the same time are never
// offered the same code.
bool propose(const QString &path, QString *proposal, QString *error);

// Raises the mark to the code's number. Runs on the file's shared
// connection, so inside an open Database::Transaction it belongs to it.
bool raise(const QString &path, const QString &code, QString *error);

// The mark as stored (0 for a file without one). False with *error when it
// could not be read.
bool highest(const QString &path, qint64 *mark, QString *error);

// For a database built from another file's rows (a restore): makes the mark
// of the SQLite file intoFile one row of one whole number (see
// Database::settleCodeMark), raised to its own codes and to what the SQLite
// files given (those that exist) know of the codes given: their sane marks
// and their codes, read without trusting their schema. An insane mark of a
// file given counts for nothing, so a restore puts right what an earlier
// one let in.
bool carryInto(const QString &intoFile, const QStringList &fromFiles, QString *error);

} // namespace CodeMark
