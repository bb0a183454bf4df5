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

} // namespace PersianDate
