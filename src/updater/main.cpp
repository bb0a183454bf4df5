// Velora72update: downloads and starts the newest setup program of Velora-72
// on its own, for when the program itself cannot start.
#include "fonts.h"
#include "updater/UpdaterProgress.h"

#include "widgets/ProgramLook.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora72update"));
    ProgramLook::install();
    Fonts::install();
    QApplication::setFont(QFont(Fonts::family(), 10));
    QTranslator qtPersian;
    if (qtPersian.load(QLocale(QLocale::Persian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtPersian);

    // The tool window alone does not keep the program alive: it ends through
    // its own buttons and its close box.
    QApplication::setQuitOnLastWindowClosed(false);
    Velora72update::Progress window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
