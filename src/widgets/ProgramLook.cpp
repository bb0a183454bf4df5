/*
 * Sets the application-wide style, layout direction and palette in one call, before any window is
 * built.
 */
#include "widgets/ProgramLook.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace ProgramLook {

void install()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Starts from Fusion's own palette, so every role except the highlight pair keeps the style's
    // colours.
    QPalette palette = QApplication::style()->standardPalette();
    // The Disabled group keeps the style's highlight.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, QColor(0x1f, 0x4e, 0x8c));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    QApplication::setPalette(palette);
}

} // namespace ProgramLook
