#include "widgets/DigitKeyFilter.h"
#include "widgets/QtPrompts.h"
#include "support/ScriptedPrompts.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class TestPrompts : public QObject
{
    Q_OBJECT

private slots:
    void realNoticeClosesItself()
    {
        Prompts::install(new QtPrompts);
        QWidget owner;
        QElapsedTimer clock;
        clock.start();
        // Returns only once the modal box has closed itself.
        prompts().notice(&owner, QStringLiteral("ذخيره شد"), 300);
        QVERIFY(clock.elapsed() >= 290);
        QVERIFY(clock.elapsed() < 5000);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<QMessageBox *>(w) && w->isVisible()));
    }

    void rearmingReplacesThePendingTimer()
    {
        QWidget owner;
        QMessageBox box(QMessageBox::NoIcon, noticeCaption(), QStringLiteral("دوم"), QMessageBox::Ok);
        box.show();
        QtPrompts::armNoticeTimer(&owner, 300);
        QTest::qWait(200);
        QtPrompts::armNoticeTimer(&owner, 300); // the second notice gets its full interval
        QTest::qWait(200);
        QVERIFY(box.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!box.isVisible(), 2000);
        QCOMPARE(box.result(), int(QMessageBox::Ok));
    }

    void timerClosesEveryNoticeCaptionedBoxOnly()
    {
        QMessageBox a(QMessageBox::NoIcon, noticeCaption(), QStringLiteral("a"), QMessageBox::Ok);
        QMessageBox b(QMessageBox::Warning, noticeCaption(), QStringLiteral("b"), QMessageBox::Ok);
        QMessageBox other(QMessageBox::NoIcon, QStringLiteral("هشدار"), QStringLiteral("c"), QMessageBox::Ok);
        a.show();
        b.show();
        other.show();
        QCOMPARE(QtPrompts::closeNoticeBoxes(), 2);
        QVERIFY(!a.isVisible());
        QVERIFY(!b.isVisible());
        QVERIFY(other.isVisible());
        // A timer that fires after the box was closed by hand has nothing to do.
        QCOMPARE(QtPrompts::closeNoticeBoxes(), 0);
    }

    void digitFilter()
    {
        ScriptedPrompts *scripted = ScriptedPrompts::install();
        QLineEdit box;
        DigitKeyFilter::install(&box);
        box.show();
        QTest::keyClicks(&box, QStringLiteral("1a2"));
        QTest::keyClick(&box, Qt::Key_Space);
        QCOMPARE(box.text(), QStringLiteral("12"));
        QCOMPARE(scripted->notices(), QStringList(2, QStringLiteral("شما بايد عدد وارد كنيد")));
        QCOMPARE(scripted->beeps(), 2);
        QCOMPARE(scripted->shown.at(1).kind, QStringLiteral("notice"));
        QCOMPARE(scripted->shown.at(1).interval, 1000);
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.text(), QStringLiteral("1"));
        // A Persian letter is refused as well.
        QTest::sendKeyEvent(QTest::Press, &box, Qt::Key_unknown, QStringLiteral("ب"), Qt::NoModifier);
        QCOMPARE(box.text(), QStringLiteral("1"));
        QCOMPARE(scripted->notices().size(), 3);
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
