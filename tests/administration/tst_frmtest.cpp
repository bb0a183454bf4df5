#include "core/AnswerRecords.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "widgets/DigitKeyFilter.h"
#include "app/WindowOpeners.h"
#include "shell/Frm1.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"
#include "administration/FrmTest.h"
#include "administration/TestingTexts.h"
#include "widgets/EnterKey.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString Code = QStringLiteral("101");

// A program folder with one registered examinee and a test window on him,
// started and showing item 1.
struct Session
{
    TestFolder folder;
    ScriptedPrompts *prompts = ScriptedPrompts::install();
    std::unique_ptr<FrmTest> window;

    bool open(bool withMotherRecord = true)
    {
        if (!folder.isValid() || !folder.addIdentity(Code))
            return false;
        if (withMotherRecord && !folder.addAnswerRecord(QStringLiteral("Answer"), Code))
            return false;
        window = std::make_unique<FrmTest>();
        QString error;
        if (!window->load(&error) || !window->prepare(Code))
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    void start()
    {
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        prompts->clear();
    }
    QString item() const { return window->Frame2->title(); }
};

QString statement(int item)
{
    return Database::defaultQuestions().at(item - 1);
}

} // namespace

class TestFrmTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    // The main window's "اجراي تست" through to the modal window or its notices.
    void opening_data()
    {
        QTest::addColumn<QString>("registered");    // identity code in the folder ("" none)
        QTest::addColumn<bool>("motherRecord");     // the examinee's Answer record exists
        QTest::addColumn<QString>("typed");         // null = Cancel
        QTest::addColumn<QString>("notice");        // "" = the window opens
        const QString mustEnter = QStringLiteral("<must enter>");
        QTest::newRow("cancel") << Code << true << QString() << mustEnter;
        QTest::newRow("empty code") << Code << true << QStringLiteral("") << mustEnter;
        QTest::newRow("unknown code") << Code << true << QStringLiteral("999") << TestingTexts::noSuchPerson();
        QTest::newRow("known code") << Code << true << Code << QString();
        QTest::newRow("no mother record yet") << Code << false << Code << QString();
        QTest::newRow("apostrophe matched as typed") << QStringLiteral("1'1") << true << QStringLiteral("1'1")
                                                     << QString();
        QTest::newRow("Persian digits") << Code << true << QStringLiteral("۱۰۱") << QString();
        QTest::newRow("Arabic-Indic digits and blanks") << Code << true << QStringLiteral(" ١٠١ ") << QString();
    }
    void opening()
    {
        QFETCH(QString, registered);
        QFETCH(bool, motherRecord);
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(registered));
        // The test only opens while the mother table holds some record.
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), motherRecord ? registered : QStringLiteral("other")));
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        Frm1 main;
        QString error;
        QVERIFY2(main.load(&error), qPrintable(error));
        HookGuard<WindowOpeners> openers(windowOpeners());
        openers->test = [](QWidget &f) { openTestSession(f); };
        prompts->inputs.enqueue(typed);

        bool sawWindow = false;
        QTimer::singleShot(0, &main, [&] {
            auto *window = main.findChild<FrmTest *>();
            if (!window || !window->isVisible() || !window->isModal())
                return;
            sawWindow = true;
            // Every opening starts in the waiting state.
            QVERIFY(window->SkinLabel3->isVisible());
            QVERIFY(window->SkinLabel4->isVisible());
            QVERIFY(window->Command1->isVisible());
            QVERIFY(!window->Frame1->isVisible());
            QVERIFY(!window->CmdNext->isVisible());
            QCOMPARE(window->Text1->text(), registered);
            window->close();
        });
        QTest::mouseClick(main.Command2, Qt::LeftButton);
        QCoreApplication::processEvents();
        openers->test = nullptr;

        QCOMPARE(prompts->texts(QStringLiteral("input")), QStringList{TestingTexts::codePrompt(main.word())});
        QCOMPARE(prompts->shown.first().title,
                 main.word() + TestingTexts::codeTitleGap() + TestingTexts::codeTitleTail());
        const QString father = folder.answer(QStringLiteral("psps"), registered, 1);
        if (notice.isEmpty()) {
            QVERIFY(sawWindow);
            QVERIFY(prompts->notices().isEmpty());
            // Created with only the code: every answer empty.
            QCOMPARE(father, QString());
            QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM psps WHERE Code = ?"), {registered}).toInt(), 1);
            QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = ?"), {registered}).toInt(), 1);
            QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM psps WHERE \"1\" IS NOT NULL OR \"72\" IS NOT NULL"))
                         .toInt(), 0);
        } else {
            QVERIFY(!sawWindow);
            const QString expected = notice == QLatin1String("<must enter>")
                                         ? TestingTexts::mustEnterHead() + main.word() + TestingTexts::mustEnterTail()
                                         : notice;
            QCOMPARE(prompts->notices(), QStringList{expected});
            QCOMPARE(father, QStringLiteral("<none>"));
        }
    }

    // A database that cannot be read is said to be so, never "no such person".
    void unreadableDatabaseIsNotNoSuchPerson()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(Code));
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        FrmTest window;
        QString error;
        QVERIFY2(window.load(&error), qPrintable(error));
        QVERIFY(folder.exec(QStringLiteral("ALTER TABLE IDE RENAME TO gone")));
        QVERIFY(!window.prepare(Code));
        QVERIFY(prompts->notices().isEmpty());
        QCOMPARE(prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(prompts->texts(QStringLiteral("message")).first().contains(QStringLiteral("IDE")));
    }

    void nothingOpensWithoutMotherRecords()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(Code));
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        Frm1 main;
        QString error;
        QVERIFY(main.load(&error));
        openTestSession(main);
        QVERIFY(prompts->shown.isEmpty());
    }

    // The whole questionnaire answered with Next: both records hold every
    // choice, an unanswered mother's item stays empty.
    void fullPass()
    {
        Session s;
        QVERIFY(s.open());
        s.start();
        QCOMPARE(s.window->SkinLbl5->text(), statement(1));
        QVERIFY(s.window->Frame2->isVisible());
        auto fatherChoice = [](int item) { return (item - 1) % 6 + 1; };
        auto motherChoice = [](int item) { return item % 4 == 0 ? 0 : (item + 2) % 6 + 1; };
        for (int item = 1; item <= 72; ++item) {
            QCOMPARE(s.item(), QString::number(item));
            QCOMPARE(s.window->SkinLbl5->text(), statement(item));
            s.window->Option[fatherChoice(item)]->click();
            if (motherChoice(item))
                s.window->Opt[motherChoice(item)]->click();
            if (item == 1) // stored in the record at once, written at the next move
                QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 1), QString());
            QTest::mouseClick(s.window->CmdNext, Qt::LeftButton);
            if (item == 1)
                QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 1), QStringLiteral("1"));
        }
        QCOMPARE(s.window->Text6->text(), QStringLiteral("72"));
        QCOMPARE(s.prompts->notices(), QStringList{TestingTexts::end()});
        // The mother left every fourth item blank: the test is not complete.
        QCOMPARE(s.prompts->texts(QStringLiteral("message")), QStringList{});
        for (int item = 1; item <= 72; ++item) {
            QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, item), QString::number(fatherChoice(item)));
            const int m = motherChoice(item);
            QCOMPARE(s.folder.answer(QStringLiteral("Answer"), Code, item), m ? QString::number(m) : QString());
        }
        // Going back shows the stored choices again; an unanswered item shows none.
        QTest::mouseClick(s.window->CmdBack, Qt::LeftButton);
        QCOMPARE(s.item(), QStringLiteral("71"));
        QVERIFY(s.window->Option[fatherChoice(71)]->isChecked());
        QVERIFY(s.window->Opt[motherChoice(71)]->isChecked());
        QTest::mouseClick(s.window->CmdBack, Qt::LeftButton);
        QCOMPARE(s.item(), QStringLiteral("70"));
        s.window->Text6->setText(QStringLiteral("68"));
        for (int v = 1; v <= 6; ++v)
            QVERIFY(!s.window->Opt[v]->isChecked());
        QVERIFY(s.window->Option[fatherChoice(68)]->isChecked());
    }

    // What the item number box does with each way of changing it.
    void itemNumber_data()
    {
        QTest::addColumn<QStringList>("steps");   // back, next, enter, set:N, type:C, select, clear
        QTest::addColumn<QStringList>("items");   // item on screen after each step
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<QStringList>("notices");
        const QString start = TestingTexts::start();
        const QString end = TestingTexts::end();
        QTest::newRow("back on item 1") << QStringList{"back"} << QStringList{"1"} << "0" << QStringList{};
        QTest::newRow("back on item 1 twice") << QStringList{"back", "back"} << QStringList{"1", "1"} << "1"
                                              << QStringList{start};
        QTest::newRow("next on 72") << QStringList{"set:72", "next"} << QStringList{"72", "72"} << "72"
                                    << QStringList{end};
        QTest::newRow("100 digit by digit") << QStringList{"select", "type:1", "type:0", "type:0"}
                                            << QStringList{"1", "1", "10", "72"} << "72" << QStringList{end};
        QTest::newRow("deleting the text") << QStringList{"set:15", "clear"} << QStringList{"15", "1"} << "1"
                                           << QStringList{};
        QTest::newRow("leading zero") << QStringList{"select", "type:0", "type:5"} << QStringList{"1", "1", "5"}
                                      << "05" << QStringList{};
        QTest::newRow("enter is next") << QStringList{"enter", "enter"} << QStringList{"2", "3"} << "3"
                                       << QStringList{};
        QTest::newRow("letter refused") << QStringList{"type:a"} << QStringList{"1"} << "1"
                                        << QStringList{DigitKeyFilter::refusalText()};
    }
    void itemNumber()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, items);
        QFETCH(QString, finalText);
        QFETCH(QStringList, notices);
        Session s;
        QVERIFY(s.open());
        s.start();
        QLineEdit *box = s.window->Text6;
        for (int i = 0; i < steps.size(); ++i) {
            const QString step = steps.at(i);
            if (step == QLatin1String("back"))
                QTest::mouseClick(s.window->CmdBack, Qt::LeftButton);
            else if (step == QLatin1String("next"))
                QTest::mouseClick(s.window->CmdNext, Qt::LeftButton);
            else if (step == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (step.startsWith(QLatin1String("set:")))
                box->setText(step.mid(4));
            else if (step.startsWith(QLatin1String("type:")))
                QTest::keyClicks(box, step.mid(5));
            else if (step == QLatin1String("select"))
                box->selectAll();
            else if (step == QLatin1String("clear")) {
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Backspace);
            }
            QCOMPARE(s.item(), items.at(i));
            QCOMPARE(s.window->Frame3->title(), items.at(i));
            QCOMPARE(s.window->SkinLbl5->text(), statement(items.at(i).toInt()));
        }
        QCOMPARE(box->text(), finalText);
        QCOMPARE(s.prompts->notices(), notices);
    }

    void leadingZerosStoreIntoTheItem()
    {
        Session s;
        QVERIFY(s.open());
        s.start();
        s.window->Text6->setText(QStringLiteral("05"));
        s.window->Option[3]->click();
        s.window->Opt[6]->click();
        QTest::mouseClick(s.window->CmdNext, Qt::LeftButton);
        QCOMPARE(s.item(), QStringLiteral("6"));
        QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 5), QStringLiteral("3"));
        QCOMPARE(s.folder.answer(QStringLiteral("Answer"), Code, 5), QStringLiteral("6"));
    }

    // However the window is closed, what was chosen or typed is kept.
    void closingKeepsEverything_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("save and exit") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("title bar") << "close";
    }
    void closingKeepsEverything()
    {
        QFETCH(QString, how);
        Session s;
        QVERIFY(s.open(false)); // the mother record is made by the opening
        s.start();
        s.window->Text6->setText(QStringLiteral("9"));
        s.window->Option[4]->click();
        s.window->Opt[2]->click();
        s.window->Text2->setText(QStringLiteral("رضا"));
        QTest::keyClicks(s.window->Text5, QStringLiteral("x"));
        QCOMPARE(s.prompts->notices(), QStringList{DigitKeyFilter::refusalText()});
        if (how == QLatin1String("button"))
            QTest::mouseClick(s.window->Command5, Qt::LeftButton);
        else if (how == QLatin1String("esc"))
            QTest::keyClick(s.window->Text6, Qt::Key_Escape);
        else
            s.window->close();
        QVERIFY(!s.window->isVisible());
        QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 9), QStringLiteral("4"));
        QCOMPARE(s.folder.answer(QStringLiteral("Answer"), Code, 9), QStringLiteral("2"));
        QCOMPARE(s.folder.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = ?"), {Code}).toString(),
                 QStringLiteral("رضا"));
    }

    // A write that fails is reported, and the window does not close on the
    // answers unless the user agrees.
    void failedWriteIsReportedAndKeepsTheWindow()
    {
        Session s;
        QVERIFY(s.open());
        s.start();
        s.window->Option[2]->click();
        QVERIFY(s.folder.refuse(QStringLiteral("psps"), QStringLiteral("UPDATE"), QStringLiteral("disk full")));
        QTest::mouseClick(s.window->Command5, Qt::LeftButton);
        QCOMPARE(s.prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(s.prompts->texts(QStringLiteral("message")).first().contains(QStringLiteral("پاسخ هاي پدر")));
        QVERIFY(s.window->isVisible()); // the unscripted question answers No
        QVERIFY(s.window->Option[2]->isChecked());
        QVERIFY(s.folder.allow(QStringLiteral("psps")));
        QTest::mouseClick(s.window->Command5, Qt::LeftButton);
        QVERIFY(!s.window->isVisible());
        QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 1), QStringLiteral("2"));
    }

    // Answers stored elsewhere while the test is open (another seat, the
    // tablet page) appear at once; a choice of this window not yet written
    // stays on screen and, written later, is the answer kept.
    void answersStoredElsewhereAppear()
    {
        Session s;
        QVERIFY(s.open());
        s.start();
        s.window->Option[2]->click(); // item 1, father: pending here
        QString error;
        QVERIFY2(AnswerRecords::storeAnswer(Code, AnswerRecords::Parent::Mother, 1, 5, &error), qPrintable(error));
        QVERIFY2(AnswerRecords::storeAnswer(Code, AnswerRecords::Parent::Father, 1, 6, &error), qPrintable(error));
        QVERIFY2(AnswerRecords::storeAnswer(Code, AnswerRecords::Parent::Father, 3, 4, &error), qPrintable(error));
        // Another examinee's answers leave this window alone.
        QVERIFY2(AnswerRecords::storeAnswer(QStringLiteral("202"), AnswerRecords::Parent::Mother, 2, 1, &error),
                 qPrintable(error));
        QVERIFY(s.window->Opt[5]->isChecked());
        QVERIFY(s.window->Option[2]->isChecked());
        QCOMPARE(s.window->LblProgress->text(), QStringLiteral("۱ از ۷۲"));

        QTest::mouseClick(s.window->CmdNext, Qt::LeftButton);
        QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 1), QStringLiteral("2"));
        QCOMPARE(s.folder.answer(QStringLiteral("Answer"), Code, 1), QStringLiteral("5"));
        QTest::mouseClick(s.window->CmdNext, Qt::LeftButton);
        QCOMPARE(s.item(), QStringLiteral("3"));
        QVERIFY(s.window->Option[4]->isChecked());
        for (int v = 1; v <= 6; ++v)
            QVERIFY(!s.window->Opt[v]->isChecked());
    }

    // A whole item by keyboard: the focus waits on the father's answers, a
    // digit chooses his and moves on to the mother's, a digit there chooses
    // hers, Enter moves on and the focus is on the next item's father again.
    void keyboardAnswersAnItem()
    {
        EnterKey::install();
        Session s;
        QVERIFY(s.open());
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        s.start();
        QCOMPARE(QApplication::focusWidget(), s.window->Option[1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
        QVERIFY(s.window->Option[3]->isChecked());
        QVERIFY(s.window->Frame3->isAncestorOf(QApplication::focusWidget()));
        // A Persian keyboard's digit is the same answer.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QStringLiteral("۵"),
                            Qt::NoModifier);
        QVERIFY(s.window->Opt[5]->isChecked());
        QCOMPARE(QApplication::focusWidget(), s.window->Opt[5]);
        // A digit outside the scale chooses nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
        QVERIFY(s.window->Opt[5]->isChecked());
        QCOMPARE(s.window->LblProgress->text(), QStringLiteral("۱ از ۷۲"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(s.item(), QStringLiteral("2"));
        QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 1), QStringLiteral("3"));
        QCOMPARE(s.folder.answer(QStringLiteral("Answer"), Code, 1), QStringLiteral("5"));
        QCOMPARE(QApplication::focusWidget(), s.window->Option[1]);
        // Tab from the mother's answers reaches "بعدي" before "قبلي".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(s.window->Frame3->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.window->CmdNext);
    }

    // The whole test by keys alone (father digit, mother digit, Enter, 72
    // times): the records hold exactly what was typed, nothing went back.
    void wholeTestByKeys()
    {
        EnterKey::install();
        Session s;
        QVERIFY(s.open());
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        s.start();
        auto fatherChoice = [](int item) { return (item * 5) % 6 + 1; };
        auto motherChoice = [](int item) { return (item * 7 + 3) % 6 + 1; };
        // The end is announced once, when the last answer is given, and only
        // after every answer is written.
        QStringList announced;
        s.prompts->onMessage = [&](const QString &text) {
            announced << QStringLiteral("%1 at %2, stored %3").arg(text, s.item(),
                                                                   s.folder.answer(QStringLiteral("Answer"), Code, 72));
        };
        const QString complete = QStringLiteral("آزمون کامل شد: به همه ۷۲ سوال براي پدر و مادر پاسخ داده شده و ذخيره شد.");
        for (int item = 1; item <= 72; ++item) {
            QCOMPARE(s.item(), QString::number(item));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_0 + fatherChoice(item)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_0 + motherChoice(item)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(announced, QStringList{QStringLiteral("%1 at 72, stored %2").arg(complete).arg(motherChoice(72))});
        for (const auto &shown : std::as_const(s.prompts->shown))
            if (shown.kind == QLatin1String("message"))
                QCOMPARE(shown.title, QStringLiteral("پايان آزمون"));
        // An answer changed afterwards keeps the test complete: nothing more is said.
        s.window->CmdBack->click();
        s.window->Opt[(motherChoice(71) % 6) + 1]->click();
        s.window->CmdNext->click();
        QCOMPARE(announced.size(), 1);
        s.prompts->onMessage = nullptr;
        QCOMPARE(s.window->LblProgress->text(), QStringLiteral("۷۲ از ۷۲"));
        for (int item = 1; item <= 72; ++item) {
            QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, item), QString::number(fatherChoice(item)));
            const int mother = item == 71 ? motherChoice(71) % 6 + 1 : motherChoice(item);
            QCOMPARE(s.folder.answer(QStringLiteral("Answer"), Code, item), QString::number(mother));
        }
    }

    // A test opened again goes on at its first item either parent left open,
    // with the keys on the parent who left it blank: a digit typed at once
    // answers the mother there and leaves the father's stored answer as it was.
    void reopenedTestResumes()
    {
        EnterKey::install();
        Session s;
        QVERIFY(s.folder.isValid() && s.folder.addIdentity(Code));
        // The father answered items 1-37, the mother 1-36.
        QVERIFY(s.folder.addAnswerRecord(QStringLiteral("psps"), Code, QStringList(37, QStringLiteral("6"))));
        QVERIFY(s.folder.addAnswerRecord(QStringLiteral("Answer"), Code, QStringList(36, QStringLiteral("4"))));
        s.window = std::make_unique<FrmTest>();
        QString error;
        QVERIFY2(s.window->load(&error), qPrintable(error));
        QVERIFY(s.window->prepare(Code));
        s.window->show();
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        s.start();
        QCOMPARE(s.item(), QStringLiteral("37"));
        QVERIFY(s.window->Option[6]->isChecked());
        QCOMPARE(s.window->LblProgress->text(), QStringLiteral("۳۶ از ۷۲"));
        QCOMPARE(QApplication::focusWidget(), s.window->Opt[1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
        QVERIFY(s.window->Option[6]->isChecked());
        QVERIFY(s.window->Opt[3]->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s.item(), QStringLiteral("38"));
        QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 37), QStringLiteral("6"));
        QCOMPARE(s.folder.answer(QStringLiteral("Answer"), Code, 37), QStringLiteral("3"));
        // Item 38, blank for both: the keys are on the father's options again.
        QCOMPARE(QApplication::focusWidget(), s.window->Option[1]);

        // Back on item 37 the father's stored answer is changed on purpose:
        // the choice is marked until the move on writes it.
        s.window->CmdBack->click();
        QCOMPARE(s.item(), QStringLiteral("37"));
        QVERIFY(!s.window->isMarkedChanged(AnswerRecords::Parent::Father));
        s.window->Option[2]->click();
        QVERIFY(s.window->isMarkedChanged(AnswerRecords::Parent::Father));
        QVERIFY(!s.window->isMarkedChanged(AnswerRecords::Parent::Mother));
        s.window->CmdNext->click();
        QCOMPARE(s.folder.answer(QStringLiteral("psps"), Code, 37), QStringLiteral("2"));
        s.window->CmdBack->click();
        QVERIFY(s.window->Option[2]->isChecked());
        QVERIFY(!s.window->isMarkedChanged(AnswerRecords::Parent::Father));
    }

    // Enter presses the focused button, not the default "بعدي".
    void enterPressesTheFocusedButton()
    {
        EnterKey::install();
        Session s;
        QVERIFY(s.open());
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        s.start();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s.item(), QStringLiteral("2"));
        s.window->CmdBack->setFocus();
        QTest::keyClick(s.window->CmdBack, Qt::Key_Return);
        QCOMPARE(s.item(), QStringLiteral("1"));
        s.window->Command5->setFocus();
        QTest::keyClick(s.window->Command5, Qt::Key_Return);
        QTRY_VERIFY(!s.window->isVisible());
        QCOMPARE(s.window->result(), int(QDialog::Accepted));
    }

    // A long education shrinks to fit the strip, shows its start and is
    // whole on the tool tip; its caption is not cut either.
    void longEducationFitsTheStrip()
    {
        Session s;
        const QString education = QStringLiteral("دکتري روانشناسي باليني کودک و نوجوان");
        QVERIFY(s.folder.isValid() && s.folder.addIdentity(Code));
        QVERIFY(s.folder.exec(QStringLiteral("UPDATE IDE SET Tahsil = ? WHERE Code = ?"), {education, Code}));
        s.window = std::make_unique<FrmTest>();
        QString error;
        QVERIFY2(s.window->load(&error), qPrintable(error));
        QVERIFY(s.window->prepare(Code));
        s.window->show();
        s.start();
        QLineEdit *box = s.window->Text8;
        QCOMPARE(box->text(), education);
        QCOMPARE(box->cursorPosition(), 0);
        QCOMPARE(box->toolTip(), education);
        QVERIFY(box->font().pointSizeF() < s.window->Text1->font().pointSizeF());
        const auto *caption = s.window->Frame1->findChild<QLabel *>(QStringLiteral("Label7"));
        QVERIFY(QFontMetrics(caption->font()).horizontalAdvance(caption->text()) <= caption->contentsRect().width());
    }
};

QTEST_MAIN(TestFrmTest)
#include "tst_frmtest.moc"
