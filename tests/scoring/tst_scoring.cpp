// The scoring run without its window: which record is whose, what a run
// reports and writes, and when there is nobody to score.
#include "scoring/Scoring.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QtTest>

using AnswerRecords::Parent;

namespace {

const QString Code = QStringLiteral("101");

// The father left items 3 and 17 empty and flags scale 1 with item 1; the
// mother answered everything "4": totals that tell the parents apart.
QStringList fatherAnswers()
{
    QStringList a(72, QStringLiteral("3"));
    a[0] = QStringLiteral("1");
    a[2] = QString();
    a[16] = QString();
    return a;
}

int scoringRows(const TestFolder &folder)
{
    return folder.scalar(QStringLiteral("SELECT count(*) FROM AuditLog WHERE Action = 'scoring'")).toInt();
}

} // namespace

class TestScoring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    void runScoresEachParentsOwnRecord()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), Code, fatherAnswers()));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), Code, QStringList(72, QStringLiteral("4"))));

        Scoring::Run run;
        QString error;
        QVERIFY2(Scoring::run(Code, &run, &error), qPrintable(error));
        QVERIFY(run.found);
        QVERIFY(run.logged);
        const ParentResult father = ScoringKey::score(fatherAnswers());
        const ParentResult mother = ScoringKey::score(QStringList(72, QStringLiteral("4")));
        QCOMPARE(run.father.total, father.total);
        QCOMPARE(run.mother.total, mother.total);
        QVERIFY(run.father.total != run.mother.total);
        QCOMPARE(run.father.unansweredCount, QStringLiteral("2"));
        QCOMPARE(run.father.flaggedCount[1], father.flaggedCount[1]);

        // Only the father left items open: his message names them, hers is empty.
        const QString fatherMessage = Scoring::unansweredMessage(run, Parent::Father);
        QVERIFY(fatherMessage.contains(QStringLiteral("پدر")));
        QVERIFY(fatherMessage.endsWith(father.unansweredList));
        QVERIFY(fatherMessage.contains(QStringLiteral(" 3 ")) && fatherMessage.contains(QStringLiteral(" 17 ")));
        QCOMPARE(Scoring::unansweredMessage(run, Parent::Mother), QString());

        // The run is in the log with both totals; the scores are not stored.
        QCOMPARE(scoringRows(folder), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Detail FROM AuditLog WHERE Action = 'scoring'")).toString(),
                 QStringLiteral("نمره کل پدر %1، مادر %2").arg(father.total, mother.total));
    }

    // Without the mother's record there is nobody to score and nothing is
    // logged; without the father's, every one of his items is unanswered.
    void missingRecords_data()
    {
        QTest::addColumn<bool>("father");
        QTest::addColumn<bool>("mother");
        QTest::addColumn<bool>("found");
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("father only") << true << false << false;
        QTest::newRow("mother only") << false << true << true;
    }
    void missingRecords()
    {
        QFETCH(bool, father);
        QFETCH(bool, mother);
        QFETCH(bool, found);
        TestFolder folder;
        QVERIFY(folder.isValid());
        if (father)
            QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), Code, fatherAnswers()));
        if (mother)
            QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), Code, QStringList(72, QStringLiteral("4"))));
        Scoring::Run run;
        QString error;
        QVERIFY2(Scoring::run(Code, &run, &error), qPrintable(error));
        QCOMPARE(run.found, found);
        QCOMPARE(scoringRows(folder), found ? 1 : 0);
        if (found) {
            QCOMPARE(run.father.unansweredCount, QStringLiteral("72"));
            QVERIFY(!Scoring::unansweredMessage(run, Parent::Father).isEmpty());
        } else {
            QCOMPARE(Scoring::unansweredMessage(run, Parent::Father), QString());
        }
    }

    // A database that cannot be read is an error naming the table, never
    // "nobody to score".
    void unreadableRecordsAreAnError()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), Code, QStringList(72, QStringLiteral("4"))));
        QVERIFY(folder.exec(QStringLiteral("ALTER TABLE psps RENAME TO gone")));
        Scoring::Run run;
        QString error;
        QVERIFY(!Scoring::run(Code, &run, &error));
        QVERIFY2(error.contains(QStringLiteral("psps")), qPrintable(error));
        QCOMPARE(scoringRows(folder), 0);
    }
};

QTEST_GUILESS_MAIN(TestScoring)
#include "tst_scoring.moc"
