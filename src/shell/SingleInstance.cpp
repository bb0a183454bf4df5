#include "shell/SingleInstance.h"

#include <QDir>

SingleInstance::SingleInstance(const QString &folder)
    : m_path(QDir(folder).filePath(lockFileName())), m_lock(std::make_unique<QLockFile>(m_path))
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

bool SingleInstance::heldByAnotherCopy() const
{
    return m_lock->error() == QLockFile::LockFailedError;
}

QString SingleInstance::lockFilePath() const
{
    return m_path;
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
