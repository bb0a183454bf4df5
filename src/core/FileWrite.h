#pragma once

#include <QByteArray>
#include <QString>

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

// For writes that put a file in place their own way (the backup's rename):
// what the file there now is, and after the rename, the mode and owner it
// had put back (a new file: owner-only).
Output existing(const QString &path);
bool keepModeAndOwner(const QString &path, const Output &before);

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
