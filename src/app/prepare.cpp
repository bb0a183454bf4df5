// Velora72-prepare FOLDER: makes a program folder ready to run. Database
// files, the theme selection and the settings file are created only where
// none exist, so a clinic's examinees and choices survive every rebuild.
// Whatever cannot be made is said on standard error, and the exit status is
// then not zero: a half-made folder must never pass for a ready one.
#include "core/AppLinks.h"
#include "core/Database.h"
#include "core/FileWrite.h"
#include "core/ProgramFolder.h"
#include "core/ThemeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

namespace {

bool writeLinks(QString *error)
{
    const QString path = AppLinks::settingsFile();
    {
        QSettings links(path, QSettings::IniFormat);
        links.setValue(QStringLiteral("Links/Site"), AppLinks::site().toString());
        links.setValue(QStringLiteral("Links/Shop"), AppLinks::shop().toString());
        links.setValue(QStringLiteral("Links/Help"), AppLinks::help().toString());
        links.setValue(QStringLiteral("Links/Channel"), AppLinks::channel().toString());
        links.setValue(QStringLiteral("Links/ChannelHandle"), AppLinks::channelHandle());
        links.setValue(QStringLiteral("Links/ProgramList"), AppLinks::programList().toString());
        // Where updates come from. The public key is left empty: until the
        // maker's key is filled in, no downloaded program is ever started.
        links.setValue(QStringLiteral("Update/Server"), QStringLiteral("https://www.velora72.example"));
        links.setValue(QStringLiteral("Update/PublicKey"), QString());
        links.setValue(QStringLiteral("Update/Site"), QStringLiteral("www.velora72.example"));
        links.setValue(QStringLiteral("Update/Email"), QStringLiteral("info@velora72.example"));
        links.sync();
        if (links.status() != QSettings::NoError || !QFileInfo::exists(path)) {
            *error = QStringLiteral("فايل تنظيمات %1 نوشته نشد").arg(path);
            return false;
        }
    }
    FileWrite::makeOwnerOnly(path);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: Velora72-prepare PROGRAM_FOLDER\n";
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QString error;
    if (!FileWrite::makeFolder(folder + QStringLiteral("/skin"), &error)) {
        err << error << '\n';
        return 1;
    }
    ProgramFolder::setPath(folder);

    struct Step
    {
        QString path;
        bool (*make)(QString *error);
    };
    const Step steps[] = {
        {Database::mainPath(), [](QString *e) { return Database::createMain(Database::mainPath(), e); }},
        {Database::settingsPath(), [](QString *e) { return Database::createSettings(Database::settingsPath(), e); }},
        {Theme::selectionFile(), [](QString *e) { return Theme::writeSelection(Theme::First, e); }},
        {AppLinks::settingsFile(), writeLinks},
    };
    for (const Step &step : steps) {
        if (QFileInfo::exists(step.path))
            continue;
        if (!step.make(&error)) {
            err << error << '\n';
            return 1;
        }
    }
    // The databases hold clients' records: nobody but their owner may read them.
    for (const QString &path : {Database::mainPath(), Database::settingsPath()}) {
        if (Database::isOnServer(path))
            continue; // no file here: the clinic's records are on its server
        if (!FileWrite::isOwnerOnly(path) && !(FileWrite::makeOwnerOnly(path) && FileWrite::isOwnerOnly(path))) {
            err << QStringLiteral("فايل %1 براي ديگر کاربران قابل خواندن است و اجازه آن قابل اصلاح نيست").arg(path)
                << '\n';
            return 1;
        }
    }
    return 0;
}
