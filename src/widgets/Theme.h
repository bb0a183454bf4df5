#pragma once

#include "core/ThemeFiles.h"

class QWidget;

namespace Theme {

// The style sheet a skin gives a window of that object name.
QString styleSheet(const Skin &skin, const QString &windowName);

// Loads theme n and gives it to the window. A theme file that is missing or
// cannot be read leaves the window as it looks (false is returned).
bool apply(QWidget *window, int number);
// The load step of every themed window: read the selection, apply it.
// False (with the error) only when the selection file cannot be read.
bool applyCurrent(QWidget *window, QString *error = nullptr);
// A settings change: the window takes theme n at once and the selection file
// remembers it for every window opened afterwards. The file is written only
// when the number differs from what it holds; false (with the error) when it
// could not be written.
bool change(QWidget *mainWindow, int number, QString *error = nullptr);

} // namespace Theme
