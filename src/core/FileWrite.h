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

// Makes a folder and its missing parents; the folders it made are for the
// owner only. False (with the reason) when the folder does not exist after.
bool makeFolder(const QString &path, QString *error = nullptr);

// Read and write for the owner, nothing for anyone else (folders: and enter).
bool makeOwnerOnly(const QString &path);

// True when neither the group nor others may read or write the file.
bool isOwnerOnly(const QString &path);

} // namespace FileWrite
