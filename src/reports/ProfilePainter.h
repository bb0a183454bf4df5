#pragma once

#include "core/Questionnaire.h"
#include <QColor>
#include <QRectF>
#include <QString>

#include <array>

class QPainter;

// What the single-parent profile shows: the seventeen scale scores in the
// key's order (index 0 is scale 1), the total, the parent's unanswered count
// and the chart title, all as the scoring window handed them over.
struct SingleProfileValues {
    Questionnaire::ScaleScores scores;
    QString total;
    QString unanswered;
    QString title;
    // [1..17]: unanswered items per scale; a bar with any is drawn hatched
    // and the legend says why. [0] unused.
    std::array<int, Questionnaire::ScaleSlots> unansweredInScale{};
};

// Both parents side by side; scores in the key's order as above.
struct CoupleProfileValues {
    Questionnaire::ScaleScores father;
    Questionnaire::ScaleScores mother;
    QString fatherUnanswered;
    QString motherUnanswered;
    QString title;
    std::array<int, Questionnaire::ScaleSlots> fatherUnansweredInScale{};  // [1..17] as above
    std::array<int, Questionnaire::ScaleSlots> motherUnansweredInScale{};
};

// The parts a capture for printing or export may leave out.
struct ProfileParts {
    bool title = true;
    bool unanswered = true;   // captions and values of the unanswered counts
    // Texts written with the Persian yeh and keheh, for reports and documents;
    // the windows keep the program's own letters.
    bool documentLetters = false;
};

// Draws a profile chart from its scores. The painter must already be scaled
// so that one unit is one twip, with the origin at the window's client
// top-left corner; the same code then serves the window, a picture and a
// printer page at full resolution. The button bar is not drawn: the windows
// have real buttons there.
class ProfilePainter
{
public:
    // The charts' extents in twips; the windows add their button row under them.
    static constexpr int SingleWidth = 11640;   // single-parent chart
    static constexpr int SingleHeight = 10305;
    static constexpr int CoupleWidth = 11760;   // father-and-mother chart
    static constexpr int CoupleHeight = 9750;

    // Twips per unit of score: 8000 over the scale's axis maximum, rounded
    // the way the chart has always used it; 0 outside 1..17.
    static double widthFactor(int scale);
    static double totalWidthFactor();   // 7995 over 432

    // Bar lengths in twips: the score's leading number times the factor,
    // multiplied in double precision and kept in single precision.
    static float singleBarWidth(int scale, const QString &score);
    static float totalBarWidth(const QString &total);
    static float coupleBarWidth(int scale, const QString &score);

    // Where the bars stand (twips); scale 0 is the total. A negative score
    // gives an empty rectangle at the bar's start.
    static QRectF singleBarRect(int scale, const QString &score);
    static QRectF coupleBarRect(int scale, bool mother, const QString &score);

    // True when any of scales 1..17 has unanswered items.
    static bool anyIncomplete(const std::array<int, Questionnaire::ScaleSlots> &unansweredInScale);
    // The legend's words for a hatched bar.
    static QString incompleteLegend();
    // Where the legend of the hatched bars stands (twips): the windows keep
    // their buttons clear of it.
    static QRectF singleLegendPlace();
    static QRectF coupleLegendPlace();

    static void paintSingle(QPainter &p, const SingleProfileValues &v, ProfileParts parts = {});
    static void paintCouple(QPainter &p, const CoupleProfileValues &v, ProfileParts parts = {});

    // The chart's colours, given the way the windows were designed (&H00BBGGRR&).
    static QColor fromVbColour(quint32 bgr);
    static QColor scaleBarColour();    // single-parent scale bars
    static QColor totalBarColour();    // single-parent total bar, also the father's bars
    static QColor fatherBarColour();
    static QColor motherBarColour();
};
