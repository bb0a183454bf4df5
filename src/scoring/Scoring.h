#pragma once

#include "core/AnswerRecords.h"
#include "scoring/ScoringKey.h"

#include <QString>

// The scoring run for one examinee: both answer records read, both parents
// scored with the key, the unanswered items named and the run written into
// the log. The scoring window asks for the code and shows what comes back;
// the scores themselves are never stored.
namespace Scoring {

struct Run {
    QString code;
    // False when the examinee has no mother's record: nobody to score (the
    // window says "no such person"). A missing father's record scores as
    // every item unanswered.
    bool found = false;
    AnswerRecords::Answers answers;
    ParentResult father;
    ParentResult mother;
    // False when the log's row of the run could not be written; the log's
    // failure handler has told the user then.
    bool logged = false;

    const ParentResult &result(AnswerRecords::Parent parent) const
    {
        return parent == AnswerRecords::Parent::Father ? father : mother;
    }
};

// Reads and scores the examinee of the code and, when found, writes the
// run's row into the log. False with *error (Persian, naming the table) only
// when the records could not be read.
bool run(const QString &code, Run *result, QString *error);

// Scores answers already read (no database).
Run score(const QString &code, const AnswerRecords::Answers &answers);

// The message that lists a parent's unanswered items, or "" when that
// parent answered every item.
QString unansweredMessage(const Run &run, AnswerRecords::Parent parent);

// The detail of the run's row in the log: both totals.
QString logDetail(const Run &run);

} // namespace Scoring
