#pragma once

#include <QDate>
#include <QString>

// Dates of the Persian solar calendar, by plain arithmetic from a fixed epoch
// (21 March 1953 = 1 Farvardin 1332) with the program's own 32-year leap rule.
// It uses no system calendar support, so every machine writes the same dates.
namespace PersianDate {

// Layouts: 0 "1403/01/01", 1 "1 فروردين 1403", 2 "چهارشنبه 1403/1/1",
// 3 "چهارشنبه 1 فروردين 1403", 4 "1403.1.1"; any other layout gives "".
QString text(const QDate &date, int layout = 0);

bool isLeapYear(int year);

// The Gregorian day of a Persian date by the same arithmetic, so that a date
// written by text() reads back as the day it came from. Invalid for a month
// or day the calendar does not have and for years before the epoch's.
QDate toGregorian(int year, int month, int day);

// A date as the program stores it (layout 0, "1403/01/01"; also without the
// leading zeros, with Persian or Arabic-Indic digits or blanks around it):
// its Gregorian day, or an invalid date when the text is not such a date.
QDate fromText(const QString &text);

} // namespace PersianDate
