#pragma once

#include "core/ProfileReportData.h"   // ExamineeIdentity

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The clinic's rules for an examinee's identity record (table IDE): which
// fields it has, the code proposed to a new examinee, registering, reading,
// changing and removing one. The windows, the command line, the research
// export and the move to a server all come here, on either engine (an SQLite
// file or the clinic's server), so each rule is written once.
//
// Every function takes the main database's path (Database::mainPath() for
// the program folder's). A failure comes back as Persian text the caller can
// show as it is.
namespace Examinees {

// --- The identity fields ----------------------------------------------------
// The one list of the identity record's fields. The schema makes its columns
// from it (IDE and the recycle bin's BinIDE), messages name a field by its
// title, the command line and the research export read from it.
//
// Adding a field: an entry here, with the number of a new schema step, and
// that step in Database.cpp's list of steps (Database::addIdentityFields).
struct Field
{
    QString name;          // the column, as the program spells it
    QString title;         // how messages name it
    int step;              // the schema step that made the column
    QString exportName;    // the research export's variable; "" when not exported
    int exportColumn;      // its place among the export's identity columns; -1 when not exported
};

// In the order of the table's columns, Code first.
const QVector<Field> &fields();
// The names of the fields made by the schema steps up to the one given
// (every field without it).
QStringList fieldNames(int upToStep = -1);
// The field's title (the name matched without regard to case); "" for a
// name that is no identity field.
QString title(const QString &field);
// The fields the research export writes, in the order of its columns.
QVector<Field> exportedFields();

// --- One examinee -------------------------------------------------------------
struct Examinee
{
    QString code;
    // The other fields by name; a field missing here is empty.
    QHash<QString, QString> values;
    // Where the record was read from: its hidden key (-1 for one not stored)
    // and, on a server, the version read, so a change can tell whether
    // another seat saved the record meanwhile.
    qint64 key = -1;
    qint64 version = 0;

    // Any identity field, Code included ("" when empty). Names are matched
    // without regard to case.
    QString value(const QString &field) const;
    void set(const QString &field, const QString &value);
    // What the profile windows and the printed report show of the examinee.
    ExamineeIdentity identity() const;
};

// --- Proposing a code and registering -------------------------------------------

// The code to propose to a new examinee (see CodeMark::propose): "" when no
// code is left to propose, and the clinician types one. False with *error
// (a message for the user) when none could be proposed.
bool proposeCode(const QString &path, QString *proposal, QString *error);

struct Registration
{
    enum class Outcome {
        Done,            // the identity record and an empty mother record are stored
        Refused,         // the entry must be corrected (message; field names the one to correct, or "")
        TakenMeanwhile,  // another seat stored the code after it was checked; proposal holds the next free one
        Failed,          // nothing was stored (message says why)
    };
    Outcome outcome = Outcome::Failed;
    QString code;        // the code as checked and stored: blanks and Persian digits turned
    QString field;
    QString message;
    QString proposal;
};

// Registers a new examinee: the required fields, the code's length, a code
// held by another examinee or by one in the recycle bin are refused; then the
// identity record, an empty mother record (table Answer), the raised code
// mark and the log's row are stored in one transaction, or nothing is.
Registration registerExaminee(const QString &path, const Examinee &examinee);

// --- Reading, changing, removing --------------------------------------------------

enum class Found { Yes, No, Failed };

// The first identity record of the code, as every window reads it. Never
// writes to the database: a file is read on a read-only connection of its own.
Found read(const QString &path, const QString &code, Examinee *examinee, QString *error);

// An examinee with both answer records ("1" ... "72"; nullopt for a parent
// without a record), read at one moment of the database.
struct Whole
{
    Examinee examinee;
    std::optional<QStringList> father, mother;   // tables psps, Answer
};
Found readWhole(const QString &path, const QString &code, Whole *whole, QString *error);

enum class Changed {
    Done,
    SavedMeanwhile,   // another seat saved the record after it was read: nothing written
    Gone,             // the record is no longer there
    Failed,
};
// Writes the fields that differ between the record as read (*examinee) and
// as edited, with the log's rows, in one transaction. On a server a record
// saved by another seat since it was read is not written over. On Done
// *examinee becomes the record as stored. The code never changes.
Changed change(const QString &path, Examinee *examinee, const Examinee &edited, QString *error);

// Moves the examinee with the code and both answer records into the recycle
// bin, with the log's row, in one transaction. False with *error (the
// message for the user) when nothing was moved.
bool remove(const QString &path, const QString &code, QString *error);

} // namespace Examinees
