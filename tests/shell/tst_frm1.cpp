#include "core/DataSource.h"
#include "app/WindowOpeners.h"
#include "shell/Frm1.h"
#include "shell/ClinicDetailsPanel.h"
#include "shell/QuestionEditorPanel.h"
#include "shell/RegistrationPanel.h"
#include "shell/SettingsPanel.h"
#include "shell/ThemePanel.h"
#include "support/HookGuard.h"
#include "widgets/EnterKey.h"
#include "core/SingleInstance.h"
#include "widgets/Theme.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QFrame>
#include <QPushButton>
#include <QtTest>

class TestFrm1 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    void init() { m_prompts = ScriptedPrompts::install(); }

    void startsOnItsOwnData()
    {
        TestFolder folder;
        Frm1 window;
        QString error;
        QVERIFY2(window.load(&error), qPrintable(error));
        QCOMPARE(window.SkinLabel9->text(), QStringLiteral("Velora 2.3"));
        QCOMPARE(window.SkinLabel1->text(), window.clinicName());
        QVERIFY(!window.clinicName().isEmpty());
        QCOMPARE(window.switchFlag(), Frm1::SwitchFlag::AskOnClose);
        QCOMPARE(window.themeNumber(), 1);
        QCOMPARE(window.Command4->text(), QStringLiteral("نمايش کد آزمودني"));
        QVERIFY(window.Timer3->isActive());
        QCOMPARE(window.Timer3->interval(), 10000);
        QVERIFY(window.Frame2->isHidden());
        for (QFrame *panel : std::initializer_list<QFrame *>{window.Frame10, window.Frame8, window.Frame9, window.Frame6, window.Frame1})
            QVERIFY(panel->isHidden());
        // No logo file: the start-up completes and the preview is empty.
        QVERIFY(window.logo().isNull());
        QVERIFY(window.LogoPicture->isHidden());
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // With a panel open, Tab and Shift+Tab reach only what can be seen: the
    // panel's own controls and the menu, never the home screen beneath.
    void tabNeverReachesCoveredControls_data()
    {
        QTest::addColumn<QStringList>("clicks");   // buttons that open the panel
        QTest::addColumn<QString>("panel");
        QTest::newRow("registration") << QStringList{"Command1"} << QStringLiteral("Frame10");
        QTest::newRow("settings") << QStringList{"Command9"} << QStringLiteral("Frame8");
        QTest::newRow("clinic details") << QStringList{"Command9", "Command67"} << QStringLiteral("Frame9");
        QTest::newRow("themes") << QStringList{"Command9", "Command68"} << QStringLiteral("Frame6");
        QTest::newRow("question editor") << QStringList{"Command9", "Cmndedit"} << QStringLiteral("Frame1");
    }
    void tabNeverReachesCoveredControls()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, panel);
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (const QString &name : clicks)
            QTest::mouseClick(w.findChild<QPushButton *>(name), Qt::LeftButton);
        auto *frame = w.findChild<QFrame *>(panel);
        QVERIFY(frame && frame->isVisible());
        int inPanel = 0;
        for (const bool forward : {true, false}) {
            for (int press = 0; press < 40; ++press) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
                QWidget *focus = QApplication::focusWidget();
                QVERIFY(focus && focus->isVisible());
                const QRect area(focus->mapTo(&w, QPoint(0, 0)), focus->size());
                const bool inside = frame->isAncestorOf(focus);
                inPanel += inside;
                QVERIFY2(inside || !frame->geometry().intersects(area), qPrintable(focus->objectName()));
            }
        }
        QVERIFY(inPanel > 0);
    }

    // Help on a machine without a web browser says so and gives the address.
    void helpWithoutABrowserGivesTheAddress()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QList<QUrl> asked;
        {
            HookGuard<std::function<bool(const QUrl &)>> opener(Frm1::linkOpener(), [&asked](const QUrl &address) {
                asked << address;
                return false;
            });
            QTest::mouseClick(w.CmdHelp, Qt::LeftButton);
        }
        QCOMPARE(asked.size(), 1);
        const QStringList said = m_prompts->texts(QStringLiteral("message"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(asked.first().toString()), qPrintable(said.first()));
    }

    void startUpFailuresNameTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // "<remove>" removes the file
        QTest::newRow("missing main database") << QStringLiteral("Velstore.skn") << QByteArray("<remove>");
        QTest::newRow("unreadable main database") << QStringLiteral("Velstore.skn") << QByteArray(2048, 'z');
        QTest::newRow("missing settings database") << QStringLiteral("Theme.adz") << QByteArray("<remove>");
        QTest::newRow("missing theme selection") << QStringLiteral("skin/skin.txt") << QByteArray("<remove>");
        QTest::newRow("empty theme selection") << QStringLiteral("skin/skin.txt") << QByteArray();
    }
    void startUpFailuresNameTheFile()
    {
        VELORA_SQLITE_ONLY("the files of a folder on a server are not its records");
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        TestFolder folder;
        const QString path = folder.file(file);
        QFile::remove(path);
        if (content != "<remove>") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Frm1 window;
        QString error;
        QVERIFY(!window.load(&error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY(!window.isVisible());
        // The missing database file is reported, never created empty.
        if (content == "<remove>" && file.endsWith(QLatin1String(".skn")))
            QVERIFY(!QFile::exists(path));
        // showMain reports it once and ends without a window.
        QVERIFY(!Frm1::showMain());
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(!Frm1::instance());
    }

    void wordFollowsIntoCaptionAndHoverHelp()
    {
        TestFolder folder;
        Frm1 window;
        QVERIFY(window.load(nullptr));
        window.Frame9->Text23->setText(QStringLiteral("شماره پرونده"));
        QCOMPARE(window.Command4->text(), QStringLiteral("نمايش شماره پرونده"));
        QCOMPARE(window.hoverText(window.Command1),
                 QStringLiteral(" شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و شماره پرونده را وارد کنيد"));
        QCOMPARE(window.hoverText(window.Command2),
                 QStringLiteral(" جهت پاسخ دادن به سؤالها روي اين دکمه کليک کنيد و  شماره پرونده مورد نظر را وارد کنيد"));
        QVERIFY(window.hoverText(window.Command4).startsWith(QStringLiteral(" درصورتيکه شماره پرونده را فراموش")));
        QVERIFY(window.hoverText(window.Command5).isEmpty());

        // The hover line appears over a button with help and goes over the background.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(window.Command3, &enter);
        QVERIFY(window.SkinLabel2->isVisible());
        QCOMPARE(window.SkinLabel2->text(), window.hoverText(window.Command3));
        QApplication::sendEvent(window.Command5, &enter); // no help: the line stays
        QCOMPARE(window.SkinLabel2->text(), window.hoverText(window.Command3));
        QTest::mouseMove(&window, QPoint(5, window.height() - 5));
        QApplication::sendEvent(&window, &enter);
        QVERIFY(!window.SkinLabel2->isVisible());
        QVERIFY(window.SkinLabel2->text().isEmpty());
        window.setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
    }

    // On a new clinic's empty program the test, the answer sheet, the scoring
    // and the examinee list open nothing but say, each time, that an examinee
    // is registered first; with one registered they open and say nothing.
    void emptyAnswerTableGuidesToRegistration()
    {
        TestFolder folder;
        HookGuard<WindowOpeners> openers(windowOpeners());
        int opened = 0;
        openers->test = [&](QWidget &) { ++opened; };
        openers->scoring = [&](QWidget &) { ++opened; };
        openers->browser = [&](QWidget &) { ++opened; return true; };
        openers->answerSheet = [&](QWidget &) { ++opened; };
        Frm1 window;
        QVERIFY(window.load(nullptr));
        window.Command2->click();
        window.Command3->click();
        window.Command4->click();
        window.CmdPasokh->click();
        QCOMPARE(opened, 0);
        QCOMPARE(m_prompts->notices(), QStringList(4, Frm1::noExamineeYet()));
        for (const ScriptedPrompts::Shown &shown : m_prompts->shown)
            QCOMPARE(shown.interval, Prompts::UntilDismissed);
        QVERIFY(Frm1::noExamineeYet().contains(QStringLiteral("ابتدا آزمودني ثبت کنيد")));
        m_prompts->clear();
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("1")));
        window.Command2->click();
        window.Command3->click();
        window.CmdPasokh->click();
        QCOMPARE(opened, 3);
        QVERIFY(m_prompts->shown.isEmpty());
        *openers = {};
        window.setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
    }

    // A browser that could not load (its error was shown) leaves the main
    // window where it was: the program must not end behind an error box.
    void aBrowserThatCannotLoadKeepsTheMainWindow()
    {
        TestFolder folder;
        HookGuard<WindowOpeners> openers(windowOpeners());
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("1")));
        int exits = 0;
        openers->browser = [](QWidget &) { return false; };
        openers->exitWindow = [&](QWidget &, bool) { ++exits; };
        Frm1 window;
        QVERIFY(window.load(nullptr));
        window.show();
        window.Command4->click();
        QVERIFY(window.isVisible());
        QCOMPARE(window.switchFlag(), Frm1::SwitchFlag::AskOnClose);
        QCOMPARE(exits, 0);
        *openers = {};
        window.setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
    }

    // The settings open the backup window over the main window, which stays:
    // no exit question, the program goes on.
    void settingsOpenTheBackupWindow()
    {
        TestFolder folder;
        HookGuard<WindowOpeners> openers(windowOpeners());
        int backups = 0, exits = 0;
        QWidget *over = nullptr;
        openers->backup = [&](QWidget &main) { ++backups; over = &main; };
        openers->exitWindow = [&](QWidget &, bool) { ++exits; };
        Frm1 window;
        QVERIFY(window.load(nullptr));
        window.show();
        window.Command9->click();
        QVERIFY(window.Frame8->CmdBackup && window.Frame8->CmdBackup->isVisible());
        window.Frame8->CmdBackup->click();
        QCOMPARE(backups, 1);
        QCOMPARE(over, &window);
        QCOMPARE(exits, 0);
        QVERIFY(window.isVisible());
        *openers = {};
        window.setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
    }

    // Enter in a box of the clinic details saves them, as «ذخيره» does.
    void enterSavesTheClinicDetails()
    {
        TestFolder folder;
        Frm1 window;
        QVERIFY(window.load(nullptr));
        window.show();
        window.Command9->click();
        window.Frame8->Command67->click();
        QVERIFY(window.Frame9->isVisible());
        window.Frame9->Text28->setFocus();
        window.Frame9->Text28->setText(QStringLiteral("021-7777"));
        QTest::keyClick(window.Frame9->Text28, Qt::Key_Return);
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT T6 FROM Theme")).toString(), QStringLiteral("021-7777"));
        QVERIFY(!window.Frame9->isVisible());
        window.setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
    }

    void exitButtonAndEscapeAlwaysLeadToTheExitWindow_data()
    {
        QTest::addColumn<Frm1::SwitchFlag>("flag");
        QTest::addColumn<bool>("escape");
        QTest::newRow("after loading, button") << Frm1::SwitchFlag::AskOnClose << false;
        QTest::newRow("after a registration, button") << Frm1::SwitchFlag::CloseQuietly << false;
        QTest::newRow("after a registration, Esc") << Frm1::SwitchFlag::CloseQuietly << true;
    }
    void exitButtonAndEscapeAlwaysLeadToTheExitWindow()
    {
        QFETCH(Frm1::SwitchFlag, flag);
        QFETCH(bool, escape);
        TestFolder folder;
        HookGuard<WindowOpeners> openers(windowOpeners());
        int asked = 0;
        openers->exitWindow = [&](QWidget &, bool) { ++asked; };
        auto *window = new Frm1;
        QVERIFY(window->load(nullptr));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->setSwitchFlag(flag);
        QPointer<Frm1> watch(window);
        if (escape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->Command6->click();
        QTRY_VERIFY(!watch);
        QCOMPARE(asked, 1);
        *openers = {};
    }

    void titleBarCloseAfterRegistrationSkipsTheQuestion()
    {
        TestFolder folder;
        HookGuard<WindowOpeners> openers(windowOpeners());
        int asked = 0;
        openers->exitWindow = [&](QWidget &, bool) { ++asked; };
        auto *window = new Frm1;
        QVERIFY(window->load(nullptr));
        window->setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
        QPointer<Frm1> watch(window);
        window->close();
        QTRY_VERIFY(!watch);
        QCOMPARE(asked, 0);
        *openers = {};
    }

    void logoIsReadByContent()
    {
        TestFolder folder;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Stored under the .jpg name whatever it holds.
        QVERIFY(image.save(Frm1::logoFile(), "PNG"));
        Frm1 window;
        QVERIFY(window.load(nullptr));
        QVERIFY(!window.logo().isNull());
        QCOMPARE(window.logo().size(), QSize(40, 30));
        QVERIFY(!window.LogoPicture->isHidden());
        QVERIFY(window.Frame8->Picture2->pixmap().toImage().pixelColor(3, 3) == QColor(Qt::red));
    }

    void secondCopyIsRefused()
    {
        TestFolder folder;
        // The lock guards a folder's own files; a clinic on a server lets
        // every copy in.
        QCOMPARE(SingleInstance::neededForProgramFolder(), folder.serverDatabase().isEmpty());
        SingleInstance first(folder.path());
        QVERIFY(first.tryAcquire());
        SingleInstance second(folder.path());
        QVERIFY(!second.tryAcquire());
        QVERIFY(second.heldByAnotherCopy());
        QVERIFY(first.isHeld());
        QCOMPARE(SingleInstance::refusalText(), QStringLiteral("برنامه در حال اجراست"));
        QCOMPARE(SingleInstance::refusalTitle(), QStringLiteral("Warnnig"));
    }

    void lockOfAKilledCopyDoesNotRefuse()
    {
        TestFolder folder;
        // What a killed copy leaves behind: a lock naming a process that is gone.
        QFile lock(folder.file(SingleInstance::lockFileName()));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999\nVelora-72\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        SingleInstance next(folder.path());
        QVERIFY(next.tryAcquire());
    }

private:
    ScriptedPrompts *m_prompts = nullptr;

    // The keyboard starts in the menu and Enter presses the focused button;
    // in a box Enter keeps the box's own job.
    void keyboardStartsInTheMenuAndEnterPressesButtons()
    {
        EnterKey::install();
        TestFolder folder;
        Frm1 window;
        QString error;
        QVERIFY2(window.load(&error), qPrintable(error));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), window.Command1);
        QTest::keyClick(window.Command1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.Command2);
        window.Command1->setFocus();
        QTest::keyClick(window.Command1, Qt::Key_Return);
        QVERIFY(window.Frame10->isVisible());
        // The registration's first box has the focus; Enter there presses nothing.
        QCOMPARE(QApplication::focusWidget(), window.Frame10->Text6);
        QTest::keyClick(window.Frame10->Text6, Qt::Key_Return);
        QVERIFY(window.Frame10->isVisible());
        window.Frame10->Command10->setFocus();
        QTest::keyClick(window.Frame10->Command10, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(!window.Frame10->isVisible());
    }

    // A long clinic name shrinks to fit the header and is whole on its tool tip.
    void longClinicNameFitsTheHeader()
    {
        TestFolder folder;
        Frm1 window;
        QString error;
        QVERIFY2(window.load(&error), qPrintable(error));
        window.show();
        const double designed = window.SkinLabel1->font().pointSizeF();
        const QString name = QStringLiteral("مرکز مشاوره و خدمات روانشناسي باليني کودک و نوجوان و خانواده آرامش");
        window.Frame9->Text31->setText(name);
        QCOMPARE(window.SkinLabel1->text(), name);
        QVERIFY(window.SkinLabel1->font().pointSizeF() < designed);
        QCOMPARE(window.SkinLabel1->toolTip(), name);
        QVERIFY(QFontMetrics(window.SkinLabel1->font()).horizontalAdvance(name) <= window.SkinLabel1->width());
    }

    // The theme panel names the theme beside its number.
    void themePanelShowsTheThemeName()
    {
        TestFolder folder;
        Frm1 window;
        QString error;
        QVERIFY2(window.load(&error), qPrintable(error));
        window.show();
        window.Command9->click();
        window.Frame8->Command68->click();
        QVERIFY(window.Frame6->ThemeNameLabel->isVisible());
        QCOMPARE(window.Frame6->ThemeNameLabel->text(), QStringLiteral("1 — آبی روشن"));
        window.Frame6->Comdtnext->click();
        QCOMPARE(window.Frame6->ThemeNameLabel->text(), QStringLiteral("2 — فیروزه‌ای روشن"));
        window.Frame6->Txtthema->setText(QStringLiteral("47"));
        QCOMPARE(window.Frame6->ThemeNameLabel->text(), QStringLiteral("47 — پرکنتراست زرد"));
    }
};

QTEST_MAIN(TestFrm1)
#include "tst_frm1.moc"
