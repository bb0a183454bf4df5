#pragma once

#include <QString>

#include <functional>

// The examinees a browser grid shows: all of them (empty field), those
// whose first name, last name or group equals a value exactly, or those whose
// first or last name contains the value (contains), with the Arabic and
// Persian yeh and kaf and the three kinds of digits taken as one, as the
// browser's name boxes search.
struct ExaminationFilter {
    QString field;   // "", "FName", "LName" or "Group"
    QString value;
    bool contains = false;   // names only
};

// The research export: one row per examinee with the identity fields and,
// for each parent, the unanswered count, the seventeen scale scores and the
// total as the scoring key computes them from the stored answers; and a
// small summary file beside it with the number of examinees and the mean and
// standard deviation of every scale per group and parent.
//
// Both files are CSV by the common rules (fields holding a comma, a quote or
// a line break are quoted, quotes doubled), UTF-8 with a byte-order mark and
// CRLF line ends, so that spreadsheet programs open the Persian columns
// as Persian. Neither file is written unless the whole export succeeded.
namespace ResearchExport {

// Called every few hundred examinees with how many are done and how many
// there are. Returning false cancels the export; nothing is written then.
using Progress = std::function<bool(qint64 done, qint64 total)>;

struct Options {
    QString codeHead;    // the clinic's word for the examinee code; "کد آزمودني" when empty
};

struct Outcome {
    bool ok = false;
    bool cancelled = false;
    int examinees = 0;        // rows written
    QString summaryFile;      // where the summary went
    QString error;            // Persian, when !ok and not cancelled
};

// The summary's path for a data file: "study.csv" -> "study-summary.csv".
QString summaryFileName(const QString &csvFile);

// Whether a filter names a field the browser filters on (or none).
bool isValidFilter(const ExaminationFilter &filter);

// Exports from the main database: the file itself, opened read-only, or for
// a clinic kept on a server the program's connection to it (the file's path
// stands for it). The whole read is one moment of the database (a read
// transaction on the file, a read-only REPEATABLE READ one on the server),
// so an examinee added or changed meanwhile is either wholly in or wholly
// out. The same records give the same bytes from either.
Outcome exportCsv(const QString &mainDatabase, const ExaminationFilter &filter, const QString &csvFile,
                  const Progress &progress = {}, const Options &options = {});

// The same examinees and numbers as an SPSS data file (.sav), which SPSS,
// R and jamovi open with their labels: Latin variable names that stay the
// same from one export to the next (code, fname, lname, group, sex, age,
// marital, education, test_date_jalali, test_date, and per parent, f_ or
// m_, unanswered, s01..s17, total, s01_missing..s17_missing), the data
// file's Persian heads as variable labels, sex, marital status and group as
// numbers with value labels, the test date also as a Gregorian date, and
// system-missing (never 0) for a parent without answers, an age that is not
// a number and a date that cannot be read. Written only when complete.
Outcome exportSav(const QString &mainDatabase, const ExaminationFilter &filter, const QString &savFile,
                  const Progress &progress = {}, const Options &options = {});

} // namespace ResearchExport
