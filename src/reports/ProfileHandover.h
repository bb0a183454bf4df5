#pragma once

#include "core/Questionnaire.h"
#include <QString>

#include <array>

// The examinee as the scoring window's details strip showed it when a chart
// was asked for. A profile window keeps its own copy, so it still knows whom
// it charts after the scoring window has closed or moved on.
struct ExamineeIdentity {
    QString code;
    QString firstName;
    QString lastName;
    QString sex;
    QString age;
    QString maritalStatus;
    QString education;
    QString date;
};

// What the scoring window hands to the single-parent profile: one parent's
// scores and the flagged items the interpretation is written from.
struct ParentProfile {
    bool father = true;
    Questionnaire::ScaleScores scores;        // index 0 is scale 1
    QString total;
    QString unanswered;                    // this parent's unanswered count
    Questionnaire::PerScale flaggedCounts; // [1..17] as the scoring run left them; [0] unused
    Questionnaire::PerScale flaggedLists;  // [1..17]; [0] unused
    ExamineeIdentity examinee;
};

// What the scoring window hands to the father-and-mother profile.
struct CoupleProfile {
    Questionnaire::ScaleScores father;        // index 0 is scale 1
    Questionnaire::ScaleScores mother;
    QString fatherUnanswered;
    QString motherUnanswered;
    ExamineeIdentity examinee;
};
