#pragma once

#include <QRect>

class QWidget;

// Window geometry is designed in twips (1440 per inch). At 96 dpi one pixel is
// 15 twips; Qt's high-DPI scaling takes care of other screens.
namespace Twips {

constexpr int PerPixel = 15;

constexpr int px(int twips) { return (twips + (twips >= 0 ? PerPixel / 2 : -PerPixel / 2)) / PerPixel; }
inline QRect rect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// Places a child control (or a whole window) at a designed position and size.
void place(QWidget *widget, int left, int top, int width, int height);
void move(QWidget *widget, int left, int top);
// A top-level window with a fixed client size: no maximise, no resizing.
void fixWindowSize(QWidget *window, int width, int height);
// A window placed or sized by the above is kept inside the available area of
// its screen when shown (a small laptop screen); keepOnScreen does the same
// for a window sized otherwise. fitOnScreen applies it at once.
void keepOnScreen(QWidget *window);
void fitOnScreen(QWidget *window);

} // namespace Twips
