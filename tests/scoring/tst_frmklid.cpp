#include "core/DataSource.h"
#include "reports/FrmNemudar.h"
#include "reports/FrmNemudar1.h"
#include "scoringwindow/FrmkLID.h"
#include "scoring/ScoringKey.h"
#include "shell/Frm1.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/WindowLinks.h"
#include "support/TestServer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

QStringList answers(const QString &all)
{
    return QStringList(72, all);
}

// Examinee 101: the father left items 3 and 17 empty, answered item 1 "1"
// (flags scale 1) and items 18-20 "6" (flag scale 5); the mother answered
// everything "3", which flags nothing.
QStringList father101()
{
    QStringList a = answers(QStringLiteral("3"));
    a[0] = QStringLiteral("1");
    a[2] = QString();
    a[16] = QString();
    a[17] = a[18] = a[19] = QStringLiteral("6");
    return a;
}

// Examinee 202: nothing flagged for the father; the mother answered item 60 "5".
QStringList mother202()
{
    QStringList a = answers(QStringLiteral("4"));
    a[59] = QStringLiteral("5");
    return a;
}

} // namespace

class TestFrmkLID : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    void init()
    {
        m_prompts = ScriptedPrompts::install();
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(m_folder->isValid());
        QVERIFY(m_folder->addIdentity(QStringLiteral("101")));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("psps"), QStringLiteral("101"), father101()));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("101"), answers(QStringLiteral("3"))));
        QVERIFY(m_folder->addIdentity(QStringLiteral("202"), QStringLiteral("مريم"), QStringLiteral("احمدي")));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("psps"), QStringLiteral("202"), answers(QStringLiteral("3"))));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("202"), mother202()));
        // An examinee registered but with no mother record.
        QVERIFY(m_folder->addIdentity(QStringLiteral("303")));

        m_main = new Frm1;
        QString error;
        QVERIFY2(m_main->load(&error), qPrintable(error));
        m_window = new FrmkLID;
        QVERIFY2(m_window->load(&error), qPrintable(error));
        m_window->show();
        m_prompts->clear();
    }

    void cleanup()
    {
        delete FrmNemudar1::instance();
        delete FrmNemudar::instance();
        delete FrmkLID::instance();
        delete Frm1::instance();
        m_folder.reset();
    }

    void runReportsUnansweredItemsAndFillsEveryBox()
    {
        const QString word = m_main->word();
        QVERIFY(!word.isEmpty());
        QCOMPARE(m_window->SkinLbl->text(), word);
        QVERIFY(m_window->Frame5->isHidden() && m_window->Frame3->isHidden() && m_window->Frame4->isHidden());

        run(QStringLiteral("101"));

        const auto input = m_prompts->shown.first();
        QCOMPARE(input.kind, QStringLiteral("input"));
        QCOMPARE(input.text, word + QStringLiteral(":"));   // the clinic's word, no English
        QCOMPARE(input.title, word + QStringLiteral("  ") + QStringLiteral("را وارد کنيد"));

        // Only the father left items out: one message, his.
        const QStringList messages = m_prompts->texts(QStringLiteral("message"));
        QCOMPARE(messages, QStringList{QStringLiteral("شما در قسمت مربوط به پدر، به سوالات زير پاسخ نداده ايد ")
                                       + QStringLiteral("\n\n") + QStringLiteral(" 3   17  ")});
        const auto message = m_prompts->shown.at(1);
        QCOMPARE(message.title, QStringLiteral("پيام"));
        QCOMPARE(message.icon, Prompts::Icon::Warning);
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد")});

        QCOMPARE(m_window->TxttsoalatF[0], QStringLiteral("2"));
        QCOMPARE(m_window->TxttsoalatM[0], QStringLiteral("0"));
        QCOMPARE(m_window->TxttsoalatF[1], QStringLiteral("1"));
        QCOMPARE(m_window->TxtsoalatF[1], QStringLiteral(" 1,"));
        QCOMPARE(m_window->TxttsoalatF[5], QStringLiteral("3"));
        QCOMPARE(m_window->TxtsoalatF[5], QStringLiteral(" 18, 19, 20,"));
        QCOMPARE(m_window->TxttsoalatM[1], QString());

        // The boxes follow the letters: Texte is scale 5, Texta scale 1.
        QCOMPARE(m_window->Texta_q[5]->objectName(), QStringLiteral("Texte"));
        QCOMPARE(m_window->Texta_q[5]->text(), QStringLiteral("18"));
        QCOMPARE(m_window->Texta_q[1]->text(), QStringLiteral("18"));
        QCOMPARE(m_window->Texta1_q1[17]->objectName(), QStringLiteral("Textq1"));
        expectBoxes(ScoringKey::score(father101()), ScoringKey::score(answers(QStringLiteral("3"))));

        QVERIFY(m_window->Frame5->isVisible() && m_window->Frame3->isVisible() && m_window->Frame4->isVisible());
        QCOMPARE(m_window->scoredCode(), QStringLiteral("101"));
        QCOMPARE(m_window->Text15->text(), QStringLiteral("101"));
        QCOMPARE(m_window->Combo2->currentText(), QStringLiteral("مرد"));
        QCOMPARE(m_window->scoredName(), QStringLiteral("علي رضايي"));
    }

    // The father of 101 left items 3 and 17 blank, in two scales: those two
    // scores are marked incomplete here, in both charts and on both reports;
    // the mother's complete scores carry no mark anywhere.
    void incompleteScalesAreMarkedWhereverTheyAreShown()
    {
        const int first = ScoringKey::scaleOfItem(3);
        const int second = ScoringKey::scaleOfItem(17);
        QVERIFY(first != second);
        QVERIFY(m_window->incompleteLegend->isHidden());
        run(QStringLiteral("101"));
        // The legend is said on the window, under the panels, not cut off.
        QVERIFY(m_window->incompleteLegend->isVisibleTo(m_window));
        QVERIFY(m_window->incompleteLegend->text().startsWith(QStringLiteral("* نمره ناقص")));
        QVERIFY(m_window->rect().contains(m_window->incompleteLegend->geometry()));
        QVERIFY(m_window->incompleteLegend->geometry().top() >= m_window->Frame4->geometry().bottom());

        for (int k = 1; k <= 17; ++k) {
            const bool blank = k == first || k == second;
            QLabel *mark = m_window->incompleteMarkF[size_t(k)];
            QCOMPARE(mark->objectName(), m_window->Texta_q[k]->objectName() + QStringLiteral("Incomplete"));
            QCOMPARE(mark->isVisibleTo(m_window), blank);
            QCOMPARE(mark->toolTip().contains(QStringLiteral(" 1 ")), blank);
            QVERIFY(!m_window->incompleteMarkM[size_t(k)]->isVisibleTo(m_window));
            QVERIFY(m_window->incompleteMarkM[size_t(k)]->toolTip().isEmpty());
        }
        // The score's text stays as the key writes it.
        QCOMPARE(m_window->Texta_q[first]->text(), ScoringKey::score(father101()).score[first]);

        m_window->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        QVERIFY(single);
        QCOMPARE(single->values().unansweredInScale[size_t(first)], 1);
        QCOMPARE(single->values().unansweredInScale[size_t(second)], 1);
        QVERIFY(ProfilePainter::anyIncomplete(single->values().unansweredInScale));
        const QString fatherLine = single->reportData().incompleteScales;
        QVERIFY(fatherLine.startsWith(QStringLiteral("مقياس هاي ناقص پدر: ")));
        QVERIFY(fatherLine.contains(ScoringKey::scaleName(first) + QStringLiteral(" (1 بي پاسخ)")));
        QVERIFY(fatherLine.contains(ScoringKey::scaleName(second) + QStringLiteral(" (1 بي پاسخ)")));
        QCOMPARE(fatherLine.count(QStringLiteral("بي پاسخ")), 2);

        m_window->Cmdnm->click();
        QVERIFY(!ProfilePainter::anyIncomplete(single->values().unansweredInScale));
        QCOMPARE(single->reportData().incompleteScales, QString());

        // The couple report names whose count is whose, and the father's scales.
        m_window->Command6->click();
        FrmNemudar *couple = FrmNemudar::instance();
        QVERIFY(couple);
        const ProfileReportData data = couple->reportData();
        QVERIFY(data.bothParentsCounted);
        QCOMPARE(data.unanswered, QStringLiteral("پدر 2، مادر 0"));
        QCOMPARE(data.incompleteScales, fatherLine);
        QCOMPARE(couple->values().fatherUnansweredInScale[size_t(first)], 1);
        QVERIFY(!ProfilePainter::anyIncomplete(couple->values().motherUnansweredInScale));

        // Examinee 202 answered everything: no mark, so no legend either.
        delete FrmNemudar1::instance();
        delete FrmNemudar::instance();
        run(QStringLiteral("202"));
        QVERIFY(m_window->incompleteLegend->isHidden());
    }

    // The message about 101's blanks is read over 101's own name and scores,
    // not over those of 202 scored just before.
    void unansweredMessageStandsOverItsExaminee()
    {
        run(QStringLiteral("202"));
        QCOMPARE(m_window->Text3_3->text(), QStringLiteral("مريم"));
        QStringList behind;
        m_prompts->onMessage = [&](const QString &) {
            behind << m_window->Text15->text() + QLatin1Char(' ') + m_window->Text3_3->text() + QLatin1Char(' ')
                          + m_window->Text12->text() + QLatin1Char(' ') + m_window->Text->text();
        };
        run(QStringLiteral("101"));
        m_prompts->onMessage = nullptr;
        QCOMPARE(behind, QStringList{QStringLiteral("101 علي رضايي ") + ScoringKey::score(father101()).total});
    }

    void secondRunReplacesEveryResult()
    {
        run(QStringLiteral("101"));
        m_prompts->clear();
        run(QStringLiteral("202"));

        QVERIFY(m_prompts->texts(QStringLiteral("message")).isEmpty());
        QCOMPARE(m_window->TxttsoalatF[0], QStringLiteral("0"));
        // Scales without flagged items read empty, never "0".
        QCOMPARE(m_window->TxttsoalatF[1], QString());
        QCOMPARE(m_window->TxtsoalatF[5], QString());
        QCOMPARE(m_window->TxttsoalatM[15], QStringLiteral("1"));
        QCOMPARE(m_window->TxtsoalatM[15], QStringLiteral(" 60,"));
        for (int k = 1; k <= 17; ++k) {
            if (k != 15)
                QVERIFY2(m_window->TxttsoalatM[k].isEmpty() && m_window->TxtsoalatM[k].isEmpty(), qPrintable(QString::number(k)));
            QVERIFY(m_window->TxttsoalatF[k].isEmpty() && m_window->TxtsoalatF[k].isEmpty());
        }
        expectBoxes(ScoringKey::score(answers(QStringLiteral("3"))), ScoringKey::score(mother202()));
        QCOMPARE(m_window->Text3_3->text(), QStringLiteral("مريم"));
        QCOMPARE(m_window->scoredCode(), QStringLiteral("202"));
    }

    void runsThatStopEarlyKeepThePreviousRun_data()
    {
        QTest::addColumn<QString>("code");        // a null text cancels the input box
        QTest::addColumn<QString>("notice");      // "<word>" stands for the word for the code
        QTest::addColumn<bool>("panelsHidden");
        const QString mustEnter = QStringLiteral("شما بايد ") + QStringLiteral("<word>")
                                  + QStringLiteral("  مورد نظر را وارد كنيد ");
        const QString nobody = QStringLiteral("فردي با اين مشخصات وجود ندارد");
        QTest::newRow("cancel") << QString() << mustEnter << false;
        QTest::newRow("empty") << QStringLiteral("") << mustEnter << false;
        QTest::newRow("unknown code") << QStringLiteral("999") << nobody << true;
        QTest::newRow("no mother record") << QStringLiteral("303") << nobody << true;
        QTest::newRow("apostrophe") << QStringLiteral("1' OR '1'='1") << nobody << true;
    }
    void runsThatStopEarlyKeepThePreviousRun()
    {
        QFETCH(QString, code);
        QFETCH(QString, notice);
        QFETCH(bool, panelsHidden);
        run(QStringLiteral("101"));
        m_prompts->clear();

        m_prompts->inputs.enqueue(code);
        m_window->Command1->click();

        notice.replace(QStringLiteral("<word>"), m_main->word());
        QCOMPARE(m_prompts->notices(), QStringList{notice});
        QCOMPARE(m_prompts->shown.last().interval, Prompts::UntilDismissed);
        QCOMPARE(m_window->Frame3->isHidden(), panelsHidden);
        QCOMPARE(m_window->Frame5->isHidden(), panelsHidden);
        QCOMPARE(m_window->scoredCode(), QStringLiteral("101"));
        QCOMPARE(m_window->TxttsoalatF[0], QStringLiteral("2"));
        expectBoxes(ScoringKey::score(father101()), ScoringKey::score(answers(QStringLiteral("3"))));

        // The father-and-mother button still charts the previous run.
        m_window->Command6->click();
        QVERIFY(FrmNemudar::instance());
        QCOMPARE(FrmNemudar::instance()->values().fatherUnanswered, QStringLiteral("2"));
    }

    void chartButtonsWaitForARun()
    {
        for (QPushButton *button : {m_window->Command6, m_window->Command5, m_window->Cmdnm}) {
            m_prompts->clear();
            button->click();
            QCOMPARE(m_prompts->notices(),
                     QStringList{QStringLiteral("ابتدا روي انتخاب آزمودني کليک کرده سپس  ") + m_main->word()
                                 + QStringLiteral("  را وارد کنيد بعد روي مشاهده نمودار کليک کنيد ")});
            QCOMPARE(m_prompts->shown.last().interval, Prompts::UntilDismissed);
        }
        QVERIFY(!FrmNemudar1::instance());
        QVERIFY(!FrmNemudar::instance());
    }

    void stripEditsAreWrittenBeforeTheStripMovesOn()
    {
        run(QStringLiteral("101"));
        m_window->Text12->setText(QStringLiteral("كريمي"));
        run(QStringLiteral("202"));
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT LName FROM IDE WHERE Code = '101'")).toString(),
                 QStringLiteral("كريمي"));

        m_window->Text6->setText(QStringLiteral("41"));
        QVERIFY(m_window->close());
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT Sen FROM IDE WHERE Code = '202'")).toString(),
                 QStringLiteral("41"));
    }

    // A strip edit that cannot be written stays on screen: the run stops
    // before anything is read over it.
    void failedStripCommitKeepsTheEdits()
    {
        run(QStringLiteral("101"));
        m_window->Text12->setText(QStringLiteral("كريمي"));
        QVERIFY(m_folder->refuse(QStringLiteral("IDE"), QStringLiteral("UPDATE"), QStringLiteral("database is locked")));
        m_prompts->clear();
        run(QStringLiteral("202"));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(m_prompts->texts(QStringLiteral("message")).first().contains(QStringLiteral("database is locked")));
        QVERIFY(m_prompts->notices().isEmpty());
        QCOMPARE(m_window->Text12->text(), QStringLiteral("كريمي"));
        QCOMPARE(m_window->Text15->text(), QStringLiteral("101"));
        QVERIFY(m_folder->allow(QStringLiteral("IDE")));
        run(QStringLiteral("202"));
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT LName FROM IDE WHERE Code = '101'")).toString(),
                 QStringLiteral("كريمي"));
    }

    // Showing an examinee never changes what is stored, also a value the
    // drop-down list does not offer.
    void showingAValueNeverWritesItBack()
    {
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET Jens = 'نامشخص', Taahol = 'جداشده' WHERE Code = '202'")));
        run(QStringLiteral("101"));
        QCOMPARE(m_window->Combo2->currentText(), QStringLiteral("مرد"));
        run(QStringLiteral("202"));
        QCOMPARE(m_window->Combo2->currentText(), QStringLiteral("نامشخص"));
        run(QStringLiteral("101"));
        QVERIFY(m_window->close());
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT Jens FROM IDE WHERE Code = '202'")).toString(),
                 QStringLiteral("نامشخص"));
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT Taahol FROM IDE WHERE Code = '202'")).toString(),
                 QStringLiteral("جداشده"));
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT Jens FROM IDE WHERE Code = '101'")).toString(),
                 QStringLiteral("مرد"));
    }

    void codesTypedThePersianWay_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("Persian digits") << QStringLiteral("۱۰۱");
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٠١");
        QTest::newRow("blanks around") << QStringLiteral(" 101 ");
    }
    void codesTypedThePersianWay()
    {
        QFETCH(QString, typed);
        run(typed);
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد")});
        QCOMPARE(m_window->Text15->text(), QStringLiteral("101"));
        QCOMPARE(m_window->scoredCode(), QStringLiteral("101"));
    }

    // A database that cannot be read is never passed off as "no such person".
    void unreadableDatabaseIsSaidSo()
    {
        QVERIFY(m_folder->exec(QStringLiteral("ALTER TABLE psps RENAME TO gone")));
        run(QStringLiteral("101"));
        QVERIFY(!m_prompts->notices().contains(QStringLiteral("فردي با اين مشخصات وجود ندارد")));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(m_prompts->texts(QStringLiteral("message")).first().contains(QStringLiteral("psps")));
    }

    void escapeClosesAndShowsTheMainWindow()
    {
        m_main->hide();
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!FrmkLID::instance());
        QVERIFY(m_main->isVisible());
    }

private:
    WindowLinks m_links;
    void run(const QString &code)
    {
        m_prompts->inputs.enqueue(code);
        m_window->Command1->click();
    }

    void expectBoxes(const ParentResult &father, const ParentResult &mother)
    {
        for (int k = 1; k <= 17; ++k) {
            QCOMPARE(m_window->Texta_q[k]->text(), father.score[k]);
            QCOMPARE(m_window->Texta1_q1[k]->text(), mother.score[k]);
        }
        QCOMPARE(m_window->Text->text(), father.total);
        QCOMPARE(m_window->TextFM->text(), mother.total);
    }

    ScriptedPrompts *m_prompts = nullptr;
    std::unique_ptr<TestFolder> m_folder;
    Frm1 *m_main = nullptr;
    FrmkLID *m_window = nullptr;
};

QTEST_MAIN(TestFrmkLID)
#include "tst_frmklid.moc"
