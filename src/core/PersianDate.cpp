#include "core/PersianDate.h"

#include "core/Digits.h"

#include <QStringList>

namespace PersianDate {

namespace {

const QDate Epoch(1953, 3, 21);
constexpr int BaseYear = 1332;

QString monthName(int month)
{
    static const QStringList names = {
        QStringLiteral("فروردين"), QStringLiteral("ارديبهشت"), QStringLiteral("خرداد"),
        QStringLiteral("تير"),     QStringLiteral("مرداد"),    QStringLiteral("شهريور"),
        QStringLiteral("مهر"),     QStringLiteral("آبان"),     QStringLiteral("آذر"),
        QStringLiteral("دي"),      QStringLiteral("بهمن"),     QStringLiteral("اسفند"),
    };
    return month >= 1 && month <= 12 ? names.at(month - 1) : QString();
}

// Sunday = 1 ... Saturday = 7.
QString weekdayName(int weekday)
{
    static const QStringList names = {
        QStringLiteral("يکشنبه"),   QStringLiteral("دوشنبه"), QStringLiteral("سه شنبه"),
        QStringLiteral("چهارشنبه"), QStringLiteral("پنجشنبه"), QStringLiteral("جمعه"),
        QStringLiteral("شنبه"),
    };
    return weekday >= 1 && weekday <= 7 ? names.at(weekday - 1) : QString();
}

QString number(int value, bool known)
{
    return known ? QString::number(value) : QString();
}

// Month and day below 10 (an unknown one counts as below 10) get a leading "0".
QString twoDigits(int value, bool known)
{
    const QString digits = number(value, known);
    return (!known || value < 10) ? QLatin1Char('0') + digits : digits;
}

} // namespace

bool isLeapYear(int year)
{
    // C++ division truncates toward zero and % keeps the dividend's sign,
    // which is exactly the arithmetic the rule is written in.
    const int x = year - 1309;
    return ((x % 32) - (x / 32)) % 4 == 0;
}

QDate toGregorian(int year, int month, int day)
{
    if (year < BaseYear || year > 9999 || month < 1 || month > 12 || day < 1)
        return QDate();
    const int monthLength = month <= 6 ? 31 : month <= 11 ? 30 : (isLeapYear(year) ? 30 : 29);
    if (day > monthLength)
        return QDate();
    qint64 days = 0;
    for (int y = BaseYear; y < year; ++y)
        days += isLeapYear(y) ? 366 : 365;
    days += month <= 7 ? (month - 1) * 31 : 186 + (month - 7) * 30;
    return Epoch.addDays(days + day - 1);
}

QDate fromText(const QString &text)
{
    const QStringList parts = Digits::toAscii(text.trimmed()).split(QLatin1Char('/'));
    if (parts.size() != 3)
        return QDate();
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts.at(i);
        // Plain digits only: "+5" or " 5" are not how a date is written.
        if (!Digits::isAllDigits(part) || part.size() > (i == 0 ? 4 : 2))
            return QDate();
        numbers[i] = part.toInt();
    }
    return toGregorian(numbers[0], numbers[1], numbers[2]);
}

QString text(const QDate &date, int layout)
{
    if (!date.isValid())
        return QString();
    const qint64 days = Epoch.daysTo(date);
    const int weekday = date.dayOfWeek() % 7 + 1; // Qt: Monday = 1 ... Sunday = 7

    bool known = false;
    int year = 0, month = 0, day = 0;
    if (days >= 0) {
        qint64 d = days;
        int n = 0;
        for (;;) {
            const int length = isLeapYear(BaseYear + n) ? 366 : 365;
            if (d - length < 0)
                break;
            ++n;
            d -= length;
        }
        year = BaseYear + n;
        if (d <= 185) {
            month = int(d / 31) + 1;
            day = int(d % 31) + 1;
        } else {
            d -= 186;
            month = int(d / 30) + 7;
            day = int(d % 30) + 1;
        }
        known = true;
    }

    const QString y = number(year, known), m = number(month, known), dd = number(day, known);
    switch (layout) {
    case 0:
        return y + QLatin1Char('/') + twoDigits(month, known) + QLatin1Char('/') + twoDigits(day, known);
    case 1:
        return dd + QLatin1Char(' ') + monthName(known ? month : 0) + QLatin1Char(' ') + y;
    case 2:
        return weekdayName(weekday) + QLatin1Char(' ') + y + QLatin1Char('/') + m + QLatin1Char('/') + dd;
    case 3:
        return weekdayName(weekday) + QLatin1Char(' ') + dd + QLatin1Char(' ')
               + monthName(known ? month : 0) + QLatin1Char(' ') + y;
    case 4:
        return y + QLatin1Char('.') + m + QLatin1Char('.') + dd;
    default:
        return QString();
    }
}

} // namespace PersianDate
