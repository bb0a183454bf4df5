#include "core/ThemeFiles.h"

#include "core/FileWrite.h"
#include "core/LenientNumber.h"
#include "core/ProgramFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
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
