#include "fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace Fonts {

QString family()
{
    return QStringLiteral("Velora Vazirmatn");
}

bool install()
{
    const int regular = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/VeloraVazirmatn-Regular.ttf"));
    const int bold = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/VeloraVazirmatn-Bold.ttf"));
    if (regular < 0 || bold < 0)
        return false;
    // The windows name the families they were designed with; where a machine
    // lacks them, our Persian family stands in.
    const QStringList designed = {
        QStringLiteral("B Nazanin"), QStringLiteral("B Titr"), QStringLiteral("Arabic Transparent"),
        QStringLiteral("Tahoma"),    QStringLiteral("Arial"),  QStringLiteral("MS Sans Serif"),
        QStringLiteral("Calibri"),
    };
    for (const QString &name : designed)
        QFont::insertSubstitution(name, family());
    return true;
}

} // namespace Fonts
