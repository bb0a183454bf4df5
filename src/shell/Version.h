#pragma once

#include <QString>

// The program's title and version, as the main window shows them and the
// update check compares them.
namespace Version {

constexpr int Major = 2;
constexpr int Minor = 3;
inline QString title() { return QStringLiteral("Velora"); }
inline QString shown() { return title() + QLatin1Char(' ') + QString::number(Major) + QLatin1Char('.') + QString::number(Minor); }

} // namespace Version
