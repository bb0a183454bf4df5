#include "widgets/Twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace Twips {

namespace {

// Moves (and, where the window may be resized, shrinks) a window so that its
// frame lies inside the screen's available area when it is shown. Designed
// positions and sizes stay as they are wherever there is room for them.
class ScreenFit : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            fitOnScreen(static_cast<QWidget *>(watched));
        return false;
    }
};

void watch(QWidget *window)
{
    if (!window->isWindow() || window->property("veloraScreenFit").toBool())
        return;
    window->setProperty("veloraScreenFit", true);
    window->installEventFilter(new ScreenFit(window));
}

} // namespace

void place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(rect(left, top, width, height));
    watch(widget);
}

void move(QWidget *widget, int left, int top)
{
    widget->move(px(left), px(top));
    watch(widget);
    if (widget->isVisible())
        fitOnScreen(widget);
}

void fixWindowSize(QWidget *window, int width, int height)
{
    window->setFixedSize(px(width), px(height));
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    watch(window);
}

void keepOnScreen(QWidget *window)
{
    watch(window);
    if (window->isVisible())
        fitOnScreen(window);
}

void fitOnScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    // Before the window manager has framed the window its margins read as
    // nothing: reckon with a usual title bar and border instead.
    if (frame.isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint))
        frame = QMargins(4, 30, 4, 4);
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    const QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height())
        window->resize(size.boundedTo(room).expandedTo(window->minimumSize()));
    // The frame's top-left corner, kept so that the whole frame is inside.
    const int outerWidth = window->width() + frame.left() + frame.right();
    const int outerHeight = window->height() + frame.top() + frame.bottom();
    const QPoint corner = window->frameGeometry().topLeft();
    const int x = std::max(area.left(), std::min(corner.x(), area.left() + area.width() - outerWidth));
    const int y = std::max(area.top(), std::min(corner.y(), area.top() + area.height() - outerHeight));
    if (QPoint(x, y) != corner)
        window->move(x, y);
}

} // namespace Twips
