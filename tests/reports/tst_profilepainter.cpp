/*
 * Checks how the report painter turns scale scores into bar lengths and bar rectangles, and what
 * it actually paints, all measured in twips. The width and place tests call the painter's static
 * helpers directly and compare them with hand-worked numbers. A full axis always gives 8000 twips,
 * and the total gives 7995 twips at 432. The render tests paint into a small image at 15 twips per
 * pixel and then sample single pixels or count colours inside bands given in twips. The last test
 * checks that scales with unanswered items are hatched and that the legend appears only then.
 */
#include "reports/ProfilePainter.h"
#include "scoring/ScoringKey.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>

// Qt runs each private slot as one test, and runs a slot with a matching _data slot once per row
// that the _data slot adds.
class ProfilePainterTest : public QObject
{
    Q_OBJECT

private slots:
    void fullScaleBarsAreEightThousandTwips();
    void barWidths_data();
    void barWidths();
    void barPlaces_data();
    void barPlaces();
    void renderedSingleBars();
    void renderedCoupleBars();
    void incompleteBarsAreHatchedAndExplained();
};

void ProfilePainterTest::fullScaleBarsAreEightThousandTwips()
{
    // Each scale's axis maximum must fill the whole 8000-twip length, in the single and the couple
    // chart alike.
    for (int scale = 1; scale <= ScoringKey::ScaleCount; ++scale) {
        const QString maximum = QString::number(ScoringKey::axisMaximum(scale));
        QVERIFY2(qAbs(ProfilePainter::singleBarWidth(scale, maximum) - 8000.0) < 0.01,
                 qPrintable(QStringLiteral("scale %1: %2").arg(scale).arg(ProfilePainter::singleBarWidth(scale, maximum))));
        QVERIFY2(qAbs(ProfilePainter::coupleBarWidth(scale, maximum) - 8000.0) < 0.01,
                 qPrintable(QStringLiteral("scale %1").arg(scale)));
    }
    // The total has its own full length: 432 gives 7995 twips, 5 twips shorter than a scale bar.
    QVERIFY(qAbs(ProfilePainter::totalBarWidth(QStringLiteral("432")) - 7995.0) < 0.01);
}

void ProfilePainterTest::barWidths_data()
{
    QTest::addColumn<int>("scale");   // 0: the total
    QTest::addColumn<QString>("score");
    QTest::addColumn<double>("width");
    // Expected widths are score over maximum times full length: 12 of 30 gives 3200, 21 of 42 and
    // 9 of 18 give 4000, and 72 of 432 gives 72/432*7995, about 1332.5. The small tails such as
    // .0004 are not meant to be exact; QCOMPARE on floats only needs the values to agree to
    // roughly five significant digits.
    QTest::newRow("zero") << 3 << "0" << 0.0;
    QTest::newRow("zero total") << 0 << "0" << 0.0;
    QTest::newRow("scale 1 at 12") << 1 << "12" << 3200.0004;
    QTest::newRow("scale 10 at 21") << 10 << "21" << 3999.996;
    QTest::newRow("scale 5 at 9") << 5 << "9" << 3999.9996;
    // Only scale and score reach the painter here, so the unanswered item in the row name does not
    // change the expected 3/24 share.
    QTest::newRow("scale 2 at 3, one item unanswered") << 2 << "3" << 999.9999;
    QTest::newRow("total 72") << 0 << "72" << 1332.49968;
    QTest::newRow("total 252") << 0 << "252" << 4663.74888;
}

void ProfilePainterTest::barWidths()
{
    QFETCH(int, scale);
    QFETCH(QString, score);
    QFETCH(double, width);
    const float actual = scale == 0 ? ProfilePainter::totalBarWidth(score)
                                    : ProfilePainter::singleBarWidth(scale, score);
    // Kept in single precision, like the bar widths always were.
    QCOMPARE(actual, static_cast<float>(width));
    // The couple chart must scale bars exactly as the single chart does, so one expected width
    // serves both.
    if (scale != 0)
        QCOMPARE(ProfilePainter::coupleBarWidth(scale, score), static_cast<float>(width));
}

void ProfilePainterTest::barPlaces_data()
{
    QTest::addColumn<bool>("couple");
    QTest::addColumn<bool>("mother");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QRectF>("rect");
    // Single rows are 495 twips apart from the top at 675. Scale 6 sits at 675+4*495=2655, one row
    // under scale 4, and scale 5 sits in the 17th row at 8595. The total sits 540 lower, at 9135.
    QTest::newRow("single scale 1, first row") << false << false << 1 << QRectF(3285, 675, 8000.0001, 135);
    QTest::newRow("single scale 6 follows scale 4") << false << false << 6 << QRectF(3285, 2655, 7999.9992, 135);
    QTest::newRow("single scale 5 under scale 17") << false << false << 5 << QRectF(3285, 8595, 7999.9992, 135);
    QTest::newRow("single total") << false << false << 0 << QRectF(3285, 9135, 7994.99808, 135);
    // In the couple chart the mother's bar lies 150 twips under the father's in most rows. In
    // scale 5's last row it lies only 135 under, and that row starts at 3450 instead of 3495.
    QTest::newRow("couple father scale 1") << true << false << 1 << QRectF(3495, 615, 8000.0001, 105);
    QTest::newRow("couple mother scale 17") << true << true << 17 << QRectF(3495, 8475, 7999.9992, 105);
    QTest::newRow("couple father scale 5, last row") << true << false << 5 << QRectF(3450, 8775, 7999.9992, 105);
    QTest::newRow("couple mother scale 5, last row") << true << true << 5 << QRectF(3450, 8910, 7999.9992, 105);
}

void ProfilePainterTest::barPlaces()
{
    QFETCH(bool, couple);
    QFETCH(bool, mother);
    QFETCH(int, scale);
    QFETCH(QRectF, rect);
    // Each bar is asked for at its full maximum, 432 for the total, so widths stay at 8000 or
    // 7995.
    const QString maximum = QString::number(scale == 0 ? 432 : ScoringKey::axisMaximum(scale));
    const QRectF actual = couple ? ProfilePainter::coupleBarRect(scale, mother, maximum)
                                 : ProfilePainter::singleBarRect(scale, maximum);
    // Position and height must match exactly. Width gets 0.01 twips of slack because it is
    // computed in float.
    QCOMPARE(actual.topLeft(), rect.topLeft());
    QCOMPARE(actual.height(), rect.height());
    QVERIFY2(qAbs(actual.width() - rect.width()) < 0.01, qPrintable(QString::number(actual.width())));
}

namespace {

// Each image pixel covers 15 twips in each direction, and every twip coordinate below is divided
// by this.
constexpr int TwipsPerPixel = 15;

QImage render(int width, int height, const std::function<void(QPainter &)> &paint)
{
    // Integer division drops any remainder, so a page size that is not a multiple of 15 loses its
    // last partial pixel.
    QImage image(width / TwipsPerPixel, height / TwipsPerPixel, QImage::Format_RGB32);
    image.fill(Qt::black);   // the painter must cover it with its white background
    QPainter painter(&image);
    // The scale lets the painter draw in twips while the image holds pixels.
    painter.scale(1.0 / TwipsPerPixel, 1.0 / TwipsPerPixel);
    paint(painter);
    return image;
}

QColor at(const QImage &image, double xTwips, double yTwips)
{
    // Truncating toward zero maps a twip position to the pixel that contains it, for example
    // 742/15 gives pixel row 49.
    return image.pixelColor(int(xTwips / TwipsPerPixel), int(yTwips / TwipsPerPixel));
}

// Pixels of `colour` in a band of the image, given in twips.
int countColour(const QImage &image, const QRectF &twips, const QColor &colour)
{
    int found = 0;
    // QRect's right() and bottom() are left+width-1 and top+height-1, so the loops below visit
    // exactly width by height pixels.
    const QRect px(int(twips.left() / TwipsPerPixel), int(twips.top() / TwipsPerPixel),
                   int(twips.width() / TwipsPerPixel), int(twips.height() / TwipsPerPixel));
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++found;
    return found;
}

std::array<QString, 17> allScores(const QString &score)
{
    // One score per scale, indexed from zero, so scores[0] is scale 1.
    std::array<QString, 17> scores;
    scores.fill(score);
    return scores;
}

} // namespace

void ProfilePainterTest::renderedSingleBars()
{
    SingleProfileValues values;
    values.scores = allScores(QStringLiteral("6"));   // a quarter of most axes
    values.scores[0] = QStringLiteral("30");   // scale 1 full
    values.scores[1] = QStringLiteral("0");    // scale 2 empty
    values.scores[4] = QStringLiteral("9");    // scale 5 half, in the last scale row
    values.total = QStringLiteral("432");
    values.unanswered = QStringLiteral("0");
    values.title = QStringLiteral("title");

    const QImage image = render(ProfilePainter::SingleWidth, ProfilePainter::SingleHeight,
                                [&](QPainter &p) { ProfilePainter::paintSingle(p, values); });
    const QColor bar = ProfilePainter::scaleBarColour();
    const QColor total = ProfilePainter::totalBarColour();
    QCOMPARE(bar, QColor(223, 36, 120));
    QCOMPARE(total, QColor(220, 65, 147));

    // Scale 1 (first row, top 675): filled from its start up to 8000 twips
    // on, then white; the middle row of pixels avoids the base line and the
    // sample points fall between ticks.
    const double row1 = 675 + 67;
    // Bar start plus 8000 gives 11285. Samples 45 twips inside that end must be coloured, and
    // samples 60 past either end must be white.
    QCOMPARE(at(image, 3285 + 200, row1), bar);
    QCOMPARE(at(image, 10500, row1), bar);
    QCOMPARE(at(image, 11285 - 45, row1), bar);
    QCOMPARE(at(image, 11285 + 60, row1), QColor(Qt::white));
    QCOMPARE(at(image, 3285 - 60, row1), QColor(Qt::white));

    // Scale 2 (second row) at 0: no bar colour anywhere in its bar band.
    QCOMPARE(countColour(image, QRectF(3135, 1170, 8500, 135), bar), 0);

    // Scale 5 at 9 of 18 in the last scale row: half its length, about 4000 twips.
    const double row17 = 8595 + 67;
    // Half of 8000 is 4000, so 3900 falls inside the bar and 4100 falls outside it.
    QCOMPARE(at(image, 3285 + 3900, row17), bar);
    QCOMPARE(at(image, 3285 + 4100, row17), QColor(Qt::white));

    // The total's bar in its own colour, ending 7995 twips on.
    const double totalRow = 9135 + 67;
    QCOMPARE(at(image, 10000, totalRow), total);
    QCOMPARE(at(image, 3285 + 7995 + 60, totalRow), QColor(Qt::white));
    // The total row may use only its own colour and never the scale bar colour.
    QCOMPARE(countColour(image, QRectF(3135, 9135, 8500, 135), bar), 0);
}

void ProfilePainterTest::renderedCoupleBars()
{
    CoupleProfileValues values;
    values.father = allScores(QStringLiteral("12"));
    values.mother = allScores(QStringLiteral("12"));
    values.father[9] = QStringLiteral("42");   // scale 10: both full
    values.mother[9] = QStringLiteral("42");
    values.father[2] = QStringLiteral("0");    // scale 3: father absent, mother full
    values.mother[2] = QStringLiteral("24");

    const QImage image = render(ProfilePainter::CoupleWidth, ProfilePainter::CoupleHeight,
                                [&](QPainter &p) { ProfilePainter::paintCouple(p, values); });
    const QColor father = ProfilePainter::fatherBarColour();
    const QColor mother = ProfilePainter::motherBarColour();
    QCOMPARE(mother, QColor(0, 176, 128));

    // Scale 10: father at 4740, mother at 4890, each 8000 twips from 3495.
    QCOMPARE(at(image, 11000, 4740 + 52), father);
    QCOMPARE(at(image, 11000, 4890 + 52), mother);
    QCOMPARE(at(image, 3495 + 8000 + 60, 4740 + 52), QColor(Qt::white));
    QCOMPARE(at(image, 3495 + 8000 + 60, 4890 + 52), QColor(Qt::white));

    // Scale 3: the father's zero leaves his band bare; the mother's bar is whole.
    QCOMPARE(countColour(image, QRectF(3420, 1635, 8500, 105), father), 0);
    QCOMPARE(at(image, 11000, 1785 + 52), mother);
}

// A scale with unanswered items is drawn hatched (bar colour and white
// inside its band), a complete one solid; the legend under the chart is
// drawn only when some bar is hatched.
void ProfilePainterTest::incompleteBarsAreHatchedAndExplained()
{
    SingleProfileValues single;
    single.scores = allScores(QStringLiteral("24"));
    single.scores[0] = QStringLiteral("30");   // scale 1 full
    single.total = QStringLiteral("300");
    const auto singleImage = [&] {
        return render(ProfilePainter::SingleWidth, ProfilePainter::SingleHeight,
                      [&](QPainter &p) { ProfilePainter::paintSingle(p, single); });
    };
    const QColor bar = ProfilePainter::scaleBarColour();
    // The bands are inset 100 twips from the bar start and 20 from the top, so edges and base
    // lines stay out of the count.
    const QRectF scale1Band(3285 + 100, 675 + 20, 5000, 95);
    const QRectF scale2Band(3285 + 100, 1170 + 20, 5000, 95);
    const QRectF legend(3285, 9700, 8280, 420);

    const QImage complete = singleImage();
    // Without unanswered items, scale 2's bar is solid and no legend is drawn.
    QCOMPARE(countColour(complete, scale2Band, Qt::white), 0);
    QCOMPARE(countColour(complete, legend, bar), 0);

    // After index 2 is set, the test checks scale 2's band, so it expects this array to be indexed
    // by scale number, unlike scores.
    single.unansweredInScale[2] = 1;
    const QImage hatched = singleImage();
    QCOMPARE(countColour(hatched, scale1Band, Qt::white), 0);
    const int white = countColour(hatched, scale2Band, Qt::white);
    const int coloured = countColour(hatched, scale2Band, bar);
    // Hatching needs plenty of both colours, more than 50 pixels each, inside the same band.
    QVERIFY2(white > 50 && coloured > 50, qPrintable(QStringLiteral("%1 white, %2 coloured").arg(white).arg(coloured)));
    QVERIFY(countColour(hatched, legend, bar) > 20);

    // A scale with every item blank scores 0 and still shows a hatched stub.
    single.scores[1] = QStringLiteral("0");
    single.unansweredInScale[2] = 4;
    // The 240-twip band at the bar start must still hold bar colour although the score is 0.
    QVERIFY(countColour(singleImage(), QRectF(3285, 1170, 240, 135), bar) > 10);

    CoupleProfileValues couple;
    couple.father = allScores(QStringLiteral("12"));
    couple.mother = allScores(QStringLiteral("42"));
    couple.motherUnansweredInScale[10] = 2;
    const QImage coupleImage = render(ProfilePainter::CoupleWidth, ProfilePainter::CoupleHeight,
                                      [&](QPainter &p) { ProfilePainter::paintCouple(p, couple); });
    const QColor mother = ProfilePainter::motherBarColour();
    const QRectF motherScale10(3495 + 100, 4890 + 20, 5000, 65);
    QVERIFY(countColour(coupleImage, motherScale10, Qt::white) > 30);
    QVERIFY(countColour(coupleImage, motherScale10, mother) > 30);
    // Father's scale 10 at 12 of 42 is about 2286 twips long, so this 1000-twip band lies inside a
    // solid bar and must hold no white.
    QCOMPARE(countColour(coupleImage, QRectF(3495 + 100, 4740 + 20, 1000, 65), Qt::white), 0);
}

// QTEST_MAIN builds the application object and then runs every private slot.
QTEST_MAIN(ProfilePainterTest)
#include "tst_profilepainter.moc"
