#pragma once

#include "core/ProfileReportData.h"   // ExamineeIdentity
#include "core/Questionnaire.h"
#include <QString>

#include <array>

// What the scoring window hands to the single-parent profile: one parent's
// scores and the flagged items the interpretation is written from.
struct ParentProfile {
    bool father = true;
    Questionnaire::ScaleScores scores;        // index 0 is scale 1
    QString total;
    QString unanswered;                    // this parent's unanswered count
    Questionnaire::PerScale flaggedCounts; // [1..17] as the scoring run left them; [0] unused
    Questionnaire::PerScale flaggedLists;  // [1..17]; [0] unused
    // [1..17]: the scale's unanswered items; a scale with any is incomplete
    // and shown as such, never as a plain low score. [0] unused.
    std::array<int, Questionnaire::ScaleSlots> unansweredInScale{};
    ExamineeIdentity examinee;
};

// What the scoring window hands to the father-and-mother profile.
struct CoupleProfile {
    Questionnaire::ScaleScores father;        // index 0 is scale 1
    Questionnaire::ScaleScores mother;
    QString fatherUnanswered;
    QString motherUnanswered;
    std::array<int, Questionnaire::ScaleSlots> fatherUnansweredInScale{};  // [1..17] as above
    std::array<int, Questionnaire::ScaleSlots> motherUnansweredInScale{};
    ExamineeIdentity examinee;
};
