/*
 * Exercises the Qt-based prompts and the digit-only key filter. Tests of a real modal box install
 * a QtPrompts, because each prompt call blocks until its box closes. So they close the box with a
 * timer, with a key, or by the box's own interval. The dialog tests schedule a single-shot
 * callback before the blocking call; it fills in and accepts the active modal widget. The other
 * tests install ScriptedPrompts, which counts notices and beeps and shows nothing.
 */
#include "widgets/DigitKeyFilter.h"
#include "widgets/QtPrompts.h"
#include "support/ScriptedPrompts.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestPrompts : public QObject
{
    Q_OBJECT

private slots:
    void realNoticeClosesItself()
    {
        // Installs the real prompts, so prompts() below shows an actual box.
        Prompts::install(new QtPrompts);
        QWidget owner;
        QElapsedTimer clock;
        clock.start();
        // Returns only once the modal box has closed itself.
        prompts().notice(&owner, QStringLiteral("ذخيره شد"), 300);
        // 290 rather than 300 allows 10 ms of timer slack; the 5000 bound catches a box that never
        // closes by itself.
        QVERIFY(clock.elapsed() >= 290);
        QVERIFY(clock.elapsed() < 5000);
        // No message box is still visible once notice has returned.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<QMessageBox *>(w) && w->isVisible()));
    }

    // A refusal waits for its reader: still open after five seconds, then
    // closed by the key the user presses.
    void realRefusalStaysUntilDismissed_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void realRefusalStaysUntilDismissed()
    {
        QFETCH(int, key);
        Prompts::install(new QtPrompts);
        QWidget owner;
        bool openAfterFiveSeconds = false;
        QElapsedTimer clock;
        clock.start();
        // PreciseTimer keeps the check from firing early. The callback records whether the
        // refusal's box is still open, then dismisses it with the row's key; that key press is
        // what lets refusal return.
        QTimer::singleShot(5000, Qt::PreciseTimer, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    openAfterFiveSeconds = box->text() == QStringLiteral("فردديگري با اين کد ثبت شده");
                    QTest::keyClick(box, Qt::Key(key));
                }
            }
        });
        prompts().refusal(&owner, QStringLiteral("فردديگري با اين کد ثبت شده"));
        QVERIFY(openAfterFiveSeconds);
        QVERIFY(clock.elapsed() >= 5000);
    }

    void eachNoticeKeepsItsFullInterval()
    {
        // Two notices one right after the other: the second gets its whole
        // interval, whatever the first one's timer does.
        QMessageBox first(QMessageBox::NoIcon, noticeCaption(), QStringLiteral("اول"), QMessageBox::Ok);
        first.show();
        // Closed by hand at 200 ms, so its 300 ms timer is still pending when the second box
        // opens.
        QtPrompts::closeAfter(&first, 300);
        QTest::qWait(200);
        first.close();
        QMessageBox second(QMessageBox::NoIcon, noticeCaption(), QStringLiteral("دوم"), QMessageBox::Ok);
        second.show();
        QtPrompts::closeAfter(&second, 300);
        QTest::qWait(200);
        // By now the first box's timer has run out, 100 ms after the second opened; the second is
        // still visible, so that timer did not close it.
        QVERIFY(second.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!second.isVisible(), 2000);
        // A box closed by its own interval reports Ok as its result.
        QCOMPARE(second.result(), int(QMessageBox::Ok));
    }

    void aNoticeClosedEarlyClosesNothingElse()
    {
        // The user closes a notice at once; a warning captioned "پيام" that
        // opens meanwhile must stay until the user has read it.
        Prompts::install(new QtPrompts);
        QWidget owner;
        // After 50 ms, clicks Ok on the visible box, which is only the notice, so notice returns
        // well before its 400 ms.
        QTimer::singleShot(50, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                    box->button(QMessageBox::Ok)->click();
        });
        prompts().notice(&owner, QStringLiteral("ذخيره شد"), 400);
        QMessageBox warning(QMessageBox::Warning, noticeCaption(), QStringLiteral("سوالات بدون پاسخ"), QMessageBox::Ok);
        warning.show();
        // 700 ms outlasts the notice's 400 ms interval, so the warning sharing its caption would
        // already be closed if the notice's timer reached it.
        QTest::qWait(700);
        QVERIFY(warning.isVisible());
    }

    void installingTheSameSeamTwiceKeepsIt()
    {
        ScriptedPrompts *scripted = ScriptedPrompts::install();
        Prompts::install(scripted);
        // One beep counted shows that the object installed twice is still alive.
        prompts().beep(); // would touch freed memory if the second install had deleted it
        QCOMPARE(scripted->beeps(), 1);
    }

    // The save dialog: a name typed without an ending gets the chosen type's.
    void saveDialogTakesTheChosenTypesEnding()
    {
        QTemporaryDir dir;
        QtPrompts prompts;
        // A bare name takes the chosen type's ending, while a name that already ends in .csv keeps
        // it even when the other type is chosen.
        const struct { const char *type; const char *name; const char *expected; } cases[] = {
            {"SPSS (*.sav)", "study", "study.sav"},
            {"CSV (*.csv)", "study", "study.csv"},
            {"SPSS (*.sav)", "study.csv", "study.csv"},
        };
        for (const auto &c : cases) {
            // Runs once saveFileName has opened its modal dialog; capturing c by reference holds
            // because that call blocks until accept.
            QTimer::singleShot(200, [&] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                // As the user picks it: the type list's entry activated.
                auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                QVERIFY(types);
                const int type = types->findText(QLatin1String(c.type));
                types->setCurrentIndex(type);
                // setCurrentIndex alone does not emit activated, so both signals are sent by hand,
                // as a user's pick would send them.
                emit types->activated(type);
                emit types->textActivated(types->itemText(type));
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(QLatin1String(c.name));
                QMetaObject::invokeMethod(dialog, "accept");
            });
            const QString chosen = prompts.saveFileName(nullptr, QStringLiteral("t"),
                                                        QStringLiteral("CSV (*.csv);;SPSS (*.sav)"),
                                                        dir.filePath(QStringLiteral("x.csv")));
            QCOMPARE(QFileInfo(chosen).fileName(), QLatin1String(c.expected));
        }
    }

    // The passphrase box hides what is typed and gives it back on OK only.
    void realPasswordBoxHidesWhatIsTyped()
    {
        QtPrompts prompts;
        // Accepts on the first pass and rejects on the second.
        for (const bool accept : {true, false}) {
            QLineEdit::EchoMode echo = QLineEdit::Normal;
            QTimer::singleShot(200, [&] {
                auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                auto *box = dialog->findChild<QLineEdit *>();
                QVERIFY(box);
                echo = box->echoMode();
                box->setText(QStringLiteral("رمز 1403"));
                QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject");
            });
            // Starts at the opposite of the expected value, so the check below proves that
            // password wrote it.
            bool accepted = !accept;
            const QString typed = prompts.password(nullptr, QStringLiteral("رمز عبور"), QStringLiteral("t"), &accepted);
            // The echo mode is read inside the callback, while the box is open.
            QCOMPARE(echo, QLineEdit::Password);
            QCOMPARE(accepted, accept);
            QCOMPARE(typed, accept ? QStringLiteral("رمز 1403") : QString());
        }
    }

    void digitFilter()
    {
        ScriptedPrompts *scripted = ScriptedPrompts::install();
        QLineEdit box;
        DigitKeyFilter::install(&box);
        box.show();
        // The letter and the space are both refused, giving two notices and two beeps.
        QTest::keyClicks(&box, QStringLiteral("1a2"));
        QTest::keyClick(&box, Qt::Key_Space);
        QCOMPARE(box.text(), QStringLiteral("12"));
        QCOMPARE(scripted->notices(), QStringList(2, QStringLiteral("شما بايد عدد وارد كنيد")));
        QCOMPARE(scripted->beeps(), 2);
        QCOMPARE(scripted->shown.at(1).kind, QStringLiteral("notice"));
        // Refusal notices stay until dismissed instead of timing out.
        QCOMPARE(scripted->shown.at(1).interval, Prompts::UntilDismissed);
        // Backspace passes the filter, so editing still works.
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
