#include "core/DataSource.h"
#include "reports/FrmNemudar.h"
#include "reports/FrmNemudar1.h"
#include "reports/ProfileChartWidget.h"
#include "reports/ProfilePainter.h"
#include "scoringwindow/FrmkLID.h"
#include "scoring/InterpretationText.h"
#include "shell/Frm1.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/WindowLinks.h"
#include "widgets/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const QString ChartTitle = QStringLiteral("Velora-72");

QStringList answers(const QString &all)
{
    return QStringList(72, all);
}

// Father of 101: items 18-20 answered "6" (scale 5 flagged), the rest "3".
QStringList father101()
{
    QStringList a = answers(QStringLiteral("3"));
    a[17] = a[18] = a[19] = QStringLiteral("6");
    return a;
}

QString storedText(const TestFolder &folder, const QString &code, const QString &field)
{
    const QVariant v = folder.scalar(QStringLiteral("SELECT %1 FROM IDE WHERE Code = ?").arg(field), {code});
    return v.isNull() ? QString() : v.toString();
}

} // namespace

class TestProfileWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_prompts = ScriptedPrompts::install();
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(m_folder->isValid());
        QVERIFY(m_folder->addIdentity(QStringLiteral("101")));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("psps"), QStringLiteral("101"), father101()));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("101"), answers(QStringLiteral("2"))));
        QVERIFY(m_folder->addIdentity(QStringLiteral("202"), QStringLiteral("مريم"), QStringLiteral("احمدي")));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("psps"), QStringLiteral("202"), answers(QStringLiteral("4"))));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("202"), answers(QStringLiteral("4"))));
        // Scored without an identity record.
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("psps"), QStringLiteral("303"), answers(QStringLiteral("1"))));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("303"), answers(QStringLiteral("1"))));

        m_main = new Frm1;
        QString error;
        QVERIFY2(m_main->load(&error), qPrintable(error));
        m_scoring = new FrmkLID;
        QVERIFY2(m_scoring->load(&error), qPrintable(error));
        m_scoring->show();
    }

    void cleanup()
    {
        delete FrmNemudar1::instance();
        delete FrmNemudar::instance();
        delete FrmkLID::instance();
        delete Frm1::instance();
        m_folder.reset();
    }

    // The legend of the hatched bars is drawn on the chart: in both windows it
    // lies inside the window and no button row or other control covers it.
    void nothingCoversTheLegendOfHatchedBars()
    {
        score(QStringLiteral("101"));
        m_scoring->Command5->click();
        m_scoring->Command6->click();
        const auto legendInPixels = [](const QRectF &twips) {
            return Twips::rect(int(twips.left()), int(twips.top()), int(twips.width()), int(twips.height()));
        };
        const struct { QWidget *window; QWidget *chart; QRect legend; } windows[] = {
            {FrmNemudar1::instance(), FrmNemudar1::instance()->Chart, legendInPixels(ProfilePainter::singleLegendPlace())},
            {FrmNemudar::instance(), FrmNemudar::instance()->Chart, legendInPixels(ProfilePainter::coupleLegendPlace())},
        };
        for (const auto &w : windows) {
            QVERIFY(w.window->isVisible());
            QVERIFY(w.window->rect().contains(w.legend));
            for (QWidget *child : w.window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (child != w.chart && child->isVisible())
                    QVERIFY2(!child->geometry().intersects(w.legend), qPrintable(child->objectName()));
            }
        }
    }

    void chartsTakeTheirParentAndSetTheTitle()
    {
        score(QStringLiteral("101"));
        m_scoring->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        QVERIFY(single && single->isVisible());
        QCOMPARE(single->title(), ChartTitle + QStringLiteral(" / ") + QStringLiteral("پدر"));
        QCOMPARE(single->parentMarker(), QStringLiteral("F"));
        QCOMPARE(single->values().scores[4], QStringLiteral("18"));
        QCOMPARE(single->values().total, m_scoring->Text->text());
        QCOMPARE(single->values().unanswered, QStringLiteral("0"));
        QCOMPARE(single->identityLine(),
                 QStringLiteral("كد  101  نام: علي  نام خانوادگي:  رضايي  جنس:  مرد  سن:  30  وضعيت تاهل:   مجرد"
                                "  تحصيلات:  ليسانس  تاريخ:  1403/01/01  تعداد سوالات بدون پاسخ:  0"));
        QVERIFY(!single->grab().isNull());

        // The mother's button reuses the window; its title is replaced, not extended.
        m_scoring->Cmdnm->click();
        QCOMPARE(FrmNemudar1::instance(), single);
        QCOMPARE(single->title(), ChartTitle + QStringLiteral(" / ") + QStringLiteral("مادر"));
        QCOMPARE(single->parentMarker(), QStringLiteral("M"));
        // The window's own title names the examinee.
        QCOMPARE(single->windowTitle(), single->title() + QStringLiteral(" - علي رضايي (101)"));
        QCOMPARE(single->values().scores[0], m_scoring->Texta1_q1[1]->text());
        QCOMPARE(single->values().total, m_scoring->TextFM->text());

        m_scoring->Command6->click();
        m_scoring->Command6->click();
        FrmNemudar *couple = FrmNemudar::instance();
        QVERIFY(couple && couple->isVisible());
        QCOMPARE(couple->title(), ChartTitle + QStringLiteral(" / ") + QStringLiteral(" پروفايل پدر و مادر"));
        QCOMPARE(couple->windowTitle(), couple->title() + QStringLiteral(" - علي رضايي (101)"));
        for (int k = 1; k <= 17; ++k) {
            QCOMPARE(couple->values().father[size_t(k - 1)], m_scoring->Texta_q[k]->text());
            QCOMPARE(couple->values().mother[size_t(k - 1)], m_scoring->Texta1_q1[k]->text());
        }
        QCOMPARE(couple->identityLine(),
                 QStringLiteral("كد آزمودني 101  نام: علي  نام خانوادگي:  رضايي  جنس:  مرد  سن:  30  وضعيت تاهل:   مجرد"
                                "  تحصيلات:  ليسانس"));
        QVERIFY(!couple->grab().isNull());
        QVERIFY(couple->Cmdprint->isEnabled() && couple->Cmdword->isEnabled());

        // Closing the couple window leaves the scoring window where it is;
        // closing the single-parent window brings it back.
        couple->Command4->click();
        QTRY_VERIFY(!FrmNemudar::instance());
        m_scoring->hide();
        single->Command4->click();
        QTRY_VERIFY(!FrmNemudar1::instance());
        QVERIFY(m_scoring->isVisible());
    }

    void keepsItsValuesAfterTheScoringWindowCloses()
    {
        score(QStringLiteral("101"));
        m_scoring->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        const QString line = single->identityLine();
        m_scoring->close();
        QTRY_VERIFY(!FrmkLID::instance());

        QCOMPARE(single->code(), QStringLiteral("101"));
        QCOMPARE(single->identityLine(), line);
        single->showInterpretationPanel();
        single->CmdTafneu->click();
        QCOMPARE(single->LblTaf->text(), QStringLiteral("تفسير جديد"));
        const QString text = single->Txttaf1->toPlainText();
        QVERIFY(text.startsWith(line));
        QVERIFY2(text.contains(QStringLiteral("(سوال 18، 19، 20)")), qPrintable(text));

        // With the scoring window gone, closing shows nothing and breaks nothing.
        single->close();
        QTRY_VERIFY(!FrmNemudar1::instance());
    }

    void followsTheNextExamineeToItsRecord()
    {
        score(QStringLiteral("101"));
        m_scoring->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        single->showInterpretationPanel();
        single->CmdTafneu->click();

        score(QStringLiteral("202"));
        m_prompts->answers.enqueue(false); // the unsaved text of 101: not kept
        m_scoring->Command5->click();
        QCOMPARE(m_prompts->texts(QStringLiteral("question")).size(), 1);
        QVERIFY(m_prompts->texts(QStringLiteral("question")).first().contains(QStringLiteral("101")));
        QCOMPARE(FrmNemudar1::instance(), single);
        QCOMPARE(single->code(), QStringLiteral("202"));
        QCOMPARE(single->Adodc2->field(QStringLiteral("Code")), QStringLiteral("202"));
        // The text written for 101 is not carried over to 202.
        QVERIFY(single->Txttaf1->toPlainText().isEmpty());
        QVERIFY(single->FramTaf->isHidden());

        single->Txttaf1->setPlainText(QStringLiteral("براي مريم"));
        m_prompts->answers.enqueue(true);
        single->Command3->click();
        QCOMPARE(storedText(*m_folder, QStringLiteral("202"), QStringLiteral("TafF")), QStringLiteral("براي مريم"));
        QCOMPARE(storedText(*m_folder, QStringLiteral("101"), QStringLiteral("TafF")), QString());

        // An edit not yet saved is offered for saving into its own record
        // before the window moves on to another examinee.
        single->Txttaf1->setPlainText(QStringLiteral("ويرايش نشده ذخيره"));
        score(QStringLiteral("101"));
        m_prompts->clear();
        m_prompts->answers.enqueue(true);
        m_scoring->Command5->click();
        QCOMPARE(m_prompts->texts(QStringLiteral("question")).size(), 1);
        QCOMPARE(single->code(), QStringLiteral("101"));
        QCOMPARE(storedText(*m_folder, QStringLiteral("202"), QStringLiteral("TafF")), QStringLiteral("ويرايش نشده ذخيره"));
        QCOMPARE(storedText(*m_folder, QStringLiteral("101"), QStringLiteral("TafF")), QString());
        // A text identical to the stored one asks nothing.
        single->Txttaf1->clear();
        score(QStringLiteral("202"));
        m_prompts->clear();
        m_scoring->Command5->click();
        QVERIFY(m_prompts->texts(QStringLiteral("question")).isEmpty());
    }

    // Nothing saved yet: said so, and the box keeps what it shows.
    void noSavedInterpretationIsSaid()
    {
        score(QStringLiteral("101"));
        m_scoring->Cmdnm->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        single->ComdTAF->click();
        const QString built = single->Txttaf1->toPlainText();
        m_prompts->clear();
        single->CmdTafalt->click();
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("براي مادر اين آزمودني هنوز تفسيري ذخيره نشده است.")});
        QCOMPARE(m_prompts->shown.last().interval, Prompts::UntilDismissed);
        QCOMPARE(single->Txttaf1->toPlainText(), built);
    }

    void savingAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void savingAsksFirst()
    {
        QFETCH(bool, yes);
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET TafM = 'قبلي' WHERE Code = '101'")));
        score(QStringLiteral("101"));
        m_scoring->Cmdnm->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        single->ComdTAF->click();
        QVERIFY(single->FramTaf->isVisible());
        single->CmdTafalt->click();
        QCOMPARE(single->LblTaf->text(), QStringLiteral("تفسير ذخيره شده"));
        QCOMPARE(single->Txttaf1->toPlainText(), QStringLiteral("قبلي"));
        single->Txttaf1->setPlainText(QStringLiteral("سطر اول\nسطر دوم"));

        m_prompts->clear();
        m_prompts->answers.enqueue(yes);
        single->Command3->click();
        QCOMPARE(m_prompts->shown.first().kind, QStringLiteral("question"));
        QCOMPARE(m_prompts->shown.first().text, QStringLiteral("آيا ميخواهيد تغييرات جديد را ذخيره كنيد؟"));
        QCOMPARE(m_prompts->shown.first().title, QStringLiteral("هشدار"));
        QCOMPARE(storedText(*m_folder, QStringLiteral("101"), QStringLiteral("TafM")),
                 yes ? QStringLiteral("سطر اول\r\nسطر دوم") : QStringLiteral("قبلي"));
        QCOMPARE(m_prompts->notices(), yes ? QStringList{QStringLiteral("ذخيره شد")} : QStringList());
        QVERIFY(storedText(*m_folder, QStringLiteral("101"), QStringLiteral("TafF")).isEmpty());

        single->Command2->click();
        QVERIFY(single->FramTaf->isHidden());
    }

    void savingWithoutAnIdentityRecordSaysSo()
    {
        score(QStringLiteral("303"));
        m_scoring->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        single->CmdTafneu->click();
        m_prompts->clear();
        m_prompts->answers.enqueue(true);
        single->Command3->click();
        QVERIFY(!m_prompts->notices().contains(QStringLiteral("ذخيره شد")));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        QCOMPARE(m_prompts->shown.last().title, QStringLiteral("خطا"));

        // A print needs no record to write into: it stores nothing.
        m_prompts->clear();
        QVERIFY(single->interpretationToPrint().unreviewed);
        QVERIFY(m_prompts->shown.isEmpty());
    }

    void printingTakesTheSavedTextAndStoresNothing_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::newRow("none saved") << QString();
        QTest::newRow("saved before") << QStringLiteral("متن ذخيره شده قبلي");
    }
    void printingTakesTheSavedTextAndStoresNothing()
    {
        QFETCH(QString, saved);
        if (!saved.isEmpty())
            QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET TafF = ? WHERE Code = '101'"), {saved}));
        score(QStringLiteral("101"));
        m_scoring->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        single->ComdTAF->click();
        single->Txttaf1->setPlainText(QStringLiteral("ويرايش ذخيره نشده"));

        const FrmNemudar1::PrintedInterpretation printed = single->interpretationToPrint();
        QVERIFY(single->FramTaf->isHidden());
        // Nothing saved: the program's own text, marked as nobody's reading.
        const QString expected = saved.isEmpty()
                                     ? InterpretationText::build(single->identityLine(), true,
                                                                 m_scoring->TxttsoalatF, m_scoring->TxtsoalatF)
                                     : saved;
        QCOMPARE(printed.text, expected);
        QCOMPARE(printed.unreviewed, saved.isEmpty());
        // The record keeps what it had, and the box what the clinician typed.
        QCOMPARE(storedText(*m_folder, QStringLiteral("101"), QStringLiteral("TafF")), saved);
        QCOMPARE(single->Txttaf1->toPlainText(), QStringLiteral("ويرايش ذخيره نشده"));
    }

private:
    WindowLinks m_links;
    void score(const QString &code)
    {
        m_prompts->inputs.enqueue(code);
        m_scoring->Command1->click();
        QCOMPARE(m_scoring->scoredCode(), code);
    }

    ScriptedPrompts *m_prompts = nullptr;
    std::unique_ptr<TestFolder> m_folder;
    Frm1 *m_main = nullptr;
    FrmkLID *m_scoring = nullptr;
};

QTEST_MAIN(TestProfileWindows)
#include "tst_profilewindows.moc"
