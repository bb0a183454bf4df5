#pragma once

#include <QByteArray>

// Whether the maker's version file announces a newer version. No window here:
// the start-up check and the update window both ask these.
namespace UpdateCheck {

// The installed version as one number: major then minor written in decimal
// one after the other (2.3 -> 23).
long long installedNumber();
// The version file's leading number, read leniently ("24\r\n" -> 24,
// "abc" -> 0); a byte-order mark in front does not hide it.
long long fileNumber(const QByteArray &versionFile);
// Strictly greater than the installed number.
bool isNewer(long long fileNumber, long long installed);
bool isNewer(const QByteArray &versionFile);

} // namespace UpdateCheck
