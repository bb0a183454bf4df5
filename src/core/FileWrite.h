#pragma once

#include <QByteArray>
#include <QString>

#include "platform/SystemFile.h"

// Files and folders the program makes for itself: the logo, the theme
// selection, the settings file, exports. Two promises hold for each of them:
// a file is replaced only once every byte of its new content is written and
// on the disk (a full disk leaves the old file whole and says why), and what
// the program makes is its owner's alone, whatever the umask.
namespace FileWrite {

// Writes the content to a temporary file beside the path, flushes it to the
// disk and renames it over the old file. False (with the system's reason)
// when any step failed; the old file, if any, is then untouched.
bool replace(const QString &path, const QByteArray &content, QString *error = nullptr);

// A file the user chose to write (an export, a report, a backup, the logo),
// as the file system sees it. A link is followed to its file; a folder, a
// pipe, a device, a name that cannot be written as given, and any of the
// program's own files (ProgramFolder::ownFiles, however it is reached: a
// linked folder, a hard link, "..") are refused.
struct Output {
    QString path;         // what is written: links followed, its folder resolved
    QString refusal;      // Persian, naming the path as typed; empty when it may be written
    bool exists = false;  // an overwrite keeps the old file's mode and owner
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    bool ok() const { return refusal.isEmpty(); }
};
Output resolveOutput(const QString &typedPath);

// replace() for a file the user chose: resolveOutput's rule first, then the
// same promise of an old file left whole unless every byte is on the disk.
// An overwritten file keeps its mode and owner; a new file is owner-only.
// False with the refusal or the system's reason ("No space left on device").
bool replaceOutput(const QString &typedPath, const QByteArray &content, QString *error = nullptr);

// A file written whole, then put in place in one step: the output of a
// backup, an export, a report. Its folder is opened once, before anything
// is written, and everything after happens inside that open folder: the
// hidden temporary file is made there, written through the descriptor it
// was made with (never opened again by name), checked to be still the same
// file, and renamed there over the target. A folder swapped for a link, or
// for another folder, while the work runs changes nothing: the folder that
// was checked is the folder written. The program's own files are looked for
// again just before the rename.
//
// The temporary name carries its writer (".NAME.WRITER.XXXXXX.part",
// WRITER = this computer and process) and the writer holds a lock on it
// while it lives, so that removeLeftovers takes away only what a writer
// that is certainly gone left behind.
class PendingFile
{
public:
    PendingFile() = default;
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    ~PendingFile();  // an uncommitted temporary file is removed

    // A file the user chose (resolveOutput's rule). An existing target's
    // mode and owner are given to the temporary file before a byte is
    // written; a new file is owner-only. False with the refusal or the
    // system's reason.
    bool create(const QString &typedTarget, QString *error);
    // The program's own file (the database a restore replaces): the same
    // held folder and temporary file, without the output rule, ending
    // given by the caller (".restoring": ".NAME.WRITER.restoring").
    bool createForOwn(const QString &target, const QString &ending, QString *error);

    int descriptor() const { return m_fd; }
    QString target() const { return m_target; }            // resolved
    QString temporaryPath() const;                           // for messages and tools that need a name

    // Writes every byte at the current end; false with the system's reason
    // ("No space left on device"), never "Unknown error".
    bool write(const char *data, qint64 size, QString *why);
    // Owner-only whatever the target was: for a file that holds every
    // record in the clear (a server's dump).
    bool makeOwnerOnly();
    bool sync(QString *why);
    // Puts the file in place: flushed to the disk (unless flushed is given
    // as already done), checked to be still the file written and not to
    // land on one of the program's own files, renamed over the target, the
    // folder flushed. False (the target as it was) with the reason.
    bool commit(QString *error, bool syncFirst = true);
    // commit() for a name that must not exist yet: never replaces a file
    // (another writer took the name meanwhile: false, errno EEXIST in
    // *exists).
    bool commitAsNew(const QString &name, QString *error, bool *exists = nullptr);
    bool isOpen() const { return m_fd >= 0; }

private:
    bool open(const QString &target, const QString &ending, bool output, QString *error);
    bool stillOurs() const;
    void discard();

    SystemFile::HeldFolder m_folder;
    int m_fd = -1;
    QString m_target;
    QString m_name;        // the target's name inside the folder
    QString m_temporary;   // the temporary's name inside the folder
    bool m_committed = false;
};

// A file with no name at all, owner-only, in folder (the system's temporary
// folder when folder cannot take one): for plain text that must not
// outlive the run, such as the opened copy of a sealed backup. It is gone
// when its descriptor is closed, even after a kill. -1 with the reason.
int unnamedFile(const QString &folder, QString *error);

// The name part that says who writes a temporary file: this computer and
// this process ("a1b2c3d4-4242").
QString writerTag();

// Removes what killed writers left in the folder: the program's own
// temporary files (".NAME.WRITER.XXXXXX.part", ".NAME.WRITER.restoring" and
// their -journal, -wal, -shm), only when no writer holds its lock, and only
// when its writer is certainly gone: this computer's process that no longer
// runs. Another computer's file (a shared folder) is left alone until it is
// a day old; so is a file of the names older versions used.
void removeLeftovers(const QString &folder);

// A file a command reads a secret from (--passphrase-file): for this run it
// is one of the program's own files, never written over by an output.
void protectForThisRun(const QString &path);

// The path as a Persian message shows it: read left to right.
QString shown(const QString &path);

// Makes a folder and its missing parents; the folders it made are for the
// owner only. False (with the reason) when the folder does not exist after.
bool makeFolder(const QString &path, QString *error = nullptr);

// Read and write for the owner, nothing for anyone else (folders: and enter).
bool makeOwnerOnly(const QString &path);

// True when neither the group nor others may read or write the file.
bool isOwnerOnly(const QString &path);

} // namespace FileWrite
