#pragma once

#include <QColor>
#include <QMap>
#include <QString>

#include <optional>

class QWidget;

// One of the 48 looks a window can take: a small text file of colours
// ("key=#RRGGBB" lines) from which the window's palette and style sheet are made.
struct Skin
{
    QString name;
    QMap<QString, QColor> colours;

    static std::optional<Skin> load(const QString &path);
    QColor colour(const QString &key, const QColor &fallback = QColor()) const;
    // The style sheet for a window of that object name.
    QString styleSheet(const QString &windowName) const;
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
// Rewrites the selection file as the number and a line end, nothing else.
bool writeSelection(int number, QString *error = nullptr);

// Loads theme n and gives it to the window. A theme file that is missing or
// cannot be read leaves the window as it looks (false is returned).
bool apply(QWidget *window, int number);
// The load step of every themed window: read the selection, apply it.
// False (with the error) only when the selection file cannot be read.
bool applyCurrent(QWidget *window, QString *error = nullptr);
// A settings change: the main window takes theme n at once and the
// selection file remembers it for every window opened afterwards.
bool change(QWidget *mainWindow, int number, QString *error = nullptr);

} // namespace Theme
