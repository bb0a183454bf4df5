// Velora72-prepare FOLDER: makes a program folder ready to run. Database
// files and the theme selection are created only where none exist, so a
// clinic's examinees and choices survive every rebuild.
#include "foundation/Database.h"
#include "foundation/ProgramFolder.h"
#include "shell/AppLinks.h"
#include "shell/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: Velora72-prepare PROGRAM_FOLDER\n";
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder + QStringLiteral("/skin"));
    ProgramFolder::setPath(folder);

    QString error;
    if (!QFileInfo::exists(Database::mainPath()) && !Database::createMain(Database::mainPath(), &error)) {
        err << error << '\n';
        return 1;
    }
    if (!QFileInfo::exists(Database::settingsPath()) && !Database::createSettings(Database::settingsPath(), &error)) {
        err << error << '\n';
        return 1;
    }
    if (!QFileInfo::exists(Theme::selectionFile()) && !Theme::writeSelection(1, &error)) {
        err << error << '\n';
        return 1;
    }
    if (!QFileInfo::exists(AppLinks::settingsFile())) {
        QSettings links(AppLinks::settingsFile(), QSettings::IniFormat);
        links.setValue(QStringLiteral("Links/Site"), AppLinks::site().toString());
        links.setValue(QStringLiteral("Links/Shop"), AppLinks::shop().toString());
        links.setValue(QStringLiteral("Links/Help"), AppLinks::help().toString());
        links.setValue(QStringLiteral("Links/Channel"), AppLinks::channel().toString());
        links.setValue(QStringLiteral("Links/ChannelHandle"), AppLinks::channelHandle());
        links.setValue(QStringLiteral("Links/ProgramList"), AppLinks::programList().toString());
    }
    return 0;
}
