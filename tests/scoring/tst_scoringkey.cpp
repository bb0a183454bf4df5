#include "AnswerSets.h"
#include "scoring/ScoringKey.h"

#include <QtTest>

#include <map>

class ScoringKeyTest : public QObject
{
    Q_OBJECT

private slots:
    void scaleOfItem_data();
    void scaleOfItem();
    void scaleShape_data();
    void scaleShape();
    void scoreOneScale_data();
    void scoreOneScale();
    void everyItemEmpty();
    void flaggedCountIsNeverZero_data();
    void flaggedCountIsNeverZero();
    void parentsAreScoredApart();
    void nameVariantsOnlyWhereTheyBelong();
};

void ScoringKeyTest::scaleOfItem_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("scale");
    QTest::newRow("below range") << 0 << 0;
    QTest::newRow("first item") << 1 << 1;
    QTest::newRow("last of scale 1") << 5 << 1;
    QTest::newRow("first of scale 2") << 6 << 2;
    QTest::newRow("last of scale 4") << 17 << 4;
    QTest::newRow("first of scale 5") << 18 << 5;
    QTest::newRow("last of scale 5") << 20 << 5;
    QTest::newRow("first of scale 10") << 37 << 10;
    QTest::newRow("last of scale 10") << 43 << 10;
    QTest::newRow("first of scale 11") << 44 << 11;
    QTest::newRow("last of scale 16") << 68 << 16;
    QTest::newRow("first of scale 17") << 69 << 17;
    QTest::newRow("last item") << 72 << 17;
    QTest::newRow("above range") << 73 << 0;
}

void ScoringKeyTest::scaleOfItem()
{
    QFETCH(int, item);
    QFETCH(int, scale);
    QCOMPARE(ScoringKey::scaleOfItem(item), scale);
}

void ScoringKeyTest::scaleShape_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("axisMaximum");
    QTest::addColumn<QStringList>("flags");
    const QStringList low{"1", "2"}, high{"5", "6"};
    QTest::newRow("1") << 1 << 1 << 5 << 30 << low;
    QTest::newRow("2") << 2 << 6 << 4 << 24 << high;
    QTest::newRow("5") << 5 << 18 << 3 << 18 << high;
    QTest::newRow("10") << 10 << 37 << 7 << 42 << high;
    QTest::newRow("15") << 15 << 60 << 5 << 30 << high;
    QTest::newRow("17") << 17 << 69 << 4 << 24 << high;
    QTest::newRow("outside") << 18 << 0 << 0 << 0 << QStringList();
}

void ScoringKeyTest::scaleShape()
{
    QFETCH(int, scale);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, axisMaximum);
    QFETCH(QStringList, flags);
    QCOMPARE(ScoringKey::firstItem(scale), first);
    QCOMPARE(ScoringKey::itemCount(scale), count);
    QCOMPARE(ScoringKey::axisMaximum(scale), axisMaximum);
    QCOMPARE(ScoringKey::flagAnswers(scale), flags);
}

void ScoringKeyTest::scoreOneScale_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("unansweredCount");
    QTest::addColumn<QString>("unansweredList");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QVector<int>>("unansweredInScale");   // per scale 1..17

    // With every answer "3", scale 1 scores 5 x 4 = 20 and the other 67 items 201.
    QTest::newRow("scale 5: 6, 5, 6 all flagged")
        << answerSet("3", {{18, "6"}, {19, "5"}, {20, "6"}}) << 5
        << "3" << " 18, 19, 20," << "17" << "0" << "" << "229" << QVector<int>(17, 0);
    QTest::newRow("scale 1 reversed: 1 then four 6s")
        << answerSet("3", {{1, "1"}, {2, "6"}, {3, "6"}, {4, "6"}, {5, "6"}}) << 1
        << "1" << " 1," << "10" << "0" << "" << "211" << QVector<int>(17, 0);
    QTest::newRow("item 3 answered 2 flags scale 1")
        << answerSet("3", {{3, "2"}}) << 1 << "1" << " 3," << "21" << "0" << "" << "222" << QVector<int>(17, 0);
    QTest::newRow("item 3 answered 5 flags nothing")
        << answerSet("3", {{3, "5"}}) << 1 << "" << "" << "18" << "0" << "" << "219" << QVector<int>(17, 0);
    QTest::newRow("item 3 answered 6 flags nothing")
        << answerSet("3", {{3, "6"}}) << 1 << "" << "" << "17" << "0" << "" << "218" << QVector<int>(17, 0);
    QTest::newRow("empty item in scale 2 scores 0 and is listed")
        << answerSet("3", {{6, "1"}, {7, ""}, {8, "1"}, {9, "1"}}) << 2
        << "" << "" << "3" << "1" << " 7  " << "212"
        << QVector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("unanswered items listed in ascending order")
        << answerSet("3", {{17, ""}, {3, ""}}) << 4
        << "" << "" << "9" << "2" << " 3   17  " << "214"
        << QVector<int>{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("all seven items of scale 10 flagged")
        << answerSet("3", {{37, "6"}, {38, "6"}, {39, "6"}, {40, "6"}, {41, "6"}, {42, "6"}, {43, "6"}})
        << 10 << "7" << " 37, 38, 39, 40, 41, 42, 43," << "42" << "0" << "" << "242" << QVector<int>(17, 0);
    QTest::newRow("stray text: counted by its number, never flagged")
        << answerSet("3", {{18, "5 "}}) << 5 << "" << "" << "11" << "0" << "" << "223" << QVector<int>(17, 0);
    QTest::newRow("missing entries at the end are unanswered")
        << answerSet("3").mid(0, 70) << 17 << "" << "" << "6" << "2" << " 71   72  " << "215"
        << QVector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
}

void ScoringKeyTest::scoreOneScale()
{
    QFETCH(QStringList, answers);
    QFETCH(int, scale);
    const ParentResult result = ScoringKey::score(answers);
    QTEST(result.flaggedCount[scale], "count");
    QTEST(result.flaggedList[scale], "list");
    QTEST(result.score[scale], "score");
    QTEST(result.unansweredCount, "unansweredCount");
    QTEST(result.unansweredList, "unansweredList");
    QTEST(result.total, "total");
    QFETCH(QVector<int>, unansweredInScale);
    for (int k = 1; k <= ScoringKey::ScaleCount; ++k) {
        QCOMPARE(result.unansweredInScale[k], unansweredInScale.at(k - 1));
        QCOMPARE(result.isIncomplete(k), unansweredInScale.at(k - 1) > 0);
    }
}

void ScoringKeyTest::everyItemEmpty()
{
    const ParentResult result = ScoringKey::score(answerSet(QString()));
    QCOMPARE(result.unansweredCount, QStringLiteral("72"));
    QString expectedList;
    for (int item = 1; item <= 72; ++item)
        expectedList += QStringLiteral(" %1  ").arg(item);
    QCOMPARE(result.unansweredList, expectedList);
    for (int scale = 1; scale <= ScoringKey::ScaleCount; ++scale) {
        QVERIFY2(result.flaggedCount[scale].isEmpty(), qPrintable(QString::number(scale)));
        QVERIFY2(result.flaggedList[scale].isEmpty(), qPrintable(QString::number(scale)));
        QCOMPARE(result.score[scale], QStringLiteral("0"));
    }
    QCOMPARE(result.total, QStringLiteral("0"));
    for (int scale = 1; scale <= ScoringKey::ScaleCount; ++scale)
        QCOMPARE(result.unansweredInScale[scale], ScoringKey::itemCount(scale));
    // An empty list scores the same as 72 empty answers.
    QCOMPARE(ScoringKey::score({}).unansweredList, expectedList);
}

void ScoringKeyTest::flaggedCountIsNeverZero_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("total");
    QTest::newRow("all 3") << "3" << "221";
    QTest::newRow("all 4") << "4" << "283";
    QTest::newRow("all empty") << "" << "0";
}

void ScoringKeyTest::flaggedCountIsNeverZero()
{
    QFETCH(QString, fill);
    const ParentResult result = ScoringKey::score(answerSet(fill));
    for (int scale = 1; scale <= ScoringKey::ScaleCount; ++scale) {
        QVERIFY2(result.flaggedCount[scale].isEmpty(),
                 qPrintable(QStringLiteral("scale %1 count '%2'").arg(scale).arg(result.flaggedCount[scale])));
        QVERIFY(result.flaggedList[scale].isEmpty());
    }
    QTEST(result.total, "total");
}

void ScoringKeyTest::parentsAreScoredApart()
{
    const QStringList father = answerSet("3", {{25, "6"}});
    const QStringList mother = answerSet("3", {{25, ""}});

    const ParentResult first = ScoringKey::score(father);
    const ParentResult motherResult = ScoringKey::score(mother);
    const ParentResult again = ScoringKey::score(father);

    QCOMPARE(first.flaggedCount[7], QStringLiteral("1"));
    QCOMPARE(first.flaggedList[7], QStringLiteral(" 25,"));
    QCOMPARE(first.unansweredCount, QStringLiteral("0"));
    QCOMPARE(first.score[7], QStringLiteral("15"));

    QVERIFY(motherResult.flaggedCount[7].isEmpty());
    QVERIFY(motherResult.flaggedList[7].isEmpty());
    QCOMPARE(motherResult.unansweredCount, QStringLiteral("1"));
    QCOMPARE(motherResult.unansweredList, QStringLiteral(" 25  "));
    QCOMPARE(motherResult.score[7], QStringLiteral("9"));

    QCOMPARE(again.flaggedList[7], first.flaggedList[7]);
    QCOMPARE(again.unansweredList, first.unansweredList);
}

void ScoringKeyTest::nameVariantsOnlyWhereTheyBelong()
{
    // Each variant writes the same words with different blanks around the
    // slash (or without it); it must stand on its own scale and nowhere else.
    const auto withoutSlash = [](QString name) {
        return name.replace(QLatin1Char('/'), QLatin1Char(' ')).simplified();
    };
    const QList<int> interpretationVariants{2, 3, 5, 6, 7, 12, 13, 15};
    for (int scale = 1; scale <= ScoringKey::ScaleCount; ++scale) {
        const QString name = ScoringKey::scaleName(scale);
        QVERIFY(!name.isEmpty());
        QCOMPARE(ScoringKey::singleChartCaption(scale), name);

        QCOMPARE(ScoringKey::interpretationName(scale) != name, interpretationVariants.contains(scale));
        QCOMPARE(withoutSlash(ScoringKey::interpretationName(scale)), withoutSlash(name));
        QVERIFY(!ScoringKey::interpretationName(scale).contains(QLatin1String("/  ")));

        QCOMPARE(ScoringKey::coupleChartName(scale) != name, scale == 13);
        QCOMPARE(withoutSlash(ScoringKey::coupleChartName(scale)), withoutSlash(name));

        QCOMPARE(ScoringKey::scoringWindowName(scale, false) != name, scale == 13);
        QCOMPARE(ScoringKey::scoringWindowName(scale, true) != name, scale == 4 || scale == 13);
    }
    QVERIFY(ScoringKey::scoringWindowName(13, false).contains(QLatin1String("/  ")));
    QVERIFY(ScoringKey::scaleName(4).startsWith(ScoringKey::scoringWindowName(4, true) + QLatin1Char(' ')));
    QVERIFY(ScoringKey::scaleName(0).isEmpty());
}

QTEST_GUILESS_MAIN(ScoringKeyTest)
#include "tst_scoringkey.moc"
