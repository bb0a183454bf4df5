#include "reports/ProfileReport.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

#include <algorithm>

namespace {

const QColor Black(0, 0, 0);
const QColor DarkBlue(0, 0, 0x80);   // &H00800000&

// Font sizes in points become pixel sizes in the painter's own unit, the
// twip (1 pt = 20 twips): the same size on every device.
QFont reportFont(const QString &family, double points, bool bold = true)
{
    QFont font(family);
    font.setBold(bold);
    font.setPixelSize(qRound(points * 20.0));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont nazanin(double points, bool bold = true) { return reportFont(QStringLiteral("B Nazanin"), points, bold); }

// One label: physical alignment whatever the text's direction. A text that
// would not fit its place is drawn smaller rather than cut off.
void drawLabel(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, Qt::Alignment alignment,
               Qt::LayoutDirection direction = Qt::RightToLeft, bool wrap = false, const QColor &colour = Black)
{
    if (text.isEmpty())
        return;
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);

    QFont fitted = font;
    p.setFont(fitted);
    for (int step = 0; step < 60; ++step) {
        const QRectF needed = p.boundingRect(rect, text, option);
        if (needed.width() <= rect.width() + 0.5 && needed.height() <= rect.height() + 0.5)
            break;
        const int size = int(fitted.pixelSize() * 0.94);
        if (size < 60)   // 3 pt: below that nothing is readable anyway
            break;
        fitted.setPixelSize(size);
        p.setFont(fitted);
    }
    p.setPen(colour);
    p.save();
    p.setClipRect(rect.adjusted(-20, -20, 20, 20));
    p.drawText(rect, text, option);
    p.restore();
}

// The details block is stored with CR LF line ends.
QString plainLines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

void ProfileReport::paint(QPainter &p, const QSizeF &pageSize) const
{
    // The report's page with its margins, fitted onto the sheet.
    const double fullWidth = PageWidth + 2 * Margin;
    const double fullHeight = DetailHeight + FooterHeight + ReportFooterHeight + 2 * Margin;
    const double scale = std::min(pageSize.width() / fullWidth, pageSize.height() / fullHeight);
    // What the sheet offers below the detail band, in twips: the footer
    // stands at the foot of the page, as a page footer does.
    const double sheetHeight = pageSize.height() / scale;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.translate((pageSize.width() / scale - fullWidth) / 2 + Margin, Margin);

    // ---- detail band ----
    if (data.logo && !logo.isNull())
        p.drawImage(QRectF(228, 56, 1473, 1380), logo);
    drawLabel(p, QRectF(1736, 151, 9197, 555), data.clinicName, nazanin(18), Qt::AlignHCenter | Qt::AlignVCenter);
    drawLabel(p, QRectF(1756, 798, 9146, 576), QStringLiteral(" roziduvevي تارسن Velora"), nazanin(15.75),
              Qt::AlignHCenter | Qt::AlignVCenter);
    p.setPen(QPen(Black, 15));
    p.drawLine(QPointF(0, 1511), QPointF(PageWidth, 1511));
    p.drawLine(QPointF(0, 1549), QPointF(PageWidth, 1549));

    const QFont identity = nazanin(11.25);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    drawLabel(p, QRectF(9680, 1586, 1187, 313), data.codeWord, identity, left);
    drawLabel(p, QRectF(8617, 1602, 968, 300), data.code, identity, right);
    drawLabel(p, QRectF(6953, 1586, 1598, 358), QStringLiteral("نام و نام خانوادگي:"), identity, centre);
    drawLabel(p, QRectF(4924, 1602, 2029, 313), data.fullName, identity, right);
    drawLabel(p, QRectF(4385, 1586, 488, 313), QStringLiteral("سن:"), identity, centre);
    drawLabel(p, QRectF(3954, 1602, 431, 313), data.age, identity, right);
    drawLabel(p, QRectF(3446, 1586, 503, 313), QStringLiteral("جنس:"), identity, centre);
    drawLabel(p, QRectF(2946, 1602, 495, 313), data.sex, identity, right);
    drawLabel(p, QRectF(2400, 1586, 494, 313), QStringLiteral("تاهل:"), identity, centre);
    drawLabel(p, QRectF(1756, 1602, 627, 313), data.maritalStatus, identity, right);
    drawLabel(p, QRectF(10012, 2042, 812, 313), QStringLiteral("تحصيلات:"), identity, centre);
    drawLabel(p, QRectF(7806, 2042, 2117, 313), data.education, identity, right);
    drawLabel(p, QRectF(6233, 2045, 1527, 315), QStringLiteral("تعداد بدون پاسخ:"), identity, left);
    drawLabel(p, QRectF(5387, 2085, 778, 300), data.unanswered, identity, right);
    drawLabel(p, QRectF(4257, 2045, 1071, 315), QStringLiteral("تاريخ اجرا:"), identity, left);
    drawLabel(p, QRectF(2993, 2085, 1196, 300), data.date, identity, right);

    // The chart, stretched over its picture's place as the window's picture was.
    const QRectF chartPlace(228, 2531, 10275, 8089);
    if (drawChart && chartSize.width() > 0 && chartSize.height() > 0) {
        p.save();
        p.setClipRect(chartPlace);
        p.translate(chartPlace.topLeft());
        p.scale(chartPlace.width() / chartSize.width(), chartPlace.height() / chartSize.height());
        drawChart(p);
        p.restore();
    }

    // The footer stands at the foot of the sheet; the interpretation may use
    // the room down to it, and gets smaller rather than being cut off.
    const double footerTop = std::max(DetailHeight, sheetHeight - 2 * Margin - FooterHeight - ReportFooterHeight);
    const QRectF interpretationPlace(118, 10602, 10432, std::max(2665.0, footerTop - 10602 - 40));
    drawLabel(p, interpretationPlace, plainLines(data.interpretation), nazanin(14.25, false),
              Qt::AlignRight | Qt::AlignTop, Qt::RightToLeft, true, DarkBlue);

    // ---- page footer ----
    p.translate(0, footerTop);
    p.setPen(QPen(Black, 15));
    p.drawLine(QPointF(0, 29), QPointF(PageWidth, 29));
    p.drawLine(QPointF(0, 67), QPointF(PageWidth, 67));
    drawLabel(p, QRectF(5443, 113, 5335, 1350), data.clinicAddress, reportFont(QStringLiteral("B Titr"), 9.75),
              Qt::AlignRight | Qt::AlignTop, Qt::RightToLeft, true);
    drawLabel(p, QRectF(29, 103, 5302, 1343), plainLines(data.clinicDetails),
              reportFont(QStringLiteral("Calibri"), 9.75), Qt::AlignLeft | Qt::AlignTop, Qt::LeftToRight, true);
    p.restore();
}

bool ProfileReport::print(QPagedPaintDevice &device) const
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    paint(painter, QSizeF(device.width(), device.height()));
    return painter.end();
}

QImage ProfileReport::pageImage(int dotsPerInch) const
{
    const QSizeF inches = QPageSize(QPageSize::A4).size(QPageSize::Inch);
    QImage image(qRound(inches.width() * dotsPerInch), qRound(inches.height() * dotsPerInch), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, image.size());
    return image;
}

QByteArray ProfileReport::pdf() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Velora-72"));
        writer.setTitle(QStringLiteral("Velora-72 ") + data.code);
        if (!print(writer))
            return QByteArray();
    }
    return bytes;
}
