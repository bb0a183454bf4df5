// The examinee browser on a clinic of 100,000 examinees.
//
// Opening: from constructing the window to its first frame on screen,
// against the sqlite3 command line running the grid's SELECT over the whole
// table on the same file, timed in the same run as a whole process (start to
// exit, output thrown away). Target: at most 1.5 times the command line.
// Filtering: one keystroke in a name box, or a group typed, until the grid
// has been redrawn, typed from half a second after the window showed (a
// person first reaches the box). Target: at most 50 ms. The names a search
// compares are read in the background from the moment the window has its
// list; a key typed the very instant the window shows waits for what is
// left of that read, reported on a line of its own.
// Deep scrolling: a fresh window jumps to its last row, to its middle, and
// goes back up from the end a screen at a time, each until redrawn.
#include "BrowserTiming.h"
#include "Clinic.h"
#include "fonts.h"
#include "core/Database.h"
#include "records/FrmCode.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double sqliteCommandLineMs(const QString &file)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("sqlite3"), {file, QStringLiteral("SELECT Code, FName, LName, \"Group\" FROM IDE;")});
    process.waitForFinished(60000);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Fonts::install();
    QApplication::setFont(QFont(Fonts::family(), 10));
    ScriptedPrompts::install();
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "bench_browser: the sqlite3 command line is needed\n");
        return 1;
    }

    TestFolder folder;
    QFile::remove(folder.mainDb());
    QString error;
    if (!makeClinic(folder.mainDb(), 100000, 0, &error)) {
        std::fprintf(stderr, "bench_browser: %s\n", qPrintable(error));
        return 1;
    }

    std::vector<double> open, commandLine;
    for (int run = 0; run < 11; ++run) {
        commandLine.push_back(sqliteCommandLineMs(folder.mainDb()));
        const double ms = BrowserTiming::openMs();
        if (ms < 0)
            return 1;
        open.push_back(ms);
    }

    FrmCode window(QStringLiteral("کد آزمودني"));
    if (!window.load(&error))
        return 1;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QElapsedTimer instant;
    instant.start();
    QTest::sendKeyEvent(QTest::KeyAction::Click, window.DataCombo6->lineEdit(), Qt::Key_unknown,
                        QStringLiteral("م"), Qt::NoModifier);
    window.DataGrid1->viewport()->repaint();
    const double instantMs = instant.nsecsElapsed() / 1e6;
    window.DataCombo6->setEditText(QString());

    FrmCode later(QStringLiteral("کد آزمودني"));
    if (!later.load(&error))
        return 1;
    later.show();
    if (!QTest::qWaitForWindowExposed(&later))
        return 1;
    QTest::qWait(500);
    const std::vector<double> keys = BrowserTiming::filterKeystrokesMs(later);

    FrmCode deepWindow(QStringLiteral("کد آزمودني"));
    if (!deepWindow.load(&error))
        return 1;
    deepWindow.show();
    if (!QTest::qWaitForWindowExposed(&deepWindow))
        return 1;
    const BrowserTiming::DeepScroll deep = BrowserTiming::deepScroll(deepWindow);

    const double openMs = BrowserTiming::median(open), cliMs = BrowserTiming::median(commandLine),
                 keyMs = BrowserTiming::median(keys);
    std::printf("examinee browser, 100000 examinees (medians)\n");
    std::printf("  opening the browser            %8.1f ms\n", openMs);
    std::printf("  sqlite3 command line, same SELECT %5.1f ms\n", cliMs);
    std::printf("  ratio                           %7.2f   (target <= 1.5)\n", openMs / cliMs);
    std::printf("  filter keystroke (%zu)           %7.1f ms (target <= 50), max %.1f ms\n", keys.size(), keyMs,
                *std::max_element(keys.begin(), keys.end()));
    std::printf("  a name key the instant the window shows %5.1f ms\n", instantMs);
    std::printf("  jump to the last row            %7.1f ms\n", deep.toEndMs);
    std::printf("  jump to the middle              %7.1f ms\n", deep.toMiddleMs);
    std::printf("  %d screens up from the end      %7.1f ms, slowest screen %.1f ms\n", deep.screens,
                deep.screensUpMs, deep.slowestScreenMs);
    return 0;
}
