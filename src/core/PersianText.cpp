#include "core/PersianText.h"

#include "core/Digits.h"

#include <QDir>
#include <QRegularExpression>

namespace PersianText {

QString forDocuments(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case 0x064A: // Arabic yeh
        case 0x0649: // alef maksura, typed for a final yeh by some keyboards
            c = QChar(0x06CC);
            break;
        case 0x0643: // Arabic kaf
            c = QChar(0x06A9);
            break;
        default:
            break;
        }
    }
    return out;
}

QString forWeb(const QString &text)
{
    // A word of its own: no letter (nor a joiner) right before or after.
    static const QRegularExpression prefix(QStringLiteral("(?<![\\p{L}\\x{200C}])(ن?می) (?=\\p{Arabic})"));
    static const QRegularExpression suffix(
        QStringLiteral("(?<=\\p{Arabic}) (ها|های|هایم|هایت|هایش|هایمان|هایتان|هایشان|تر|ترین)(?![\\p{L}\\x{200C}])"));
    QString out = forDocuments(text);
    out.replace(prefix, QStringLiteral("\\1\u200C"));
    out.replace(suffix, QStringLiteral("\u200C\\1"));
    return out;
}

QString folded(const QString &text)
{
    return Digits::toAscii(forDocuments(text));
}

QString isolated(const QString &latin)
{
    return QChar(0x2066) + latin + QChar(0x2069);
}

QString isolatedPath(const QString &path)
{
    return isolated(QDir::toNativeSeparators(path));
}

} // namespace PersianText
