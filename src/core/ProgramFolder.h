#pragma once

#include <QString>

// The folder the program runs from. The database files, the skins and the
// logo live beside the program, never in the working folder, so that the
// program behaves the same whichever folder it was started from.
namespace ProgramFolder {

QString path();                       // without a trailing separator
QString file(const QString &name);    // path() + "/" + name

// Tests and the set-up tool point the program at another folder.
void setPath(const QString &folder);

} // namespace ProgramFolder
