#include "core/LenientNumber.h"

#include <limits>

long long leadingNumber(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // A runaway string of digits saturates instead of overflowing.
        if (value > (std::numeric_limits<long long>::max() - 9) / 10)
            return negative ? std::numeric_limits<long long>::min() + 1
                            : std::numeric_limits<long long>::max();
        value = value * 10 + (c.unicode() - '0');
    }
    return negative ? -value : value;
}

QString numberText(long long value)
{
    return QString::number(value);
}
