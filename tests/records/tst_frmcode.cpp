#include "core/PersianDate.h"
#include "records/AuditLogWindow.h"
#include "records/ExamineeListModel.h"
#include "records/FrmCode.h"
#include "records/RecycleBinWindow.h"
#include "shell/Frm1.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"
#include "support/WindowLinks.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

int count(const TestFolder &folder, const QString &table, const QString &code)
{
    return folder.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Code = ?").arg(table), {code}).toInt();
}

// What the grid shows, column by column of the first field.
QStringList shownCodes(const FrmCode &window)
{
    QStringList codes;
    const QAbstractItemModel *model = window.DataGrid1->model();
    for (int row = 0; row < model->rowCount(); ++row)
        codes << model->index(row, 0).data().toString();
    return codes;
}

void typeInto(QWidget *box, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::KeyAction::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

class TestFrmCode : public QObject
{
    Q_OBJECT

    ScriptedPrompts *m_prompts = nullptr;

    // Five examinees: two named Maryam in different groups, a name with an
    // apostrophe, and examinee 4 who was registered but never tested.
    static bool fill(const TestFolder &folder)
    {
        struct E { const char *code, *first, *last, *group; bool tested; };
        const E people[] = {
            {"1", "مريم", "احمدي", "A", true},
            {"2", "علي", "رضايي", "B", true},
            {"3", "مريم", "کريمي", "B", true},
            {"4", "D'Arcy", "O'Neil", "C", false},
            {"5", "سارا", "احمدي", "B", true},
        };
        for (const E &e : people) {
            const QString code = QString::fromUtf8(e.code);
            if (!folder.addIdentity(code, QString::fromUtf8(e.first), QString::fromUtf8(e.last))
                || !folder.exec(QStringLiteral("UPDATE IDE SET \"Group\" = ? WHERE Code = ?"),
                                {QString::fromUtf8(e.group), code})
                || !folder.addAnswerRecord(QStringLiteral("Answer"), code)
                || (e.tested && !folder.addAnswerRecord(QStringLiteral("psps"), code)))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    void init() { m_prompts = ScriptedPrompts::install(); }

    void showsEveryExamineeUnderTheClinicsWord()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        FrmCode window(QStringLiteral("شماره پرونده"));
        QString error;
        QVERIFY2(window.load(&error), qPrintable(error));
        QCOMPARE(shownCodes(window), (QStringList{"1", "2", "3", "4", "5"}));
        const QAbstractItemModel *model = window.DataGrid1->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("شماره پرونده"));
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("گروه"));
        QCOMPARE(model->index(3, 2).data().toString(), QStringLiteral("O'Neil"));
        QCOMPARE(window.SkinLabel1->text(), QStringLiteral("شماره پرونده را وارد کنيد"));
        QCOMPARE(window.windowTitle(), QStringLiteral("کد آزمودني"));
    }

    void filtersByOneBoxAtATime()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        FrmCode window(QStringLiteral("کد آزمودني"));
        QVERIFY(window.load(nullptr));
        window.show();

        // A first name: every examinee of that name whatever the group; the
        // other boxes are emptied.
        window.Combo3->setEditText(QStringLiteral("A"));
        window.DataCombo1->setEditText(QStringLiteral("احمدي"));
        typeInto(window.DataCombo6->lineEdit(), QStringLiteral("مريم"));
        QCOMPARE(shownCodes(window), (QStringList{"1", "3"}));
        QVERIFY(window.DataCombo1->currentText().isEmpty());
        QVERIFY(window.Combo3->currentText().isEmpty());
        // Its list offers the names of what is shown, read when it opens.
        window.DataCombo6->showPopup();
        QCOMPARE(window.DataCombo6->count(), 1);
        QCOMPARE(window.DataCombo6->currentText(), QStringLiteral("مريم"));
        window.DataCombo6->hidePopup();

        // A group typed into the group box: that group only, both name boxes emptied.
        window.Combo3->setEditText(QStringLiteral("B"));
        QCOMPARE(shownCodes(window), (QStringList{"2", "3", "5"}));
        QVERIFY(window.DataCombo6->currentText().isEmpty());
        QVERIFY(window.DataCombo1->currentText().isEmpty());

        // Names with an apostrophe match themselves.
        window.DataCombo1->setEditText(QStringLiteral("O'Neil"));
        QCOMPARE(shownCodes(window), (QStringList{"4"}));
        QVERIFY(window.Combo3->currentText().isEmpty());
        window.DataCombo6->setEditText(QStringLiteral("D'Arcy"));
        QCOMPARE(shownCodes(window), (QStringList{"4"}));
        // A typed part of a name finds every name containing it.
        window.DataCombo6->setEditText(QStringLiteral("D'"));
        QCOMPARE(shownCodes(window), (QStringList{"4"}));
        // An emptied box lifts its criterion.
        window.DataCombo6->setEditText(QString());
        QCOMPARE(shownCodes(window).size(), 5);
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // Part of a name finds it, whichever yeh and kaf were typed; a name
    // chosen from the list selects exactly; the grid shows the test date and
    // each parent's answers; Enter or a double-click opens the row's examinee.
    void searchesNamesAndOpensRows()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        QVERIFY(folder.addIdentity(QStringLiteral("6"), QStringLiteral("مريمك"), QStringLiteral("نوري")));
        QVERIFY(folder.exec(QStringLiteral("UPDATE IDE SET \"Date\" = ? WHERE Code = '2'"), {QStringLiteral("1402/05/03")}));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM psps WHERE Code = '2'")));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("2"), QStringList(72, QStringLiteral("3"))));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM Answer WHERE Code = '2'")));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("2"), QStringList(38, QStringLiteral("4"))));
        FrmCode window(QStringLiteral("کد آزمودني"));
        QVERIFY(window.load(nullptr));
        window.show();

        typeInto(window.DataCombo6->lineEdit(), QStringLiteral("مر"));
        QCOMPARE(shownCodes(window), (QStringList{"1", "3", "6"}));
        window.DataCombo6->setEditText(QString());
        // A Persian keyboard types ی and ک; the names are stored with ي and ك.
        typeInto(window.DataCombo6->lineEdit(), QStringLiteral("علی"));
        QCOMPARE(shownCodes(window), (QStringList{"2"}));
        window.DataCombo6->setEditText(QStringLiteral("مریمک"));
        QCOMPARE(shownCodes(window), (QStringList{"6"}));
        // Choosing «مريم» from the list selects exactly that name.
        window.DataCombo6->setEditText(QStringLiteral("مريم"));
        window.DataCombo6->showPopup();
        const int entry = window.DataCombo6->findText(QStringLiteral("مريم"));
        QVERIFY(entry >= 0);
        window.DataCombo6->hidePopup();
        window.DataCombo6->setCurrentIndex(entry);
        emit window.DataCombo6->activated(entry);
        QCOMPARE(shownCodes(window), (QStringList{"1", "3"}));
        window.DataCombo6->setEditText(QString());

        const QAbstractItemModel *model = window.DataGrid1->model();
        QCOMPARE(model->headerData(ExamineeListModel::DateColumn, Qt::Horizontal).toString(), QStringLiteral("تاريخ آزمون"));
        QCOMPARE(model->index(1, ExamineeListModel::DateColumn).data().toString(), QStringLiteral("1402/05/03"));
        QCOMPARE(model->index(1, ExamineeListModel::FatherColumn).data().toString(), QStringLiteral("کامل"));
        QCOMPARE(model->index(1, ExamineeListModel::MotherColumn).data().toString(), QStringLiteral("ناقص (۳۸ از ۷۲)"));
        QCOMPARE(model->index(3, ExamineeListModel::FatherColumn).data().toString(), QStringLiteral("بدون پاسخ"));
        QCOMPARE(model->index(0, ExamineeListModel::MotherColumn).data().toString(), QStringLiteral("بدون پاسخ"));

        QStringList opened;
        HookGuard<std::function<void(const QString &)>> opener(FrmCode::scoringOpener(),
                                                               [&opened](const QString &code) { opened << code; });
        const QPoint onRow = window.DataGrid1->visualRect(model->index(2, 1)).center();
        QTest::mouseClick(window.DataGrid1->viewport(), Qt::LeftButton, {}, onRow);
        QTest::mouseDClick(window.DataGrid1->viewport(), Qt::LeftButton, {}, onRow);
        window.DataGrid1->setCurrentIndex(model->index(4, 0));
        QTest::keyClick(window.DataGrid1, Qt::Key_Return);
        QCOMPARE(opened, (QStringList{"3", "5"}));
    }

    // The grid reads a page as the rows after the key that ends the page
    // before it, however it reaches the page: read straight through, from the
    // end back up, or by jumps either way with no page read near. Keys with
    // gaps (deleted rows) and an equality filter keep the order of a full read.
    void pagesByKeyInAnyOrder_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("every examinee") << QString();
        QTest::newRow("one group") << QStringLiteral("G");
    }
    void pagesByKeyInAnyOrder()
    {
        QFETCH(QString, group);
        TestFolder folder;
        QVERIFY(folder.isValid());
        const int made = 900;
        QVERIFY(folder.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                           "INSERT INTO IDE (Code, FName, LName, \"Group\") "
                                           "SELECT CAST(i AS TEXT), 'a', 'b', CASE WHEN i % 3 = 0 THEN 'G' ELSE 'H' END FROM n")
                                .arg(made)));
        const QStringList deleted = {"2", "3", "130", "131", "257", "387", "600", "899"};
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM IDE WHERE Code IN ('%1')").arg(deleted.join(QStringLiteral("','")))));
        QStringList expected;
        for (int i = 1; i <= made; ++i)
            if (!deleted.contains(QString::number(i)) && (group.isEmpty() || (i % 3 == 0) == (group == QLatin1String("G"))))
                expected << QString::number(i);

        const int n = int(expected.size());
        QVector<QVector<int>> visits(4);
        for (int row = 0; row < n; ++row)
            visits[0] << row;
        for (int row = n - 1; row >= 0; --row)
            visits[1] << row;
        visits[2] = {n - 1, n / 2, 0, n - 129, 128, 127, 129, n - 2, 255, 256, n / 3};
        for (int row = n - 1; row >= 0; row -= 97)
            visits[3] << row << qMax(0, row - 200);
        for (const QVector<int> &visit : std::as_const(visits)) {
            ExamineeListModel model(folder.mainDb());
            QVERIFY(group.isEmpty() ? model.select() : model.select(QStringLiteral("Group"), group));
            QCOMPARE(model.rowCount(), n);
            for (const int row : visit)
                QCOMPARE(model.codeAt(row), expected.at(row));
            QVERIFY2(model.lastError().isEmpty(), qPrintable(model.lastError()));
        }
    }

    void deletesAllRecordsOfTheCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("tested examinee") << QStringLiteral("2") << QStringLiteral("علي رضايي");
        QTest::newRow("never tested: no father record") << QStringLiteral("4") << QStringLiteral("D'Arcy O'Neil");
        QTest::newRow("code typed in Persian digits") << QStringLiteral("۵") << QStringLiteral("سارا احمدي");
    }
    void deletesAllRecordsOfTheCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        TestFolder folder;
        QVERIFY(fill(folder));
        FrmCode window(QStringLiteral("کد آزمودني"));
        QVERIFY(window.load(nullptr));
        window.show();
        window.Combo3->setEditText(QStringLiteral("B"));
        window.Text5->setText(code);
        m_prompts->answers.enqueue(true);
        QTest::keyClick(window.Text5, Qt::Key_Return);

        const QString ascii = code == QStringLiteral("۵") ? QStringLiteral("5") : code;
        for (const char *table : {"IDE", "Answer", "psps"})
            QCOMPARE(count(folder, QLatin1String(table), ascii), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 4);
        // The question names whom it deletes, and Enter would keep him.
        const QStringList asked = m_prompts->texts(QStringLiteral("question"));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("کد آزمودني ") + ascii + QStringLiteral(" (") + name + QLatin1Char(')')),
                 qPrintable(asked.first()));
        QVERIFY(m_prompts->shown.first().noByDefault);
        QVERIFY2(asked.first().contains(QStringLiteral("به سطل بازيافت منتقل مي شود")), qPrintable(asked.first()));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM BinIDE WHERE Code = ?"), {ascii}).toInt(), 1);
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("حذف با موفقيت انجام گرفت")});
        QVERIFY(m_prompts->texts(QStringLiteral("message")).isEmpty());
        QVERIFY(window.Text5->text().isEmpty());
        QCOMPARE(shownCodes(window).size(), 4); // every remaining examinee, no filter
        QVERIFY(!shownCodes(window).contains(ascii));
    }

    void refusesWithoutDeleting_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("notice"); // "" when none
        QTest::newRow("empty code") << QString() << true
                                    << QStringLiteral("شما بايد کد آزمودني  مورد نظر را وارد كنيد ");
        QTest::newRow("unknown code") << QStringLiteral("99") << true << QStringLiteral("فردي با اين کد وجود ندارد");
        QTest::newRow("apostrophe code") << QStringLiteral("1' OR '1'='1") << true
                                         << QStringLiteral("فردي با اين کد وجود ندارد");
        QTest::newRow("answered No") << QStringLiteral("3") << false << QString();
    }
    void refusesWithoutDeleting()
    {
        QFETCH(QString, code);
        QFETCH(bool, answer);
        QFETCH(QString, notice);
        TestFolder folder;
        QVERIFY(fill(folder));
        FrmCode window(QStringLiteral("کد آزمودني"));
        QVERIFY(window.load(nullptr));
        window.Combo3->setEditText(QStringLiteral("A"));
        window.Text5->setText(code);
        m_prompts->answers.enqueue(answer);
        window.Command2->click();
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 5);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Answer")).toInt(), 5);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM psps")).toInt(), 4);
        QCOMPARE(m_prompts->notices(), notice.isEmpty() ? QStringList() : QStringList{notice});
        if (!answer)
            QCOMPARE(shownCodes(window).size(), 5); // the full list again
    }

    void failedDeletionLeavesEveryRecord()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        // The father record cannot be deleted: the identity and mother
        // records deleted before it must come back.
        QVERIFY(folder.refuse(QStringLiteral("psps"), QStringLiteral("DELETE"), QStringLiteral("father record is locked")));
        FrmCode window(QStringLiteral("کد آزمودني"));
        QVERIFY(window.load(nullptr));
        window.Text5->setText(QStringLiteral("3"));
        m_prompts->answers.enqueue(true);
        window.Command2->click();
        for (const char *table : {"IDE", "Answer", "psps"})
            QCOMPARE(count(folder, QLatin1String(table), QStringLiteral("3")), 1);
        QVERIFY(m_prompts->notices().isEmpty());
        QCOMPARE(m_prompts->shown.last().title, QStringLiteral("Error"));
        QVERIFY(m_prompts->shown.last().text.contains(QLatin1String("father record is locked")));
        QCOMPARE(shownCodes(window).size(), 5);
        // The window goes on working: the next deletion succeeds.
        QVERIFY(folder.allow(QStringLiteral("psps")));
        window.Text5->setText(QStringLiteral("3"));
        m_prompts->answers.enqueue(true);
        window.Command2->click();
        QCOMPARE(count(folder, QStringLiteral("psps"), QStringLiteral("3")), 0);
        QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("3")), 0);
    }

    // The bin lists what was deleted; a chosen examinee comes back into the
    // list, one whose code was taken meanwhile stays, and emptying asks first.
    void recycleBinRestoresAndEmpties()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        FrmCode window(QStringLiteral("شماره پرونده"));
        QVERIFY(window.load(nullptr));
        window.show();
        for (const QString &code : {QStringLiteral("2"), QStringLiteral("4")}) {
            window.Text5->setText(code);
            m_prompts->answers.enqueue(true);
            window.Command2->click();
        }
        QCOMPARE(shownCodes(window), (QStringList{"1", "3", "5"}));
        QVERIFY(folder.addIdentity(QStringLiteral("4"), QStringLiteral("تازه")));

        window.CmdBin->click();
        QVERIFY(window.Bin);
        QVERIFY(window.Bin->isVisible());
        QTableWidget *grid = window.Bin->BinGrid;
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("شماره پرونده"));
        QStringList binned{grid->item(0, 0)->text(), grid->item(1, 0)->text()};
        binned.sort();
        QCOMPARE(binned, (QStringList{"2", "4"}));

        // Nothing chosen: nothing restored.
        m_prompts->clear();
        window.Bin->CmdRestore->click();
        QCOMPARE(m_prompts->notices().size(), 1);
        QCOMPARE(grid->rowCount(), 2);
        // Code 4 belongs to someone else now.
        const int row4 = grid->item(0, 0)->text() == QLatin1String("4") ? 0 : 1;
        grid->setCurrentCell(row4, 0);
        window.Bin->CmdRestore->click();
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(m_prompts->texts(QStringLiteral("message")).first().contains(QStringLiteral("شماره پرونده 4")));
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("4")), 1);
        // Code 2 comes back into the browser's list with its answers.
        grid->setCurrentCell(1 - row4, 0);
        window.Bin->CmdRestore->click();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(shownCodes(window), (QStringList{"1", "2", "3", "5", "4"}));
        QCOMPARE(count(folder, QStringLiteral("psps"), QStringLiteral("2")), 1);

        // Emptying: No (also Enter's answer) keeps the bin; Yes empties it.
        m_prompts->clear();
        m_prompts->answers.enqueue(false);
        window.Bin->CmdEmpty->click();
        QVERIFY(m_prompts->shown.first().noByDefault);
        QCOMPARE(grid->rowCount(), 1);
        m_prompts->answers.enqueue(true);
        window.Bin->CmdEmpty->click();
        QCOMPARE(grid->rowCount(), 0);
        for (const QString &t : {QStringLiteral("BinIDE"), QStringLiteral("Binpsps"), QStringLiteral("BinAnswer")})
            QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt(), 0);
        QCOMPARE(count(folder, QStringLiteral("Answer"), QStringLiteral("4")), 0); // the deleted 4's answers are gone
    }

    // Entries older than 30 days are emptied out when the browser opens.
    void openingTheBrowserEmptiesOldEntries()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        {
            FrmCode window(QStringLiteral("کد آزمودني"));
            QVERIFY(window.load(nullptr));
            for (const QString &code : {QStringLiteral("1"), QStringLiteral("3")}) {
                window.Text5->setText(code);
                m_prompts->answers.enqueue(true);
                window.Command2->click();
            }
        }
        QVERIFY(folder.exec(QStringLiteral("UPDATE BinIDE SET Deleted = ? WHERE Code = '1'"),
                            {QDateTime::currentDateTimeUtc().addDays(-31).toString(Qt::ISODateWithMs)}));
        FrmCode window(QStringLiteral("کد آزمودني"));
        QVERIFY(window.load(nullptr));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM BinIDE WHERE Code = '1'")).toInt(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Binpsps WHERE Code = '1'")).toInt(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM BinIDE WHERE Code = '3'")).toInt(), 1);
    }

    // A deletion and its row in the log go together: a log that refuses the
    // row keeps the examinee whole. The browser's log window then shows
    // the row, read-only, narrowed by code and by Persian dates.
    void deletionIsLoggedAndShown()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        QVERIFY(folder.refuse(QStringLiteral("AuditLog"), QStringLiteral("INSERT"), QStringLiteral("log is full")));
        FrmCode window(QStringLiteral("کد آزمودني"));
        QVERIFY(window.load(nullptr));
        window.Text5->setText(QStringLiteral("3"));
        m_prompts->answers.enqueue(true);
        window.Command2->click();
        for (const char *table : {"IDE", "Answer", "psps"})
            QCOMPARE(count(folder, QLatin1String(table), QStringLiteral("3")), 1);
        QVERIFY(m_prompts->shown.last().text.contains(QLatin1String("log is full")));
        QVERIFY(folder.allow(QStringLiteral("AuditLog")));
        window.Text5->setText(QStringLiteral("3"));
        m_prompts->answers.enqueue(true);
        window.Command2->click();
        QCOMPARE(count(folder, QStringLiteral("IDE"), QStringLiteral("3")), 0);

        window.CmdAuditLog->click();
        auto *log = window.findChild<AuditLogWindow *>();
        QVERIFY(log);
        QCOMPARE(log->Grid->horizontalHeaderItem(1)->text(), QStringLiteral("کار"));
        QCOMPARE(log->Grid->rowCount(), 1);
        QCOMPARE(log->Grid->item(0, 1)->text(), QStringLiteral("حذف آزمودني"));
        QCOMPARE(log->Grid->item(0, 2)->text(), QStringLiteral("3"));
        QVERIFY(!(log->Grid->item(0, 3)->flags() & Qt::ItemIsEditable));
        const QString today = PersianDate::text(QDate::currentDate());
        QVERIFY(log->Grid->item(0, 0)->text().startsWith(today));

        struct Case { QString code, from, to; int rows; };
        const Case cases[] = {
            {QStringLiteral("۳"), today, today, 1},
            {QStringLiteral("2"), QString(), QString(), 0},
            {QString(), PersianDate::text(QDate::currentDate().addDays(1)), QString(), 0},
            {QString(), QString(), PersianDate::text(QDate::currentDate().addDays(-1)), 0},
        };
        for (const Case &c : cases) {
            log->TextCode->setText(c.code);
            log->TextFrom->setText(c.from);
            log->TextTo->setText(c.to);
            log->CmdShow->click();
            QCOMPARE(log->Grid->rowCount(), c.rows);
        }
        // A day that is not one is refused aloud; the grid stays as it was.
        log->TextFrom->setText(QStringLiteral("1403/13/40"));
        log->CmdShow->click();
        QCOMPARE(log->Grid->rowCount(), 0);
        QVERIFY(m_prompts->notices().last().contains(QStringLiteral("1403/13/40")));
    }

    void closingBringsTheMainWindowBack()
    {
        WindowLinks links;
        TestFolder folder;
        QVERIFY(fill(folder));
        QVERIFY(!Frm1::instance());
        QPointer<FrmCode> window = FrmCode::open(QStringLiteral("کد آزمودني"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window);
        QVERIFY(Frm1::instance());
        QVERIFY(Frm1::instance()->isVisible());
        Frm1::instance()->setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
        Frm1::instance()->close();
    }
};

QTEST_MAIN(TestFrmCode)
#include "tst_frmcode.moc"
