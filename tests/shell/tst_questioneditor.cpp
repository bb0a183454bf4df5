#include "shell/Frm1.h"
#include "shell/QuestionEditorPanel.h"
#include "shell/SettingsPanel.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QString stored(const TestFolder &folder, int item)
{
    return folder.scalar(QStringLiteral("SELECT QUS FROM QU WHERE ID = ?"), {QString::number(item)}).toString();
}

} // namespace

class TestQuestionEditor : public QObject
{
    Q_OBJECT

    ScriptedPrompts *m_prompts = nullptr;

    static void open(Frm1 &w)
    {
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        QTest::mouseClick(w.Frame8->Cmndedit, Qt::LeftButton);
    }

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    void init() { m_prompts = ScriptedPrompts::install(); }

    void numberIsClampedAndShowsItsItem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("item");
        QTest::newRow("empty") << QString() << QStringLiteral("1") << 1;
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("1") << 1;
        QTest::newRow("in range") << QStringLiteral("37") << QStringLiteral("37") << 37;
        QTest::newRow("last") << QStringLiteral("72") << QStringLiteral("72") << 72;
        QTest::newRow("above") << QStringLiteral("99") << QStringLiteral("72") << 72;
        QTest::newRow("leading zero") << QStringLiteral("07") << QStringLiteral("07") << 7;
    }
    void numberIsClampedAndShowsItsItem()
    {
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(int, item);
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        open(w);
        QVERIFY(w.Frame1->isVisibleTo(&w));
        QVERIFY(w.Frame8->isHidden());
        QCOMPARE(w.Frame1->Text18->text(), QStringLiteral("1"));
        QCOMPARE(w.Frame1->Text21->toPlainText(), stored(folder, 1));

        w.Frame1->Text18->setText(typed);
        QCOMPARE(w.Frame1->Text18->text(), box);
        QVERIFY(!stored(folder, item).isEmpty());
        QCOMPARE(w.Frame1->Text21->toPlainText(), stored(folder, item));
    }

    void nextAndPreviousStopAtTheEnds()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        open(w);
        QTest::mouseClick(w.Frame1->Command18, Qt::LeftButton);
        QCOMPARE(w.Frame1->Text18->text(), QStringLiteral("1"));
        QTest::mouseClick(w.Frame1->Command13, Qt::LeftButton);
        QCOMPARE(w.Frame1->Text18->text(), QStringLiteral("2"));
        QCOMPARE(w.Frame1->Text21->toPlainText(), stored(folder, 2));
        w.Frame1->Text18->setText(QStringLiteral("72"));
        QTest::mouseClick(w.Frame1->Command13, Qt::LeftButton);
        QCOMPARE(w.Frame1->Text18->text(), QStringLiteral("72"));
        QTest::keyClick(w.Frame1->Text18, Qt::Key_A);
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("شما بايد عدد وارد كنيد")});
        // The main window's panel reset leaves the editor open.
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        QVERIFY(w.Frame1->isVisibleTo(&w));
    }

    void savedStatementIsStoredAndCancelReturnsToItemOne()
    {
        TestFolder folder;
        const QString itemOne = stored(folder, 1);
        Frm1 w;
        QVERIFY(w.load(nullptr));
        open(w);
        w.Frame1->Text18->setText(QStringLiteral("3"));
        w.Frame1->Text21->setPlainText(QStringLiteral("پدرم هر روز با من بازي مي کرد."));
        QTest::mouseClick(w.Frame1->Command16, Qt::LeftButton);
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(stored(folder, 3), QStringLiteral("پدرم هر روز با من بازي مي کرد."));
        QVERIFY(w.Frame1->isVisibleTo(&w));

        QTest::mouseClick(w.Frame1->Command15, Qt::LeftButton);
        QVERIFY(w.Frame1->isHidden());
        QCOMPARE(w.Frame1->Text18->text(), QStringLiteral("1"));
        open(w);
        QCOMPARE(w.Frame1->Text21->toPlainText(), itemOne);
        QCOMPARE(stored(folder, 1), itemOne);
    }

    // An edit left unsaved is kept for its item until saved or cancelled.
    void unsavedEditWaitsForItsItem()
    {
        TestFolder folder;
        const QString itemTwo = stored(folder, 2);
        Frm1 w;
        QVERIFY(w.load(nullptr));
        open(w);
        w.Frame1->Text18->setText(QStringLiteral("2"));
        w.Frame1->Text21->setPlainText(QStringLiteral("عبارت ويرايش شده"));
        QTest::mouseClick(w.Frame1->Command13, Qt::LeftButton);
        QCOMPARE(w.Frame1->Text21->toPlainText(), stored(folder, 3));
        QTest::mouseClick(w.Frame1->Command16, Qt::LeftButton); // saves item 3 only
        QCOMPARE(stored(folder, 2), itemTwo);
        QTest::mouseClick(w.Frame1->Command18, Qt::LeftButton);
        QCOMPARE(w.Frame1->Text21->toPlainText(), QStringLiteral("عبارت ويرايش شده"));
        QCOMPARE(stored(folder, 2), itemTwo);
        QTest::mouseClick(w.Frame1->Command16, Qt::LeftButton);
        QCOMPARE(stored(folder, 2), QStringLiteral("عبارت ويرايش شده"));

        // Cancelling drops what is still pending.
        w.Frame1->Text18->setText(QStringLiteral("4"));
        const QString itemFour = stored(folder, 4);
        w.Frame1->Text21->setPlainText(QStringLiteral("کنار گذاشته مي شود"));
        QTest::mouseClick(w.Frame1->Command13, Qt::LeftButton);
        QTest::mouseClick(w.Frame1->Command15, Qt::LeftButton);
        open(w);
        w.Frame1->Text18->setText(QStringLiteral("4"));
        QCOMPARE(w.Frame1->Text21->toPlainText(), itemFour);
        QCOMPARE(stored(folder, 4), itemFour);
    }

    void failedSaveIsReportedAndKeepsTheTyping()
    {
        TestFolder folder;
        const QString itemFive = stored(folder, 5);
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QVERIFY(folder.refuse(QStringLiteral("QU"), QStringLiteral("UPDATE"), QStringLiteral("locked")));
        open(w);
        w.Frame1->Text18->setText(QStringLiteral("5"));
        w.Frame1->Text21->setPlainText(QStringLiteral("متن تازه"));
        QTest::mouseClick(w.Frame1->Command16, Qt::LeftButton);
        const QStringList messages = m_prompts->texts(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("متن سوال شماره 5 ذخيره نشد")), qPrintable(messages.first()));
        QCOMPARE(w.Frame1->Text21->toPlainText(), QStringLiteral("متن تازه"));
        QCOMPARE(stored(folder, 5), itemFive);
    }
};

QTEST_MAIN(TestQuestionEditor)
#include "tst_questioneditor.moc"
