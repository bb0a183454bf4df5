#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Keeps a second copy of the program from running on the same program
// folder. The lock is a file in the program folder; a copy that was killed
// leaves a lock whose process is gone, which the next start takes over.
// It guards the folder's SQLite files with their -wal and -shm: a killed
// copy's -wal holds saves it committed, which SQLite writes into the file
// when the next copy opens it (never into another file: a restore writes the
// log into the old file and removes it before it swaps the files).
class SingleInstance
{
public:
    explicit SingleInstance(const QString &folder);
    // True when this process now holds the lock (or already held it).
    bool tryAcquire();
    bool isHeld() const { return m_held; }
    // After a failed tryAcquire: true when another running copy holds the
    // lock, false when the lock file itself could not be made (a read-only
    // or inaccessible program folder).
    bool heldByAnotherCopy() const;
    QString lockFilePath() const;
    // After a lock that could not be made: the system's reason, in its words.
    QString whyNotWritable() const;
    static QString lockFileName();
    // Whether the program folder's records need the lock: a folder's SQLite
    // files take one copy at a time; a clinic on a server takes many, each
    // seat and each copy with its own connection, so there is nothing to lock.
    static bool neededForProgramFolder();

    static QString refusalText();   // "برنامه در حال اجراست"
    static QString refusalTitle();  // "Warnnig"

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
