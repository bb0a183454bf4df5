#include "reports/ProfileChartWidget.h"

#include "widgets/Twips.h"

#include <QPainter>

ProfileChartWidget::ProfileChartWidget(Draw draw, QWidget *parent)
    : QWidget(parent), m_draw(std::move(draw))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The chart is laid out from the left whatever the program's direction.
    setLayoutDirection(Qt::LeftToRight);
}

void ProfileChartWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(1.0 / Twips::PerPixel, 1.0 / Twips::PerPixel);
    if (m_draw)
        m_draw(p);
}
