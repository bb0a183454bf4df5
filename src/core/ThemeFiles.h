#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The theme files in the program folder: which of the 48 looks is chosen
// (skin/skin.txt) and what each look is (skin/<n>.skn, a small text file of
// "key=#RRGGBB" lines and a name). Reading and writing them needs no window;
// giving a look to a window is the widgets' part.
struct Skin
{
    QString name;
    QMap<QString, QString> colours;   // key -> "#rrggbb"

    static std::optional<Skin> load(const QString &path);
    // The colour as "#rrggbb", or the fallback when the file has none.
    QString colour(const QString &key, const QString &fallback = QString()) const;
};

namespace Theme {

constexpr int First = 1;
constexpr int Last = 48;

QString selectionFile();                 // <program folder>/skin/skin.txt
QString skinFile(int number);            // <program folder>/skin/<n>.skn

// The theme number from the selection file: its first item, the text up to
// the first comma or line end ("12,anything" gives 12). Missing or empty
// file: nothing, with a Persian description naming the file.
std::optional<int> readSelection(QString *error = nullptr);
// Rewrites the selection file as the number and a line end, nothing else:
// through a temporary file, so a full disk leaves the old selection whole.
bool writeSelection(int number, QString *error = nullptr);

} // namespace Theme
