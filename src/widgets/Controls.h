#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The plain controls every window is built of, named (member name and object
// name alike, so tests and accessibility tools find them) and in the usual
// caption font. Buttons are never default buttons by accident: Enter belongs
// to the button a window names as its default.
QPushButton *captionButton(QWidget *parent, const char *name, const QString &caption);
QLabel *captionLabel(QWidget *parent, const char *name, const QString &text = QString());
QLineEdit *captionBox(QWidget *parent, const char *name);
