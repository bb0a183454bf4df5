#include "core/ThemeFiles.h"

#include "core/FileWrite.h"
#include "core/LenientNumber.h"
#include "core/ProgramFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <algorithm>

std::optional<Skin> Skin::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    Skin skin;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("name")) {
            skin.name = value;
            continue;
        }
        const int comment = value.indexOf(QLatin1Char(' '));
        if (comment > 0)
            value = value.left(comment);
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (hex.match(value).hasMatch())
            skin.colours.insert(key, value.toLower());
    }
    if (skin.colours.isEmpty())
        return std::nullopt;
    return skin;
}

QString Skin::colour(const QString &key, const QString &fallback) const
{
    return colours.value(key, fallback);
}

QString Skin::styleSheet(const QString &windowName) const
{
    // Older theme files lack the state keys: each falls back to a colour the
    // file does have that stands out on the same grounds.
    const QString window = colour(QStringLiteral("window"), QStringLiteral("#f4f5f7"));
    const QString text = colour(QStringLiteral("text"), QStringLiteral("#1d2733"));
    const QString panel = colour(QStringLiteral("panel"), QStringLiteral("#e6ebf2"));
    const QString panelText = colour(QStringLiteral("panelText"), text);
    const QString button = colour(QStringLiteral("button"), QStringLiteral("#3b5b85"));
    const QString buttonText = colour(QStringLiteral("buttonText"), QStringLiteral("#ffffff"));
    const QString input = colour(QStringLiteral("input"), QStringLiteral("#ffffff"));
    const QString inputText = colour(QStringLiteral("inputText"), text);
    const QString highlight = colour(QStringLiteral("highlight"), QStringLiteral("#3b5b85"));
    const QString highlightText = colour(QStringLiteral("highlightText"), QStringLiteral("#ffffff"));
    const QString border = colour(QStringLiteral("border"), QStringLiteral("#8592a3"));
    const QMap<QString, QString> c = {
        {QStringLiteral("NAME"), windowName},
        {QStringLiteral("window"), window},
        {QStringLiteral("text"), text},
        {QStringLiteral("panel"), panel},
        {QStringLiteral("panelText"), panelText},
        {QStringLiteral("button"), button},
        {QStringLiteral("buttonText"), buttonText},
        {QStringLiteral("buttonHover"), colour(QStringLiteral("buttonHover"), button)},
        {QStringLiteral("buttonPressed"), colour(QStringLiteral("buttonPressed"), button)},
        {QStringLiteral("input"), input},
        {QStringLiteral("inputText"), inputText},
        {QStringLiteral("highlight"), highlight},
        {QStringLiteral("highlightText"), highlightText},
        {QStringLiteral("header"), colour(QStringLiteral("header"), text)},
        {QStringLiteral("border"), border},
        {QStringLiteral("disabled"), colour(QStringLiteral("disabled"), window)},
        {QStringLiteral("disabledText"), colour(QStringLiteral("disabledText"), text)},
        {QStringLiteral("indicator"), colour(QStringLiteral("indicator"), inputText)},
        {QStringLiteral("focus"), colour(QStringLiteral("focus"), text)},
        {QStringLiteral("inputBorder"), colour(QStringLiteral("inputBorder"), inputText)},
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

namespace Theme {

QString selectionFile()
{
    return ProgramFolder::file(QStringLiteral("skin/skin.txt"));
}

QString skinFile(int number)
{
    return ProgramFolder::file(QStringLiteral("skin/%1.skn").arg(number));
}

std::optional<int> readSelection(QString *error)
{
    QFile file(selectionFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("فايل انتخاب تم پيدا نشد يا قابل خواندن نيست:\n%1\n%2")
                         .arg(selectionFile(), file.errorString());
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    if (content.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("فايل انتخاب تم خالي است:\n%1").arg(selectionFile());
        return std::nullopt;
    }
    QString first = QString::fromUtf8(content);
    const int end = first.indexOf(QRegularExpression(QStringLiteral("[,\r\n]")));
    if (end >= 0)
        first.truncate(end);
    return int(leadingNumber(first));
}

bool writeSelection(int number, QString *error)
{
    QString why;
    if (FileWrite::replace(selectionFile(), QByteArray::number(number) + '\n', &why))
        return true;
    if (error)
        *error = QStringLiteral("تم انتخاب شده ذخيره نشد:\n%1\n%2").arg(selectionFile(), why);
    return false;
}

} // namespace Theme
