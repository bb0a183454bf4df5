/*
 * Drives the main window's registration panel end to end: Command1 opens Frame10 with a proposed
 * code, Command8 checks the fields and saves, and Command10 cancels. A successful save writes an
 * identity row to IDE and a matching row, holding only the code, to Answer. Each test builds its
 * own TestFolder before loading a Frm1, then reads the tables back through the count and rows
 * helpers. The ScriptedPrompts object installed before each test records each notice, message and
 * beep the window shows, so the tests can check exactly what the clinician was told. Frame10 is
 * only touched after Command1 has been clicked.
 */
#include "core/Database.h"
#include "core/PersianDate.h"
#include "core/PersianText.h"
#include "shell/Frm1.h"
#include "shell/ClinicDetailsPanel.h"
#include "shell/RegistrationPanel.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/OtherSeat.h"
#include "support/TestServer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QClipboard>
#include <QtTest>


namespace {

// Expected notice when the code box is empty; the "all empty" row of reportsTheFirstEmptyField
// compares against it.
const QString CodeNotice = QStringLiteral("کد آزمودني را وارد کنيد");

// The table name is spliced into the SQL text, so it must be one of the fixed table names the
// tests pass. The code is bound as a parameter, so any text is safe to pass.
int count(const TestFolder &folder, const QString &table, const QString &code)
{
    return folder.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Code = ?").arg(table), {code}).toInt();
}

// Used after a refused or failed save to prove the table gained no row at all.
int rows(const TestFolder &folder, const QString &table)
{
    return folder.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

} // namespace

// Each private slot is one scenario. m_prompts is replaced before every slot and every data row by
// init().
class TestRegistration : public QObject
{
    Q_OBJECT

    ScriptedPrompts *m_prompts = nullptr;

    // Everything but the code, as a clinician would fill the panel.
    static void fillAllButCode(Frm1 &w)
    {
        // In the saved record these choices become the stored values checked in
        // savesIdentityAndEmptyMotherRecord: Combo2 index 1 is stored as «زن», Combo1 index 1 as
        // «متأهل», and Combo3 index 2 as «C». Index 0 is a real choice too, so "nothing chosen" is
        // not index 0.
        w.Frame10->Text6->setText(QStringLiteral("مريم"));
        w.Frame10->Text4->setText(QStringLiteral("احمدي"));
        w.Frame10->Combo2->setCurrentIndex(1);
        w.Frame10->Text5->setText(QStringLiteral("34"));
        w.Frame10->Combo1->setCurrentIndex(1);
        w.Frame10->Combo3->setCurrentIndex(2);
        w.Frame10->Text7->setText(QStringLiteral("کارشناسي"));
    }

private slots:
    // Runs once, before the first test slot.
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    // Stores the prompts object that the test slots read; it starts each test with nothing shown.
    void init() { m_prompts = ScriptedPrompts::install(); }

    // Every list opens showing all its entries, none behind a scroll bar.
    void listsShowEveryEntry()
    {
        // Created before the window in every test, and kept alive until the window is gone.
        TestFolder folder;
        Frm1 w;
        QString error;
        // load reports its failure through the error string, which becomes the test's failure
        // text.
        QVERIFY2(w.load(&error), qPrintable(error));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Opening the registration panel is what makes Frame10 and its lists usable.
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        // Low on the screen, where a list has little room below it.
        const QRect screen = w.screen()->availableGeometry();
        // Puts the window's frame bottom on the screen's usable bottom edge, so each popup has
        // almost no room below its box and must open upward or shrink.
        w.move(w.x(), screen.bottom() - w.frameGeometry().height());
        for (QComboBox *list : {w.Frame10->Combo1, w.Frame10->Combo2, w.Frame10->Combo3}) {
            // The popup may appear after an event-loop turn, so visibility is polled rather than
            // checked at once.
            list->showPopup();
            QAbstractItemView *view = list->view();
            QTRY_VERIFY(view->isVisible());
            QVERIFY2(!view->verticalScrollBar()->isVisible(), qPrintable(list->objectName()));
            // It drops below (or above) its box rather than over it as a menu,
            // whose scroll arrows hid all but the first entry.
            const QRect box(list->mapToGlobal(QPoint(0, 0)), list->size());
            // The box is trimmed by 2 pixels at the top and bottom, so a popup that only touches
            // the box's edge still passes; overlapping its interior fails.
            QVERIFY2(!view->window()->geometry().intersects(box.adjusted(0, 2, 0, -2)), qPrintable(list->objectName()));
            // Assumes all rows share row 0's height. For example, 3 entries of 20 pixels need a
            // view at least 60 pixels tall.
            QVERIFY(view->height() >= list->count() * view->sizeHintForRow(0));
            // Each entry is as wide as it needs («بيوه» whole).
            for (int i = 0; i < list->count(); ++i)
                QVERIFY(view->visualRect(list->model()->index(i, 0)).width()
                        >= QFontMetrics(view->font()).horizontalAdvance(list->itemText(i)));
            // Closed before the next list is opened, so only one popup is open at a time.
            list->hidePopup();
        }
    }

    // The rows show the rule: take the leading digits of the last stored code, add 1, and skip
    // codes already taken. With 6, 1, 7, 5 the last is 5, so 6 and then 7 are skipped, giving 8. A
    // last code without leading digits starts the count from 1, and «41-b» gives 42.
    void proposesTheNextFreeCode_data()
    {
        QTest::addColumn<QStringList>("stored"); // codes of IDE in stored order
        QTest::addColumn<QString>("proposal");
        QTest::newRow("empty table: the first examinee is 1") << QStringList() << QStringLiteral("1");
        QTest::newRow("1 to 5") << QStringList{"1", "2", "3", "4", "5"} << QStringLiteral("6");
        QTest::newRow("last is 5, 6 and 7 taken earlier") << QStringList{"6", "1", "7", "5"} << QStringLiteral("8");
        QTest::newRow("last has no leading digits") << QStringList{"12", "abc"} << QStringLiteral("1");
        QTest::newRow("no leading digits, 1 and 2 taken") << QStringList{"2", "1", "x9"} << QStringLiteral("3");
        QTest::newRow("leading digits of a longer code") << QStringList{"41-b"} << QStringLiteral("42");
    }
    void proposesTheNextFreeCode()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, proposal);
        TestFolder folder;
        for (const QString &code : stored)
            QVERIFY(folder.addIdentity(code));
        Frm1 w;
        QString error;
        QVERIFY2(w.load(&error), qPrintable(error));

        // The proposal is filled in when the panel opens, before anything is typed.
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QVERIFY(w.Frame10->isVisibleTo(&w));
        QCOMPARE(w.Frame10->Text11->text(), proposal);
        // Command1 stays disabled while the panel is open, so a second registration cannot start
        // on top of the first.
        QVERIFY(!w.Command1->isEnabled());
        QCOMPARE(w.Frame10->Text8->text(), PersianDate::text(QDate::currentDate(), 0));
        // The time box is filled by the program, and the clinician cannot edit it.
        QVERIFY(!w.Frame10->Text9->text().isEmpty());
        QVERIFY(w.Frame10->Text9->isReadOnly());
        // Proposing a code never shows a prompt.
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // The first empty field is the only one reported, and the focus goes to it.
    void reportsTheFirstEmptyField_data()
    {
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("focus");
        QTest::newRow("all empty") << 0 << CodeNotice << QStringLiteral("Text11");
        QTest::newRow("first name") << 1 << QStringLiteral("نام آزمودني را وارد کنيد") << QStringLiteral("Text6");
        QTest::newRow("surname") << 2 << QStringLiteral("نام خانوادگي آزمودني را وارد کنيد") << QStringLiteral("Text4");
        QTest::newRow("sex") << 3 << QStringLiteral("جنسيت آزمودني را مشخص کنيد") << QStringLiteral("Combo2");
        QTest::newRow("age") << 4 << QStringLiteral("سن آزمودني را وارد کنيد") << QStringLiteral("Text5");
        QTest::newRow("marital status") << 5 << QStringLiteral("وضعيت تاهل آزمودني را مشخص کنيد") << QStringLiteral("Combo1");
        QTest::newRow("group") << 6 << QStringLiteral("گروه را مشخص کنيد") << QStringLiteral("Combo3");
        QTest::newRow("education") << 7 << QStringLiteral("ميزان تحصيلات آزمودني را وارد کنيد") << QStringLiteral("Text7");
    }
    // filled is the number of steps applied, in the order the save checks the fields. Row n
    // therefore leaves field n+1 empty. For example, filled 3 sets the code, first name and
    // surname, so the sex notice appears and focus lands on Combo2.
    void reportsTheFirstEmptyField()
    {
        QFETCH(int, filled);
        QFETCH(QString, notice);
        QFETCH(QString, focus);
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        // The proposed code is cleared so that the "all empty" row really starts with an empty
        // code.
        w.Frame10->Text11->clear();
        w.Frame10->Text8->clear(); // date and time are not checked
        // The combo steps use index 0, which counts as a choice, so these fields pass the check.
        const std::function<void()> steps[] = {
            [&] { w.Frame10->Text11->setText(QStringLiteral("3")); },
            [&] { w.Frame10->Text6->setText(QStringLiteral("مريم")); },
            [&] { w.Frame10->Text4->setText(QStringLiteral("احمدي")); },
            [&] { w.Frame10->Combo2->setCurrentIndex(0); },
            [&] { w.Frame10->Text5->setText(QStringLiteral("7")); },
            [&] { w.Frame10->Combo1->setCurrentIndex(0); },
            [&] { w.Frame10->Combo3->setCurrentIndex(0); },
        };
        for (int i = 0; i < filled; ++i)
            steps[i]();
        // Focus starts on Text6, so in every row except the first-name row, the final focus proves
        // that the save moved it.
        w.Frame10->Text6->setFocus();

        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        // The whole list is compared, so a second notice for a later empty field would fail the
        // test.
        QCOMPARE(m_prompts->notices(), QStringList{notice});
        QCOMPARE(m_prompts->shown.first().interval, Prompts::UntilDismissed);
        QCOMPARE(w.focusWidget()->objectName(), focus);
        QVERIFY(w.Frame10->isVisible());
        // A save stopped by the field check writes to neither table.
        QCOMPARE(rows(folder, QStringLiteral("IDE")), 0);
        QCOMPARE(rows(folder, QStringLiteral("Answer")), 0);
    }

    void takenCodeKeepsThePanelAndItsContents()
    {
        TestFolder folder;
        // Code 7 is already held by another examinee.
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        w.Frame10->Text11->setText(QStringLiteral("7"));
        fillAllButCode(w);

        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("فردديگري با اين کد ثبت شده")});
        QVERIFY(w.Frame10->isVisibleTo(&w));
        QCOMPARE(w.Frame10->Text11->text(), QStringLiteral("7"));
        QCOMPARE(w.Frame10->Text6->text(), QStringLiteral("مريم"));
        // The count is still one, so the existing row was neither overwritten nor duplicated.
        QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("7")), 1);
        QCOMPARE(rows(folder, QStringLiteral("Answer")), 0);
        // A refused save leaves the flag at AskOnClose; only a completed save sets CloseQuietly.
        QCOMPARE(w.switchFlag(), Frm1::SwitchFlag::AskOnClose);

        // Another code, and the same record goes through.
        w.Frame10->Text11->setText(QStringLiteral("9"));
        // Only the code changed, and everything else typed earlier is saved as it stands.
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("9")), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = '9'")).toString(),
                 QStringLiteral("مريم"));
    }

    void savesIdentityAndEmptyMotherRecord()
    {
        TestFolder folder;
        // With 5 stored, the proposal is 6.
        QVERIFY(folder.addIdentity(QStringLiteral("5")));
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QCOMPARE(w.Frame10->Text11->text(), QStringLiteral("6"));
        fillAllButCode(w);
        // Read before saving, because the stored Time must equal what the panel showed.
        const QString time = w.Frame10->Text9->text();

        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        // One message confirms the save, with the code the examinee was given.
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown.first().kind, QStringLiteral("message"));
        // Built from SkinLbl's current text, so the expected message follows whatever word the
        // clinic uses for the code.
        QCOMPARE(m_prompts->shown.first().text,
                 QStringLiteral("آزمودني «مريم احمدي» ثبت شد.\n%1: %2")
                     .arg(w.Frame10->SkinLbl->text(), PersianText::isolated(QStringLiteral("6"))));
        // Cleared so that later prompts are counted from this point only.
        m_prompts->clear();
        QVERIFY(w.Frame10->isHidden());
        QVERIFY(w.Command1->isEnabled());
        QCOMPARE(w.switchFlag(), Frm1::SwitchFlag::CloseQuietly);
        // One string joined with '|' compares all nine columns at once. Group, Date and Time are
        // written as quoted names.
        const QVariant stored = folder.scalar(
            QStringLiteral("SELECT FName || '|' || LName || '|' || Jens || '|' || Sen || '|' || Taahol || '|' || \"Group\""
                           " || '|' || Tahsil || '|' || \"Date\" || '|' || \"Time\" FROM IDE WHERE Code = '6'"));
        QCOMPARE(stored.toString(), QStringList({QStringLiteral("مريم"), QStringLiteral("احمدي"), QStringLiteral("زن"),
                                                 QStringLiteral("34"), QStringLiteral("متأهل"), QStringLiteral("C"),
                                                 QStringLiteral("کارشناسي"),
                                                 PersianDate::text(QDate::currentDate(), 0), time})
                                        .join(QLatin1Char('|')));
        // Exactly one Answer row exists for the new code.
        QCOMPARE(count(folder, QStringLiteral("Answer"), QStringLiteral("6")), 1);
        QString answers;
        // Reads each of the 72 item columns of that row and joins them.
        for (int item = 1; item <= 72; ++item)
            answers += folder.answer(QStringLiteral("Answer"), QStringLiteral("6"), item);
        QCOMPARE(answers, QString()); // only the code is set
        // Registration does not touch psps.
        QCOMPARE(rows(folder, QStringLiteral("psps")), 0);

        // The next registration starts with nothing chosen: nothing of the
        // last examinee is stored for this one unless chosen again.
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        // Now that 6 is taken, the next proposal is 7.
        QCOMPARE(w.Frame10->Text11->text(), QStringLiteral("7"));
        QCOMPARE(w.Frame10->Text6->text(), QString());
        for (QComboBox *list : {w.Frame10->Combo1, w.Frame10->Combo2, w.Frame10->Combo3})
            QCOMPARE(list->currentText(), QString());
        w.Frame10->Text6->setText(QStringLiteral("سارا"));
        w.Frame10->Text4->setText(QStringLiteral("رضايي"));
        w.Frame10->Text5->setText(QStringLiteral("20"));
        w.Frame10->Text7->setText(QStringLiteral("ديپلم"));
        m_prompts->clear();
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        // The lists were left unchosen; sex is checked before marital status and group, so its
        // notice is the one shown.
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("جنسيت آزمودني را مشخص کنيد")});
        QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("7")), 0);
        // Index 1 of Combo2 is «زن», index 0 of Combo1 is «مجرد», and index 1 of Combo3 is «B», as
        // the query below shows.
        w.Frame10->Combo2->setCurrentIndex(1);
        w.Frame10->Combo1->setCurrentIndex(0);
        w.Frame10->Combo3->setCurrentIndex(1);
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Jens || Taahol || \"Group\" FROM IDE WHERE Code = '7'")).toString(),
                 QStringLiteral("زن") + QStringLiteral("مجرد") + QStringLiteral("B"));

        // A freshly loaded main window starts without choices.
        Frm1 fresh;
        QVERIFY(fresh.load(nullptr));
        QTest::mouseClick(fresh.Command1, Qt::LeftButton);
        for (QComboBox *list : {fresh.Frame10->Combo1, fresh.Frame10->Combo2, fresh.Frame10->Combo3})
            QCOMPARE(list->currentText(), QString());
    }

    // A write that fails is reported, nothing half-written remains, what was
    // typed stays on screen, and saving again once the fault is gone works.
    void failedWriteIsReportedAndNothingIsHalfSaved_data()
    {
        // Each row makes writes to one table fail.
        QTest::addColumn<QString>("failingTable");
        QTest::newRow("identity record") << QStringLiteral("IDE");
        QTest::newRow("mother record") << QStringLiteral("Answer");
    }
    void failedWriteIsReportedAndNothingIsHalfSaved()
    {
        QFETCH(QString, failingTable);
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        // Writes to the table fail from here on, with an error text the save must pass on in its
        // message (checked below).
        QVERIFY(folder.refuse(failingTable));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        w.Frame10->Text11->setText(QStringLiteral("12"));
        fillAllButCode(w);

        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        const ScriptedPrompts::Shown &shown = m_prompts->shown.first();
        QVERIFY2(shown.text.contains(QStringLiteral("ثبت نام آزمودني با کد 12 ذخيره نشد")), qPrintable(shown.text));
        QVERIFY(shown.text.contains(QStringLiteral("disk is full")));
        QCOMPARE(shown.icon, Prompts::Icon::Critical);
        // Both tables stay empty even when only Answer refused the write, so the IDE row written
        // first does not survive.
        QCOMPARE(rows(folder, QStringLiteral("IDE")), 0);
        QCOMPARE(rows(folder, QStringLiteral("Answer")), 0);
        QVERIFY(w.Frame10->isVisibleTo(&w));
        QCOMPARE(w.Frame10->Text11->text(), QStringLiteral("12"));
        QCOMPARE(w.Frame10->Text6->text(), QStringLiteral("مريم"));
        QCOMPARE(w.Frame10->Text7->text(), QStringLiteral("کارشناسي"));
        QVERIFY(!w.Command1->isEnabled());
        // A failed save leaves the flag at AskOnClose, as a refused one does.
        QCOMPARE(w.switchFlag(), Frm1::SwitchFlag::AskOnClose);

        // Once writes are allowed again, the panel is saved as it stands, without retyping
        // anything.
        QVERIFY(folder.allow(failingTable));
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("12")), 1);
        QCOMPARE(count(folder, QStringLiteral("Answer"), QStringLiteral("12")), 1);
        QCOMPARE(w.switchFlag(), Frm1::SwitchFlag::CloseQuietly);
        QVERIFY(w.Frame10->isHidden());
    }

    // Two seats on one server: the code proposed here is registered by another
    // seat after this one checked it and before it stored its own. The save
    // is refused by the database, nothing half-made remains, and the next
    // free code is proposed and said.
    void codeTakenByAnotherSeatMeanwhileProposesTheNext()
    {
        TestFolder folder;
        // Only a server database lets two connections register at once.
        if (folder.serverDatabase().isEmpty())
            QSKIP("one SQLite folder has one seat: the single-copy lock keeps others out");
        // With 5 stored, this seat proposes 6.
        QVERIFY(folder.addIdentity(QStringLiteral("5")));
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QCOMPARE(w.Frame10->Text11->text(), QStringLiteral("6"));
        fillAllButCode(w);

        // The other seat: its own connection, in a thread, holds "6" in an
        // open transaction (invisible to this seat's check) and commits while
        // this seat's insert waits on it.
        OtherSeat otherSeat;
        // The hold starts before the click, so this seat's check finds 6 free and its insert then
        // collides with the other seat's commit.
        otherSeat.holdCode(folder.serverDatabase(), QStringLiteral("6"));
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        // Waits for the other seat's thread; an empty error means its commit went through.
        QVERIFY(otherSeat.finish());
        QVERIFY2(otherSeat.error().isEmpty(), qPrintable(otherSeat.error()));

        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        const QString said = m_prompts->texts(QStringLiteral("message")).first();
        // The message names the lost code, 6, and gives the new proposal in parentheses, (7).
        QVERIFY2(said.contains(QStringLiteral("کد 6 همين حالا در دستگاه ديگري ثبت شد")), qPrintable(said));
        QVERIFY(said.contains(QStringLiteral("(7)")));
        // The proposal is replaced with 7, and the typed fields are kept.
        QCOMPARE(w.Frame10->Text11->text(), QStringLiteral("7"));
        QCOMPARE(w.Frame10->Text6->text(), QStringLiteral("مريم"));
        QVERIFY(w.Frame10->isVisibleTo(&w));
        // Row 6 is the other seat's, not a mixture of the two.
        QCOMPARE(folder.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = '6'")).toString(),
                 QStringLiteral("other seat"));
        QCOMPARE(rows(folder, QStringLiteral("Answer")), 0);

        // Saving again stores the examinee whole under the proposed code.
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 2);
        QVERIFY(m_prompts->texts(QStringLiteral("message")).last().endsWith(PersianText::isolated(QStringLiteral("7"))));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = '7'")).toString(), QStringLiteral("مريم"));
        QCOMPARE(count(folder, QStringLiteral("Answer"), QStringLiteral("7")), 1);
        // Three rows: 5 from the start, 6 from the other seat, and 7 from here.
        QCOMPARE(rows(folder, QStringLiteral("IDE")), 3);
        QVERIFY(w.Frame10->isHidden());
    }

    // A registration counts its code as given, in its own transaction: the
    // examinee removed behind the program's back, the next proposal still
    // goes past the code, also after a restart; a registration that failed
    // gives nothing.
    void aRegisteredCodeIsNeverProposedAgain()
    {
        TestFolder folder;
        {
            Frm1 w;
            QVERIFY(w.load(nullptr));
            QTest::mouseClick(w.Command1, Qt::LeftButton);
            // A code typed by hand, 50, is registered.
            w.Frame10->Text11->setText(QStringLiteral("50"));
            fillAllButCode(w);
            QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
            QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("50")), 1);

            // With Answer refused, registering 80 fails as a whole, and IDE has no row 80.
            QVERIFY(folder.refuse(QStringLiteral("Answer")));
            QTest::mouseClick(w.Command1, Qt::LeftButton);
            w.Frame10->Text11->setText(QStringLiteral("80"));
            fillAllButCode(w);
            QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
            QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("80")), 0);
            QVERIFY(folder.allow(QStringLiteral("Answer")));
        }
        // Rows are removed with plain SQL, outside the window, after the window has been
        // destroyed.
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM Answer")));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM IDE")));
        // Closing every connection makes the next load start as a restarted program would.
        Database::closeAll();

        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        // Past 50 even though its row was deleted, and below 80 because the failed registration is
        // not counted.
        const qint64 next = w.Frame10->Text11->text().toLongLong();
        QVERIFY2(next > 50 && next < 80, qPrintable(w.Frame10->Text11->text()));
        // On a server the failed registration's own proposal (51) was reserved.
        QCOMPARE(w.Frame10->Text11->text(), folder.serverDatabase().isEmpty() ? QStringLiteral("51") : QStringLiteral("52"));

        // A code typed by hand that an examinee in the recycle bin holds is refused.
        QVERIFY(folder.exec(QStringLiteral("INSERT INTO BinIDE (Entry, Deleted, Code) VALUES ('e', '2026-01-01T00:00:00.000Z', '30')")));
        // 30 is free in IDE but held by the entry placed in BinIDE just above.
        w.Frame10->Text11->setText(QStringLiteral("30"));
        fillAllButCode(w);
        m_prompts->clear();
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(m_prompts->notices().size(), 1);
        // The single notice names the recycle bin.
        QVERIFY2(m_prompts->notices().first().contains(QStringLiteral("سطل بازيافت")), qPrintable(m_prompts->notices().first()));
        QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("30")), 0);
        QVERIFY(w.Frame10->isVisibleTo(&w));
    }

    void cancelAbandonsTheNewRecord()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        w.Frame10->Text11->setText(QStringLiteral("4"));
        fillAllButCode(w);
        // Command10 cancels; the panel closes without writing anything.
        QTest::mouseClick(w.Frame10->Command10, Qt::LeftButton);
        QVERIFY(w.Frame10->isHidden());
        QVERIFY(w.Command1->isEnabled());
        QCOMPARE(rows(folder, QStringLiteral("IDE")), 0);
        // Cancelling leaves the flag at AskOnClose.
        QCOMPARE(w.switchFlag(), Frm1::SwitchFlag::AskOnClose);
    }

    void codeAndAgeTakeDigitsOnly()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        w.Frame10->Text11->clear();
        // The letter a is refused, and the digits on either side are kept.
        QTest::keyClicks(w.Frame10->Text11, QStringLiteral("1a2"));
        // Sends a letter as key text with no key code, as a non-Latin keyboard does; it is refused
        // too.
        QTest::sendKeyEvent(QTest::Press, w.Frame10->Text11, Qt::Key_unknown, QStringLiteral("ب"), Qt::NoModifier);
        QCOMPARE(w.Frame10->Text11->text(), QStringLiteral("12"));
        QTest::keyClicks(w.Frame10->Text5, QStringLiteral("4x56"));
        QCOMPARE(w.Frame10->Text5->text(), QStringLiteral("45")); // two digits at most
        // Three refusals give three notices and three beeps: «a», «ب» and «x». The 6 dropped by
        // the length limit adds neither a notice nor a beep.
        QCOMPARE(m_prompts->notices(), QStringList(3, QStringLiteral("شما بايد عدد وارد كنيد")));
        QCOMPARE(m_prompts->beeps(), 3);
    }

    // Digits as a Persian keyboard types them, and pastes held to the rule.
    void digitBoxesTakeEveryDigitAndRefusePastedText()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        w.Frame10->Text11->clear();
        w.Frame10->Text11->setFocus();
        // Persian and Arabic-Indic digits are accepted and stored as the ASCII digits 1 and 2.
        for (const QString &digit : {QStringLiteral("۱"), QStringLiteral("٢")})
            QTest::sendKeyEvent(QTest::Press, w.Frame10->Text11, Qt::Key_unknown, digit, Qt::NoModifier);
        QCOMPARE(w.Frame10->Text11->text(), QStringLiteral("12"));
        QVERIFY(m_prompts->notices().isEmpty());

        w.Frame10->Text5->setFocus();
        // A paste containing no digits is refused whole: the box stays empty and one notice is
        // shown. The notice is polled because it may arrive after the paste event.
        QGuiApplication::clipboard()->setText(QStringLiteral("';"));
        QTest::keySequence(w.Frame10->Text5, QKeySequence::Paste);
        QTRY_COMPARE(m_prompts->notices(), QStringList{QStringLiteral("شما بايد عدد وارد كنيد")});
        QCOMPARE(w.Frame10->Text5->text(), QString());
        // Surrounding spaces are dropped and Persian digits become «34», with no new notice.
        QGuiApplication::clipboard()->setText(QStringLiteral(" ۳۴ "));
        QTest::keySequence(w.Frame10->Text5, QKeySequence::Paste);
        QCOMPARE(w.Frame10->Text5->text(), QStringLiteral("34"));
        QCOMPARE(m_prompts->notices().size(), 1);
    }

    // A box with a length limit keeps a pasted emoji whole or leaves it out.
    void noBoxCutsACharacterInHalf()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        w.Frame10->Text11->setText(QStringLiteral("5"));
        // Every other field is valid, so the save below succeeds and stores Text6.
        fillAllButCode(w);
        w.Frame10->Text6->clear();
        w.Frame10->Text6->setFocus();
        // The emoji's two halves fall on both sides of the longest text a box takes.
        QGuiApplication::clipboard()->setText(QString(w.Frame10->Text6->maxLength() - 1, QChar(0x0628)) + QStringLiteral("😀"));
        QTest::keySequence(w.Frame10->Text6, QKeySequence::Paste);
        const QString kept = w.Frame10->Text6->text();
        QVERIFY(!kept.isEmpty());
        // Whether the emoji was dropped or kept, the text must not end on half of it.
        QVERIFY2(!kept.back().isHighSurrogate(), "a pasted character was cut in half");
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        // The stored name is read as raw bytes: CAST to BLOB on SQLite, convert_to on PostgreSQL.
        const QString asBytes = folder.serverDatabase().isEmpty() ? QStringLiteral("CAST(FName AS BLOB)")
                                                                  : QStringLiteral("convert_to(FName, 'UTF8')");
        const QByteArray stored = folder.scalar(QStringLiteral("SELECT %1 FROM IDE").arg(asBytes)).toByteArray();
        QVERIFY(!stored.isEmpty());
        // Decoding and re-encoding gives the same bytes only if they were valid UTF-8.
        QCOMPARE(QString::fromUtf8(stored).toUtf8(), stored); // valid UTF-8, read back unchanged
    }

    // Codes are at most 18 digits, and no stored code makes the proposal overflow.
    void longCodesAreRefusedAndProposalsNeverOverflow()
    {
        TestFolder folder;
        // A 30-digit code is far too large for a 64-bit integer once 1 is added to it.
        QVERIFY(folder.addIdentity(QString(30, QLatin1Char('9'))));
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QVERIFY(!w.Frame10->Text11->text().startsWith(QLatin1Char('-')));
        // Instead of a wrapped-around negative number, no code is proposed.
        QCOMPARE(w.Frame10->Text11->text(), QString());
        // 19 digits are refused with a notice that names the limit, 18.
        w.Frame10->Text11->setText(QString(19, QLatin1Char('1')));
        fillAllButCode(w);
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(m_prompts->notices().size(), 1);
        QVERIFY(m_prompts->notices().first().contains(QStringLiteral("18")));
        // Only the 30-digit row is present.
        QCOMPARE(rows(folder, QStringLiteral("IDE")), 1);
        // 18 digits are accepted.
        w.Frame10->Text11->setText(QString(18, QLatin1Char('1')));
        QTest::mouseClick(w.Frame10->Command8, Qt::LeftButton);
        QCOMPARE(count(folder, QStringLiteral("IDE"), QString(18, QLatin1Char('1'))), 1);
    }

    void codeLabelFollowsTheClinicsWord()
    {
        TestFolder folder;
        // T11 in the settings Theme table holds the clinic's word for the code, and the label
        // takes it when the panel opens.
        QVERIFY(folder.execSettings(QStringLiteral("UPDATE Theme SET T11 = ?"), {QStringLiteral("شماره پرونده")}));
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QCOMPARE(w.Frame10->SkinLbl->text(), QStringLiteral("شماره پرونده"));
        // Typing in the clinic-details word box relabels the registration panel at once, before
        // anything is saved.
        w.Frame9->Text23->setText(QStringLiteral("کد مراجع"));
        QCOMPARE(w.Frame10->SkinLbl->text(), QStringLiteral("کد مراجع"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
