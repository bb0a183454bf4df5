#pragma once

#include <QString>

// Reads a number the forgiving way the windows rely on: leading blanks are
// skipped, an optional sign and the leading digits are read, and anything
// after them is ignored. Text without leading digits reads as 0.
// "12,anything" -> 12, "  7" -> 7, "-1" -> -1, "abc" -> 0, "" -> 0.
long long leadingNumber(const QString &text);

// The same number written back as decimal text without decimals ("0", "-1").
QString numberText(long long value);
