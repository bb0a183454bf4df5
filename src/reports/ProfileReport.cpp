#include "reports/ProfileReport.h"

#include "core/Digits.h"
#include "core/PersianText.h"
#include "reports/CairoPdf.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QColor Black(0, 0, 0);
const QColor DarkBlue(0, 0, 0x80);   // &H00800000&
const QColor DarkRed(0x90, 0, 0);

// Where the interpretation flows: under the chart on the first page, under
// the repeated header on the pages after it, down to the signature line.
constexpr double FlowLeft = 118;
constexpr double FlowWidth = 10432;
constexpr double FirstFlowTop = 10602;
constexpr double LaterFlowTop = 2150;
constexpr double SignatureHeight = 560;
constexpr double ChartTop = 2531;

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

QTextOption labelOption(Qt::Alignment alignment, Qt::LayoutDirection direction, bool wrap)
{
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    return option;
}

bool fits(QPainter &p, const QRectF &rect, const QString &text, const QTextOption &option)
{
    const QRectF needed = p.boundingRect(rect, text, option);
    return needed.width() <= rect.width() + 0.5 && needed.height() <= rect.height() + 0.5;
}

// One label: physical alignment whatever the text's direction. A text too
// long for its place first wraps (when its place has room for more lines),
// then gets smaller, but never below 9 pt: what still does not fit then
// wraps and runs past its place rather than becoming unreadable. Letters
// are written the Persian way, as in every document the program makes.
void drawLabel(QPainter &p, const QRectF &rect, const QString &stored, const QFont &font, Qt::Alignment alignment,
               Qt::LayoutDirection direction = Qt::RightToLeft, bool wrap = false, const QColor &colour = Black)
{
    if (stored.isEmpty())
        return;
    const QString text = PersianText::forDocuments(stored);
    QTextOption option = labelOption(alignment, direction, wrap);
    QFont fitted = font;
    p.setFont(fitted);
    while (!fits(p, rect, text, option) && fitted.pixelSize() > ProfileReport::SmallestText) {
        fitted.setPixelSize(std::max(ProfileReport::SmallestText, int(fitted.pixelSize() * 0.94)));
        p.setFont(fitted);
    }
    if (!fits(p, rect, text, option))
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.setPen(colour);
    p.drawText(rect, text, option);
}

// How tall a text stands when wrapped into `width` at `font`.
double wrappedHeight(QPainter &p, double width, const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    p.setFont(font);
    return p.boundingRect(QRectF(0, 0, width, 100000), PersianText::forDocuments(text),
                          labelOption(Qt::AlignRight | Qt::AlignTop, direction, true))
        .height();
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

// The report's page fitted onto a sheet of `pageSize` device units.
struct Sheet {
    double scale = 1;
    double left = 0;        // twips from the sheet's edge to the report's page
    double footerTop = 0;   // twips from the report's page top; the footer stands at the sheet's foot
};

Sheet sheetOf(const QSizeF &pageSize)
{
    const double fullWidth = ProfileReport::PageWidth + 2 * ProfileReport::Margin;
    const double fullHeight = ProfileReport::DetailHeight + ProfileReport::FooterHeight
                              + ProfileReport::ReportFooterHeight + 2 * ProfileReport::Margin;
    Sheet sheet;
    sheet.scale = std::min(pageSize.width() / fullWidth, pageSize.height() / fullHeight);
    sheet.left = (pageSize.width() / sheet.scale - fullWidth) / 2 + ProfileReport::Margin;
    const double sheetHeight = pageSize.height() / sheet.scale;
    sheet.footerTop = std::max(ProfileReport::DetailHeight, sheetHeight - 2 * ProfileReport::Margin
                                                                 - ProfileReport::FooterHeight
                                                                 - ProfileReport::ReportFooterHeight);
    return sheet;
}

QSizeF a4Points() { return QPageSize(QPageSize::A4).size(QPageSize::Point); }

// The text under the chart, one paragraph per line of the stored text, laid
// out into lines and spread over the pages. The first paragraphs name the
// incomplete scales; the interpretation follows.
struct Flow {
    struct Line {
        int paragraph = 0;
        int line = 0;
        int page = 0;
        double top = 0;
    };
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    std::vector<QColor> colours;
    std::vector<Line> lines;
    int pages = 1;
};

// `shift` is how far a wrapped name pushed the first page's content down.
Flow layOut(const ProfileReportData &data, double footerTop, double shift)
{
    Flow flow;
    const auto add = [&flow](const QString &text, const QFont &font, const QColor &colour) {
        for (const QString &paragraph : plainLines(text).split(QLatin1Char('\n'))) {
            auto layout = std::make_unique<QTextLayout>(PersianText::forDocuments(paragraph), font);
            QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
            option.setTextDirection(Qt::RightToLeft);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout->setTextOption(option);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(FlowWidth);
                line.setPosition(QPointF(0, 0));
            }
            layout->endLayout();
            flow.paragraphs.push_back(std::move(layout));
            flow.colours.push_back(colour);
        }
    };
    if (!data.incompleteScales.isEmpty())
        add(data.incompleteScales, nazanin(11), DarkRed);
    if (!data.interpretation.isEmpty()) {
        if (data.interpretationUnreviewed)
            add(ProfileReportData::unreviewedMark(), nazanin(11), DarkRed);
        add(data.interpretation, nazanin(14.25, false), DarkBlue);
    }

    const double bottom = footerTop - SignatureHeight - 40;
    int page = 0;
    double y = FirstFlowTop + shift;
    for (size_t i = 0; i < flow.paragraphs.size(); ++i) {
        QTextLayout &layout = *flow.paragraphs[i];
        // One line spacing per paragraph, whatever script a line holds: a
        // line of Latin letters alone would otherwise stand apart.
        const double height = QFontMetricsF(layout.font()).lineSpacing();
        for (int l = 0; l < layout.lineCount(); ++l) {
            if (y + height > bottom && y > (page == 0 ? FirstFlowTop : LaterFlowTop) + shift) {
                ++page;
                y = LaterFlowTop + shift;
            }
            flow.lines.push_back({int(i), l, page, y});
            y += height;
        }
    }
    flow.pages = page + 1;
    return flow;
}

// How far a long name, wrapped onto a second line, pushes down what stands
// under the first identity row.
double nameShift(QPainter &p, const ProfileReportData &data)
{
    constexpr double NameWidth = 2029;
    constexpr double NameHeight = 313;
    const QFont font = nazanin(11.25);
    p.setFont(font);
    const QString name = PersianText::forDocuments(data.fullName);
    if (p.boundingRect(QRectF(0, 0, 100000, NameHeight), name, labelOption(Qt::AlignRight, Qt::RightToLeft, false))
            .width()
        <= NameWidth)
        return 0;
    return std::max(0.0, wrappedHeight(p, NameWidth, data.fullName, font, Qt::RightToLeft) - NameHeight);
}

void paintHeader(QPainter &p, const ProfileReport &report)
{
    const ProfileReportData &data = report.data;
    if (data.logo && !report.logo.isNull())
        p.drawImage(QRectF(228, 56, 1473, 1380), report.logo);
    drawLabel(p, QRectF(1736, 151, 9197, 555), data.clinicName, nazanin(18), Qt::AlignHCenter | Qt::AlignVCenter);
    drawLabel(p, QRectF(1756, 798, 9146, 576), data.title(), nazanin(15.75),
              Qt::AlignHCenter | Qt::AlignVCenter);
    p.setPen(QPen(Black, 15));
    p.drawLine(QPointF(0, 1511), QPointF(ProfileReport::PageWidth, 1511));
    p.drawLine(QPointF(0, 1549), QPointF(ProfileReport::PageWidth, 1549));
}

// The line the clinician signs: name, signature and date, each with room
// to write by hand.
void paintSignature(QPainter &p, double top)
{
    const QFont font = nazanin(11.25);
    const QStringList captions = {QStringLiteral("نام و نام خانوادگي روانشناس:"), QStringLiteral("امضا:"),
                                  QStringLiteral("تاريخ:")};
    const double widths[3] = {4700, 3300, 3000};
    double right = ProfileReport::PageWidth;
    p.setFont(font);
    for (int i = 0; i < 3; ++i) {
        const QRectF place(right - widths[i], top, widths[i], 400);
        drawLabel(p, place, captions.at(i), font, Qt::AlignRight | Qt::AlignVCenter);
        p.setFont(font);
        const double captionWidth =
            p.boundingRect(place, PersianText::forDocuments(captions.at(i)),
                           labelOption(Qt::AlignRight | Qt::AlignVCenter, Qt::RightToLeft, false))
                .width();
        p.setPen(QPen(Black, 10, Qt::DotLine));
        p.drawLine(QPointF(place.left() + 150, place.bottom() - 60),
                   QPointF(place.right() - captionWidth - 90, place.bottom() - 60));
        right -= widths[i];
    }
}

} // namespace

int ProfileReport::pageCount() const
{
    QImage scratch(8, 8, QImage::Format_RGB32);
    QPainter p(&scratch);
    const QSizeF sheet = a4Points();
    return layOut(data, sheetOf(sheet).footerTop, nameShift(p, data)).pages;
}

void ProfileReport::paint(QPainter &p, const QSizeF &pageSize, int page) const
{
    const Sheet sheet = sheetOf(pageSize);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(sheet.scale, sheet.scale);
    p.translate(sheet.left, Margin);

    const double shift = nameShift(p, data);
    const Flow flow = layOut(data, sheet.footerTop, shift);

    paintHeader(p, *this);
    const QFont identity = nazanin(11.25);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    drawLabel(p, QRectF(9680, 1586, 1187, 313), data.codeWord, identity, left);
    drawLabel(p, QRectF(8617, 1602, 968, 300), data.code, identity, right);
    drawLabel(p, QRectF(6953, 1586, 1598, 358), QStringLiteral("نام و نام خانوادگي:"), identity, centre);
    drawLabel(p, QRectF(4924, 1602, 2029, 313 + shift), data.fullName, identity, Qt::AlignRight | Qt::AlignTop,
              Qt::RightToLeft, true);
    if (flow.pages > 1)
        drawLabel(p, QRectF(0, 1586, 1700, 313),
                  QStringLiteral("صفحه %1 از %2").arg(Digits::persian(page + 1), Digits::persian(flow.pages)),
                  nazanin(10), left);

    if (page == 0) {
        drawLabel(p, QRectF(4385, 1586, 488, 313), QStringLiteral("سن:"), identity, centre);
        drawLabel(p, QRectF(3954, 1602, 431, 313), data.age, identity, right);
        drawLabel(p, QRectF(3446, 1586, 503, 313), QStringLiteral("جنس:"), identity, centre);
        drawLabel(p, QRectF(2946, 1602, 495, 313), data.sex, identity, right);
        drawLabel(p, QRectF(2400, 1586, 494, 313), QStringLiteral("تاهل:"), identity, centre);
        drawLabel(p, QRectF(1756, 1602, 627, 313), data.maritalStatus, identity, right);

        p.save();
        p.translate(0, shift);
        drawLabel(p, QRectF(10012, 2042, 812, 313), QStringLiteral("تحصيلات:"), identity, centre);
        drawLabel(p, QRectF(7806, 2042, 2117, 313), data.education, identity, right);
        drawLabel(p, QRectF(6233, 2045, 1527, 315), QStringLiteral("تعداد بدون پاسخ:"), identity, left);
        if (data.bothParentsCounted) {
            drawLabel(p, QRectF(4150, 2085, 2015, 300), data.unanswered, identity, right);
            drawLabel(p, QRectF(2950, 2045, 1150, 315), QStringLiteral("تاريخ اجرا:"), identity, left);
            drawLabel(p, QRectF(1756, 2085, 1150, 300), data.date, identity, right);
        } else {
            drawLabel(p, QRectF(5387, 2085, 778, 300), data.unanswered, identity, right);
            drawLabel(p, QRectF(4257, 2045, 1071, 315), QStringLiteral("تاريخ اجرا:"), identity, left);
            drawLabel(p, QRectF(2993, 2085, 1196, 300), data.date, identity, right);
        }

        // The chart, stretched over its picture's place as the window's picture was.
        const QRectF chartPlace(228, ChartTop, 10275, 8089);
        if (drawChart && chartSize.width() > 0 && chartSize.height() > 0) {
            p.save();
            p.setClipRect(chartPlace);
            p.translate(chartPlace.topLeft());
            p.scale(chartPlace.width() / chartSize.width(), chartPlace.height() / chartSize.height());
            drawChart(p);
            p.restore();
        }
        p.restore();
    }

    for (const Flow::Line &line : flow.lines) {
        if (line.page != page)
            continue;
        p.setPen(flow.colours[size_t(line.paragraph)]);
        flow.paragraphs[size_t(line.paragraph)]->lineAt(line.line).draw(&p, QPointF(FlowLeft, line.top));
    }

    // ---- page footer: the line to sign on the last page, then the clinic ----
    if (page == flow.pages - 1)
        paintSignature(p, sheet.footerTop - SignatureHeight);
    p.translate(0, sheet.footerTop);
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
    const int pages = pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage())
            return false;
        paint(painter, QSizeF(device.width(), device.height()), page);
    }
    return painter.end();
}

QImage ProfileReport::pageImage(int dotsPerInch, int page) const
{
    const QSizeF inches = QPageSize(QPageSize::A4).size(QPageSize::Inch);
    QImage image(qRound(inches.width() * dotsPerInch), qRound(inches.height() * dotsPerInch), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, image.size(), page);
    return image;
}

QByteArray ProfileReport::pdf() const
{
    // Written with cairo and pango rather than Qt's PDF writer, so that the
    // text of the page can be copied, searched and read aloud (see CairoPdf).
    const QSizeF a4 = a4Points();
    CairoPdf device(a4, data.title() + QLatin1Char(' ') + data.code);
    QPainter painter;
    if (!painter.begin(&device))
        return QByteArray();
    const int pages = pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage()) {
            painter.end();
            return QByteArray();
        }
        paint(painter, a4, page);
    }
    if (!painter.end())
        return QByteArray();
    return device.data();
}
