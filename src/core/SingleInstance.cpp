#include "core/SingleInstance.h"

#include "core/Database.h"
#include "core/FileWrite.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>

SingleInstance::SingleInstance(const QString &folder)
    : m_path(QDir(folder).filePath(lockFileName())), m_lock(std::make_unique<QLockFile>(m_path))
{
    // Never treat a live lock as stale by age; a dead owner is detected by its process id.
    m_lock->setStaleLockTime(0);
}

bool SingleInstance::tryAcquire()
{
    if (!m_held) {
        m_held = m_lock->tryLock(0);
        // The lock names this user's process: nobody else's business.
        if (m_held)
            FileWrite::makeOwnerOnly(m_path);
    }
    return m_held;
}

QString SingleInstance::whyNotWritable() const
{
    // QLockFile says only that it failed; a file of our own made the same way
    // gets the system's reason (a full disk, a read-only folder).
    QFile probe(m_path + QStringLiteral(".probe"));
    if (probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const bool written = probe.write("0", 1) == 1 && probe.flush();
        const QString reason = probe.errorString();
        probe.close();
        probe.remove();
        if (!written)
            return reason;
        return QStringLiteral("فايل قفل برنامه ساخته نشد");
    }
    return probe.errorString();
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
    return ProgramFolder::lockFileName();
}

QString SingleInstance::refusalText()
{
    return QStringLiteral("برنامه در حال اجراست");
}

QString SingleInstance::refusalTitle()
{
    return QStringLiteral("Warnnig");
}

bool SingleInstance::neededForProgramFolder()
{
    return !Database::isOnServer(Database::mainPath());
}
