#include "app/DamagedStart.h"

#include "core/AuditLog.h"
#include "core/Backup.h"
#include "core/BackupCrypt.h"
#include "core/Database.h"
#include "core/Version.h"
#include "widgets/Prompts.h"

#include <QApplication>
#include <QDir>

namespace DamagedStart {

bool recovered()
{
    const QString database = Database::mainPath();
    const QString why = Backup::damage(database);
    if (why.isEmpty())
        return true;
    const QString text = Backup::damagedDatabaseText(database, why)
                         + QStringLiteral("\n\nآيا اکنون يک نسخه پشتيبان را بازمي گردانيد؟");
    while (prompts().question(nullptr, text, Version::title(), Prompts::Icon::Critical)) {
        const QString backup = prompts().openFileName(nullptr, QStringLiteral("انتخاب نسخه پشتيبان"),
                                                      QStringLiteral("Velora-72 backup (*.mdbB *.vlr *);;All files (*)"));
        if (backup.isEmpty())
            continue;
        QByteArray passphrase;
        if (BackupCrypt::isEncrypted(backup)) {
            bool accepted = false;
            QString typed = prompts().password(nullptr,
                                               QStringLiteral("اين نسخه پشتيبان رمزگذاري شده است؛ رمز عبور آن را وارد کنيد"),
                                               Version::title(), &accepted);
            passphrase = typed.toUtf8();
            BackupCrypt::wipe(typed);
            if (!accepted)
                continue;
        }
        QString kept, error, notice;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Backup::RestoreResult result =
            passphrase.isEmpty() ? Backup::restoreDatabase(backup, database, {}, &kept, &error, &notice)
                                 : BackupCrypt::restoreDatabase(backup, database, passphrase, {}, &kept, &error, &notice);
        QApplication::restoreOverrideCursor();
        BackupCrypt::wipe(passphrase);
        if (result != Backup::RestoreResult::Restored) {
            prompts().message(nullptr, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
            continue;
        }
        AuditLog::record(AuditLog::Action::Restore, QString(), QDir::toNativeSeparators(backup));
        QString done = QStringLiteral("بازيابي اطلاعات انجام شد");
        if (!kept.isEmpty())
            done += QStringLiteral("\n\nبانک اطلاعاتي آسيب ديده با اين نام نگه داشته شد:\n") + QDir::toNativeSeparators(kept);
        if (!notice.isEmpty())
            done += QStringLiteral("\n\n") + notice;
        prompts().message(nullptr, done, Version::title());
        return true;
    }
    return false;
}

} // namespace DamagedStart
