#include "widgets/Theme.h"

#include <QColor>
#include <QMap>
#include <QStringList>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace Theme {

QString styleSheet(const Skin &skin, const QString &windowName)
{
    // Older theme files lack the state keys: each falls back to a colour the
    // file does have that stands out on the same grounds.
    const QString window = skin.colour(QStringLiteral("window"), QStringLiteral("#f4f5f7"));
    const QString text = skin.colour(QStringLiteral("text"), QStringLiteral("#1d2733"));
    const QString panel = skin.colour(QStringLiteral("panel"), QStringLiteral("#e6ebf2"));
    const QString panelText = skin.colour(QStringLiteral("panelText"), text);
    const QString button = skin.colour(QStringLiteral("button"), QStringLiteral("#3b5b85"));
    const QString buttonText = skin.colour(QStringLiteral("buttonText"), QStringLiteral("#ffffff"));
    const QString input = skin.colour(QStringLiteral("input"), QStringLiteral("#ffffff"));
    const QString inputText = skin.colour(QStringLiteral("inputText"), text);
    const QString highlight = skin.colour(QStringLiteral("highlight"), QStringLiteral("#3b5b85"));
    const QString highlightText = skin.colour(QStringLiteral("highlightText"), QStringLiteral("#ffffff"));
    const QString border = skin.colour(QStringLiteral("border"), QStringLiteral("#8592a3"));
    const QMap<QString, QString> c = {
        {QStringLiteral("NAME"), windowName},
        {QStringLiteral("window"), window},
        {QStringLiteral("text"), text},
        {QStringLiteral("panel"), panel},
        {QStringLiteral("panelText"), panelText},
        {QStringLiteral("button"), button},
        {QStringLiteral("buttonText"), buttonText},
        {QStringLiteral("buttonHover"), skin.colour(QStringLiteral("buttonHover"), button)},
        {QStringLiteral("buttonPressed"), skin.colour(QStringLiteral("buttonPressed"), button)},
        {QStringLiteral("input"), input},
        {QStringLiteral("inputText"), inputText},
        {QStringLiteral("highlight"), highlight},
        {QStringLiteral("highlightText"), highlightText},
        {QStringLiteral("header"), skin.colour(QStringLiteral("header"), text)},
        {QStringLiteral("border"), border},
        {QStringLiteral("disabled"), skin.colour(QStringLiteral("disabled"), window)},
        {QStringLiteral("disabledText"), skin.colour(QStringLiteral("disabledText"), text)},
        {QStringLiteral("indicator"), skin.colour(QStringLiteral("indicator"), inputText)},
        {QStringLiteral("focus"), skin.colour(QStringLiteral("focus"), text)},
        {QStringLiteral("inputBorder"), skin.colour(QStringLiteral("inputBorder"), inputText)},
    };
    // Sub-control positions are mirrored in right-to-left windows, so a group
    // box title placed "top left" stands at the top right, where Persian starts.
    // Only the generic classes are styled; windows that draw their own
    // colours (charts, answer panels) set them on the widget itself, which
    // takes precedence over the window's sheet.
    // The focus ring is a two-pixel border in the focus colour, drawn where a
    // control's border is; the padding gives up the extra pixel, so the
    // caption does not move when the focus arrives. A focused button also
    // takes the colours of a box: on a dark button a dark ring alone would
    // hardly show which button Enter presses.
    QString sheet = QStringLiteral(
        "QWidget#NAME { background-color: @window; color: @text; }\n"
        // Message boxes, input boxes and other dialogs the window owns take
        // its ground too: its label colour would not read on Qt's own grey.
        "QDialog { background-color: @window; color: @text; }\n"
        "QLabel { color: @text; background: transparent; }\n"
        "QLabel:disabled { color: @disabledText; }\n"
        "QFrame[veloraPanel=\"true\"], QGroupBox { background-color: @panel; color: @panelText;"
        " border: 1px solid @border; border-radius: 4px; }\n"
        "QFrame[veloraPanel=\"true\"] QLabel, QGroupBox QLabel, QGroupBox QRadioButton,"
        " QGroupBox QCheckBox, QFrame[veloraPanel=\"true\"] QCheckBox { color: @panelText; }\n"
        // A panel on the highlight colour (the settings menu): its own text,
        // a box's focus ring and indicator take the highlighted text's
        // colour, which the theme makes stand out there. A button's ring is
        // drawn on the button, not on the panel: it keeps the focus colour.
        "QFrame[veloraAccent=\"true\"] { background-color: @highlight; }\n"
        "QFrame[veloraAccent=\"true\"] > QLabel, QFrame[veloraAccent=\"true\"] > QCheckBox"
        " { color: @highlightText; }\n"
        "QFrame[veloraAccent=\"true\"] QCheckBox:focus { border-color: @highlightText; }\n"
        "QFrame[veloraAccent=\"true\"] QCheckBox::indicator { border-color: @highlightText;"
        " background-color: @highlight; }\n"
        "QFrame[veloraAccent=\"true\"] QCheckBox::indicator:checked { background-color: @highlightText; }\n"
        "QGroupBox::title { color: @panelText; subcontrol-origin: margin; subcontrol-position: top left;"
        " padding: 0 6px; }\n"
        "QPushButton { background-color: @button; color: @buttonText; border: 1px solid @border;"
        " border-radius: 4px; padding: 2px 6px; }\n"
        "QPushButton:focus { background-color: @input; color: @inputText; border: 2px solid @focus;"
        " padding: 1px 5px; }\n"
        "QPushButton:hover { background-color: @buttonHover; color: @buttonText; }\n"
        "QPushButton:pressed { background-color: @buttonPressed; color: @buttonText; }\n"
        "QPushButton:disabled { background-color: @disabled; color: @disabledText;"
        " border: 1px dashed @disabledText; }\n"
        "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox { background-color: @input; color: @inputText;"
        " border: 1px solid @inputBorder; padding: 1px; selection-background-color: @highlight;"
        " selection-color: @highlightText; }\n"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus"
        " { border: 2px solid @focus; padding: 0px; }\n"
        "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled,"
        " QSpinBox:disabled { color: @disabledText; }\n"
        "QLineEdit:read-only { background-color: @input; }\n"
        // A list opens below (or above) its box with every entry showing; the
        // menu-like popup the style would give it instead is placed over the
        // box and, with nothing chosen yet, showed one and a half entries
        // behind scroll arrows.
        "QComboBox { combobox-popup: 0; }\n"
        "QComboBox QAbstractItemView { background-color: @input; color: @inputText;"
        " selection-background-color: @highlight; selection-color: @highlightText; }\n"
        "QRadioButton, QCheckBox { border: 2px solid transparent; border-radius: 3px; spacing: 6px; }\n"
        "QRadioButton:focus, QCheckBox:focus { border: 2px solid @focus; }\n"
        "QRadioButton:disabled, QCheckBox:disabled { color: @disabledText; }\n"
        "QRadioButton::indicator, QCheckBox::indicator { width: 14px; height: 14px;"
        " border: 2px solid @indicator; background-color: @input; }\n"
        "QRadioButton::indicator { border-radius: 9px; }\n"
        "QCheckBox::indicator { border-radius: 2px; }\n"
        "QRadioButton::indicator:checked { background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5,"
        " fx:0.5, fy:0.5, stop:0 @indicator, stop:0.45 @indicator, stop:0.52 @input, stop:1 @input); }\n"
        "QCheckBox::indicator:checked { background-color: @indicator; border: 2px solid @indicator; }\n"
        "QCheckBox::indicator:checked:focus, QRadioButton::indicator:focus { border-color: @focus; }\n"
        "QLabel[veloraHeader=\"true\"] { color: @header; }\n"
        "QToolTip { background-color: @input; color: @inputText; border: 1px solid @inputBorder; }\n");
    // Longest keys first, so "@panelText" is never read as "@panel" + "Text".
    QStringList keys = c.keys();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &key : keys)
        sheet.replace(key == QLatin1String("NAME") ? key : QLatin1Char('@') + key, c.value(key));
    return sheet;
}

bool apply(QWidget *window, int number)
{
    const std::optional<Skin> skin = Skin::load(skinFile(number));
    if (!skin)
        return false;
    window->setStyleSheet(styleSheet(*skin, window->objectName()));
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
