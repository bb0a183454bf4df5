// Start-up time of the main window next to a bare Qt window.
//
// The benchmark starts itself as a child process in one of two modes and
// times, from the parent, the span between starting the child and the child
// reporting its window exposed: "velora" runs the program's real start-up
// (fonts, single-copy lock, both databases, theme, logo, clinic details) over
// a fresh program folder; "bare" shows an empty QWidget. Both children load
// the same libraries, so the difference is the program's own start-up work.
// A third child, "bare-text", shows one label of Persian text: the font
// set-up and shaping that any window with Persian text pays.
// Target: the main window within 1.5 times the bare window's time.
#include "fonts.h"
#include "core/ProgramFolder.h"
#include "shell/Frm1.h"
#include "shell/SingleInstance.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int child(int argc, char *argv[], const QString &mode, const QString &folder)
{
    QApplication app(argc, argv);
    if (mode == QLatin1String("bare")) {
        QWidget window;
        window.resize(737, 568);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
    } else if (mode == QLatin1String("bare-text")) {
        // The floor of any window that shows Persian text: font set-up and shaping.
        Fonts::install();
        QLabel window(QStringLiteral("ثبت نام آزمودني"));
        window.setFont(QFont(Fonts::family(), 12));
        window.resize(737, 568);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
    } else {
        ProgramFolder::setPath(folder);
        QApplication::setLayoutDirection(Qt::RightToLeft);
        Fonts::install();
        QApplication::setFont(QFont(Fonts::family(), 10));
        SingleInstance instance(ProgramFolder::path());
        instance.tryAcquire();
        Frm1 *window = Frm1::showMain();
        if (!window)
            return 1;
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        window->setSwitchFlag(QStringLiteral("1"));
    }
    std::puts("shown");
    std::fflush(stdout);
    return 0;
}

double medianMs(const QString &self, const QString &mode, const QString &folder, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(self, {mode, folder});
        process.waitForReadyRead(30000);
        const double ms = clock.nsecsElapsed() / 1e6;
        process.waitForFinished(30000);
        if (!process.readAll().contains("shown") && process.exitCode() != 0)
            return -1;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc > 2)
        return child(argc, argv, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    // A program folder as an installation has it, made once before timing.
    TestFolder folder;
    const QString self = QCoreApplication::applicationFilePath();
    const int runs = 11;
    const double bare = medianMs(self, QStringLiteral("bare"), folder.path(), runs);
    const double bareText = medianMs(self, QStringLiteral("bare-text"), folder.path(), runs);
    const double velora = medianMs(self, QStringLiteral("velora"), folder.path(), runs);
    QTextStream out(stdout);
    if (bare <= 0 || bareText <= 0 || velora <= 0) {
        out << "start-up benchmark: a child failed\n";
        return 1;
    }
    const double ratio = velora / bare;
    out << QStringLiteral("start-up (median of %1): bare window %2 ms, main window %3 ms, ratio %4 (target <= 1.5): %5\n")
               .arg(runs)
               .arg(bare, 0, 'f', 1)
               .arg(velora, 0, 'f', 1)
               .arg(ratio, 0, 'f', 2)
               .arg(ratio <= 1.5 ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    out << QStringLiteral("for reference: a bare window with one line of Persian text %1 ms (ratio %2)\n")
               .arg(bareText, 0, 'f', 1)
               .arg(velora / bareText, 0, 'f', 2);
    return 0;
}
