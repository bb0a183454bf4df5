#include "widgets/FileDownloaderIcon.h"

#include "widgets/Twips.h"

#include <QPainter>
#include <QPainterPath>

FileDownloaderIcon::FileDownloaderIcon(::FileDownloader *engine, QWidget *parent)
    : QWidget(parent), m_engine(engine)
{
    // Whatever the host does, the icon keeps its size.
    setFixedSize(Twips::px(1020), Twips::px(945));
}

void FileDownloaderIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(0x00, 0x60, 0x60), 2));
    painter.setBrush(QColor(0xE8, 0xF4, 0xF4));
    painter.drawRoundedRect(box, 8, 8);
    // A downward arrow over a tray.
    const qreal cx = box.center().x();
    const qreal top = box.top() + box.height() * 0.18;
    const qreal tip = box.top() + box.height() * 0.66;
    const qreal w = box.width();
    QPainterPath arrow;
    arrow.moveTo(cx - w * 0.09, top);
    arrow.lineTo(cx + w * 0.09, top);
    arrow.lineTo(cx + w * 0.09, tip - w * 0.16);
    arrow.lineTo(cx + w * 0.22, tip - w * 0.16);
    arrow.lineTo(cx, tip);
    arrow.lineTo(cx - w * 0.22, tip - w * 0.16);
    arrow.lineTo(cx - w * 0.09, tip - w * 0.16);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x00, 0x80, 0x80));
    painter.drawPath(arrow);
    const qreal tray = box.top() + box.height() * 0.76;
    painter.setPen(QPen(QColor(0x00, 0x80, 0x80), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(box.left() + w * 0.2, tray), QPointF(box.right() - w * 0.2, tray));
}
