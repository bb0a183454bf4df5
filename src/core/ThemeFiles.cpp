#include "core/ThemeFiles.h"

#include "core/FileWrite.h"
#include "core/LenientNumber.h"
#include "core/ProgramFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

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
    auto c = [this](const char *key, const char *fallback) {
        return colour(QLatin1String(key), QLatin1String(fallback));
    };
    // Sub-control positions are mirrored in right-to-left windows, so a group
    // box title placed "top left" stands at the top right, where Persian starts.
    // Only the generic classes are styled; windows that draw their own
    // colours (charts, answer panels) set them on the widget itself, which
    // takes precedence over the window's sheet.
    return QStringLiteral(
               "QWidget#%16 { background-color: %1; color: %2; }\n"
               "QLabel { color: %2; background: transparent; }\n"
               "QFrame[veloraPanel=\"true\"], QGroupBox { background-color: %3; color: %4;"
               " border: 1px solid %13; border-radius: 4px; }\n"
               "QFrame[veloraPanel=\"true\"] QLabel, QGroupBox QLabel, QGroupBox QRadioButton,"
               " QGroupBox QCheckBox, QFrame[veloraPanel=\"true\"] QCheckBox { color: %4; }\n"
               "QGroupBox::title { color: %4; subcontrol-origin: margin; subcontrol-position: top left;"
               " padding: 0 6px; }\n"
               "QPushButton { background-color: %5; color: %6; border: 1px solid %13;"
               " border-radius: 4px; padding: 2px 6px; }\n"
               "QPushButton:hover { background-color: %7; }\n"
               "QPushButton:pressed { background-color: %8; }\n"
               "QPushButton:disabled { color: %12; }\n"
               "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox { background-color: %9; color: %10;"
               " border: 1px solid %13; selection-background-color: %11; selection-color: %14; }\n"
               "QComboBox QAbstractItemView { background-color: %9; color: %10;"
               " selection-background-color: %11; selection-color: %14; }\n"
               "QLabel[veloraHeader=\"true\"] { color: %15; }\n"
               "QToolTip { background-color: %9; color: %10; border: 1px solid %13; }\n")
        .arg(c("window", "#f4f5f7"), c("text", "#1d2733"), c("panel", "#e6ebf2"), c("panelText", "#1d2733"),
             c("button", "#3b5b85"), c("buttonText", "#ffffff"), c("buttonHover", "#2f4a6e"),
             c("buttonPressed", "#243a57"), c("input", "#ffffff"), c("inputText", "#1d2733"),
             c("highlight", "#3b5b85"))
        .arg(c("border", "#8592a3"), c("border", "#8592a3"), c("highlightText", "#ffffff"),
             c("header", "#243a57"), windowName);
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
