// Backup and restore of a 1 GB main database through the backup window and
// without it, against the floor of the same guarantees timed in the same
// run, alternating: `cp` of the file, `sync`, then `PRAGMA integrity_check`
// on the copy with the sqlite3 program. Targets: backup and restore each at
// most 1.2 times the floor; the window at most 10 % over the core.
//
// The backup reads the database through SQLite's online backup in one read
// transaction and makes the copy a plain file; the restore copies the
// backup's rows into a database the program builds itself. Both flush their
// file to the disk and check it whole before it replaces anything.
//
// The 1 GB clinic is made once and kept in the temporary folder
// (velora-bench/clinic-1g.skn); give another file as the first argument.
#include "Clinic.h"
#include "fonts.h"
#include "backup/Frmbackup.h"
#include "core/BackgroundJob.h"
#include "core/Backup.h"
#include "core/Database.h"
#include "core/ProgramEnd.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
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

double windowMs(ScriptedPrompts *prompts, bool restore, const QString &file)
{
    Frmbackup *window = Frmbackup::open();
    if (!window)
        return -1;
    settle();
    QElapsedTimer clock;
    clock.start();
    prompts->answers.enqueue(true);
    // The copy runs off the window's thread; the window says how it ended
    // before its job's finished().
    QEventLoop ended;
    QObject::connect(window->job(), &BackgroundJob::finished, &ended, &QEventLoop::quit);
    if (restore) {
        window->Text2->setText(file);
        window->VisualButtonEx3->click();
    } else {
        window->Text1->setText(file);
        window->VisualButtonEx2->click();
    }
    if (window->isCopying())
        ended.exec();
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

    std::vector<double> backup, restore, floor, coreBackup, coreRestore;
    const int runs = app.arguments().value(2, QStringLiteral("3")).toInt();
    auto dropKept = [&] {
        for (const QString &kept : QDir(folder.path()).entryList({QStringLiteral("Velstore-before-restore-*")}))
            QFile::remove(folder.file(kept));
    };
    for (int run = 0; run < runs; ++run) {
        // The floor: a copy on the disk that SQLite has read whole.
        QFile::remove(cpTarget);
        settle();
        QElapsedTimer clock;
        clock.start();
        QProcess::execute(QStringLiteral("cp"), {folder.mainDb(), cpTarget});
        QProcess::execute(QStringLiteral("sync"), {cpTarget});
        QProcess::execute(QStringLiteral("sqlite3"), {cpTarget, QStringLiteral("PRAGMA integrity_check")});
        floor.push_back(clock.nsecsElapsed() / 1e6);
        QFile::remove(cpTarget);

        QFile::remove(backupFile);
        backup.push_back(windowMs(prompts, false, backupFile));
        restore.push_back(windowMs(prompts, true, backupFile));
        dropKept();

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
        dropKept();

    }

    if (*std::min_element(backup.begin(), backup.end()) < 0 || *std::min_element(restore.begin(), restore.end()) < 0)
        return 1;

    const double b = median(backup), r = median(restore), f = median(floor);
    const double cb = median(coreBackup), cr = median(coreRestore);
    // The machine's speed drifts between runs: each run's figures are set
    // against the floor of the same run, and the ratios' medians quoted.
    auto pairwise = [&](const std::vector<double> &a, const std::vector<double> &over) {
        std::vector<double> ratios;
        for (size_t i = 0; i < a.size() && i < over.size(); ++i)
            ratios.push_back(a[i] / over[i]);
        return median(ratios);
    };
    std::printf("backup and restore of a %.0f MB main database (medians of %d; ratios run by run)\n", megabytes, runs);
    std::printf("  floor: cp + sync + sqlite3 integrity_check  %8.0f ms\n", f);
    std::printf("  backup  window %8.0f ms, core %8.0f ms | window/floor %.2f, core/floor %.2f (target <= 1.2)\n", b, cb,
                pairwise(backup, floor), pairwise(coreBackup, floor));
    std::printf("  restore window %8.0f ms, core %8.0f ms | window/floor %.2f, core/floor %.2f (target <= 1.2)\n", r, cr,
                pairwise(restore, floor), pairwise(coreRestore, floor));
    std::printf("  window over core: backup %+.0f %%, restore %+.0f %% (target <= 10 %%)\n",
                (pairwise(backup, coreBackup) - 1) * 100, (pairwise(restore, coreRestore) - 1) * 100);
    return 0;
}
