// Start-up time of the main window next to bare Qt windows.
//
// Three children, each timed from its start to its window exposed: "bare" an
// empty QWidget, "bare-text" one label of Persian text in the program's font
// (the floor any window with Persian text pays: font set-up and shaping), and
// "velora" the program's real start-up (fonts, single-copy lock, both
// databases, theme, logo, clinic details) over a fresh program folder.
// Target: the main window within 1.5 times the Persian-text floor.
#include "StartupChild.h"
#include "support/TestFolder.h"

#include <QTextStream>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc > 2)
        return StartupChild::run(argc, argv, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    TestFolder folder;
    const QString self = QCoreApplication::applicationFilePath();
    const int runs = 11;
    const double bare = StartupChild::medianMs(self, QStringLiteral("bare"), folder.path(), runs);
    const double bareText = StartupChild::medianMs(self, QStringLiteral("bare-text"), folder.path(), runs);
    const double velora = StartupChild::medianMs(self, QStringLiteral("velora"), folder.path(), runs);
    QTextStream out(stdout);
    if (bare <= 0 || bareText <= 0 || velora <= 0) {
        out << "start-up benchmark: a child failed\n";
        return 1;
    }
    const double ratio = velora / bareText;
    out << QStringLiteral("start-up (median of %1): bare window %2 ms, one line of Persian %3 ms, main window %4 ms\n")
               .arg(runs)
               .arg(bare, 0, 'f', 1)
               .arg(bareText, 0, 'f', 1)
               .arg(velora, 0, 'f', 1);
    out << QStringLiteral("main window / Persian-text floor: %1 (target <= 1.5): %2\n")
               .arg(ratio, 0, 'f', 2)
               .arg(ratio <= 1.5 ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    return 0;
}
