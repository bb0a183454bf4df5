#include "core/ProgramFolder.h"

#include "core/Database.h"
#include "core/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &overridePath()
{
    static QString folder;
    return folder;
}

QString programDir() { return QDir::cleanPath(QCoreApplication::applicationDirPath()); }

QString userFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Velora-72"));
}
} // namespace

namespace ProgramFolder {

QString firstContentsFolder()
{
    // The program's own folder does not move while it runs: looked at once.
    static const QString found = [] {
        const QString folder = programDir() + QStringLiteral("/first-contents");
        return QFileInfo(folder).isDir() ? folder : QString();
    }();
    return found;
}

bool isInstalledCopy() { return !firstContentsFolder().isEmpty(); }

QString path()
{
    if (!overridePath().isEmpty())
        return overridePath();
    if (isInstalledCopy())
        return userFolder();
    return programDir();
}

QString file(const QString &name)
{
    return path() + QLatin1Char('/') + name;
}

QString lockFileName()
{
    return QStringLiteral("Velora-72.lock");
}

QList<OwnFile> ownFiles()
{
    QList<OwnFile> files;
    const struct {
        QString name;
        QString description;
    } databases[] = {
        {Database::mainFileName(), QStringLiteral("بانک اطلاعاتي اصلي برنامه")},
        {Database::settingsFileName(), QStringLiteral("بانک اطلاعاتي تنظيمات برنامه")},
    };
    for (const auto &db : databases) {
        files.append({db.name, db.description});
        // What SQLite keeps beside a database while it writes: a file put in
        // their place would be taken for half-written transactions.
        for (const char *companion : {"-journal", "-wal", "-shm"})
            files.append({db.name + QLatin1String(companion), QStringLiteral("فايل همراه ") + db.description});
    }
    files.append({QStringLiteral("Velora-72.ini"), QStringLiteral("فايل تنظيمات برنامه")});
    files.append({QStringLiteral("skin/skin.txt"), QStringLiteral("فايل انتخاب پوسته برنامه")});
    files.append({lockFileName(), QStringLiteral("فايل قفل برنامه")});
    return files;
}

void setPath(const QString &folder)
{
    overridePath() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

bool prepare(QString *error)
{
    const QString shipped = firstContentsFolder();
    if (shipped.isEmpty() || !overridePath().isEmpty())
        return true;
    const QString target = path();
    if (!FileWrite::makeFolder(target, error))
        return false;
    QDirIterator files(shipped, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString relative = QDir(shipped).relativeFilePath(from);
        const QString to = target + QLatin1Char('/') + relative;
        // The clinic's own files (its examinees above all) stay as they are.
        if (QFileInfo::exists(to))
            continue;
        if (!FileWrite::makeFolder(QFileInfo(to).absolutePath(), error))
            return false;
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("فايل %1 خوانده نشد: %2").arg(from, source.errorString());
            return false;
        }
        QString why;
        if (!FileWrite::replace(to, source.readAll(), &why)) {
            if (error)
                *error = QStringLiteral("فايل %1 ساخته نشد: %2").arg(to, why);
            return false;
        }
    }
    return true;
}

} // namespace ProgramFolder
