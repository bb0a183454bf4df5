#include "scoring/InterpretationText.h"
#include "AnswerSets.h"
#include "scoring/ScoringKey.h"

#include <QtTest>

#include <map>

namespace {

QString readExpected(const QString &name)
{
    QFile file(QStringLiteral(VELORA_SCORING_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Blanks and line breaks are what goes wrong in these texts, so show them.
QString visible(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char(' '))
            out += QStringLiteral("\u00b7");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// Empty when equal; otherwise where and how the texts first part.
QString firstDifference(const QString &actual, const QString &expected)
{
    const int common = int(qMin(actual.size(), expected.size()));
    int at = 0;
    while (at < common && actual.at(at) == expected.at(at))
        ++at;
    if (at == common && actual.size() == expected.size())
        return QString();
    const int from = qMax(0, at - 30);
    return QStringLiteral("texts differ at index %1 (line %2; lengths %3 / %4)\n"
                          "  actual:   ...%5\n  expected: ...%6")
        .arg(at)
        .arg(actual.left(at).count(QLatin1Char('\n')) + 1)
        .arg(actual.size())
        .arg(expected.size())
        .arg(visible(actual.mid(from, 60)), visible(expected.mid(from, 60)));
}

} // namespace

class InterpretationTextTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesExpectedText_data();
    void matchesExpectedText();
};

void InterpretationTextTest::matchesExpectedText_data()
{
    QTest::addColumn<bool>("father");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("expectedFile");

    // Father: scale 1 flagged by low answers, scale 5 fully flagged, and the
    // three scales whose word after the count differs between the parents.
    QTest::newRow("father")
        << true
        << answerSet("3", {{1, "1"}, {3, "2"}, {18, "6"}, {19, "5"}, {20, "6"}, {30, ""},
                           {44, "5"}, {48, "6"}, {51, "5"}, {55, "6"}})
        << "interpretation_father.txt";
    // Mother: no scale 1 problem (answers of 4), unanswered items that must
    // not show up as problems, scales 11, 12, 13 and the last scale flagged.
    QTest::newRow("mother")
        << false
        << answerSet("4", {{10, ""}, {44, "5"}, {45, "5"}, {46, "6"}, {47, "5"}, {50, "6"},
                           {52, "5"}, {53, "5"}, {60, ""}, {72, "6"}})
        << "interpretation_mother.txt";
}

void InterpretationTextTest::matchesExpectedText()
{
    QFETCH(bool, father);
    QFETCH(QStringList, answers);
    QFETCH(QString, expectedFile);

    const QString expected = readExpected(expectedFile);
    QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("cannot read ") + expectedFile));
    const QString identityLine = expected.left(expected.indexOf(QLatin1String("\r\n")));

    const ParentResult result = ScoringKey::score(answers);
    // The scoring window keeps the unanswered count in slot 0 of the count
    // boxes; the text must not mistake it for a scale.
    std::array<QString, 18> counts = result.flaggedCount;
    counts[0] = result.unansweredCount;

    const QString text = InterpretationText::build(identityLine, father, counts, result.flaggedList);
    const QString difference = firstDifference(text, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_GUILESS_MAIN(InterpretationTextTest)
#include "tst_interpretationtext.moc"
