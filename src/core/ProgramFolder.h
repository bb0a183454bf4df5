#pragma once

#include <QList>
#include <QString>

// The folder the program runs from. The database files, the skins and the
// logo live beside the program, never in the working folder, so that the
// program behaves the same whichever folder it was started from.
namespace ProgramFolder {

QString path();                       // without a trailing separator
QString file(const QString &name);    // path() + "/" + name

// The single-copy lock beside the program's files: "Velora-72.lock".
QString lockFileName();

// One file the program keeps for itself in its folder.
struct OwnFile {
    QString name;          // relative to the folder: "Velstore.skn", "skin/skin.txt"
    QString description;   // what it is, in Persian, for messages
};
// Every file of the program's own that nothing the user saves may land on:
// both databases and their -journal, -wal and -shm companions, the settings
// file, the theme selection, the lock and the logo, and what the folder
// holds of the programs, their libraries, the themes and the databases
// restores kept. A name relative to the folder, or absolute for a program
// file of an installed copy's own folder.
QList<OwnFile> ownFiles();

// Tests and the set-up tool point the program at another folder.
void setPath(const QString &folder);

// An installed copy lives in a system folder the user cannot write, beside
// a folder "first-contents" holding what a new clinic starts from (the
// database files, the skins, the settings file). Its program folder is then
// the user's own data folder ("Velora-72" in the XDG data home), so each user
// of the machine keeps his or her clinic. A copy without that folder (a
// build's own program folder, an unpacked copy) keeps its data beside it.
QString firstContentsFolder();        // "" when this is not an installed copy
bool isInstalledCopy();

// For an installed copy: makes the user's folder and copies into it every
// shipped file it does not hold yet; nothing already there is ever
// overwritten. Nothing to do for any other copy. False with a Persian
// reason when the folder or a file could not be made.
bool prepare(QString *error = nullptr);

} // namespace ProgramFolder
