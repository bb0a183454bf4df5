#include "widgets/DesignFont.h"

#include <QFontDatabase>
#include <QHash>

namespace {

struct Resolved
{
    QString family;   // the family that really draws it
    double scale = 1; // size correction for a stand-in
};

// Which family draws a designed family, worked out once per family: font
// matching is costly and every window asks for the same few families.
const Resolved &resolve(const QString &family)
{
    static QHash<QString, Resolved> cache;
    auto it = cache.constFind(family);
    if (it != cache.constEnd())
        return *it;
    Resolved r{family, 1.0};
    const bool persianDesign = family == QLatin1String("B Nazanin") || family == QLatin1String("B Titr")
                               || family == QLatin1String("Arabic Transparent");
    const QString standIn = QFont::substitute(family);
    // Asking the font database by name costs nothing; matching a QFont would
    // load a whole font engine for a size nobody draws with.
    if (standIn != family && !QFontDatabase::hasFamily(family)) {
        // The real family is missing: ask for the stand-in by name so the font
        // machinery does not search for the missing one again at every use.
        r.family = standIn;
        if (persianDesign)
            r.scale = 0.82;
    }
    return *cache.insert(family, r);
}

} // namespace

QFont designFont(const QString &family, double points, bool bold)
{
    const Resolved &r = resolve(family);
    QFont font(r.family);
    font.setPointSizeF(points * r.scale);
    font.setBold(bold);
    return font;
}

QFont captionFont(double points, bool bold)
{
    return designFont(QStringLiteral("B Nazanin"), points, bold);
}
