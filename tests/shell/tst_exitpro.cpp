#include "app/WindowOpeners.h"
#include "core/ProgramEnd.h"
#include "widgets/EnterKey.h"
#include "shell/Frm1.h"
#include "shell/QuestionEditorPanel.h"
#include "shell/RegistrationPanel.h"
#include "shell/SettingsPanel.h"
#include "shell/exitpro.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

// A window of the program that is still open when the user leaves: it may
// keep what it could not save (and stay open), or bring the main window back
// as it closes, as the scoring window does.
class StillOpenWindow : public QWidget
{
public:
    bool refuse = true;
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        if (refuse) {
            event->ignore();
            return;
        }
        event->accept();
        Frm1::showMain();
    }
};

class TestExitpro : public QObject
{
    Q_OBJECT

    ScriptedPrompts *m_prompts = nullptr;
    std::optional<HookGuard<WindowOpeners>> m_openers;
    int m_ends = 0;
    int m_backups = 0;
    int m_exitWindows = 0;
    std::optional<HookGuard<std::function<void()>>> m_end, m_backupWindow;

    // The pointer moves onto the plain picture, which gives way to the
    // highlighted one, and that one is clicked.
    static void click(QLabel *plain, QLabel *highlighted)
    {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(plain, &enter);
        QVERIFY(highlighted->isVisible());
        QTest::mouseClick(highlighted, Qt::LeftButton);
    }

private slots:
    void init()
    {
        m_prompts = ScriptedPrompts::install();
        m_ends = m_backups = m_exitWindows = 0;
        m_end.emplace(ProgramEnd::handler(), [this] { ++m_ends; });
        m_backupWindow.emplace(exitpro::backupWindow(), [this] { ++m_backups; });
        m_openers.emplace(windowOpeners());
        (*m_openers)->exitWindow = [this](QWidget &, bool) {
            ++m_exitWindows;
            exitpro::open();
        };
    }
    void cleanup()
    {
        m_end.reset();
        m_backupWindow.reset();
        m_openers.reset();
        if (exitpro *window = exitpro::instance())
            delete window;
        if (Frm1 *main = Frm1::instance()) {
            main->setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
            delete main;
        }
    }

    void looksAsDesigned()
    {
        TestFolder folder;
        QPointer<exitpro> window = exitpro::open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window->palette().color(QPalette::Window), QColor(0, 192, 192));
        QCOMPARE(window->Label1->text(), QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"));
        QVERIFY(window->k1->isVisible() && window->c1->isVisible());
        QVERIFY(window->k2->isHidden() && window->c2->isHidden());
        // Hovering swaps a picture for its highlighted twin; the background swaps back.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(window->k1, &enter);
        QVERIFY(window->k2->isVisible());
        QVERIFY(window->k1->isHidden());
        QVERIFY(window->c1->isVisible());
        QApplication::sendEvent(window->c1, &enter);
        QVERIFY(window->c2->isVisible() && window->c1->isHidden());
        QMouseEvent background(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                               Qt::NoModifier);
        QApplication::sendEvent(window, &background);
        QVERIFY(window->k1->isVisible() && window->c1->isVisible());
        QVERIFY(window->k2->isHidden() && window->c2->isHidden());
        QVERIFY(!window->k1->pixmap().isNull());
        QVERIFY(window->k1->pixmap().toImage() != window->k2->pixmap().toImage());
        QVERIFY(window->k1->pixmap().toImage() != window->c1->pixmap().toImage());

        // The check box's text alternates; being ticked is not affected.
        window->Check1->setChecked(true);
        QStringList seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen << window->Check1->text(), seen.removeDuplicates(), seen.size() == 3), 3000);
        QVERIFY(seen.contains(QStringLiteral("پشتيبان گيري")));
        QVERIFY(seen.contains(QStringLiteral(" تهيه نسخه پشتيبان")));
        QVERIFY(window->Check1->isChecked());
        QCOMPARE(m_ends, 0);
    }

    // Esc stays in the program; Enter answers with the button that has the
    // focus, «خير» when the window opens, «بله» once Tab reached it.
    void byKeyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("ends");
        QTest::newRow("Esc") << QList<int>{Qt::Key_Escape} << false;
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << false;
        QTest::newRow("Shift+Tab, Enter") << QList<int>{Qt::Key_Backtab, Qt::Key_Return} << true;
        QTest::newRow("Shift+Tab, Space") << QList<int>{Qt::Key_Backtab, Qt::Key_Space} << true;
    }
    void byKeyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, ends);
        EnterKey::install();
        TestFolder folder;
        QPointer<exitpro> window = exitpro::open();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), window->CmdNo);
        for (int key : keys) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
            if (key == Qt::Key_Backtab)
                QTest::keyClick(target, Qt::Key_Tab, Qt::ShiftModifier);
            else
                QTest::keyClick(target, Qt::Key(key));
        }
        QCOMPARE(m_ends, ends ? 1 : 0);
        QCOMPARE(m_backups, 0);
        QTRY_VERIFY(!window);
        QCOMPARE(Frm1::instance() != nullptr, !ends);
    }

    void otherWindowsCloseTheirOwnWayFirst()
    {
        TestFolder folder;
        StillOpenWindow other;
        other.show();
        QPointer<exitpro> window = exitpro::open();
        window->confirm();
        QCOMPARE(other.closes, 1);
        QCOMPARE(m_ends, 0); // it kept something unsaved: leaving waits
        QVERIFY(window && window->isVisible());

        other.refuse = false;
        window->Check1->setChecked(true);
        window->confirm();
        QCOMPARE(other.closes, 2);
        QVERIFY(!other.isVisible());
        // The main window it brought back is closed again, without a question.
        QVERIFY(!Frm1::instance());
        QCOMPARE(m_exitWindows, 0);
        QCOMPARE(m_backups, 1);
    }

    void confirmWithBackupHandsOver()
    {
        TestFolder folder;
        QPointer<exitpro> window = exitpro::open();
        window->Check1->setChecked(true);
        click(window->k1, window->k2);
        QCOMPARE(m_backups, 1);
        QCOMPARE(m_ends, 0); // the backup window ends the program when it closes
        QVERIFY(window && window->isHidden());
    }

    void declineBringsAFreshMainWindow()
    {
        TestFolder folder;
        QVERIFY(!Frm1::instance());
        QPointer<exitpro> window = exitpro::open();
        click(window->c1, window->c2);
        QTRY_VERIFY(!window);
        QVERIFY(Frm1::instance());
        QVERIFY(Frm1::instance()->isVisible());
        QCOMPARE(Frm1::instance()->switchFlag(), Frm1::SwitchFlag::AskOnClose);
        QCOMPARE(m_ends, 0);
    }

    void leavingAsksBeforeDroppingTypedPanels_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("how");
        QTest::newRow("registration, exit button") << QStringLiteral("registration") << QStringLiteral("button");
        QTest::newRow("registration, Esc") << QStringLiteral("registration") << QStringLiteral("esc");
        QTest::newRow("question editor, title bar") << QStringLiteral("questions") << QStringLiteral("close");
    }
    void leavingAsksBeforeDroppingTypedPanels()
    {
        QFETCH(QString, panel);
        QFETCH(QString, how);
        TestFolder folder;
        Frm1 *main = Frm1::showMain();
        QVERIFY(main);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QPointer<Frm1> guard = main;
        if (panel == QLatin1String("registration")) {
            main->Command1->click();
            main->Frame10->Text6->setText(QStringLiteral("مريم"));
        } else {
            main->Command9->click();
            main->Frame8->Cmndedit->click();
            QVERIFY(main->Frame1->isVisible());
            main->Frame1->Text21->setPlainText(QStringLiteral("متن تازه سوال"));
        }
        const auto leave = [&] {
            if (how == QLatin1String("button"))
                main->Command6->click();
            else if (how == QLatin1String("esc"))
                QTest::keyClick(main, Qt::Key_Escape);
            else
                main->close();
        };

        m_prompts->answers.enqueue(false); // keep it
        leave();
        QCOMPARE(m_prompts->texts(QStringLiteral("question")).size(), 1);
        QVERIFY(m_prompts->shown.last().noByDefault); // Enter keeps what was typed
        QVERIFY(guard);
        QVERIFY(main->isVisible());
        QCOMPARE(m_exitWindows, 0);
        if (panel == QLatin1String("registration"))
            QCOMPARE(main->Frame10->Text6->text(), QStringLiteral("مريم"));
        else
            QCOMPARE(main->Frame1->Text21->toPlainText(), QStringLiteral("متن تازه سوال"));

        m_prompts->answers.enqueue(true); // give it up
        leave();
        QCOMPARE(m_prompts->texts(QStringLiteral("question")).size(), 2);
        QCOMPARE(m_exitWindows, 1);
        QTRY_VERIFY(!guard);
        QVERIFY(exitpro::instance());
        // Nothing of it reached the database.
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 0);
        QVERIFY(folder.scalar(QStringLiteral("SELECT QUS FROM QU WHERE ID = '1'")).toString()
                != QStringLiteral("متن تازه سوال"));
    }

    void browserAsksBeforeDroppingTypedRegistration()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("1")));
        int browsers = 0;
        (*m_openers)->browser = [&](QWidget &) { ++browsers; return true; };
        Frm1 *main = Frm1::showMain();
        QVERIFY(main);
        QPointer<Frm1> guard = main;
        main->Command1->click();
        main->Frame10->Text4->setText(QStringLiteral("احمدي"));
        m_prompts->answers.enqueue(false);
        main->Command4->click();
        QCOMPARE(browsers, 0);
        QVERIFY(guard && main->isVisible());
        QCOMPARE(main->Frame10->Text4->text(), QStringLiteral("احمدي"));
        m_prompts->answers.enqueue(true);
        main->Command4->click();
        QCOMPARE(browsers, 1);
        QTRY_VERIFY(!guard);
        QCOMPARE(m_exitWindows, 0);
        QCOMPARE(m_prompts->texts(QStringLiteral("question")).size(), 2);
        (*m_openers)->browser = {};
    }

    void leavingWithNothingTypedAsksNothing()
    {
        TestFolder folder;
        Frm1 *main = Frm1::showMain();
        QVERIFY(main);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        main->Command1->click(); // the panel holds only the proposed code, date and time
        // In the program's own event loop: the exit window must keep the
        // program alive once the main window is gone.
        QTimer::singleShot(0, main->Command6, &QPushButton::click);
        QObject stillHere;
        QTimer::singleShot(400, &stillHere, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(m_prompts->texts(QStringLiteral("question")).isEmpty());
        QCOMPARE(m_exitWindows, 1);
        QVERIFY(!Frm1::instance());
        QVERIFY(exitpro::instance() && exitpro::instance()->isVisible());
    }
};

QTEST_MAIN(TestExitpro)
#include "tst_exitpro.moc"
