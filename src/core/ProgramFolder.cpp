#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &overridePath()
{
    static QString folder;
    return folder;
}
} // namespace

namespace ProgramFolder {

QString path()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString file(const QString &name)
{
    return path() + QLatin1Char('/') + name;
}

void setPath(const QString &folder)
{
    overridePath() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

} // namespace ProgramFolder
