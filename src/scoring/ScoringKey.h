#pragma once

#include "core/Questionnaire.h"
#include <QString>
#include <QStringList>

#include <array>

// What scoring one parent's answers yields. Everything is kept as text, in
// exactly the form the scoring window shows it and hands it on, so that no
// window has to re-format a number (and an empty flagged count stays empty
// rather than turning into "0").
struct ParentResult {
    QString unansweredCount;               // "0" when none
    QString unansweredList;                // " 3   17  ": blank, number, two blanks per item
    Questionnaire::PerScale flaggedCount;  // [1..17]; empty (not "0") when none; [0] unused
    Questionnaire::PerScale flaggedList;   // [1..17]; " 18, 19, 20,"; [0] unused
    Questionnaire::PerScale score;         // [1..17]; "0" when every item is empty
    QString total;
    // [1..17]: how many of the scale's items were left unanswered, so that a
    // score built from fewer items than the scale has is never read as a
    // complete (and so low) score; [0] unused.
    std::array<int, Questionnaire::ScaleSlots> unansweredInScale{};

    // True when at least one item of the scale was left unanswered.
    bool isIncomplete(int scale) const
    {
        return scale >= 1 && scale <= Questionnaire::ScaleCount && unansweredInScale[scale] > 0;
    }
};

// The questionnaire's key: the seventeen schema scales, which items make up
// each, which answers flag an item, how a parent's answers are scored, and
// every way the program writes a scale's name. Nothing else in the program
// knows these facts.
class ScoringKey
{
public:
    static constexpr int ItemCount = Questionnaire::ItemCount;
    static constexpr int ScaleCount = Questionnaire::ScaleCount;

    static int scaleOfItem(int item);   // 1..17, 0 outside 1..72
    static int firstItem(int scale);    // 0 outside 1..17
    static int lastItem(int scale);     // 0 outside 1..17
    static int itemCount(int scale);    // 0 outside 1..17
    static int axisMaximum(int scale);  // 6 * itemCount: the highest possible score
    static QStringList flagAnswers(int scale);  // {"1","2"} for scale 1, {"5","6"} otherwise
    static bool isReversed(int scale);          // scale 1 counts answers from the other end

    // The scales as the profile charts stack them, top to bottom:
    // 1, 2, 3, 4, 6, 7, ..., 17 and then 5.
    static std::array<int, ScaleCount> chartOrder();

    // The number an answer text stands for: "1".."6" are the answers, empty
    // is 0; any other text is read leniently by its leading number.
    static long long answerValue(const QString &answer);

    // answers[0] is item 1; entries beyond the list's end count as empty.
    static ParentResult score(const QStringList &answers);

    // The canonical name (also the single-parent chart's caption) and the
    // variants some windows write instead.
    static QString scaleName(int scale);
    static QString scoringWindowName(int scale, bool mother);
    static QString coupleChartName(int scale);
    static QString interpretationName(int scale);
    static QString singleChartCaption(int scale);
};
