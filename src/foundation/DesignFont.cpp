#include "foundation/DesignFont.h"

#include <QFontInfo>

QFont designFont(const QString &family, double points, bool bold)
{
    QFont font(family);
    const bool persianDesign = family == QLatin1String("B Nazanin") || family == QLatin1String("B Titr")
                               || family == QLatin1String("Arabic Transparent");
    // Only when the real family is missing and our stand-in draws it.
    const bool standIn = persianDesign && QFontInfo(font).family() != family;
    font.setPointSizeF(standIn ? points * 0.82 : points);
    font.setBold(bold);
    return font;
}

QFont captionFont(double points, bool bold)
{
    return designFont(QStringLiteral("B Nazanin"), points, bold);
}
