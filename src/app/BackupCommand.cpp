// "Velora-72 --backup FILE" through the same backup core as the backup window.
#include "app/CommandLine.h"

#include "core/Database.h"

#if __has_include("core/Backup.h")
#include "core/Backup.h"

bool backupMainDatabase(const QString &target, QString *error)
{
    // A read transaction is held on the database for the whole copy, so the
    // window program may run meanwhile: its writes wait for the copy, and the
    // copy is one moment of the database, checked before it replaces target.
    // A clinic on a server is dumped by pg_dump, in one snapshot of its own,
    // while every seat goes on working.
    return Backup::backupDatabase(Database::mainPath(), target, {}, error);
}
#else
// This build has no backup core: the command says so and fails rather
// than pretend it made a copy.
bool backupMainDatabase(const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("پشتيبان گيري در اين نسخه برنامه وجود ندارد (no backup core in this build)");
    return false;
}
#endif
