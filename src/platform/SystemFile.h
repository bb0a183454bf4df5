#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The few things about files that Linux and Windows do differently, behind
// one set of calls: reading and writing at an offset, flushing to the disk,
// a file's identity, folders held open while work happens inside them, locks
// that say "my writer lives", and whether a process is gone.
//
// Files are plain C runtime descriptors on both systems (on Windows made
// with _open_osfhandle), so the rest of the program keeps one type. Every
// failing call leaves the system's reason for lastError().
namespace SystemFile {

// What the file system knows a file by, whatever its names: device and
// inode on Linux, volume serial number and file index on Windows.
struct Identity {
    quint64 volume = 0;
    quint64 index = 0;
    bool operator==(const Identity &other) const { return volume == other.volume && index == other.index; }
    bool operator!=(const Identity &other) const { return !(*this == other); }
};

enum class Kind { Missing, Regular, Folder, Link, Other };

struct Status {
    Kind kind = Kind::Missing;
    Identity id;
    qint64 size = 0;
    unsigned mode = 0;   // permission bits (Linux); 0600 or 0400 from the read-only flag on Windows
    unsigned owner = 0;  // user and group ids (Linux only)
    unsigned group = 0;
    bool ok() const { return kind != Kind::Missing; }
};

// The system's reason for the last failure in this thread, in words.
QString lastError();
// The system's code for it (errno on Linux, GetLastError on Windows); and
// whether it means "the disk is full".
int lastErrorCode();
bool isDiskFull(int code);

// A path as the system's calls take it.
QByteArray encoded(const QString &path);

// The file at path; followLinks false looks at a link itself.
Status statusOf(const QString &path, bool followLinks = true);
Status statusOf(int fd);

// The folder path with every link resolved (realpath); empty with
// lastError() when it cannot be resolved.
QString resolvedFolder(const QString &path);
// Where a symbolic link points, as written in it; empty when path is not one.
QString linkTarget(const QString &path);

// Reads exactly size bytes at offset unless the file ends first: the count
// read, or -1. writeAt writes every byte or fails (false), a full disk
// included.
qint64 readAt(int fd, char *into, qint64 size, qint64 offset);
bool writeAt(int fd, const char *from, qint64 size, qint64 offset);
// Appends at the descriptor's current position.
bool writeAll(int fd, const char *from, qint64 size);
bool truncate(int fd, qint64 size);
// Every written byte of the file on the disk.
bool syncFile(int fd);
// Hands the disk a written range now (Linux), so that the flush at the end
// has little left to wait for; nothing where the system has no such call.
void startWriting(int fd, qint64 offset, qint64 length);
int duplicate(int fd);
void closeFile(int fd);
// For reading only; the descriptor, or -1.
int openForReading(const QString &path);

// The "my writer lives" lock: taken without waiting, held until the
// descriptor is closed. lockedByAnother: someone else holds it.
bool tryLock(int fd);

// Whether the process with this id on this computer has ended.
bool processGone(qint64 pid);

// Owner-only access for a file or folder this program made: the mode 0600
// (0700 for a folder) on Linux, an access list for the current user alone
// on Windows.
bool makeOwnerOnly(int fd, bool folder = false);

bool makeOwnerOnly(const QString &path);
// True when nobody but the owner may read or write it.
bool isOwnerOnly(const QString &path);
// Gives a new file (fd) the access the file it replaces has (before, at
// existingPath): its mode and owner on Linux, its access list on Windows.
bool giveAccessOf(int fd, const QString &existingPath, const Status &before);

// Whether code (lastErrorCode) says another program holds the file open
// (Windows refuses to replace such a file; Linux never does).
bool isInUse(int code);

// A folder held open while work happens inside it. On Linux everything is
// done relative to the held descriptor; on Windows the folder is held
// without leave to be renamed or removed, so its path keeps meaning it.
class HeldFolder
{
public:
    HeldFolder() = default;
    ~HeldFolder() { close(); }
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // Opens the folder, refusing a link in its last part; false also when
    // it is not the folder with the expected identity.
    bool open(const QString &folder, const Identity &expected);
    bool isOpen() const;
    void close();
    QString path() const { return m_path; }
    Identity identity() const;
    // The held folder itself, as it is now (not looked up by its path).
    Status status() const;

    // A new file (never an existing one, never through a link), read and
    // write, owner-only, locked for this writer (tryLock). -1 with
    // lastError(); lastErrorCode() tells an existing name (alreadyExists).
    int createNew(const QString &name);
    Status statusOf(const QString &name) const;  // links not followed
    // The file behind fd, named from: renamed to to (replacing a file there
    // when replace is true, else failing on an existing one).
    bool rename(int fd, const QString &from, const QString &to, bool replace);
    // Removes the file named name if it is still the file behind fd.
    bool remove(int fd, const QString &name);
    // The folder's entries on the disk (a rename survives a power cut).
    void sync();

private:
    QString m_path;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Whether code (lastErrorCode) says a name was taken already.
bool alreadyExists(int code);

// A file with no name (Linux) or one that is deleted when closed
// (Windows), owner-only, in folder. -1 with lastError().
int temporaryFile(const QString &folder);

} // namespace SystemFile
