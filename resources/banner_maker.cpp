// Draws the maker's banner of the main window into a PNG at build time.
// Drawing it at every start cost the main window a sixth of its start-up
// (two font sizes prepared and a line of Persian shaped for one picture);
// the program now loads the finished picture from its resources.
//
//   velora_banner_maker OUT.bmp WIDTH HEIGHT   (pixels)
#include "fonts.h"
#include "widgets/DesignFont.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTextOption>

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    // No display is needed to draw a picture.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!Fonts::install())
        return 1;
    const QSize size(QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]).toInt());
    if (size.isEmpty())
        return 2;
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(43, 74, 116));
    g.setColorAt(1, QColor(86, 60, 128));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(QColor(255, 255, 255, 40));
    for (int i = -size.height(); i < size.width(); i += 18)
        p.drawLine(i, size.height(), i + size.height(), 0);
    p.setPen(Qt::white);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(size.height() * 32 / 100);
    title.setBold(true);
    p.setFont(title);
    const QRect upper(0, size.height() / 10, size.width(), size.height() * 45 / 100);
    p.drawText(upper, Qt::AlignCenter, QStringLiteral("Velora-72"));
    QFont sub = captionFont();
    sub.setPixelSize(size.height() * 15 / 100);
    p.setFont(sub);
    const QRect lower(0, size.height() * 55 / 100, size.width(), size.height() * 35 / 100);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::RightToLeft);
    p.drawText(lower, QStringLiteral("نرم افزار پرسشنامه فرزند پروري 72 سوالي"), option);
    p.end();
    // An uncompressed bitmap: reading it back costs a copy, where a PNG
    // would cost more to inflate than the drawing it replaces.
    return pixmap.save(QString::fromLocal8Bit(argv[1]), "BMP") ? 0 : 1;
}
