#pragma once

// The examinee browser's two timings, the same for a clinic's file and for
// its server: opening the window until its first page is drawn, and the
// filter keystrokes of a clinician looking for someone.
#include "records/FrmCode.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

namespace BrowserTiming {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// From the click until the grid has drawn its first page; -1 when the
// window did not open.
inline double openMs()
{
    QElapsedTimer clock;
    clock.start();
    FrmCode *window = FrmCode::open(QStringLiteral("کد آزمودني"));
    if (!window || !QTest::qWaitForWindowExposed(window))
        return -1;
    window->DataGrid1->viewport()->repaint();
    const double ms = clock.nsecsElapsed() / 1e6;
    delete window; // without the main window coming back; its connection closes
    return ms;
}

// Every keystroke of names typed letter by letter, groups and a surname
// chosen, four times over: each timed from the key until the grid has been
// redrawn with what it now shows.
inline std::vector<double> filterKeystrokesMs(FrmCode &window)
{
    auto timed = [&window](const std::function<void()> &action) {
        QElapsedTimer clock;
        clock.start();
        action();
        window.DataGrid1->viewport()->repaint();
        return clock.nsecsElapsed() / 1e6;
    };
    auto typeKey = [](QWidget *box, const QString &text) {
        QTest::sendKeyEvent(QTest::KeyAction::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
    };
    std::vector<double> keys;
    const QStringList names = {QStringLiteral("مريم"), QStringLiteral("D'Arcy"), QStringLiteral("علي")};
    for (int round = 0; round < 4; ++round) {
        for (const QString &name : names) {
            window.DataCombo6->setEditText(QString());
            for (const QChar ch : name)
                keys.push_back(timed([&] { typeKey(window.DataCombo6->lineEdit(), QString(ch)); }));
        }
        for (const char *group : {"B", "E", "G"})
            keys.push_back(timed([&] { window.Combo3->setEditText(QLatin1String(group)); }));
        keys.push_back(timed([&] { window.DataCombo1->setEditText(QStringLiteral("O'Neil")); }));
    }
    return keys;
}

// Deep in the list, in a window that has read no page yet: the grid jumps
// to its last row, then to its middle, then goes back up from the end a
// screen at a time; each timed until the grid has been redrawn.
struct DeepScroll
{
    double toEndMs = -1, toMiddleMs = -1, screensUpMs = -1, slowestScreenMs = -1;
    int screens = 0;
};

inline DeepScroll deepScroll(FrmCode &window, int screens = 40)
{
    QTableView *grid = window.DataGrid1;
    auto timed = [grid](const std::function<void()> &action) {
        QElapsedTimer clock;
        clock.start();
        action();
        grid->viewport()->repaint();
        return clock.nsecsElapsed() / 1e6;
    };
    DeepScroll d;
    d.toEndMs = timed([grid] { grid->scrollToBottom(); });
    d.toMiddleMs = timed([grid] { grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2); });
    grid->scrollToBottom();
    grid->viewport()->repaint();
    d.screensUpMs = 0;
    d.slowestScreenMs = 0;
    for (int i = 0; i < screens; ++i) {
        const double ms =
            timed([grid] { grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); });
        d.screensUpMs += ms;
        d.slowestScreenMs = std::max(d.slowestScreenMs, ms);
    }
    d.screens = screens;
    return d;
}

} // namespace BrowserTiming
