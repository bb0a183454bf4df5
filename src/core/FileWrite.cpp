#include "core/FileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace FileWrite {

bool replace(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    // Written straight to its temporary file: nothing half-written can ever
    // stand under the real name.
    file.setDirectWriteFallback(false);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(content) == content.size();
    // commit() flushes, syncs to the disk and renames; any failure on the way
    // (a full disk shows up here at the latest) leaves the old file as it was.
    ok = ok && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    makeOwnerOnly(path);
    return true;
}

bool makeFolder(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Which levels are missing: those are ours to make private.
    QStringList made;
    for (QString level = clean; !level.isEmpty() && !QFileInfo::exists(level);
         level = QFileInfo(level).path()) {
        made.prepend(level);
        if (QFileInfo(level).path() == level)
            break;
    }
    if (!QDir().mkpath(clean) || !QFileInfo(clean).isDir()) {
        if (error)
            *error = QStringLiteral("پوشه %1 ساخته نشد").arg(clean);
        return false;
    }
    for (const QString &level : std::as_const(made))
        makeOwnerOnly(level);
    return true;
}

bool makeOwnerOnly(const QString &path)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo(path).isDir())
        permissions |= QFileDevice::ExeOwner;
    return QFile::setPermissions(path, permissions);
}

bool isOwnerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther;
    return QFileInfo::exists(path) && !(QFileInfo(path).permissions() & others);
}

} // namespace FileWrite
