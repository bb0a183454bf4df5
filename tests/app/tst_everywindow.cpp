// Every window of the program, opened as it is opened for the user:
// - drawn in a theme, its captions, labels and box texts read at 4.5:1 and
//   the borders of its boxes at 3:1, measured from the window's picture;
// - the focus ring of each control that takes the focus by Tab, and the
//   round and square indicators of the options, at 3:1, measured the same
//   way in the usual, a dark, the high-contrast, the darkest and the
//   lightest theme;
// - by keyboard: Tab and Shift+Tab walk every control it shows and leave
//   each grid and text box, none is a dead end;
// - on a small laptop screen (1366x768, or 1280x720 in the second run) its
//   frame lies inside the screen's available area.
// The screen is the offscreen platform's, given by a configuration file
// written before the application starts.

#include "backup/Frmbackup.h"
#include "records/AuditLogWindow.h"
#include "records/FrmCode.h"
#include "records/RecycleBinWindow.h"
#include "core/Database.h"
#include "core/RecycleBin.h"
#include "reports/FrmNemudar.h"
#include "reports/FrmNemudar1.h"
#include "reports/ProfileReport.h"
#include "reports/ReportViewer.h"
#include "scoringwindow/FrmkLID.h"
#include "shell/About.h"
#include "shell/Frm1.h"
#include "shell/SettingsPanel.h"
#include "shell/Frmravansanji.h"
#include "shell/exitpro.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "administration/FrmTest.h"
#include "administration/Frmpas2.h"
#include "administration/RemoteSession.h"
#include "administration/RemoteSessions.h"
#include "remote/RemoteServer.h"
#include "update/FrmUpdate.h"
#include "update/Progress.h"
#include "updater/UpdaterProgress.h"
#include "widgets/ProgramLook.h"
#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QScreen>
#include "widgets/Contrast.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using Factory = std::function<std::unique_ptr<QWidget>(QString *error)>;

template <typename Window>
Factory loaded()
{
    return [](QString *error) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<Window>();
        if (!window->load(error))
            return nullptr;
        return window;
    };
}

template <typename Window>
Factory built()
{
    return [](QString *) -> std::unique_ptr<QWidget> { return std::make_unique<Window>(); };
}

// The main window with one of its panels open.
Factory mainWindow(const std::function<void(Frm1 &)> &open)
{
    return [open](QString *error) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<Frm1>();
        if (!window->load(error))
            return nullptr;
        open(*window);
        return window;
    };
}

enum class Themed {
    Own,   // the window takes the chosen theme itself
    Main,  // a dialog of the main window: the main window's theme reaches it
    Fixed, // its colours are its own: the theme never reaches it
};

struct Row
{
    QString name;
    Factory make;
    bool everyTheme = false; // the theme reaches most of it: swept in all 48
    Themed themed = Themed::Own;
    // A window whose colours change as it runs: each step shows the next.
    int steps = 1;
    std::function<void(QWidget *)> step = nullptr;
};

// The main window, loaded, with one of its dialogs made over it; the dialog
// is what is looked at.
template <typename Dialog>
Factory overMain()
{
    return [](QString *error) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<Frm1>();
        if (!window->load(error))
            return nullptr;
        new Dialog(window.get());
        return window;
    };
}

// The window the row looks at: the dialog over the main window, or the window itself.
QWidget *lookedAt(const Row &row, QWidget *made)
{
    if (row.themed != Themed::Main)
        return made;
    for (QWidget *w : made->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow())
            return w;
    return nullptr;
}

const QList<Row> &windows()
{
    static const QList<Row> all = {
        {QStringLiteral("Frm1"), loaded<Frm1>()},
        {QStringLiteral("Frm1 registration"), mainWindow([](Frm1 &w) { w.Command1->click(); }), true},
        {QStringLiteral("Frm1 settings"), mainWindow([](Frm1 &w) { w.Command9->click(); }), true},
        {QStringLiteral("Frm1 question editor"),
         mainWindow([](Frm1 &w) { w.Command9->click(); w.Frame8->Cmndedit->click(); }), true},
        {QStringLiteral("Frm1 theme panel"),
         mainWindow([](Frm1 &w) { w.Command9->click(); w.Frame8->Command68->click(); }), true},
        {QStringLiteral("Frm1 clinic details"),
         mainWindow([](Frm1 &w) { w.Command9->click(); w.Frame8->Command67->click(); }), true},
        {QStringLiteral("FrmTest"), loaded<FrmTest>()},
        {QStringLiteral("Frmpas2"), loaded<Frmpas2>()},
        // A session on plain HTTP, so that its warning is drawn too.
        {QStringLiteral("RemoteSession"),
         [](QString *error) -> std::unique_ptr<QWidget> {
             auto window = std::make_unique<RemoteSession>();
             if (!window->load(error))
                 return nullptr;
             RemoteSessionInfo info;
             info.code = QStringLiteral("1024");
             info.firstName = QStringLiteral("مريم");
             info.link = QStringLiteral("http://192.168.10.20:8080/s/9f86d081884c7d659a2feaa0c55ad015");
             info.pin = QStringLiteral("482910");
             info.expires = QDateTime::currentDateTime().addSecs(7200);
             info.plainHttp = true;
             window->setInfo(info);
             window->setProgress(38, 12);
             return window;
         }},
        {QStringLiteral("RemoteSessionsPanel"),
         [](QString *) -> std::unique_ptr<QWidget> { return std::make_unique<RemoteSessionsPanel>(); }},
        {QStringLiteral("FrmkLID"), loaded<FrmkLID>()},
        {QStringLiteral("FrmNemudar1"), loaded<FrmNemudar1>(), false, Themed::Fixed},
        {QStringLiteral("FrmNemudar1 interpretation"),
         [](QString *error) -> std::unique_ptr<QWidget> {
             auto window = std::make_unique<FrmNemudar1>();
             if (!window->load(error))
                 return nullptr;
             window->showInterpretationPanel();
             return window;
         }, false, Themed::Fixed},
        {QStringLiteral("FrmNemudar"), loaded<FrmNemudar>(), false, Themed::Fixed},
        {QStringLiteral("ReportViewer"),
         [](QString *) -> std::unique_ptr<QWidget> {
             ProfileReport report;
             report.chartSize = QSizeF(9000, 5000);
             report.drawChart = [](QPainter &) {};
             return std::make_unique<ReportViewer>(report);
         }, false, Themed::Fixed},
        // Its lines change colour in a cycle of eight (and one at random).
        {QStringLiteral("About"), overMain<About>(), false, Themed::Main, 16,
         [](QWidget *w) { static_cast<About *>(w)->changeColours(); }},
        {QStringLiteral("Frmravansanji"), built<Frmravansanji>()},
        {QStringLiteral("FrmCode"),
         [](QString *error) -> std::unique_ptr<QWidget> {
             auto window = std::make_unique<FrmCode>(QStringLiteral("کد آزمودني"));
             if (!window->load(error))
                 return nullptr;
             return window;
         }},
        {QStringLiteral("RecycleBinWindow"),
         [](QString *error) -> std::unique_ptr<QWidget> {
             auto window = std::make_unique<RecycleBinWindow>(QStringLiteral("کد آزمودني"));
             if (!window->load(error))
                 return nullptr;
             return window;
         }},
        {QStringLiteral("AuditLogWindow"), loaded<AuditLogWindow>()},
        {QStringLiteral("Frmbackup"), loaded<Frmbackup>()},
        {QStringLiteral("exitpro"), built<exitpro>(), false, Themed::Fixed},
        {QStringLiteral("FrmUpdate"), built<FrmUpdate>()},
        {QStringLiteral("Progress"), built<Progress>()},
        {QStringLiteral("Velora72update"),
         [](QString *) -> std::unique_ptr<QWidget> {
             return std::make_unique<Velora72update::Progress>(QDir::tempPath());
         }, false, Themed::Fixed},
    };
    return all;
}

double luminance(QRgb c)
{
    return Contrast::luminance(QColor::fromRgb(c));
}

double contrast(QRgb a, QRgb b)
{
    return Contrast::ratio(QColor::fromRgb(a), QColor::fromRgb(b));
}

// The colour most of the area has (the ground) and the contrast against it
// of the pixel farthest from it (a glyph's solid core).
double ink(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[image.pixel(x, y) & 0xffffff];
    QRgb ground = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    double best = 1.0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        best = std::max(best, contrast(it.key() | 0xff000000, ground | 0xff000000));
    return best;
}

// The part of a control the user sees, in the window's picture: what its
// parents show of it, less the panels stacked over it; the largest piece.
QRect shown(QWidget *w, QWidget *window, int inset)
{
    QRegion region = w->visibleRegion().translated(w->mapTo(window, QPoint(0, 0)));
    for (QWidget *c = w; c && c != window && c->parentWidget(); c = c->parentWidget()) {
        bool above = false;
        for (QObject *o : c->parentWidget()->children()) {
            auto *sibling = qobject_cast<QWidget *>(o);
            if (o == c)
                above = true;
            else if (above && sibling && sibling->isVisible() && !sibling->isWindow())
                region -= QRect(sibling->mapTo(window, QPoint(0, 0)), sibling->size());
        }
    }
    QRect largest;
    for (const QRect &r : region)
        if (r.width() * r.height() > largest.width() * largest.height())
            largest = r;
    largest.adjust(inset, inset, -inset, -inset);
    return largest.isEmpty() ? QRect() : largest.intersected(window->rect());
}

QString textOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->pixmap().isNull() ? label->text() : QString();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *box = qobject_cast<QLineEdit *>(w))
        return box->text();
    return {};
}

// The darkest and the lightest theme (by their window colour), beside the
// usual one, a dark one and the high-contrast one.
QList<int> representativeThemes()
{
    int darkest = Theme::First, lightest = Theme::First;
    double low = 2, high = -1;
    for (int n = Theme::First; n <= Theme::Last; ++n) {
        const std::optional<Skin> skin = Skin::load(Theme::skinFile(n));
        if (!skin)
            continue;
        const double l = luminance(QColor(skin->colour(QStringLiteral("window"))).rgb());
        if (l < low) { low = l; darkest = n; }
        if (l > high) { high = l; lightest = n; }
    }
    QList<int> themes = {1, 8, 30, 47};
    for (int n : {darkest, lightest})
        if (!themes.contains(n))
            themes << n;
    return themes;
}


QString nameOf(QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Where the focus goes by one key after another, from what holds it now.
// Stops when it comes back to where it started; a key that leaves the focus
// where it was (a grid moving between its cells, a text box typing a tab)
// is a dead end and named.
struct Walk
{
    QSet<QWidget *> reached;
    QStringList deadEnds;
};

Walk walk(QWidget *window, Qt::KeyboardModifiers modifiers, int controls)
{
    Walk result;
    QWidget *start = QApplication::focusWidget();
    if (start)
        result.reached.insert(start);
    QWidget *previous = start;
    for (int step = 0; step < 300; ++step) {
        QTest::keyClick(previous ? previous : window, Qt::Key_Tab, modifiers);
        QWidget *now = QApplication::focusWidget();
        if (!now)
            break;
        if (now == previous && controls == 1)
            break; // the only control: Tab comes back to it
        if (now == previous) {
            result.deadEnds << nameOf(now);
            // Out of it the way a user would try next, to see the rest.
            const bool back = modifiers & Qt::ShiftModifier;
            for (QWidget *next = back ? now->previousInFocusChain() : now->nextInFocusChain(); next && next != now;
                 next = back ? next->previousInFocusChain() : next->nextInFocusChain()) {
                if (next->window() == window && next->isVisible() && next->isEnabled() && !next->focusProxy()
                    && (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                    next->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
            now = QApplication::focusWidget();
            if (!now || now == previous)
                break;
        }
        if (result.reached.contains(now))
            break;
        result.reached.insert(now);
        previous = now;
    }
    return result;
}

// The controls a keyboard user must be able to reach: shown, enabled,
// taking the focus by Tab, wholly in sight (a control a panel covers even in
// part is left to the panel: its focus would not show). An option of an
// exclusive group is reached when one of its group is (arrows move between
// them).
QList<QWidget *> reachable(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisible() || !w->isEnabled() || w->focusProxy()
            || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        const QRect whole = QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersected(window->rect());
        if (whole.isEmpty() || shown(w, window, 0) != whole)
            continue;
        controls << w;
    }
    return controls;
}

bool reachedOrGroup(QWidget *w, const QSet<QWidget *> &reached)
{
    if (reached.contains(w))
        return true;
    auto *option = qobject_cast<QRadioButton *>(w);
    if (!option || !option->autoExclusive())
        return false;
    for (QWidget *other : reached) {
        auto *peer = qobject_cast<QRadioButton *>(other);
        if (peer && peer->autoExclusive() && peer->parentWidget() == option->parentWidget())
            return true;
    }
    return false;
}
} // namespace

class TestEveryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { ScriptedPrompts::install(); }

    void readableInEveryTheme_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < windows().size(); ++i)
            QTest::newRow(qPrintable(windows().at(i).name)) << i;
    }
    void readableInEveryTheme()
    {
        QFETCH(int, row);
        TestFolder folder;
        QVERIFY(folder.isValid());
        QString error;
        std::unique_ptr<QWidget> made = windows().at(row).make(&error);
        QVERIFY2(made, qPrintable(error));
        QWidget *window = lookedAt(windows().at(row), made.get());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QList<int> themes;
        if (windows().at(row).themed == Themed::Fixed) {
            themes = {0}; // as it is
        } else if (windows().at(row).everyTheme) {
            for (int n = Theme::First; n <= Theme::Last; ++n)
                themes << n;
        } else {
            themes = representativeThemes();
        }
        // First as it opened, in the theme it took itself: a control styled
        // before its panel got its look would keep a stale colour until the
        // theme is applied again.
        if (!themes.contains(0))
            themes.prepend(0);
        QStringList failures;
        int measured = 0;
        for (int theme : themes) {
            if (theme)
                QVERIFY(Theme::apply(made.get(), theme));
          for (int step = 0; step < windows().at(row).steps; ++step) {
            if (step)
                windows().at(row).step(window);
            QCoreApplication::processEvents();
            const QImage picture = window->grab().toImage();
            if (qEnvironmentVariableIsSet("VELORA_SAVE_GRAB"))
                picture.save(QStringLiteral("%1/%2-%3.png")
                                 .arg(qEnvironmentVariable("VELORA_SAVE_GRAB"), windows().at(row).name)
                                 .arg(theme));
            for (QWidget *w : window->findChildren<QWidget *>()) {
                if (!w->isVisible() || textOf(w).trimmed().isEmpty())
                    continue;
                QRect area = shown(w, window, qobject_cast<QLabel *>(w) ? 0 : 3);
                // A caption beside a round or square indicator: the indicator's side is left out.
                if (area.width() > 30 && (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))) {
                    if (w->layoutDirection() == Qt::RightToLeft)
                        area.setRight(area.right() - 24);
                    else
                        area.setLeft(area.left() + 24);
                }
                if (area.width() < 4 || area.height() < 4)
                    continue;
                ++measured;
                const double ratio = ink(picture, area);
                if (ratio < 4.5)
                    failures << QStringLiteral("theme %1: %2 «%3» %4:1")
                                    .arg(theme)
                                    .arg(w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className())
                                                                   : w->objectName())
                                    .arg(textOf(w).simplified().left(30))
                                    .arg(ratio, 0, 'f', 2);
            }
            // The border of a box: against its inside or the ground around it.
            for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
                const QRect area = shown(box, window, 0);
                if (!box->isVisible() || area.width() < 10 || area.height() < 10 || box->hasFrame() == false
                    || area.left() < 3)
                    continue;
                const int y = area.center().y();
                const QRgb edge = picture.pixel(area.left(), y);
                const double ratio = std::max(contrast(edge, picture.pixel(area.left() + 3, y)),
                                              contrast(edge, picture.pixel(area.left() - 2, y)));
                if (ratio < 3.0)
                    failures << QStringLiteral("theme %1: border of %2 %3:1")
                                    .arg(theme)
                                    .arg(box->objectName())
                                    .arg(ratio, 0, 'f', 2);
            }
          }
        }
        QVERIFY2(measured > 0, "nothing with text was seen in the window");
        failures.removeDuplicates();
        QVERIFY2(failures.isEmpty(), qPrintable(QLatin1Char('\n') + failures.join(QLatin1Char('\n'))));
    }

    // Where the focus is must show: the pixels a control changes when it
    // takes the focus include some at 3:1 against what was there before. An
    // option's indicator shows at 3:1 against the ground beside it.
    void focusAndIndicatorsShow_data() { readableInEveryTheme_data(); }
    void focusAndIndicatorsShow()
    {
        QFETCH(int, row);
        TestFolder folder;
        QVERIFY(folder.isValid());
        QString error;
        std::unique_ptr<QWidget> made = windows().at(row).make(&error);
        QVERIFY2(made, qPrintable(error));
        QWidget *window = lookedAt(windows().at(row), made.get());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // As after a Tab: the styles draw the focus only once the keyboard
        // has moved it.
        window->setAttribute(Qt::WA_KeyboardFocusChange);

        const QList<int> themes = windows().at(row).themed == Themed::Fixed ? QList<int>{0} : representativeThemes();
        QStringList failures;
        int focused = 0;
        auto name = [](QWidget *w) {
            return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        };
        for (int theme : themes) {
            if (theme)
                QVERIFY(Theme::apply(made.get(), theme));
            QList<QWidget *> controls;
            for (QWidget *w : window->findChildren<QWidget *>()) {
                const bool kind = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                                  || qobject_cast<QComboBox *>(w) || qobject_cast<QPlainTextEdit *>(w);
                // A line edit inside a combo box shows its focus through the box.
                if (kind && qobject_cast<QComboBox *>(w->parentWidget()))
                    continue;
                if (kind && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                    controls << w;
            }
            for (QWidget *w : controls) {
                const QRect area = shown(w, window, 0);
                if (area.width() < 8 || area.height() < 8)
                    continue;
                // The control's own picture with and without the focus, a
                // little around it: a ring may be drawn just outside.
                const QRect around = area.adjusted(-2, -2, 2, 2).intersected(window->rect());
                window->setFocus();
                if (w->hasFocus())
                    w->clearFocus();
                QCoreApplication::processEvents();
                const QImage before = window->grab(around).toImage();
                w->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                if (!w->hasFocus())
                    continue; // something else took it (a panel's own rule): not this control's ring
                ++focused;
                const QImage after = window->grab(around).toImage();
                double best = 1.0;
                for (int y = 0; y < qMin(before.height(), after.height()); ++y)
                    for (int x = 0; x < qMin(before.width(), after.width()); ++x)
                        best = std::max(best, contrast(before.pixel(x, y) | 0xff000000, after.pixel(x, y) | 0xff000000));
                if (best < 3.0)
                    failures << QStringLiteral("theme %1: focus on %2 %3:1").arg(theme).arg(name(w)).arg(best, 0, 'f', 2);
            }
            window->setFocus();
            QCoreApplication::processEvents();
            const QImage picture = window->grab().toImage();
            for (QAbstractButton *option : window->findChildren<QAbstractButton *>()) {
                if (!option->isVisible() || !(qobject_cast<QRadioButton *>(option) || qobject_cast<QCheckBox *>(option)))
                    continue;
                const QRect area = shown(option, window, 0);
                if (area.width() < 24 || area.height() < 12)
                    continue;
                // The indicator's side of the option, against the colour most
                // of that side has.
                QRect side = area;
                if (option->layoutDirection() == Qt::RightToLeft)
                    side.setLeft(area.right() - 23);
                else
                    side.setRight(area.left() + 23);
                const double ratio = ink(picture, side);
                if (ratio < 3.0)
                    failures << QStringLiteral("theme %1: indicator of %2 %3:1").arg(theme).arg(name(option)).arg(ratio, 0, 'f', 2);
            }
        }
        QVERIFY2(focused > 0, "no control of the window took the focus");
        failures.removeDuplicates();
        QVERIFY2(failures.isEmpty(), qPrintable(QLatin1Char('\n') + failures.join(QLatin1Char('\n'))));
    }

    // Tab from the start reaches every control the window shows and comes
    // round again; Shift+Tab too; neither stays inside a grid or a text box.
    void tabReachesEveryControl_data() { readableInEveryTheme_data(); }
    void tabReachesEveryControl()
    {
        QFETCH(int, row);
        TestFolder folder;
        QVERIFY(folder.isValid());
        // A few examinees, one of them in the bin, so that the grids have rows to move through.
        for (const QString &code : {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")})
            QVERIFY(folder.addIdentity(code));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("1001")));
        QString error;
        QVERIFY2(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("1003"), &error), qPrintable(error));
        std::unique_ptr<QWidget> made = windows().at(row).make(&error);
        QVERIFY2(made, qPrintable(error));
        QWidget *window = lookedAt(windows().at(row), made.get());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        const QList<QWidget *> controls = reachable(window);
        QStringList failures;
        for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            const QString key = modifiers ? QStringLiteral("Shift+Tab") : QStringLiteral("Tab");
            const Walk result = walk(window, modifiers, int(controls.size()));
            for (const QString &dead : result.deadEnds)
                failures << QStringLiteral("%1 stays in %2").arg(key, dead);
            for (QWidget *w : controls)
                if (!reachedOrGroup(w, result.reached))
                    failures << QStringLiteral("%1 never reaches %2 «%3»").arg(key, nameOf(w), textOf(w).simplified().left(30));
        }
        QVERIFY2(!controls.isEmpty(), "the window shows no control to reach");
        failures.removeDuplicates();
        QVERIFY2(failures.isEmpty(), qPrintable(QLatin1Char('\n') + failures.join(QLatin1Char('\n'))));
    }

    void fitsTheScreen_data() { readableInEveryTheme_data(); }
    void fitsTheScreen()
    {
        QFETCH(int, row);
        TestFolder folder;
        QVERIFY(folder.isValid());
        QString error;
        std::unique_ptr<QWidget> made = windows().at(row).make(&error);
        QVERIFY2(made, qPrintable(error));
        QWidget *window = lookedAt(windows().at(row), made.get());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect area = window->screen()->availableGeometry();
        QCOMPARE(area.size(), screenSize());
        QVERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        // Where there is room the designed size is kept.
        if (windows().at(row).name == QLatin1String("FrmNemudar1") && area.height() >= 768)
            QCOMPARE(window->height(), 715);
    }

public:
    static QSize screenSize()
    {
        const QList<QByteArray> parts = qgetenv("VELORA_TEST_SCREEN").split('x');
        if (parts.size() == 2)
            return QSize(parts.at(0).toInt(), parts.at(1).toInt());
        return QSize(1366, 768);
    }
};

int main(int argc, char **argv)
{
    // A laptop's screen, with window frames, for the offscreen platform.
    const QSize size = TestEveryWindow::screenSize();
    const QString config = QDir::temp().filePath(QStringLiteral("velora-screen-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    file.write(QStringLiteral("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0,"
                              " \"width\": %1, \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    int status;
    {
        QApplication app(argc, argv);
        ProgramLook::install();
        TestEveryWindow test;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&test, argc, argv);
    }
    QFile::remove(config);
    return status;
}

#include "tst_everywindow.moc"
