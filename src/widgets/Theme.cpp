#include "widgets/Theme.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace Theme {

bool apply(QWidget *window, int number)
{
    const std::optional<Skin> skin = Skin::load(skinFile(number));
    if (!skin)
        return false;
    window->setStyleSheet(skin->styleSheet(window->objectName()));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(skin->colour(QStringLiteral("window"), palette.color(QPalette::Window).name())));
    palette.setColor(QPalette::WindowText,
                     QColor(skin->colour(QStringLiteral("text"), palette.color(QPalette::WindowText).name())));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setProperty("veloraTheme", number);
    return true;
}

bool applyCurrent(QWidget *window, QString *error)
{
    const std::optional<int> number = readSelection(error);
    if (!number)
        return false;
    apply(window, *number);
    return true;
}

bool change(QWidget *mainWindow, int number, QString *error)
{
    apply(mainWindow, number);
    // Opening the theme panel shows the current number without choosing
    // anything: the file is only written for a real change.
    if (readSelection() == number)
        return true;
    return writeSelection(number, error);
}

} // namespace Theme
