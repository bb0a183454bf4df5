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
    files.append({QStringLiteral("LogoVelora72.jpg"), QStringLiteral("آرم کلينيک")});
    // What the program ships and makes beside these, as the folder holds it
    // now: the programs and their libraries, the databases a restore kept,
    // the themes. A copy of a program or a kept database written over by an
    // export could not be brought back.
    const auto isProgram = [](const QString &name) {
        QString base = name;
        if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            base.chop(4);
        return base == QLatin1String("Velora-72") || base == QLatin1String("Velora72update")
               || base == QLatin1String("Velora72-prepare");
    };
    const auto isLibrary = [](const QString &name) {
        return name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive) || name.endsWith(QLatin1String(".so"))
               || name.contains(QLatin1String(".so."));
    };
    QStringList folders = {path()};
    if (programDir() != path())
        folders << programDir();
    for (const QString &folder : std::as_const(folders)) {
        const QString prefix = folder == path() ? QString() : folder + QLatin1Char('/');
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (isProgram(name))
                files.append({prefix + name, QStringLiteral("خود برنامه")});
            else if (isLibrary(name))
                files.append({prefix + name, QStringLiteral("کتابخانه برنامه")});
            else if (prefix.isEmpty() && name.contains(QLatin1String("-before-restore-")))
                files.append({name, QStringLiteral("بانک اطلاعاتي نگه داشته شده پيش از بازيابي")});
        }
    }
    for (const QString &name : QDir(file(QStringLiteral("skin"))).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name != QLatin1String("skin.txt"))
            files.append({QStringLiteral("skin/") + name, QStringLiteral("پوسته برنامه")});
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
