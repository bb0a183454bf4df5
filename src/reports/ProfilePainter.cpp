#include "reports/ProfilePainter.h"

#include "core/LenientNumber.h"
#include "core/PersianText.h"
#include "scoring/ScoringKey.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QTextOption>

#include <algorithm>
#include <vector>

// Every coordinate here is in twips, the unit the windows were laid out in;
// 15 twips make a pixel on a 96 dpi screen, so "2 pixels wide" is 30 twips.

namespace {

constexpr double OnePixel = 15.0;
constexpr double TwoPixels = 30.0;
constexpr double TickLength = 180.0;
constexpr int ChartRows = ScoringKey::ScaleCount;  // scale rows; the single chart adds the total

const QColor Black(0, 0, 0);
const QColor BaseLineGrey(0xC0, 0xC0, 0xC0);

// ---- single-parent chart ----------------------------------------------------
constexpr double SingleBarLeft = 3285.0;
constexpr double SingleBarHeight = 135.0;
constexpr double SingleBaseLineEnd = 11250.0;
// Bar tops of the scale rows, top to bottom (scales 1-4, 6-17, then 5).
constexpr std::array<double, ChartRows> SingleBarTop = {
    675, 1170, 1665, 2160, 2655, 3150, 3645, 4140, 4635, 5130, 5625, 6120, 6615, 7110, 7605, 8100, 8595};
constexpr double SingleTotalTop = 9135.0;
// Row separators in the caption column; the chart's frame closes the first
// and the last row.
constexpr std::array<double, 17> SingleSeparators = {
    915, 1440, 1935, 2430, 2970, 3420, 3870, 4410, 4950, 5400, 5895, 6570, 7020, 7470, 7920, 8415, 8910};
constexpr double SingleColumnLeft = 90.0;
constexpr double SingleCaptionRight = 2700.0;
constexpr double SingleValueRight = 3135.0;
constexpr double SingleSeparatorEnd = 3140.0;
constexpr double SingleVerticalTop = 495.0;
constexpr double SingleVerticalBottom = 9600.0;
const QRectF SingleFrame(90, 495, 11475, 9120);
const QRectF SingleTitle(2385, 0, 8655, 465);

// ---- father-and-mother chart ------------------------------------------------
constexpr double CoupleBarLeft = 3495.0;
constexpr double CoupleLastRowBarLeft = 3450.0;   // the scale 5 row starts a little further left
constexpr double CoupleBarHeight = 105.0;
constexpr double CoupleBaseLineLength = 7965.0;   // 3495..11460, and 3450..11415 in the last row
constexpr std::array<double, ChartRows> CoupleFatherTop = {
    615, 1110, 1635, 2160, 2700, 3240, 3750, 4215, 4740, 5265, 5775, 6285, 6810, 7305, 7800, 8340, 8775};
constexpr std::array<double, ChartRows> CoupleMotherTop = {
    750, 1245, 1785, 2310, 2850, 3390, 3885, 4350, 4890, 5415, 5925, 6435, 6960, 7440, 7950, 8475, 8910};
constexpr std::array<double, 17> CoupleSeparators = {
    915, 1410, 1950, 2475, 3015, 3510, 4050, 4530, 5010, 5580, 6060, 6570, 7095, 7590, 8100, 8625, 9060};
constexpr double CoupleColumnLeft = 30.0;
constexpr double CoupleCaptionRight = 2985.0;
constexpr double CoupleValueRight = 3420.0;
constexpr double CoupleSeparatorEnd = 3415.0;
constexpr double CoupleVerticalTop = 390.0;
constexpr double CoupleVerticalBottom = 9075.0;
const QRectF CoupleFrame(15, 375, 11700, 9330);
const QRectF CoupleTitle(2775, 0, 8385, 375);

// Tick positions of the single chart, one list per axis maximum; a tick at
// index i marks the score 6 * i. The couple chart uses the same ticks moved
// by the difference of its bar start.
std::vector<double> singleTicks(int axisMaximum)
{
    switch (axisMaximum) {
    case 18: return {3285, 5955, 8610, 11280};
    case 24: return {3285, 5280, 7290, 9285, 11280};
    case 30: return {3285, 4890, 6480, 8085, 9690, 11280};
    case 42: return {3285, 4425, 5565, 6705, 7860, 9000, 10140, 11280};
    default: return {};
    }
}

int chartRowOfScale(int scale)
{
    const auto order = ScoringKey::chartOrder();
    const auto at = std::find(order.begin(), order.end(), scale);
    return at == order.end() ? -1 : int(at - order.begin());
}

// Font sizes are given in points. The painter is scaled to twips, and Qt
// turns a point size into pixels of the device *before* the world transform
// scales it again, so a point size would come out 1/15 as big on a 96 dpi
// image and differently on a printer. A pixel size is taken in the painter's
// own units instead: 1 pt = 20 twips, the same on every device. Hinting is
// off so that text runs as wide on paper as on screen.
QFont chartFont(const QString &family, double points)
{
    QFont font(family);
    font.setBold(true);
    font.setPixelSize(qRound(points * 20.0));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont nazanin(double points) { return chartFont(QStringLiteral("B Nazanin"), points); }
QFont tahoma(double points) { return chartFont(QStringLiteral("Tahoma"), points); }

// Makes the painter's font just small enough for a text `needed` twips wide
// to fit into `available`; returns the font to put back afterwards.
QFont shrinkToFit(QPainter &p, double needed, double available)
{
    const QFont font = p.font();
    if (needed > available && available > 0) {
        QFont smaller = font;
        smaller.setPixelSize(std::max(1, int(font.pixelSize() * available / needed)));
        p.setFont(smaller);
    }
    return font;
}

// Set while a chart is painted for a report or a document (ProfileParts).
thread_local bool t_documentLetters = false;

QString shown(const QString &text)
{
    return t_documentLetters ? PersianText::forDocuments(text) : text;
}

// Draws one label's text. Alignment is physical (left is left) whatever the
// text's direction. A text that would not fit its place is drawn in a smaller
// size rather than running into its neighbours: the substitute for a missing
// "B Nazanin" or "Tahoma" is often wider than the face the chart was drawn for.
void drawText(QPainter &p, const QRectF &rect, const QString &stored, Qt::Alignment alignment,
              Qt::LayoutDirection direction = Qt::RightToLeft)
{
    const QString text = shown(stored);
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);

    const QFont font = shrinkToFit(p, p.boundingRect(rect, text, option).width(), rect.width());
    p.drawText(rect, text, option);
    p.setFont(font);
}

void drawLine(QPainter &p, const QColor &colour, double width, QPointF from, QPointF to)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(from, to);
}

void drawFrame(QPainter &p, const QRectF &rect)
{
    p.setPen(QPen(Black, TwoPixels, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect);
}

// The long caption of scale 13 stands on two lines, right-aligned: it is
// broken at the blank nearest its middle, which keeps the two word groups
// together. Each line gets half the row; the pair shrinks together when the
// longer line would not fit.
void drawTwoLineCaption(QPainter &p, const QRectF &rect, const QString &stored)
{
    const QString caption = shown(stored);
    const int middle = int(caption.size()) / 2;
    int breakAt = -1;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char(' ') && (breakAt < 0 || qAbs(i - middle) < qAbs(breakAt - middle)))
            breakAt = i;
    }
    const QStringList lines = breakAt < 0 ? QStringList{caption}
                                          : QStringList{caption.left(breakAt), caption.mid(breakAt + 1)};

    QTextOption option(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    double widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, p.boundingRect(rect, line, option).width());
    const QFont font = shrinkToFit(p, widest, rect.width());
    const double lineHeight = rect.height() / lines.size();
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(rect.left(), rect.top() + i * lineHeight, rect.width(), lineHeight), lines.at(i), option);
    p.setFont(font);
}

void drawCaption(QPainter &p, const QRectF &band, double left, double right, int scale, const QString &caption)
{
    constexpr double Margin = 60.0;
    const QRectF rect(left + Margin, band.top(), right - left - 2 * Margin, band.height());
    p.setFont(nazanin(12));
    p.setPen(Black);
    if (scale == 13)
        drawTwoLineCaption(p, rect, caption);
    else
        drawText(p, rect, caption, Qt::AlignHCenter | Qt::AlignVCenter);
}

void drawSeparators(QPainter &p, const std::array<double, 17> &ys, double left, double right)
{
    for (const double y : ys)
        drawLine(p, Black, OnePixel, {left, y}, {right, y});
}

// The caption band of a chart row: between its separators, or the frame for
// the first and last rows.
QRectF band(const std::array<double, 17> &separators, int row, double top, double bottom)
{
    const double from = row == 0 ? top : separators[row - 1];
    const double to = row < int(separators.size()) ? separators[row] : bottom;
    return QRectF(0, from, 0, to - from);
}

// A bar whose scale has unanswered items: outlined and hatched in its
// colour, so that a score built from fewer items than the scale has never
// reads as a complete (and so merely low) score. A scale with every item
// blank scores 0; it still gets a short outlined stub to carry the hatching.
void drawIncompleteBar(QPainter &p, const QRectF &bar, const QColor &colour)
{
    constexpr double Stub = 240.0;
    constexpr double Spacing = 75.0;
    const QRectF rect(bar.left(), bar.top(), std::max(bar.width(), Stub), bar.height());
    p.save();
    p.fillRect(rect, Qt::white);
    p.setClipRect(rect);
    p.setPen(QPen(colour, OnePixel * 2, Qt::SolidLine, Qt::FlatCap));
    for (double x = rect.left() - rect.height(); x < rect.right(); x += Spacing)
        p.drawLine(QPointF(x, rect.bottom()), QPointF(x + rect.height(), rect.top()));
    p.setClipping(false);
    p.setPen(QPen(colour, OnePixel * 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect.adjusted(OnePixel, OnePixel, -OnePixel, -OnePixel));
    p.restore();
}

void drawBar(QPainter &p, const QRectF &bar, const QColor &colour, bool incomplete)
{
    if (incomplete)
        drawIncompleteBar(p, bar, colour);
    else if (bar.width() > 0)
        p.fillRect(bar, colour);
}

// The legend of the hatched bars: a swatch at the right, where a reader
// starts, and its words to the left of it. Drawn only when a bar is hatched.
void drawIncompleteLegend(QPainter &p, const QRectF &place, const QColor &colour)
{
    constexpr double SwatchWidth = 600.0;
    constexpr double SwatchHeight = 150.0;
    const QRectF swatch(place.right() - SwatchWidth, place.center().y() - SwatchHeight / 2, SwatchWidth,
                        SwatchHeight);
    drawIncompleteBar(p, swatch, colour);
    p.setFont(nazanin(11));
    p.setPen(Black);
    drawText(p, QRectF(place.left(), place.top(), place.width() - SwatchWidth - 90, place.height()),
             ProfilePainter::incompleteLegend(), Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

bool ProfilePainter::anyIncomplete(const std::array<int, Questionnaire::ScaleSlots> &unansweredInScale)
{
    return std::any_of(unansweredInScale.begin() + 1, unansweredInScale.end(), [](int n) { return n > 0; });
}

QString ProfilePainter::incompleteLegend()
{
    return QStringLiteral("مقياس ناقص: برخي پرسش هاي آن بي پاسخ مانده و نمره از پرسش هاي پاسخ داده شده است");
}

QRectF ProfilePainter::singleLegendPlace() { return QRectF(3285, 9700, 8280, 420); }
QRectF ProfilePainter::coupleLegendPlace() { return QRectF(3495, 9190, 8100, 420); }

double ProfilePainter::widthFactor(int scale)
{
    switch (ScoringKey::axisMaximum(scale)) {
    case 18: return 444.4444;
    case 24: return 333.3333;
    case 30: return 266.6667;
    case 42: return 190.476;
    default: return 0.0;
    }
}

double ProfilePainter::totalWidthFactor()
{
    return 18.50694;
}

float ProfilePainter::singleBarWidth(int scale, const QString &score)
{
    return static_cast<float>(static_cast<double>(leadingNumber(score)) * widthFactor(scale));
}

float ProfilePainter::totalBarWidth(const QString &total)
{
    return static_cast<float>(static_cast<double>(leadingNumber(total)) * totalWidthFactor());
}

float ProfilePainter::coupleBarWidth(int scale, const QString &score)
{
    // Both charts share the factors.
    return singleBarWidth(scale, score);
}

QRectF ProfilePainter::singleBarRect(int scale, const QString &score)
{
    if (scale == 0)
        return QRectF(SingleBarLeft, SingleTotalTop, std::max(0.0f, totalBarWidth(score)), SingleBarHeight);
    const int row = chartRowOfScale(scale);
    if (row < 0)
        return QRectF();
    return QRectF(SingleBarLeft, SingleBarTop[row], std::max(0.0f, singleBarWidth(scale, score)),
                  SingleBarHeight);
}

QRectF ProfilePainter::coupleBarRect(int scale, bool mother, const QString &score)
{
    const int row = chartRowOfScale(scale);
    if (row < 0)
        return QRectF();
    const double left = row == ChartRows - 1 ? CoupleLastRowBarLeft : CoupleBarLeft;
    const double top = mother ? CoupleMotherTop[row] : CoupleFatherTop[row];
    return QRectF(left, top, std::max(0.0f, coupleBarWidth(scale, score)), CoupleBarHeight);
}

QColor ProfilePainter::fromVbColour(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor ProfilePainter::scaleBarColour() { return fromVbColour(0x007824DF); }
QColor ProfilePainter::totalBarColour() { return fromVbColour(0x009341DC); }
QColor ProfilePainter::fatherBarColour() { return fromVbColour(0x009341DC); }
QColor ProfilePainter::motherBarColour() { return fromVbColour(0x0080B000); }

void ProfilePainter::paintSingle(QPainter &p, const SingleProfileValues &v, ProfileParts parts)
{
    p.save();
    t_documentLetters = parts.documentLetters;
    p.fillRect(QRectF(0, 0, SingleWidth, SingleHeight), Qt::white);

    if (parts.title) {
        p.setFont(nazanin(14.25));
        p.setPen(Black);
        drawText(p, SingleTitle, v.title, Qt::AlignCenter);
    }

    drawSeparators(p, SingleSeparators, SingleColumnLeft, SingleSeparatorEnd);
    for (const double x : {SingleCaptionRight, SingleValueRight})
        drawLine(p, Black, OnePixel, {x, SingleVerticalTop}, {x, SingleVerticalBottom});

    // One row: base line, bar, ticks over the bar (so the scale stays
    // readable where the bar covers it), tick values, caption and score.
    const auto drawRow = [&](int row, double top, const QRectF &bar, const QColor &colour,
                             const std::vector<double> &ticks, const QStringList &tickLabels,
                             int scale, const QString &caption, const QString &value) {
        drawLine(p, BaseLineGrey, TwoPixels, {SingleBarLeft, top}, {SingleBaseLineEnd, top});
        drawBar(p, bar, colour, scale >= 1 && v.unansweredInScale[size_t(scale)] > 0);
        p.setFont(tahoma(8.25));
        for (size_t i = 0; i < ticks.size(); ++i) {
            drawLine(p, Black, TwoPixels, {ticks[i], top}, {ticks[i], top + TickLength});
            const QRectF label(ticks[i] - 400, top + TickLength, 800, 260);
            drawText(p, label, tickLabels.value(int(i)), Qt::AlignHCenter | Qt::AlignTop, Qt::LeftToRight);
        }
        const QRectF rowBand = band(SingleSeparators, row, SingleFrame.top(), SingleFrame.bottom());
        drawCaption(p, rowBand, SingleColumnLeft, SingleCaptionRight, scale, caption);
        p.setFont(tahoma(9.75));
        const double middle = top + SingleBarHeight / 2;
        drawText(p, QRectF(SingleCaptionRight, middle - 150, SingleValueRight - SingleCaptionRight, 300),
                 value, Qt::AlignCenter, Qt::LeftToRight);
    };

    const auto order = ScoringKey::chartOrder();
    for (int row = 0; row < ChartRows; ++row) {
        const int scale = order[size_t(row)];
        const QString &score = v.scores[size_t(scale - 1)];
        const std::vector<double> ticks = singleTicks(ScoringKey::axisMaximum(scale));
        QStringList labels;
        for (size_t i = 0; i < ticks.size(); ++i)
            labels << QString::number(6 * i);
        drawRow(row, SingleBarTop[size_t(row)], singleBarRect(scale, score), scaleBarColour(), ticks,
                labels, scale, ScoringKey::singleChartCaption(scale), score);
    }
    // The total's axis marks 72 (every answer 1), 252 (3.5 on average) and
    // 432 (every answer 6); its start carries no number.
    drawRow(ChartRows, SingleTotalTop, singleBarRect(0, v.total), totalBarColour(),
            {3285, 4605, 7965, 11280}, {QString(), QStringLiteral("72"), QStringLiteral("252"), QStringLiteral("432")},
            0, QStringLiteral("نمره كل"), v.total);

    drawFrame(p, SingleFrame);

    if (parts.unanswered) {
        p.setFont(nazanin(12));
        p.setPen(Black);
        drawText(p, QRectF(1530, 9720, 1620, 450), QStringLiteral("تعداد بدون پاسخ :"),
                 Qt::AlignLeft | Qt::AlignTop);
        drawText(p, QRectF(915, 9750, 600, 450), v.unanswered, Qt::AlignLeft | Qt::AlignTop,
                 Qt::LeftToRight);
    }
    if (anyIncomplete(v.unansweredInScale))
        drawIncompleteLegend(p, singleLegendPlace(), scaleBarColour());
    t_documentLetters = false;
    p.restore();
}

void ProfilePainter::paintCouple(QPainter &p, const CoupleProfileValues &v, ProfileParts parts)
{
    p.save();
    t_documentLetters = parts.documentLetters;
    p.fillRect(QRectF(0, 0, CoupleWidth, CoupleHeight), Qt::white);

    if (parts.title) {
        p.fillRect(CoupleTitle, Qt::white);
        p.setFont(nazanin(12));
        p.setPen(Black);
        drawText(p, CoupleTitle, v.title, Qt::AlignCenter);
    }

    drawSeparators(p, CoupleSeparators, CoupleColumnLeft, CoupleSeparatorEnd);
    for (const double x : {CoupleCaptionRight, CoupleValueRight})
        drawLine(p, Black, OnePixel, {x, CoupleVerticalTop}, {x, CoupleVerticalBottom});

    const auto order = ScoringKey::chartOrder();
    for (int row = 0; row < ChartRows; ++row) {
        const int scale = order[size_t(row)];
        const QString &fatherScore = v.father[size_t(scale - 1)];
        const QString &motherScore = v.mother[size_t(scale - 1)];
        const QRectF fatherBar = coupleBarRect(scale, false, fatherScore);
        const QRectF motherBar = coupleBarRect(scale, true, motherScore);
        const double left = fatherBar.left();
        // The 2-pixel base line lies just above the father's bar; the ticks
        // run from it down through both bars, their values sit above it.
        const double baseY = CoupleFatherTop[size_t(row)] - TwoPixels / 2;
        const double ticksBottom = CoupleMotherTop[size_t(row)] + CoupleBarHeight;

        drawLine(p, BaseLineGrey, TwoPixels, {left, baseY}, {left + CoupleBaseLineLength, baseY});
        drawBar(p, fatherBar, fatherBarColour(), v.fatherUnansweredInScale[size_t(scale)] > 0);
        drawBar(p, motherBar, motherBarColour(), v.motherUnansweredInScale[size_t(scale)] > 0);

        p.setFont(tahoma(6.75));
        const std::vector<double> ticks = singleTicks(ScoringKey::axisMaximum(scale));
        for (size_t i = 0; i < ticks.size(); ++i) {
            const double x = ticks[i] - SingleBarLeft + left;
            drawLine(p, Black, TwoPixels, {x, baseY}, {x, ticksBottom});
            const QRectF label(x - 400, baseY - TwoPixels / 2 - 200, 800, 200);
            drawText(p, label, QString::number(6 * i), Qt::AlignHCenter | Qt::AlignBottom, Qt::LeftToRight);
        }

        const QRectF rowBand = band(CoupleSeparators, row, CoupleVerticalTop, CoupleVerticalBottom);
        drawCaption(p, rowBand, CoupleColumnLeft, CoupleCaptionRight, scale, ScoringKey::coupleChartName(scale));

        // The last two scale rows had a little more room and a larger figure.
        p.setFont(tahoma(scale == 16 || scale == 17 ? 9 : 8.25));
        const double valueWidth = CoupleValueRight - CoupleCaptionRight;
        const auto valueRect = [&](const QRectF &bar) {
            return QRectF(CoupleCaptionRight, bar.center().y() - 120, valueWidth, 240);
        };
        drawText(p, valueRect(fatherBar), fatherScore, Qt::AlignCenter, Qt::LeftToRight);
        drawText(p, valueRect(motherBar), motherScore, Qt::AlignCenter, Qt::LeftToRight);
    }

    drawFrame(p, CoupleFrame);

    if (parts.unanswered) {
        p.setPen(Black);
        p.setFont(nazanin(12));
        drawText(p, QRectF(1560, 9015, 1560, 300), QStringLiteral("بدون پاسخ پدر:"), Qt::AlignLeft | Qt::AlignTop);
        drawText(p, QRectF(1560, 9285, 1560, 300), QStringLiteral("بدون پاسخ مادر:"), Qt::AlignLeft | Qt::AlignTop);
        p.setFont(nazanin(11.25));
        drawText(p, QRectF(900, 9045, 640, 300), v.fatherUnanswered, Qt::AlignLeft | Qt::AlignTop, Qt::LeftToRight);
        drawText(p, QRectF(885, 9315, 640, 300), v.motherUnanswered, Qt::AlignLeft | Qt::AlignTop, Qt::LeftToRight);
    }

    // The legend: one swatch per parent, beside the unanswered counts.
    p.fillRect(QRectF(45, 9135, 780, 210), fatherBarColour());
    p.fillRect(QRectF(45, 9405, 780, 210), motherBarColour());
    if (anyIncomplete(v.fatherUnansweredInScale) || anyIncomplete(v.motherUnansweredInScale))
        drawIncompleteLegend(p, coupleLegendPlace(), Black);
    t_documentLetters = false;
    p.restore();
}
