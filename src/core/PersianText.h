#pragma once

#include <QString>

// The two ways Persian text is written in this program. The stored data and
// the windows keep the Arabic yeh (U+064A) and kaf (U+0643) the program has
// always written; the windows' font draws them the Persian way. Documents and
// files made for people and for other programs (reports, .docx, exports) are
// read in fonts that draw the Arabic letters in Arabic forms, and searched
// with a Persian keyboard, which types the Persian yeh (U+06CC) and keheh
// (U+06A9): those get the Persian letters.
namespace PersianText {

// The text with the Arabic yeh and kaf (and alef maksura used as a yeh)
// written as the Persian yeh and keheh; nothing else changes.
QString forDocuments(const QString &text);

// Text for a web page, which a browser may draw in any font and breaks where
// it finds a space: the letters as forDocuments writes them, and the verb
// prefix «می»/«نمی» and the suffixes «ها», «های…», «تر», «ترین» joined to
// their word by a zero-width non-joiner (U+200C) where a space was typed, so
// that a line never breaks inside a word.
QString forWeb(const QString &text);

// The text as a search compares it: Persian and Arabic forms of yeh and kaf
// made one, Persian and Arabic-Indic digits made ASCII, so that «علی» typed on
// a Persian keyboard finds «علي» as stored. Case and everything else stay.
QString folded(const QString &text);

// Text that reads left to right (a path, an address, a command, a name in
// Latin letters) inside a Persian line, isolated (U+2066 ... U+2069) so that
// it reads whole and the line around it keeps its direction.
QString isolated(const QString &latin);
// A file's path the same way, with the system's separators.
QString isolatedPath(const QString &path);

} // namespace PersianText
