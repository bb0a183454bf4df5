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
    // The palette carries the same colours, for what draws from it rather
    // than from the sheet (panels that name palette roles, message boxes,
    // the file dialog, selections).
    QPalette palette = window->palette();
    const struct { QPalette::ColorRole role; const char *key; } roles[] = {
        {QPalette::Window, "window"},         {QPalette::WindowText, "text"},
        {QPalette::Base, "input"},            {QPalette::AlternateBase, "panel"},
        {QPalette::Text, "inputText"},        {QPalette::Button, "button"},
        {QPalette::ButtonText, "buttonText"}, {QPalette::Highlight, "highlight"},
        {QPalette::HighlightedText, "highlightText"}, {QPalette::ToolTipBase, "input"},
        {QPalette::ToolTipText, "inputText"}, {QPalette::PlaceholderText, "disabledText"},
    };
    for (const auto &r : roles) {
        const QString value = skin->colour(QLatin1String(r.key));
        if (!value.isEmpty())
            palette.setColor(r.role, QColor(value));
    }
    const QString disabledText = skin->colour(QStringLiteral("disabledText"));
    if (!disabledText.isEmpty()) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, QColor(disabledText));
    }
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
