#include "app/CommandLine.h"
#include "app/Openers.h"
#include "app/DamagedStart.h"
#include "fonts.h"
#include "core/AuditLog.h"
#include "core/ProgramFolder.h"
#include "widgets/EnterKey.h"
#include "widgets/Prompts.h"
#include "shell/Frm1.h"
#include "core/SingleInstance.h"
#include "core/Backup.h"

#include "widgets/ProgramLook.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // Run with a command (--backup, --export-csv, --report-pdf,
    // --migrate-to-postgresql, --help, --version): the work is done without
    // a window and the program ends.
    if (CommandLine::wanted(argc, argv))
        return CommandLine::run(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora-72"));
    ProgramLook::install();
    if (!Fonts::install()) {
        // Without the bundled Persian font the windows would draw boxes or
        // another script's letters: better to say so than to show that.
        prompts().message(nullptr, QStringLiteral("قلم فارسي برنامه بارگذاري نشد و برنامه اجرا نمي شود."),
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        return 1;
    }
    QApplication::setFont(QFont(Fonts::family(), 10));

    // Qt's own button texts (OK, Yes, No, Cancel) in Persian.
    QTranslator qtPersian;
    if (qtPersian.load(QLocale(QLocale::Persian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtPersian);

    // An installed copy keeps its clinic in the user's data folder, made
    // from the shipped first contents at its first start.
    QString folderError;
    if (!ProgramFolder::prepare(&folderError)) {
        prompts().message(nullptr, QStringLiteral("پوشه اطلاعات برنامه آماده نشد:\n%1").arg(folderError),
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        return 1;
    }

    SingleInstance instance(ProgramFolder::path());
    if (SingleInstance::neededForProgramFolder() && !instance.tryAcquire()) {
        if (instance.heldByAnotherCopy()) {
            prompts().message(nullptr, SingleInstance::refusalText(), SingleInstance::refusalTitle(),
                              Prompts::Icon::Information);
            return 0;
        }
        // Not another copy: the program folder does not let the lock be made.
        prompts().message(nullptr,
                          QStringLiteral("برنامه نمي تواند در پوشه خود فايل بسازد و اجرا نمي شود:\n%1\n%2")
                              .arg(instance.lockFilePath(), instance.whyNotWritable()),
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        return 1;
    }

    // A restore killed half-way left its unfinished file beside the database.
    if (SingleInstance::neededForProgramFolder())
        Backup::removeLeftovers(ProgramFolder::path());
    if (!DamagedStart::recovered())
        return 1;

    // Enter presses the focused button in every window.
    EnterKey::install();
    installOpeners();
    // A row of the log that could not be written is said aloud: the action
    // itself was done, and the clinician must know its trace is missing.
    AuditLog::setFailureHandler([](const QString &message) {
        prompts().message(QApplication::activeWindow(), message, QStringLiteral("خطا"), Prompts::Icon::Warning);
    });
    if (!Frm1::showMain())
        return 1;
    return app.exec();
}
