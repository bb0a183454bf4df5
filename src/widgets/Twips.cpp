#include "widgets/Twips.h"

#include <QWidget>

namespace Twips {

void place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(rect(left, top, width, height));
}

void move(QWidget *widget, int left, int top)
{
    widget->move(px(left), px(top));
}

void fixWindowSize(QWidget *window, int width, int height)
{
    window->setFixedSize(px(width), px(height));
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
}

} // namespace Twips
