#pragma once

#include <QString>

// Digits as clinicians type them. A Persian keyboard layout types ۰–۹
// (U+06F0…), an Arabic one ٠–٩ (U+0660…); both are the digits they look
// like. Every code entry and every digits-only box goes through this one rule.
namespace Digits {

// The longest examinee code the program takes: every code still fits a
// 64-bit number, so the next free code can always be proposed.
constexpr int MaxCodeLength = 18;

// The Persian and Arabic-Indic digits of the text turned into "0"–"9";
// everything else stays as it is.
QString toAscii(const QString &text);
// The digit 0–9 a character stands for, in any of the three scripts; -1 otherwise.
int value(QChar c);
// True for a non-empty text of ASCII digits only.
bool isAllDigits(const QString &text);

// The ASCII digits of the text written as Persian digits (۰–۹), as the
// program shows numbers in Persian text; everything else stays as it is.
QString toPersian(const QString &text);
// A number in Persian digits ("۷۲").
QString persian(qint64 number);

// An examinee code as typed or pasted: blanks around it removed and its
// digits made ASCII, so "۸۸", "٨٨" and " 88 " all find examinee 88.
QString examineeCode(const QString &typed);

} // namespace Digits
