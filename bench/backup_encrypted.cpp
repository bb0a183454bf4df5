// Throughput of an encrypted backup against a plain one of the same main
// database, alternating, timed in the same run: the encrypted backup is the
// plain one written beside the database and then sealed (Argon2id key,
// XChaCha20-Poly1305 secret stream) into the target. Target: encrypted
// throughput at least 0.6 times the plain one (median of the runs). Every
// run starts with nothing still on its way to the disk.
//
//   bench_backup_encrypted [database] [runs=5]
//
// Without a database a clinic of about 256 MB is made once in the
// temporary folder (velora-bench/clinic-256m.skn). The Argon2id cost is the
// program's own (3 passes over 64 MiB): its fixed fraction of a second is
// part of what a clinic waits for.
#include "Clinic.h"
#include "core/Backup.h"
#include "core/BackupCrypt.h"
#include "core/Database.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void settle()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString clinic = app.arguments().value(1);
    if (clinic.isEmpty()) {
        QDir().mkpath(QDir::temp().filePath(QStringLiteral("velora-bench")));
        clinic = QDir::temp().filePath(QStringLiteral("velora-bench/clinic-256m.skn"));
        if (!QFileInfo::exists(clinic)) {
            std::printf("making a 256 MB clinic at %s (once)\n", qPrintable(clinic));
            std::fflush(stdout);
            QString error;
            if (!makeClinic(clinic, 25000, 256, &error)) {
                QFile::remove(clinic);
                std::fprintf(stderr, "bench_backup_encrypted: %s\n", qPrintable(error));
                return 1;
            }
        }
    }
    const int runs = std::max(1, app.arguments().value(2, QStringLiteral("5")).toInt());

    TestFolder folder;
    QFile::remove(folder.mainDb());
    if (!QFile::copy(clinic, folder.mainDb()))
        return 1;
    const double megabytes = QFileInfo(folder.mainDb()).size() / 1048576.0;
    const QString plainTarget = folder.file(QStringLiteral("plain.mdbB"));
    const QString sealedTarget = folder.file(QStringLiteral("sealed.mdbB"));
    const QByteArray passphrase("bench passphrase 1403");

    std::vector<double> plain, sealed;
    for (int run = 0; run < runs; ++run) {
        QString error;
        QFile::remove(plainTarget);
        settle();
        QElapsedTimer clock;
        clock.start();
        if (!Backup::backupDatabase(folder.mainDb(), plainTarget, {}, &error)) {
            std::fprintf(stderr, "bench_backup_encrypted: %s\n", qPrintable(error));
            return 1;
        }
        plain.push_back(clock.nsecsElapsed() / 1e6);

        QFile::remove(sealedTarget);
        settle();
        clock.restart();
        if (!BackupCrypt::backupDatabase(folder.mainDb(), sealedTarget, passphrase, {}, &error)) {
            std::fprintf(stderr, "bench_backup_encrypted: %s\n", qPrintable(error));
            return 1;
        }
        sealed.push_back(clock.nsecsElapsed() / 1e6);
    }
    // The last sealed copy must open again, or the time means nothing.
    QString error;
    if (!BackupCrypt::verifyBackup(sealedTarget, passphrase, folder.path(), &error)) {
        std::fprintf(stderr, "bench_backup_encrypted: the sealed backup does not open: %s\n", qPrintable(error));
        return 1;
    }

    // Where the encrypted backup's time goes: the unflushed plain copy
    // (checked), then the sealing of it, which derives the key first.
    std::vector<double> workCopy, sealing, derive;
    const QString work = folder.file(QStringLiteral("work-copy"));
    for (int run = 0; run < runs; ++run) {
        QFile::remove(work);
        QFile::remove(sealedTarget);
        settle();
        QElapsedTimer clock;
        clock.start();
        {
            // The work copy as the sealed backup makes it: into a file the
            // bench keeps a name of, so that the sealing below can read it.
            QFile copy(work);
            if (copy.open(QIODevice::ReadWrite | QIODevice::Truncate))
                Backup::backupInto(folder.mainDb(), copy.handle(), {});
        }
        workCopy.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        BackupCrypt::encryptFile(work, sealedTarget, passphrase, BackupCrypt::Content::MainDatabase, {});
        sealing.push_back(clock.nsecsElapsed() / 1e6);
        const QString tiny = folder.file(QStringLiteral("tiny"));
        QFile t(tiny);
        if (t.open(QIODevice::WriteOnly))
            t.close();
        clock.restart();
        BackupCrypt::encryptFile(tiny, folder.file(QStringLiteral("tiny.sealed")), passphrase,
                                 BackupCrypt::Content::MainDatabase, {});
        derive.push_back(clock.nsecsElapsed() / 1e6);
    }
    QFile::remove(work);

    const double p = median(plain), s = median(sealed);
    const double ratio = p / s; // throughput ratio: same bytes, inverse times
    std::printf("encrypted against plain backup of a %.0f MB main database (medians of %d)\n", megabytes, runs);
    std::printf("  plain     %8.0f ms  %7.1f MB/s\n", p, megabytes / (p / 1000));
    std::printf("  encrypted %8.0f ms  %7.1f MB/s\n", s, megabytes / (s / 1000));
    std::printf("  encrypted/plain throughput %.2f (target >= 0.60)\n", ratio);
    std::printf("  of the encrypted: plain copy %.0f ms, sealing %.0f ms (key derivation %.0f ms)\n", median(workCopy),
                median(sealing), median(derive));
    return 0;
}
