#include "shell/SingleInstance.h"

#include <QDir>

SingleInstance::SingleInstance(const QString &folder)
    : m_lock(std::make_unique<QLockFile>(QDir(folder).filePath(lockFileName())))
{
    // Never treat a live lock as stale by age; a dead owner is detected by its process id.
    m_lock->setStaleLockTime(0);
}

bool SingleInstance::tryAcquire()
{
    if (!m_held)
        m_held = m_lock->tryLock(0);
    return m_held;
}

QString SingleInstance::lockFileName()
{
    return QStringLiteral("Velora-72.lock");
}

QString SingleInstance::refusalText()
{
    return QStringLiteral("برنامه در حال اجراست");
}

QString SingleInstance::refusalTitle()
{
    return QStringLiteral("Warnnig");
}
