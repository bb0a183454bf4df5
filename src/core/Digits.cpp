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

QString examineeCode(const QString &typed)
{
    return toAscii(typed.trimmed());
}

QString nextNumber(const QString &digits)
{
    QString number = digits;
    while (number.size() > 1 && number.front() == QLatin1Char('0'))
        number.remove(0, 1);
    if (number.isEmpty())
        return QStringLiteral("1");
    for (int i = int(number.size()) - 1; i >= 0; --i) {
        if (number[i] != QLatin1Char('9')) {
            number[i] = QChar(number[i].unicode() + 1);
            return number;
        }
        number[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + number;
}

} // namespace Digits
