#pragma once

#include <QFont>
#include <QString>

// A font as the windows were designed with it ("B Nazanin" 12 bold ...).
// The Persian design families are drawn by the bundled Persian family, whose
// letters are larger at the same point size; their sizes are scaled down so
// captions keep the room they were designed for.
QFont designFont(const QString &family, double points, bool bold = true);
// The usual caption font of the windows: "B Nazanin" 12 bold.
QFont captionFont(double points = 12, bool bold = true);
