#pragma once

#include "core/ProfileReportData.h"
#include "core/Questionnaire.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>

class QFrame;
class QPushButton;
class QWidget;

// What both profile windows build alike: the white, borderless button bar
// under the chart with its coloured buttons, and the examinee's identity line.
namespace ProfileWindowParts {

// A chart window's title: the chart's own title and whose chart it is, so
// that two examinees' windows side by side, or in the task bar, are told apart.
QString windowTitle(const QString &chartTitle, const ExamineeIdentity &examinee);

// The bar, placed in twips on the window.
QFrame *buttonBar(QWidget *window, int left, int top, int width, int height);

// One button of the bar, placed in twips inside it. The design fonts'
// stand-in runs wider than the faces the buttons were sized for; a caption
// that would be cut is drawn a little smaller.
QPushButton *button(QWidget *bar, const char *name, const QString &caption, const QFont &font,
                    const QColor &colour, int left, int top, int width, int height);

// The single-parent window's line: "كد  " + code, the common part, the date
// and the unanswered count.
QString singleIdentityLine(const ExamineeIdentity &examinee, const QString &unanswered);
// The father-and-mother window's line: "كد آزمودني " + code and the common part.
QString coupleIdentityLine(const ExamineeIdentity &examinee);

// The report's line naming one parent's incomplete scales with their
// unanswered items: "مقياس هاي ناقص پدر: ... (2 بي پاسخ)، ..."; empty when
// every scale is complete. unansweredInScale is indexed [1..17].
QString incompleteScalesLine(bool father, const std::array<int, Questionnaire::ScaleSlots> &unansweredInScale);

} // namespace ProfileWindowParts
