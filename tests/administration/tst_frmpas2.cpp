#include "core/DataSource.h"
#include "app/WindowOpeners.h"
#include "shell/Frm1.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"
#include "administration/Frmpas2.h"
#include "administration/TestingTexts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString Code = QStringLiteral("101");
const QString Mother = QStringLiteral("Answer");
const QString Father = QStringLiteral("psps");

struct Sheet
{
    TestFolder folder;
    ScriptedPrompts *prompts = ScriptedPrompts::install();
    std::unique_ptr<Frmpas2> window;

    bool open()
    {
        if (!folder.isValid() || !folder.addIdentity(Code))
            return false;
        window = std::make_unique<Frmpas2>();
        QString error;
        if (!window->load(&error))
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    void choose(const QString &code)
    {
        window->Text4->setText(code);
        QTest::keyClick(window->Text4, Qt::Key_Return);
    }
    QLineEdit *box(Frmpas2::Parent parent, int item) const { return window->entryBox(parent, item); }
    // Makes the sheet the active window, as a clinician typing into it sees it.
    bool activate()
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    // The digits '1'..'6' repeating, typed from the focused box on.
    void type(int count, int shift = 0)
    {
        for (int i = 0; i < count; ++i)
            key(Qt::Key(Qt::Key_1 + (i + shift) % 6));
    }
    // The stored answers of items first..last of a record, joined.
    QString stored(const QString &table, int first, int last) const
    {
        QString out;
        for (int item = first; item <= last; ++item)
            out += folder.answer(table, Code, item);
        return out;
    }
    // Keys into whichever box has the focus, as a clinician would.
    void key(Qt::Key k) { QTest::keyClick(window->focusWidget(), k); }
    void focus(Frmpas2::Parent parent, int item)
    {
        box(parent, item)->setFocus();
        box(parent, item)->selectAll();
    }
};

// Answers "1".."6" repeating for items 1..n.
QStringList someAnswers(int n, int shift = 0)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::number((i + shift) % 6 + 1);
    return out;
}

// What type(count, shift) keys in, as stored() reads it back.
QString typed(int count, int shift = 0)
{
    return someAnswers(count, shift).join(QString());
}

} // namespace

class TestFrmpas2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    // The code box is captioned with the clinic's word for the code, right of
    // it where it is read first, and the caption is the box's buddy and name.
    void codeBoxHasTheClinicsCaption()
    {
        Sheet s;
        const QString word = QStringLiteral("شماره پرونده");
        QVERIFY(s.folder.execSettings(QStringLiteral("UPDATE Theme SET T11 = ?"), {word}));
        QVERIFY(s.open());
        QLabel *caption = s.window->codeCaption;
        QCOMPARE(caption->text(), word + QStringLiteral(":"));
        QCOMPARE(caption->buddy(), s.window->Text4);
        QCOMPARE(s.window->Text4->accessibleName(), word);
        QVERIFY(caption->isVisible());
        const QRect box = s.window->Text4->geometry();
        const QRect label = caption->geometry();
        QVERIFY(label.left() >= box.right());
        QVERIFY(label.right() < s.window->Command3->geometry().left());
        QVERIFY(label.width() >= caption->fontMetrics().horizontalAdvance(caption->text()));
        QVERIFY(s.window->Text10->geometry().right() < box.left());
    }
    void choosing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("panels");
        QTest::newRow("empty code") << QString() << TestingTexts::mustEnterNumber() << false;
        QTest::newRow("unknown code") << QStringLiteral("999") << TestingTexts::noSuchPerson() << false;
        QTest::newRow("apostrophe, unknown") << QStringLiteral("10'1") << TestingTexts::noSuchPerson() << false;
        QTest::newRow("registered, no answer records") << Code << QString() << true;
        QTest::newRow("typed with a Persian keyboard") << QStringLiteral("۱۰۱") << QString() << true;
        QTest::newRow("Arabic-Indic digits and blanks") << QStringLiteral(" ١٠١ ") << QString() << true;
    }
    void choosing()
    {
        QFETCH(QString, code);
        QFETCH(QString, notice);
        QFETCH(bool, panels);
        Sheet s;
        QVERIFY(s.open());
        s.choose(code);
        QCOMPARE(s.prompts->notices(), notice.isEmpty() ? QStringList{} : QStringList{notice});
        QCOMPARE(s.window->Frame1->isVisible(), panels);
        QCOMPARE(s.window->Frame2->isVisible(), panels);
        if (!panels) {
            QCOMPARE(s.folder.answer(Mother, Code, 1), QStringLiteral("<none>"));
            QCOMPARE(s.window->Text10->text(), QString());
            return;
        }
        QCOMPARE(s.window->Text10->text(), QStringLiteral("علي رضايي"));
        // Both records created, each with only the code.
        for (const QString &table : {Mother, Father}) {
            QCOMPARE(s.folder.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Code = ?").arg(table), {Code}).toInt(), 1);
            QCOMPARE(s.folder.answer(table, Code, 1), QString());
        }
        for (int item = 1; item <= 72; ++item) {
            QVERIFY(s.box(Frmpas2::Mother, item)->text().isEmpty());
            QVERIFY(s.box(Frmpas2::Father, item)->text().isEmpty());
        }
    }

    void digitIsStoredAndTheCursorMovesOn_data()
    {
        QTest::addColumn<int>("parent");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("focusParent");
        QTest::addColumn<int>("focusItem");
        QTest::addColumn<int>("count");
        QTest::newRow("mother 20 -> 21") << int(Frmpas2::Mother) << 20 << int(Qt::Key_6) << "6"
                                         << int(Frmpas2::Mother) << 21 << 1;
        QTest::newRow("father 40 -> 41") << int(Frmpas2::Father) << 40 << int(Qt::Key_1) << "1"
                                         << int(Frmpas2::Father) << 41 << 1;
        QTest::newRow("father 72 -> mother 1") << int(Frmpas2::Father) << 72 << int(Qt::Key_3) << "3"
                                               << int(Frmpas2::Mother) << 1 << 0;
        QTest::newRow("mother 72 keeps the cursor") << int(Frmpas2::Mother) << 72 << int(Qt::Key_3) << "3"
                                                    << int(Frmpas2::Mother) << 72 << 0;
        QTest::newRow("0 leaves the item unanswered") << int(Frmpas2::Mother) << 5 << int(Qt::Key_0) << ""
                                                      << int(Frmpas2::Mother) << 6 << 1;
    }
    void digitIsStoredAndTheCursorMovesOn()
    {
        QFETCH(int, parent);
        QFETCH(int, item);
        QFETCH(int, key);
        QFETCH(QString, stored);
        QFETCH(int, focusParent);
        QFETCH(int, focusItem);
        QFETCH(int, count);
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        const auto p = Frmpas2::Parent(parent);
        s.focus(p, item);
        s.key(Qt::Key(key));
        QLineEdit *next = s.box(Frmpas2::Parent(focusParent), focusItem);
        QCOMPARE(s.window->focusWidget(), next);
        if (next != s.box(p, item)) // the next digit replaces what the next box holds
            QCOMPARE(next->selectedText(), next->text());
        QCOMPARE(s.window->answerCount(), count);
        // Held in the record until a commit: nothing in the file yet, but for
        // the last box, which ends the sheet and is written at once.
        const QString table = p == Frmpas2::Mother ? Mother : Father;
        QCOMPARE(s.folder.answer(table, Code, item), item == Frmpas2::Items ? stored : QString());
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        QCOMPARE(s.prompts->notices(), QStringList{TestingTexts::saved()});
        QCOMPARE(s.folder.answer(table, Code, item), stored);
        QCOMPARE(s.window->answerCount(), 0);
    }

    // Digits typed on past the father's box 72 fill the mother's sheet from
    // her item 1, never his 72 again; past her 72 a digit beeps and replaces
    // nothing, until the clinician steps back into the box on purpose.
    void digitsPastTheLastBox()
    {
        Sheet s;
        QVERIFY(s.folder.addAnswerRecord(Father, Code, someAnswers(72)));
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Father, 71);
        s.key(Qt::Key_6); // father 71 (stored "5")
        s.key(Qt::Key_2); // father 72 (stored "6")
        s.type(72, 2);    // the mother's whole sheet: 3, 4, 5, 6, 1, 2, ...
        QCOMPARE(s.stored(Father, 71, 72), QStringLiteral("62"));
        QCOMPARE(s.stored(Mother, 1, 72), typed(72, 2));
        QCOMPARE(s.prompts->beeps(), 0);
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Mother, 72));
        const QString last = s.box(Frmpas2::Mother, 72)->text();
        s.key(Qt::Key_1);
        s.key(Qt::Key_4);
        QCOMPARE(s.prompts->beeps(), 2);
        QCOMPARE(s.box(Frmpas2::Mother, 72)->text(), last);
        QCOMPARE(s.window->answer(Frmpas2::Mother, 72), last);
        QVERIFY(!s.window->hasUnsavedAnswers());
        // Backspace is a correction on purpose: the box takes a digit again.
        s.key(Qt::Key_Backspace);
        s.key(Qt::Key_4);
        QCOMPARE(s.box(Frmpas2::Mother, 72)->text(), QStringLiteral("4"));
        QCOMPARE(s.prompts->beeps(), 2);
        QCOMPARE(s.folder.answer(Mother, Code, 72), QStringLiteral("4"));
    }

    // A digit keyed over a stored answer is marked on its box until it is
    // written; a first answer is no change and is not marked.
    void changedAnswerIsMarkedUntilCommitted()
    {
        Sheet s;
        QVERIFY(s.folder.addAnswerRecord(Mother, Code, someAnswers(5)));
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Mother, 3);
        s.key(Qt::Key_3); // stored "3": the same answer again
        s.key(Qt::Key_1); // item 4, stored "4": changed
        s.key(Qt::Key_Backspace); // item 5, stored "5": deleted
        s.focus(Frmpas2::Mother, 6);
        s.key(Qt::Key_2); // item 6, nothing stored: a first answer
        QVERIFY(!s.window->isMarkedChanged(Frmpas2::Mother, 3));
        QVERIFY(s.window->isMarkedChanged(Frmpas2::Mother, 4));
        QVERIFY(s.window->isMarkedChanged(Frmpas2::Mother, 5));
        QVERIFY(!s.window->isMarkedChanged(Frmpas2::Mother, 6));
        // The mark is what the eye sees: the box is painted otherwise.
        const QImage marked = s.box(Frmpas2::Mother, 4)->grab().toImage();
        const QImage plain = s.box(Frmpas2::Mother, 6)->grab().toImage();
        QVERIFY(marked.pixelColor(3, marked.height() / 2) != plain.pixelColor(3, plain.height() / 2));
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        QCOMPARE(s.folder.answer(Mother, Code, 4), QStringLiteral("1"));
        for (int item = 3; item <= 6; ++item)
            QVERIFY(!s.window->isMarkedChanged(Frmpas2::Mother, item));
    }

    // The tenth digit writes both records without a notice; the eleventh starts anew.
    void tenDigitsCommit()
    {
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Mother, 1);
        const QList<Qt::Key> keys{Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5,
                                  Qt::Key_6, Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
        for (int i = 0; i < keys.size(); ++i) {
            s.key(keys.at(i));
            if (i == 8) { // nine keyed: still only in memory
                QCOMPARE(s.window->answerCount(), 9);
                QCOMPARE(s.folder.answer(Mother, Code, 1), QString());
            }
        }
        QCOMPARE(s.window->answerCount(), 1);
        const QStringList expected{"1", "2", "3", "4", "5", "6", "", "1", "2", "3"};
        for (int item = 1; item <= 10; ++item)
            QCOMPARE(s.folder.answer(Mother, Code, item), expected.at(item - 1));
        QCOMPARE(s.folder.answer(Mother, Code, 11), QString());
        QVERIFY(s.prompts->notices().isEmpty());
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Mother, 12));
    }

    void editingStoredAnswers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QString>("recordAfter");
        QTest::addColumn<int>("focusItem");
        QTest::addColumn<int>("beeps");
        QTest::newRow("Backspace deletes") << int(Qt::Key_Backspace) << "" << "" << 7 << 0;
        QTest::newRow("0 keeps the stored answer") << int(Qt::Key_0) << "1" << "1" << 8 << 0;
        QTest::newRow("another digit replaces it") << int(Qt::Key_5) << "5" << "5" << 8 << 0;
        QTest::newRow("letter refused") << int(Qt::Key_A) << "1" << "1" << 7 << 1;
        QTest::newRow("7 refused") << int(Qt::Key_7) << "1" << "1" << 7 << 1;
        QTest::newRow("9 refused") << int(Qt::Key_9) << "1" << "1" << 7 << 1;
        QTest::newRow("Enter refused") << int(Qt::Key_Return) << "1" << "1" << 7 << 1;
    }
    void editingStoredAnswers()
    {
        QFETCH(int, key);
        QFETCH(QString, boxAfter);
        QFETCH(QString, recordAfter);
        QFETCH(int, focusItem);
        QFETCH(int, beeps);
        Sheet s;
        QVERIFY(s.folder.addAnswerRecord(Mother, Code, someAnswers(72)));
        QVERIFY(s.open());
        s.choose(Code);
        QCOMPARE(s.box(Frmpas2::Mother, 7)->text(), QStringLiteral("1"));
        s.focus(Frmpas2::Mother, 7);
        s.key(Qt::Key(key));
        QCOMPARE(s.box(Frmpas2::Mother, 7)->text(), boxAfter);
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Mother, focusItem));
        QCOMPARE(s.prompts->beeps(), beeps);
        QTest::keyClick(s.window.get(), Qt::Key_Escape);
        QVERIFY(!s.window->isVisible());
        QCOMPARE(s.folder.answer(Mother, Code, 7), recordAfter);
        QCOMPARE(s.folder.answer(Mother, Code, 8), QStringLiteral("2"));
    }

    // A keyboard in Persian layout types "۵" and "۸": the first is the answer 5,
    // the second is refused like 8.
    void persianLayoutDigits()
    {
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Father, 3);
        QTest::sendKeyEvent(QTest::Press, s.window->focusWidget(), Qt::Key_unknown, QString(QChar(0x06F5)), Qt::NoModifier);
        QCOMPARE(s.box(Frmpas2::Father, 3)->text(), QStringLiteral("5"));
        QCOMPARE(s.window->answer(Frmpas2::Father, 3), QStringLiteral("5"));
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Father, 4));
        QTest::sendKeyEvent(QTest::Press, s.window->focusWidget(), Qt::Key_unknown, QString(QChar(0x06F8)), Qt::NoModifier);
        QCOMPARE(s.box(Frmpas2::Father, 4)->text(), QString());
        QCOMPARE(s.prompts->beeps(), 1);
    }

    // Tab follows the sheet as it reads: from the code to the father's first
    // box, through his 72, then the mother's, then the buttons from the right.
    void tabFollowsReadingOrder()
    {
        Sheet s;
        QVERIFY(s.open());
        QVERIFY(s.activate());
        s.choose(Code);
        s.window->Text4->setFocus();
        QWidget *expectedAfterCode = s.box(Frmpas2::Father, 1);
        QTest::keyClick(s.window->Text4, Qt::Key_Tab);
        QCOMPARE(s.window->focusWidget(), expectedAfterCode);
        s.box(Frmpas2::Father, 72)->setFocus();
        QTest::keyClick(s.box(Frmpas2::Father, 72), Qt::Key_Tab);
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Mother, 1));
        s.box(Frmpas2::Mother, 72)->setFocus();
        QTest::keyClick(s.box(Frmpas2::Mother, 72), Qt::Key_Tab);
        QCOMPARE(s.window->focusWidget(), static_cast<QWidget *>(s.window->Command2));
    }

    // Showing an examinee's stored answers keys nothing in.
    void loadingWritesNothing()
    {
        VELORA_SQLITE_ONLY("its log of writes is kept by SQLite triggers");
        Sheet s;
        QVERIFY(s.folder.addAnswerRecord(Mother, Code, someAnswers(72)));
        QVERIFY(s.folder.addAnswerRecord(Father, Code, someAnswers(60, 3)));
        QVERIFY(s.open());
        // Every write to an answer record leaves a line here.
        QVERIFY(s.folder.exec(QStringLiteral("CREATE TABLE writes (what TEXT)")));
        for (const QString &table : {Mother, Father})
            for (const QString &when : {QStringLiteral("INSERT"), QStringLiteral("UPDATE")})
                QVERIFY(s.folder.exec(QStringLiteral("CREATE TRIGGER log_%1_%2 AFTER %2 ON %1 BEGIN "
                                                     "INSERT INTO writes VALUES ('%1'); END").arg(table, when)));
        s.window->Text4->setFocus();
        s.choose(Code);
        QCOMPARE(s.window->focusWidget(), s.window->Text4);
        QCOMPARE(s.window->entryMode(), Frmpas2::EntryMode::Loading);
        QCOMPARE(s.window->answerCount(), 0);
        QCOMPARE(s.box(Frmpas2::Mother, 72)->text(), QStringLiteral("6"));
        QCOMPARE(s.box(Frmpas2::Father, 1)->text(), QStringLiteral("4"));
        QCOMPARE(s.box(Frmpas2::Father, 61)->text(), QString());
        // Choosing again and closing (which writes what is pending) write nothing either.
        s.choose(Code);
        s.window->close();
        QVERIFY(!s.window->isVisible());
        QCOMPARE(s.folder.scalar(QStringLiteral("SELECT count(*) FROM writes")).toInt(), 0);
    }

    // Answers keyed since the last commit survive every way out and a change of examinee.
    void keyedAnswersAreKept_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("exit button") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("title bar") << "close";
        QTest::newRow("another examinee") << "choose";
    }
    void keyedAnswersAreKept()
    {
        QFETCH(QString, how);
        Sheet s;
        QVERIFY(s.folder.addIdentity(QStringLiteral("102")));
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Father, 30);
        s.key(Qt::Key_2);
        s.key(Qt::Key_4);
        if (how == QLatin1String("button"))
            QTest::mouseClick(s.window->Command2, Qt::LeftButton);
        else if (how == QLatin1String("esc"))
            s.key(Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            s.window->close();
        else
            s.choose(QStringLiteral("102"));
        QCOMPARE(s.window->isVisible(), how == QLatin1String("choose"));
        QCOMPARE(s.folder.answer(Father, Code, 30), QStringLiteral("2"));
        QCOMPARE(s.folder.answer(Father, Code, 31), QStringLiteral("4"));
        if (how == QLatin1String("choose")) {
            QCOMPARE(s.window->Text10->text(), QStringLiteral("علي رضايي"));
            QVERIFY(s.box(Frmpas2::Father, 30)->text().isEmpty());
        }
    }

    // A pause in the typing writes what was keyed; so does slow typing that
    // never pauses that long: no key waits more than 2 s to be written.
    void pauseInTypingCommits()
    {
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Father, 1);
        s.type(3);
        QTest::qWait(1000);
        s.type(2, 3);
        QTest::qWait(500); // 1.5 s after the first key
        QCOMPARE(s.stored(Father, 1, 5), QString());
        QTRY_COMPARE_WITH_TIMEOUT(s.stored(Father, 1, 5), typed(5), 3000);
        QVERIFY(s.prompts->shown.isEmpty());
        QCOMPARE(s.window->answerCount(), 0);

        // A digit every 0.8 s: the first three are written 2 s after the
        // first of them, long before typing would have paused for 2 s.
        s.key(Qt::Key_1);
        QTest::qWait(800);
        s.key(Qt::Key_2);
        QTest::qWait(800);
        s.key(Qt::Key_3);
        QTRY_COMPARE_WITH_TIMEOUT(s.stored(Father, 6, 8), QStringLiteral("123"), 1500);
    }

    // Another window taking the focus writes what was keyed at once.
    void focusLossCommits()
    {
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        QVERIFY(s.activate());
        s.focus(Frmpas2::Mother, 40);
        s.type(4);
        QCOMPARE(s.stored(Mother, 40, 43), QString());
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(s.stored(Mother, 40, 43), typed(4));
        QVERIFY(s.prompts->shown.isEmpty());
    }

    // While the database refuses the writes, typing goes on undisturbed: no
    // dialog takes the keys, the boxes keep every digit and a warning says
    // they wait; the first commit that succeeds writes all of them.
    void failedCommitKeepsEveryDigit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("digits");  // typed while the writes fail
        QTest::newRow("refused by the database") << "refused" << 30;
        QTest::newRow("locked by another connection") << "locked" << 12;
    }
    void failedCommitKeepsEveryDigit()
    {
        QFETCH(QString, how);
        QFETCH(int, digits);
        const bool locked = how == QLatin1String("locked");
        if (locked)
            VELORA_SQLITE_ONLY("a write lock held by a second connection is SQLite's");
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Mother, 1);
        s.type(2);
        QSqlDatabase locker;
        if (locked) {
            locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            locker.setDatabaseName(s.folder.mainDb());
            QVERIFY(locker.open());
            QVERIFY(QSqlQuery(QStringLiteral("BEGIN IMMEDIATE"), locker).isActive());
        } else {
            QVERIFY(s.folder.refuse(Mother, QStringLiteral("UPDATE"), QStringLiteral("disk full")));
        }
        s.type(digits - 2, 2); // the tenth digit (and the twentieth) cannot be written
        QVERIFY(s.prompts->shown.isEmpty());
        QCOMPARE(s.prompts->beeps(), 0);
        QVERIFY(s.window->unsavedWarning->isVisible());
        QVERIFY(s.window->hasUnsavedAnswers());
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Mother, digits + 1));
        for (int item = 1; item <= digits; ++item)
            QCOMPARE(s.box(Frmpas2::Mother, item)->text(), someAnswers(digits).at(item - 1));
        QCOMPARE(s.stored(Mother, 1, digits), QString());

        if (locked) {
            QSqlQuery(QStringLiteral("ROLLBACK"), locker);
            locker.close();
            locker = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        } else {
            QVERIFY(s.folder.allow(Mother));
        }
        s.type(5, digits);
        QTRY_COMPARE_WITH_TIMEOUT(s.stored(Mother, 1, digits + 5), typed(digits + 5), 4000);
        QVERIFY(!s.window->unsavedWarning->isVisible());
        QVERIFY(!s.window->hasUnsavedAnswers());
        QVERIFY(s.prompts->shown.isEmpty());
    }

    void saveWithoutCodeOnlyTells()
    {
        Sheet s;
        QVERIFY(s.open());
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        QCOMPARE(s.prompts->notices(), QStringList{TestingTexts::chooseFirst()});
    }

    // A failed save is reported, not announced as a success.
    void failedSaveIsReported()
    {
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Mother, 1);
        s.key(Qt::Key_4);
        QVERIFY(s.folder.refuse(QStringLiteral("Answer"), QStringLiteral("UPDATE"), QStringLiteral("disk full")));
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        QVERIFY(s.prompts->notices().isEmpty());
        QCOMPARE(s.prompts->texts(QStringLiteral("message")).size(), 1);
        QCOMPARE(s.box(Frmpas2::Mother, 1)->text(), QStringLiteral("4"));
        // Closing asks before the answers are given up; the unscripted answer is No.
        QTest::mouseClick(s.window->Command2, Qt::LeftButton);
        QVERIFY(s.window->isVisible());
        QVERIFY(s.folder.allow(QStringLiteral("Answer")));
        QTest::mouseClick(s.window->Command2, Qt::LeftButton);
        QVERIFY(!s.window->isVisible());
        QCOMPARE(s.folder.answer(Mother, Code, 1), QStringLiteral("4"));
    }

    // Both records of a commit are written together or not at all: a failed
    // father record leaves the mother's answers unwritten too, and pending.
    void bothRecordsInOneTransaction()
    {
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Mother, 1);
        s.key(Qt::Key_4);
        s.focus(Frmpas2::Father, 1);
        s.key(Qt::Key_5);
        QVERIFY(s.folder.refuse(QStringLiteral("psps"), QStringLiteral("UPDATE"), QStringLiteral("disk full")));
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        QCOMPARE(s.prompts->texts(QStringLiteral("message")).size(), 1);
        QCOMPARE(s.folder.answer(Mother, Code, 1), QString());
        QCOMPARE(s.folder.answer(Father, Code, 1), QString());
        QVERIFY(s.folder.allow(QStringLiteral("psps")));
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        QCOMPARE(s.folder.answer(Mother, Code, 1), QStringLiteral("4"));
        QCOMPARE(s.folder.answer(Father, Code, 1), QStringLiteral("5"));
    }

    // Stored answers and their row in the log go in one transaction: a row
    // the log refuses leaves the keyed answers unwritten and pending.
    void answersAndTheirLogRowGoTogether()
    {
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Mother, 1);
        s.type(10); // the tenth digit commits
        const QString rows = QStringLiteral("SELECT count(*) FROM AuditLog WHERE Action = 'answers' AND Code = ?");
        QCOMPARE(s.folder.scalar(rows, {Code}).toInt(), 1);
        QCOMPARE(s.folder.scalar(QStringLiteral("SELECT Detail FROM AuditLog WHERE Action = 'answers'")).toString(),
                 QStringLiteral("پاسخنامه: پدر 0 سوال، مادر 10 سوال"));

        QVERIFY(s.folder.refuse(QStringLiteral("AuditLog"), QStringLiteral("INSERT"), QStringLiteral("log full")));
        s.focus(Frmpas2::Father, 1);
        s.key(Qt::Key_5);
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        const QStringList messages = s.prompts->texts(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("log full")), qPrintable(messages.first()));
        QCOMPARE(s.folder.answer(Father, Code, 1), QString());
        QCOMPARE(s.folder.scalar(rows, {Code}).toInt(), 1);

        QVERIFY(s.folder.allow(QStringLiteral("AuditLog")));
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        QCOMPARE(s.folder.answer(Father, Code, 1), QStringLiteral("5"));
        QCOMPARE(s.folder.scalar(rows, {Code}).toInt(), 2);
    }

    // Box 72 of either parent ends a sheet: what was keyed is in the file at once.
    void lastBoxCommitsTheSheet()
    {
        Sheet s;
        QVERIFY(s.open());
        s.choose(Code);
        s.focus(Frmpas2::Mother, 71);
        s.key(Qt::Key_2);
        s.key(Qt::Key_3);
        QCOMPARE(s.folder.answer(Mother, Code, 71), QStringLiteral("2"));
        QCOMPARE(s.folder.answer(Mother, Code, 72), QStringLiteral("3"));
        QVERIFY(s.prompts->shown.isEmpty());
    }

    void unreadableDatabaseIsNotNoSuchPerson()
    {
        Sheet s;
        QVERIFY(s.open());
        QVERIFY(s.folder.exec(QStringLiteral("ALTER TABLE IDE RENAME TO gone")));
        s.choose(Code);
        QVERIFY(s.prompts->notices().isEmpty());
        QCOMPARE(s.prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(!s.window->Frame1->isVisible());
    }

    void openedModallyFromTheMainWindow()
    {
        TestFolder folder;
        // The sheet opens once the program holds an examinee with answers.
        QVERIFY(folder.addIdentity(Code) && folder.addAnswerRecord(Mother, Code));
        ScriptedPrompts::install();
        Frm1 main;
        QString error;
        QVERIFY(main.load(&error));
        HookGuard<WindowOpeners> openers(windowOpeners());
        openers->answerSheet = [](QWidget &f) { openAnswerSheet(f); };
        bool seen = false;
        QTimer::singleShot(0, &main, [&] {
            auto *sheet = main.findChild<Frmpas2 *>();
            if (!sheet)
                return;
            seen = sheet->isVisible() && sheet->isModal() && sheet->windowTitle().trimmed().isEmpty();
            sheet->close();
        });
        QTest::mouseClick(main.CmdPasokh, Qt::LeftButton);
        openers->answerSheet = nullptr;
        QVERIFY(seen);
    }

    // Correcting a keyed sheet: a click into a box that holds a digit and a
    // typed digit replace it, store it and move on, as a first entry does;
    // the same holds for a box reached by Tab and for a repeated digit.
    void clickAndTypeReplacesAStoredDigit()
    {
        Sheet s;
        QVERIFY(s.open());
        QVERIFY(s.folder.addAnswerRecord(Mother, Code, someAnswers(72)));
        QVERIFY(s.folder.addAnswerRecord(Father, Code, someAnswers(72)));
        s.choose(Code);
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QLineEdit *five = s.box(Frmpas2::Father, 5);
        QCOMPARE(five->text(), QStringLiteral("5"));
        // The click lands after the digit, where a one-digit box takes nothing.
        QTest::mouseClick(five, Qt::LeftButton, {}, QPoint(five->width() - 3, five->height() / 2));
        QTRY_VERIFY(five->hasFocus());
        QTest::keyClick(five, Qt::Key_2);
        QCOMPARE(five->text(), QStringLiteral("2"));
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Father, 6));
        // Tab into a box: its digit is selected and the typed one takes its place.
        QTest::keyClick(s.box(Frmpas2::Father, 6), Qt::Key_Tab);
        QLineEdit *seven = s.box(Frmpas2::Father, 7);
        QTRY_VERIFY(seven->hasFocus() && seven->hasSelectedText());
        QTest::keyClick(seven, Qt::Key_1);
        QCOMPARE(seven->text(), QStringLiteral("1"));
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Father, 8));
        // Typing the digit the box already holds still moves on.
        QLineEdit *eight = s.box(Frmpas2::Father, 8);
        QTest::mouseClick(eight, Qt::LeftButton, {}, QPoint(2, eight->height() / 2));
        QTest::keyClick(eight, Qt::Key_2);
        QCOMPARE(eight->text(), QStringLiteral("2"));
        QCOMPARE(s.window->focusWidget(), s.box(Frmpas2::Father, 9));
        QTest::mouseClick(s.window->Command1, Qt::LeftButton);
        QCOMPARE(s.folder.answer(Father, Code, 5), QStringLiteral("2"));
        QCOMPARE(s.folder.answer(Father, Code, 7), QStringLiteral("1"));
        QCOMPARE(s.prompts->beeps(), 0);
    }
};

QTEST_MAIN(TestFrmpas2)
#include "tst_frmpas2.moc"
