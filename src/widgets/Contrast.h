#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

// How well one colour reads on another, as the accessibility guidelines
// measure it: the relative luminance of each and the ratio between them
// (1:1 the same, 21:1 black on white). Text needs 4.5:1, indicators and
// borders 3:1.
namespace Contrast {

inline double luminance(const QColor &c)
{
    auto channel = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double ratio(const QColor &a, const QColor &b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace Contrast
