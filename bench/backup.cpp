// Backup and restore of a 1 GB main database through the backup window,
// against `cp` of the same file, timed in the same run, alternating.
// Throughput ratio = cp's time / the window's time. Target: at least 0.7.
//
// The window's copy does more than cp: 4048-byte chunks with the window's
// events handled between them, the copy flushed to the disk before it is
// renamed into place, and SQLite's integrity check on the backup (on the
// chosen file, for a restore) before anything is replaced.
//
// The 1 GB clinic is made once and kept in the temporary folder
// (velora-bench/clinic-1g.skn); give another file as the first argument.
#include "Clinic.h"
#include "fonts.h"
#include "backup/Frmbackup.h"
#include "core/Backup.h"
#include "core/Database.h"
#include "core/ProgramEnd.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Every timed step starts with nothing of an earlier step still on its way
// to the disk.
void settle()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

double cpMs(const QString &from, const QString &to)
{
    QFile::remove(to);
    settle();
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("cp"), {from, to});
    return clock.nsecsElapsed() / 1e6;
}

double windowMs(ScriptedPrompts *prompts, bool restore, const QString &file)
{
    Frmbackup *window = Frmbackup::open();
    if (!window)
        return -1;
    settle();
    QElapsedTimer clock;
    clock.start();
    prompts->answers.enqueue(true);
    if (restore) {
        window->Text2->setText(file);
        window->VisualButtonEx3->click();
    } else {
        window->Text1->setText(file);
        window->VisualButtonEx2->click();
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    const QString last = prompts->shown.isEmpty() ? QString() : prompts->shown.last().text;
    if (!last.startsWith(restore ? QStringLiteral("بازيابي اطلاعات انجام شد") : QStringLiteral("نسخه پشتيبان تهيه گرديد"))) {
        std::fprintf(stderr, "bench_backup: %s\n", qPrintable(last));
        return -1;
    }
    QApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Fonts::install();
    QApplication::setFont(QFont(Fonts::family(), 10));
    ScriptedPrompts *prompts = ScriptedPrompts::install();
    ProgramEnd::setHandler([] {});

    QString clinic = app.arguments().value(1);
    if (clinic.isEmpty()) {
        QDir().mkpath(QDir::temp().filePath(QStringLiteral("velora-bench")));
        clinic = QDir::temp().filePath(QStringLiteral("velora-bench/clinic-1g.skn"));
        if (!QFileInfo::exists(clinic)) {
            std::printf("making a 1 GB clinic at %s (once)\n", qPrintable(clinic));
            std::fflush(stdout);
            QString error;
            if (!makeClinic(clinic, 100000, 1024, &error)) {
                QFile::remove(clinic);
                std::fprintf(stderr, "bench_backup: %s\n", qPrintable(error));
                return 1;
            }
        }
    }

    TestFolder folder;
    QFile::remove(folder.mainDb());
    if (!QFile::copy(clinic, folder.mainDb()))
        return 1;
    const double megabytes = QFileInfo(folder.mainDb()).size() / 1048576.0;
    const QString backupFile = folder.file(QStringLiteral("copy.mdbB"));
    const QString cpTarget = folder.file(QStringLiteral("cp-copy"));

    std::vector<double> backup, restore, cpBackup, cpRestore;
    const int runs = app.arguments().value(2, QStringLiteral("3")).toInt();
    for (int run = 0; run < runs; ++run) {
        cpBackup.push_back(cpMs(folder.mainDb(), cpTarget));
        QFile::remove(backupFile);
        backup.push_back(windowMs(prompts, false, backupFile));
        cpRestore.push_back(cpMs(backupFile, cpTarget));
        restore.push_back(windowMs(prompts, true, backupFile));
        for (const QString &kept : QDir(folder.path()).entryList({QStringLiteral("Velstore-before-restore-*")}))
            QFile::remove(folder.file(kept));
        QFile::remove(cpTarget);
    }
    // Where the window's time goes: the bare chunked copy (flushed to the
    // disk and renamed) and the integrity check of the finished copy; and
    // cp followed by sync of its copy, the same promise of a copy on the disk.
    std::vector<double> bare, check, cpSync, coreBackup, coreRestore;
    for (int run = 0; run < runs; ++run) {
        settle();
        QElapsedTimer clock;
        clock.start();
        Backup::copyFile(folder.mainDb(), backupFile, {});
        bare.push_back(clock.nsecsElapsed() / 1e6);
        settle();
        clock.restart();
        Backup::isMainDatabase(backupFile);
        check.push_back(clock.nsecsElapsed() / 1e6);
        QFile::remove(cpTarget);
        settle();
        clock.restart();
        QProcess::execute(QStringLiteral("cp"), {folder.mainDb(), cpTarget});
        QProcess::execute(QStringLiteral("sync"), {cpTarget});
        cpSync.push_back(clock.nsecsElapsed() / 1e6);
        QFile::remove(cpTarget);
        // The same two jobs without the window.
        QFile::remove(backupFile);
        settle();
        clock.restart();
        Backup::backupDatabase(folder.mainDb(), backupFile, {});
        coreBackup.push_back(clock.nsecsElapsed() / 1e6);
        settle();
        clock.restart();
        Backup::restoreDatabase(backupFile, folder.mainDb(), {});
        coreRestore.push_back(clock.nsecsElapsed() / 1e6);
        for (const QString &kept : QDir(folder.path()).entryList({QStringLiteral("Velstore-before-restore-*")}))
            QFile::remove(folder.file(kept));
    }

    if (*std::min_element(backup.begin(), backup.end()) < 0 || *std::min_element(restore.begin(), restore.end()) < 0)
        return 1;

    const double b = median(backup), r = median(restore), cb = median(cpBackup), cr = median(cpRestore);
    std::printf("backup and restore of a %.0f MB main database (medians of %d)\n", megabytes, runs);
    std::printf("  backup  %8.0f ms  %6.0f MB/s | cp %6.0f ms %6.0f MB/s | ratio %.2f (target >= 0.7)\n", b,
                megabytes / b * 1000, cb, megabytes / cb * 1000, cb / b);
    std::printf("  restore %8.0f ms  %6.0f MB/s | cp %6.0f ms %6.0f MB/s | ratio %.2f (target >= 0.7)\n", r,
                megabytes / r * 1000, cr, megabytes / cr * 1000, cr / r);
    std::printf("  apart: chunked copy flushed to the disk %.0f ms, integrity check alone %.0f ms\n",
                median(bare), median(check));
    std::printf("  without the window: backup %.0f ms, restore %.0f ms\n", median(coreBackup), median(coreRestore));
    std::printf("  cp then sync of its copy %.0f ms: backup ratio %.2f, bare copy ratio %.2f\n", median(cpSync),
                median(cpSync) / b, median(cpSync) / median(bare));
    return 0;
}
