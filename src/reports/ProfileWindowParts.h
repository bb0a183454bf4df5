#pragma once

#include "core/ProfileReportData.h"

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QPushButton;
class QWidget;

// What both profile windows build alike: the white, borderless button bar
// under the chart with its coloured buttons, and the examinee's identity line.
namespace ProfileWindowParts {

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

} // namespace ProfileWindowParts
