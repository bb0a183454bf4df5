#include "shell/About.h"
#include "shell/Frm1.h"
#include "shell/SettingsPanel.h"
#include "shell/Frmravansanji.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <functional>

class TestAbout : public QObject
{
    Q_OBJECT

    // Runs the check on the modal window a button opens, then presses Esc in it.
    template <typename Window>
    static bool checkModal(QPushButton *opener, const std::function<void(Window &)> &check)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *window = qobject_cast<Window *>(QApplication::activeModalWidget());
            if (window) {
                seen = true;
                check(*window);
                QTest::keyClick(window, Qt::Key_Escape);
            }
        });
        // Never leave a test hanging on a window that did not close.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        guard.start(5000);
        QTest::mouseClick(opener, Qt::LeftButton);
        return seen && !QApplication::activeModalWidget();
    }

private slots:
    void init() { m_prompts = ScriptedPrompts::install(); }

    void aboutOpensModalAndEscCloses()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        QStringList lines;
        QString credit;
        bool frameless = false;
        const bool closed = checkModal<About>(w.Command12, [&](About &about) {
            lines = {about.Label1->text(), about.Label2->text(), about.Label3->text(), about.Label4->text()};
            credit = about.Text1->text();
            frameless = about.windowFlags().testFlag(Qt::FramelessWindowHint) && about.isModal();
        });
        QVERIFY(closed);
        QVERIFY(frameless);
        QCOMPARE(lines, About::creditCycle().mid(0, 4));
        QCOMPARE(lines.first(), QStringLiteral("نام نرم افزار:"));
        QCOMPARE(lines.at(1), QStringLiteral(" نرم افزار پرسشنامه فرزند پروري تارسن 72 سوالي "));
        QCOMPARE(credit, About::spreadOut(About::creditLine()));
        QVERIFY(w.Frame8->isHidden()); // the panel reset came first
    }

    void creditLinesCycleAndTheCreditLineCollapses_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::newRow("no telephone in the settings file") << QString();
        QTest::newRow("telephone in the settings file") << QStringLiteral("021-8888-1234");
    }
    void creditLinesCycleAndTheCreditLineCollapses()
    {
        // The maker's telephone comes from Velora-72.ini; without one there
        // is no telephone line at all, never a made-up number.
        QFETCH(QString, phone);
        TestFolder folder;
        if (!phone.isEmpty()) {
            QSettings ini(folder.file(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Links/Phone"), phone);
            ini.sync();
            QCOMPARE(ini.status(), QSettings::NoError);
        }
        About about;
        about.Timer1->stop();
        about.Timer10->stop();
        about.Timer3->stop();
        const QStringList cycle = About::creditCycle();
        QCOMPARE(cycle.size(), phone.isEmpty() ? 8 : 9);
        QCOMPARE(cycle.last(), QString());
        for (const QString &line : cycle.mid(2, cycle.size() - 3))
            QVERIFY(!line.isEmpty());
        const QStringList phoneLines = cycle.filter(QStringLiteral("تلفن"));
        QCOMPARE(phoneLines.size(), phone.isEmpty() ? 0 : 1);
        if (!phone.isEmpty())
            QVERIFY2(phoneLines.first().contains(phone), qPrintable(phoneLines.first()));
        QVERIFY(cycle.filter(QStringLiteral("0000")).isEmpty());

        // Every line that comes round at the bottom takes the next line of the cycle.
        const QList<QLabel *> labels{about.Label1, about.Label2, about.Label3, about.Label4};
        QStringList givenOut;
        for (int tick = 0; tick < 2000 && givenOut.size() < 7; ++tick) {
            QList<int> before;
            for (QLabel *label : labels)
                before << label->y();
            about.scroll();
            for (int i = 0; i < labels.size(); ++i)
                if (labels.at(i)->y() > before.at(i))
                    givenOut << labels.at(i)->text();
        }
        QStringList expected;
        for (int i = 0; i < 7; ++i)
            expected << cycle.at((4 + i) % cycle.size());
        QCOMPARE(givenOut, expected);

        const QString spread = about.Text1->text();
        QVERIFY(spread.contains(QLatin1Char('.')));
        QVERIFY(spread.size() > About::creditLine().size());
        for (int tick = 0; tick < 1000 && about.Text1->text() != About::creditLine(); ++tick)
            about.collapse();
        QCOMPARE(about.Text1->text(), About::creditLine());
    }

    void introductionShowsItsTextsAndEscCloses()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QMap<QString, QString> texts;
        QString title;
        int theme = 0;
        bool copyHidden = false;
        const bool closed = checkModal<Frmravansanji>(w.Command11, [&](Frmravansanji &intro) {
            title = intro.windowTitle();
            theme = intro.property("veloraTheme").toInt();
            for (QLabel *label : {intro.SkinLabel2, intro.SkinLabel4, intro.SkinLabel5, intro.SkinLabel1,
                                  intro.SkinLabel3, intro.SkinLabel6})
                texts.insert(label->objectName(), label->text());
            copyHidden = intro.SkinLabel7->isHidden() && intro.SkinLabel7->text() == intro.SkinLabel6->text();
        });
        QVERIFY(closed);
        QCOMPARE(title, QStringLiteral("معرفي پرسشنامه"));
        QCOMPARE(theme, 1);
        QVERIFY(copyHidden);
        QCOMPARE(texts.value("SkinLabel2"), QStringLiteral("پرسشنامه سبکهاي فرزند پروري تارسن "));
        QCOMPARE(texts.value("SkinLabel1"),
                 QStringLiteral("امتيازات را از 72 عبارت فوق با يکديگر جمع کنيد. حداقل امتياز ممکن 72 و حداکثر 432 خواهد بود"));
        QCOMPARE(texts.value("SkinLabel3"), QStringLiteral("نمره بين  72 تا 144: سبک فرزند پروري والدين نامناسب است"));
        QCOMPARE(texts.value("SkinLabel6"), QStringLiteral("نمره بالاتر از 252: سبک فرزند پروري والدين مناسب است"));
        QVERIFY(texts.value("SkinLabel4").startsWith(QStringLiteral("هدف آن ارزيابي سبک هاي فرزند پروري والدين")));
        for (const char *figure : {"0.7", "0.91", "60", "0.69", "0.80"})
            QVERIFY2(texts.value("SkinLabel5").contains(QLatin1String(figure)), figure);
        // Written with the program's Arabic yeh throughout.
        for (const QString &text : std::as_const(texts))
            QVERIFY(!text.contains(QChar(0x06CC)));
    }

    void introductionWithoutThemeSelectionDoesNotOpen()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QVERIFY(QFile::remove(folder.file(QStringLiteral("skin/skin.txt"))));
        bool opened = false;
        QTimer::singleShot(0, &w, [&] {
            if (auto *intro = w.findChild<Frmravansanji *>()) {
                opened = true;
                intro->reject();
            }
        });
        w.Command11->click();
        QVERIFY(!opened);
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(m_prompts->texts(QStringLiteral("message")).first().contains(QStringLiteral("skin.txt")));
    }

private:
    ScriptedPrompts *m_prompts = nullptr;
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
