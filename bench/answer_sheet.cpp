// Typing speed of the answer sheet.
//
// Opens the answer sheet over a fresh program folder, chooses a registered
// examinee and keys all 144 digits (the mother's 72, then the father's 72)
// through real key events into the box that has the focus, as a clinician
// does. Each key is timed from the press until the digit is stored and the
// cursor stands in the next box; a key that reaches the tenth digit also
// writes the records holding keyed answers. Targets: median key <= 2 ms; the worst key (one that writes)
// within one bare SQLite commit of the same record + 5 ms. The bare commit
// is the median of 15 UPDATEs on a connection of its own, before and after.
#include "core/DataSource.h"
#include "core/Database.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "administration/Frmpas2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double ms(qint64 ns) { return double(ns) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One UPDATE of the examinee's mother record on a connection of its own,
// written at once like every commit of the program.
double bareCommitMs(const QString &file, const QString &code, int rounds)
{
    std::vector<double> times;
    {
        QString error;
        if (!Database::connect(QStringLiteral("bench_bare"), file, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return -1;
        }
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench_bare"));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE Answer SET \"1\" = ? WHERE Code = ?"));
        for (int i = 0; i < rounds; ++i) {
            q.addBindValue(QString::number(i % 6 + 1));
            q.addBindValue(code);
            QElapsedTimer t;
            t.start();
            if (!q.exec())
                return -1;
            times.push_back(ms(t.nsecsElapsed()));
        }
        q.finish();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_bare"));
    return median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedPrompts *prompts = ScriptedPrompts::install();

    TestFolder folder;
    const QString code = QStringLiteral("101");
    if (!folder.isValid() || !folder.addIdentity(code)) {
        std::fprintf(stderr, "could not lay out the program folder\n");
        return 2;
    }

    Frmpas2 sheet;
    QString error;
    if (!sheet.load(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    sheet.show();
    if (!QTest::qWaitForWindowExposed(&sheet))
        return 2;
    sheet.Text4->setText(code);
    QTest::keyClick(sheet.Text4, Qt::Key_Return);
    if (!sheet.Frame1->isVisible()) {
        std::fprintf(stderr, "the examinee was not chosen\n");
        return 2;
    }
    const double bareBefore = bareCommitMs(folder.mainDb(), code, 15);
    // The bare commits changed item 1 behind the sheet's back: read the records again.
    sheet.Text4->setText(code);
    QTest::keyClick(sheet.Text4, Qt::Key_Return);

    std::vector<double> times;
    double worst = 0;
    int worstKey = 0;
    bool worstCommitted = false;
    int worstWrote = 0; // records the worst key wrote
    int commits = 0;
    int wrong = 0;
    for (int k = 0; k < 2 * Frmpas2::Items; ++k) {
        const auto parent = k < Frmpas2::Items ? Frmpas2::Mother : Frmpas2::Father;
        const int item = k % Frmpas2::Items + 1;
        if (item == 1) { // the clinician moves to the panel's first box
            sheet.entryBox(parent, 1)->setFocus();
            sheet.entryBox(parent, 1)->selectAll();
        }
        const int digit = k % 6 + 1;
        QWidget *box = sheet.focusWidget();
        const int countBefore = sheet.answerCount();
        // A commit writes each record that holds keyed answers, this key's included.
        const int dirty = int(sheet.hasUnsavedAnswers(Frmpas2::Mother) || parent == Frmpas2::Mother)
                          + int(sheet.hasUnsavedAnswers(Frmpas2::Father) || parent == Frmpas2::Father);

        QElapsedTimer t;
        t.start();
        QTest::keyClick(box, Qt::Key(Qt::Key_0 + digit));
        const double elapsed = ms(t.nsecsElapsed());

        const bool committed = countBefore == 9 && sheet.answerCount() == 0;
        commits += committed ? 1 : 0;
        const QWidget *expectedFocus = sheet.entryBox(parent, std::min(item + 1, int(Frmpas2::Items)));
        if (box != sheet.entryBox(parent, item) || sheet.answer(parent, item) != QString::number(digit)
            || sheet.focusWidget() != expectedFocus)
            ++wrong;
        times.push_back(elapsed);
        if (elapsed > worst) {
            worst = elapsed;
            worstKey = k + 1;
            worstCommitted = committed;
            worstWrote = committed ? dirty : 0;
        }
        QCoreApplication::processEvents(); // let the sheet paint between keys, untimed
    }
    sheet.close(); // writes what is left
    const double bareAfter = bareCommitMs(folder.mainDb(), code, 15);
    const double bare = std::max(bareBefore, bareAfter);

    const double med = median(times);
    std::printf("answer sheet: %zu keys, %d keyed wrong, %d keys triggered a commit, %d messages\n",
                times.size(), wrong, commits, int(prompts->texts(QStringLiteral("message")).size()));
    std::printf("median key: %.3f ms\n", med);
    std::printf("worst key:  %.3f ms (key %d%s, %d record(s) written)\n", worst, worstKey,
                worstCommitted ? ", a commit" : "", worstWrote);
    std::printf("bare SQLite commit of the same record: %.3f ms before, %.3f ms after\n", bareBefore, bareAfter);
    const bool medianOk = med <= 2.0;
    const bool worstOk = worst <= bare + 5.0;
    std::printf("%s median %.3f ms <= 2 ms\n", medianOk ? "PASS" : "FAIL", med);
    std::printf("%s worst %.3f ms <= bare commit %.3f ms + 5 ms\n", worstOk ? "PASS" : "FAIL", worst, bare);
    // The tenth digit after a change of panel writes both records, two commits
    // on two connections; shown for comparison, not a target.
    if (worstWrote > 1)
        std::printf("note: the worst key wrote %d records; %d x bare commit + 5 ms = %.3f ms\n", worstWrote,
                    worstWrote, worstWrote * bare + 5.0);
    return medianOk && worstOk && wrong == 0 ? 0 : 1;
}
