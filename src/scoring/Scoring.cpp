#include "scoring/Scoring.h"

#include "core/AuditLog.h"

namespace Scoring {

using AnswerRecords::Parent;

Run score(const QString &code, const AnswerRecords::Answers &answers)
{
    Run run;
    run.code = code;
    run.answers = answers;
    run.found = answers.hasRecord(Parent::Mother);
    if (!run.found)
        return run;
    // The key reads the stored texts: an odd value of an old file counts the
    // way it always has.
    run.father = ScoringKey::score(answers.texts(Parent::Father));
    run.mother = ScoringKey::score(answers.texts(Parent::Mother));
    return run;
}

bool run(const QString &code, Run *result, QString *error)
{
    AnswerRecords::Answers answers;
    if (!AnswerRecords::read(code, &answers, error))
        return false;
    *result = score(code, answers);
    if (result->found)
        result->logged = AuditLog::record(AuditLog::Action::ScoringRun, code, logDetail(*result));
    return true;
}

QString unansweredMessage(const Run &run, Parent parent)
{
    const QString list = run.result(parent).unansweredList;
    if (!run.found || list.isEmpty())
        return QString();
    const QString intro = parent == Parent::Father
                              ? QStringLiteral("شما در قسمت مربوط به پدر، به سوالات زير پاسخ نداده ايد ")
                              : QStringLiteral("شما در قسمت مربوط به مادر، به سوالات زير پاسخ نداده ايد ");
    return intro + QStringLiteral("\n\n") + list;
}

QString logDetail(const Run &run)
{
    return QStringLiteral("نمره کل پدر %1، مادر %2").arg(run.father.total, run.mother.total);
}

} // namespace Scoring
