#include "core/Digits.h"

namespace Digits {

int value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= 0x06F0 && u <= 0x06F9)
        return u - 0x06F0;
    if (u >= 0x0660 && u <= 0x0669)
        return u - 0x0660;
    return -1;
}

QString toAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const int digit = value(c);
        if (digit >= 0)
            c = QChar(u'0' + digit);
    }
    return out;
}

bool isAllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString toPersian(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(0x06F0 + (c.unicode() - u'0'));
    return out;
}

QString persian(qint64 number)
{
    return toPersian(QString::number(number));
}

QString examineeCode(const QString &typed)
{
    return toAscii(typed.trimmed());
}

} // namespace Digits
