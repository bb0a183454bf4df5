#pragma once

#include <QString>

class QLabel;
class QWidget;

// What a screen reader announces for a control: its visible Persian caption.
namespace AccessibleNames {

// The caption as a name: the colon and the blanks around it dropped.
QString fromCaption(const QString &caption);
// The label becomes the box's buddy and its caption the box's accessible name.
void label(QLabel *caption, QWidget *box);
// A box without a label of its own: the name is given.
void name(QWidget *box, const QString &name);

} // namespace AccessibleNames
