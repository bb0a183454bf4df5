#pragma once

#include "core/ClinicSettings.h"

#include <QString>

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

// Every text of the profile report, named after the report's labels. The
// report binds nothing to the database: the printing window fills this.
struct ProfileReportData {
    bool logo = false;        // Image4 gets the clinic logo
    QString clinicName;       // Label9
    QString codeWord;         // Label2: the clinic's own word, never the design "کد:"
    QString code;             // Label15
    QString fullName;         // Label16: first name + " " + last name
    QString age;              // Label19
    QString sex;              // Label20
    QString maritalStatus;    // Label21
    QString education;        // Label22
    QString date;             // Label8
    QString clinicAddress;    // Label11
    QString clinicDetails;    // Label12
    QString unanswered;       // Label14
    // The father-and-mother report prints both parents' counts, each named
    // ("پدر 0، مادر 5"), in a wider place: the date moves left to make room.
    bool bothParentsCounted = false;
    QString incompleteScales; // a line per parent naming its incomplete scales; empty when none
    QString interpretation;   // Label17: only when printing with it
    // The interpretation is the program's own text, built for this print
    // because no clinician has saved one: the report says so above it, so
    // that it is never signed as the clinician's reading.
    bool interpretationUnreviewed = false;
    static QString unreviewedMark();
    // Whose profile it is: «پدر», «مادر» or «پدر و مادر». The report's
    // title and its file names carry it, so that a father's page is never
    // taken for the mother's.
    QString parent;
    static QString parentOf(bool father, bool mother);
    // "نيمرخ پدر - Velora-72": the questionnaire and the parent, the line
    // under the clinic's name; "Velora-72" alone when no parent is given.
    QString title() const;

    // The print mode: the report with the interpretation ("2") or without
    // it ("1"), which leaves Label17 empty.
    enum class PrintMode { WithoutInterpretation, WithInterpretation };
    static ProfileReportData fill(const ClinicRecord &clinic, const ExamineeIdentity &examinee,
                                  const QString &unanswered, PrintMode printMode,
                                  const QString &interpretation);
};
