#include "app/Openers.h"
#include "fonts.h"
#include "foundation/ProgramFolder.h"
#include "foundation/Prompts.h"
#include "shell/Frm1.h"
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora-72"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Fonts::install();
    QApplication::setFont(QFont(Fonts::family(), 10));

    // Qt's own button texts (OK, Yes, No, Cancel) in Persian.
    QTranslator qtPersian;
    if (qtPersian.load(QLocale(QLocale::Persian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtPersian);

    SingleInstance instance(ProgramFolder::path());
    if (!instance.tryAcquire()) {
        prompts().message(nullptr, SingleInstance::refusalText(), SingleInstance::refusalTitle(),
                          Prompts::Icon::Information);
        return 0;
    }

    installOpeners();
    if (!Frm1::showMain())
        return 1;
    return app.exec();
}
