#pragma once

// Start-up timing shared by the benchmarks: a benchmark starts itself as a
// child process in a named mode and times, from the parent, the span between
// starting the child and the child reporting its window exposed.

#include "fonts.h"
#include "core/ProgramFolder.h"
#include "shell/Frm1.h"
#include "core/SingleInstance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace StartupChild {

// Runs the child's part. Modes: "bare" an empty QWidget; "bare-text" one
// label of Persian text (the floor of any window that shows Persian: font
// set-up and shaping); "velora" the program's real start-up over the folder.
inline int run(int argc, char *argv[], const QString &mode, const QString &folder)
{
    QApplication app(argc, argv);
    if (mode == QLatin1String("bare")) {
        QWidget window;
        window.resize(737, 568);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
    } else if (mode == QLatin1String("bare-text")) {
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
        window->setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
    }
    std::puts("shown");
    std::fflush(stdout);
    return 0;
}

// The median, in milliseconds, of starting the child in a mode; -1 when a child failed.
inline double medianMs(const QString &self, const QString &mode, const QString &folder, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(self, {mode, folder});
        process.waitForReadyRead(60000);
        const double ms = clock.nsecsElapsed() / 1e6;
        process.waitForFinished(60000);
        if (!process.readAll().contains("shown") && process.exitCode() != 0)
            return -1;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace StartupChild
