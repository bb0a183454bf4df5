#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// The recycle bin of the main database: deleting an examinee moves the
// identity record and both answer records (the first of each with the code,
// as every window reads them) into the bin tables BinIDE, Binpsps and
// BinAnswer, every column kept, with the time of the deletion. A restore puts
// them back as they were, under their hidden keys where those are free. The
// main list, the research export, scoring and reports read IDE, psps and
// Answer only, so a binned examinee is nowhere else to be seen.
namespace RecycleBin {

// Entries older than this are emptied out by themselves.
constexpr int KeepDays = 30;

struct Entry
{
    QString entry;      // the bin's own name for it
    QString code;
    QString firstName;
    QString lastName;
    QString group;
    QDateTime deleted;  // UTC
};

// Moves the examinee with the code into the bin, in one transaction (a
// savepoint of one already open). False with *error when there is no such
// examinee or a write failed; nothing is moved then.
bool moveToBin(const QString &path, const QString &code, QString *error, const QDateTime &now = QDateTime());

// What the bin holds, the latest deletion first.
QVector<Entry> entries(const QString &path, bool *ok, QString *error);

enum class Restored { Done, CodeTaken, Gone, Failed };
// Puts an entry's records back. CodeTaken when the code belongs to another
// examinee now (nothing is changed); Gone when the entry is no longer there.
Restored restore(const QString &path, const QString &entry, QString *error);

// Removes every entry for good (*removed: how many). One transaction.
bool empty(const QString &path, int *removed, QString *error);
// Removes the entries deleted before now - KeepDays.
bool emptyExpired(const QString &path, int *removed, QString *error, const QDateTime &now = QDateTime());

} // namespace RecycleBin
