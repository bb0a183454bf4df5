#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// CSV as the program writes it (the research export and its summary, the
// log of who did what): UTF-8 with a byte-order mark, so that spreadsheet
// programs open the Persian columns as Persian, CRLF line ends, and a field
// holding a comma, a quote or a line break quoted, its quotes doubled.
namespace Csv {

// What a file starts with: UTF-8's byte-order mark.
QByteArray byteOrderMark();

// The text without control characters other than the line breaks a quoted
// cell keeps (a tab among them). They come only from damaged or moved
// files: spreadsheet and statistics programs stumble on them, and a NUL cuts
// a cell short.
QString withoutControls(const QString &text);
// A stored text made safe to open as a cell: withoutControls(), then, when
// a spreadsheet would take what is left for a formula ("=", "+", "-", "@"
// or a carriage return first), a leading apostrophe, which spreadsheet
// programs read as "this is text".
QString safeText(const QString &text);
// True when UTF-8 text comes out of safeText() as it is: the common case,
// which a large export writes without a trip through QString.
bool isSafe(const QByteArray &utf8);

// One field by the quoting rules, from its UTF-8; nothing else is changed.
QByteArray field(const QByteArray &utf8);
// A text cell: safeText(), then quoted.
QByteArray cell(const QString &text);

// The fields (already safe) as one line, CRLF ended, appended to out.
void appendRow(QByteArray &out, const QStringList &fields);

} // namespace Csv
