#pragma once

#include <QString>

class QLabel;
class QLineEdit;

// Controls of a fixed size whose text comes from the user (a clinic name,
// an education): the text is never cut. A label shrinks its font, step by
// step down to a floor, until the text fits; whatever still does not fit
// is on the tool tip, which always carries the whole text when the font was
// shrunk or the text is longer than the control. A box shows the start of
// its text (for Persian, its right end) and the whole text as tool tip.
// Both follow every later change of the text.
namespace FitText {

constexpr int FloorPoints = 8;

void install(QLabel *label, int floorPoints = FloorPoints);
void install(QLineEdit *box, int floorPoints = FloorPoints);
// A box given a text it did not type shows where that text starts (for
// Persian, its right end), not its last characters.
void keepStartInView(QLineEdit *box);
// A label has no signal for a new text: its text is set through here.
void setText(QLabel *label, const QString &text);

} // namespace FitText
