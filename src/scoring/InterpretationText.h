#pragma once

#include "core/Questionnaire.h"
#include <QString>

#include <array>

// The machine-made interpretation of one parent's profile: the identity line,
// a caution, the parent heading and one line per scale in the key's order,
// built from the flagged counts and lists exactly as the scoring window keeps
// them. The wording, blanks and CRLF line breaks are the program's own and
// saved interpretations are compared with them, so they must not drift.
class InterpretationText
{
public:
    // counts/lists are indexed [1..17] like the scoring window's result
    // boxes; index 0 is not read. An empty count means "no flagged item".
    static QString build(const QString &identityLine, bool father,
                         const Questionnaire::PerScale &counts,
                         const Questionnaire::PerScale &lists);

    static QString head(int scale);               // "- طرحواره ... : در "
    static QString parentHeading(bool father);
    static QString cautionLine();
    static QString noProblemText();               // ends the line of a scale without flagged items
    static QString countWord(int scale, bool father);  // the word after the count
    static QString verdict(int scale);            // ends the line of a scale with flagged items

    static QString lineBreak() { return QStringLiteral("\r\n"); }
};
