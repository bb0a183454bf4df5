#pragma once

#include <QString>
#include <QStringList>

// Velora-72 run with arguments: the work a clinic schedules (a backup, the
// research export, a report as PDF) and the one-off move of its files to a
// PostgreSQL server, done without a window. Every command
// exits with 0 when it did its work and otherwise with a one-line reason on
// standard error: 1 when the work failed, 2 when the command line was wrong.
namespace CommandLine {

constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int Misused = 2;

// True when the arguments ask for a command rather than the window program
// (the first argument begins with "--"; Qt's own "-platform", "-style" ...
// stay with the window program).
bool wanted(int argc, char *argv[]);

// Creates the application object the command needs (none of them needs a
// display), runs the command and gives the exit status.
int run(int argc, char *argv[]);

// The help text, Persian and English.
QString help();

} // namespace CommandLine

// The backup command's work: a consistent, checked, atomic copy of the main
// database to target, as the backup window makes it. False with a Persian
// reason. Defined in BackupCommand.cpp.
bool backupMainDatabase(const QString &target, QString *error);
