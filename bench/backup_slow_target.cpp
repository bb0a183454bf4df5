// A backup to a slow target while the clinic goes on working.
//
// `Velora-72 --backup` runs with every write of its process delayed (strace's
// fault injection, about 5 MB/s for the 64 KB runs of pages the backup writes
// in (13 ms each; 400 us for single 4 KB pages gives the same): a slow USB
// stick or network share), while this process, a second program on the same
// database, commits an answer record every 100 ms through the program's own
// connection. Each commit is timed. Target: every commit within 50 ms, none
// refused, and the backup whole.
//
// The same commits without a backup, as many, are timed first: the machine's
// own spread of a commit flushed to the disk.
//
//   bench_backup_slow_target [megabytes=50] [delay_us=13000]
#include "Clinic.h"
#include "core/Database.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = app.arguments().value(1, QStringLiteral("50")).toLongLong();
    const QString delay = app.arguments().value(2, QStringLiteral("13000"));
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        std::fprintf(stderr, "bench_backup_slow_target: needs strace (apt-get install strace)\n");
        return 1;
    }

    TestFolder folder;
    QFile::remove(folder.mainDb());
    QString error;
    if (!makeClinic(folder.mainDb(), 20000, megabytes, &error)) {
        std::fprintf(stderr, "bench_backup_slow_target: %s\n", qPrintable(error));
        return 1;
    }
    // The program finds its folder beside itself.
    const QString program = folder.file(QStringLiteral("Velora-72"));
    if (!QFile::copy(QStringLiteral(VELORA_PROGRAM), program)
        || !QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return 1;

    // The second program: the window program's connection (write-ahead
    // log, full synchronous writes, its busy timeout).
    const QString seat = Database::acquire(folder.mainDb(), &error);
    if (seat.isEmpty()) {
        std::fprintf(stderr, "bench_backup_slow_target: %s\n", qPrintable(error));
        return 1;
    }
    QSqlDatabase db = Database::connection(seat);

    auto commit = [&](const QString &code, std::vector<double> *times, QStringList *refused) {
        QElapsedTimer clock;
        clock.start();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Answer (Code, \"1\", \"2\") VALUES (?, '3', '4')"));
        q.addBindValue(code);
        if (!q.exec())
            *refused << q.lastError().text();
        times->push_back(clock.nsecsElapsed() / 1e6);
        return clock.elapsed();
    };
    std::vector<double> alone;
    QStringList refusedAlone;
    for (int i = 0; i < 150; ++i)
        QThread::msleep(std::max<qint64>(1, 100 - commit(QStringLiteral("alone-%1").arg(i), &alone, &refusedAlone)));

    const QString target = folder.file(QStringLiteral("slow.mdbB"));
    QProcess backup;
    backup.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer took;
    took.start();
    backup.start(QStringLiteral("strace"),
                 {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                  QStringLiteral("-e"), QStringLiteral("trace=write,pwrite64"), QStringLiteral("-e"),
                  QStringLiteral("inject=write,pwrite64:delay_exit=") + delay, program, QStringLiteral("--backup"),
                  target});
    if (!backup.waitForStarted())
        return 1;
    std::vector<double> commits;
    QStringList refused;
    int n = 0;
    while (backup.state() != QProcess::NotRunning) {
        const qint64 ms = commit(QStringLiteral("slow-%1").arg(++n), &commits, &refused);
        backup.waitForFinished(std::max(1, 100 - int(ms)));
    }
    const double seconds = took.nsecsElapsed() / 1e9;
    db = QSqlDatabase();
    Database::release(seat);
    if (backup.exitStatus() != QProcess::NormalExit || backup.exitCode() != 0) {
        std::fprintf(stderr, "bench_backup_slow_target: the backup failed\n");
        return 1;
    }
    QProcess check;
    check.start(QStringLiteral("sqlite3"), {target, QStringLiteral("PRAGMA integrity_check")});
    check.waitForFinished(-1);
    const QString integrity = QString::fromUtf8(check.readAllStandardOutput()).trimmed();

    std::sort(commits.begin(), commits.end());
    const double size = QFileInfo(target).size() / 1048576.0;
    std::printf("backup of a %.0f MB database to a slow target: %.1f s (%.1f MB/s), copy: %s\n", size, seconds,
                size / seconds, qPrintable(integrity));
    std::printf("  %zu commits meanwhile, %lld refused; commit time median %.1f ms, 95th %.1f ms, max %.1f ms "
                "(target: max <= 50 ms, none refused)\n",
                commits.size(), qlonglong(refused.size()), commits[commits.size() / 2],
                commits[std::min(commits.size() - 1, commits.size() * 95 / 100)], commits.back());
    std::sort(alone.begin(), alone.end());
    std::printf("  the same commits without a backup: %zu, %lld refused; median %.1f ms, 95th %.1f ms, max %.1f ms\n",
                alone.size(), qlonglong(refusedAlone.size()), alone[alone.size() / 2],
                alone[std::min(alone.size() - 1, alone.size() * 95 / 100)], alone.back());
    for (const QString &r : refused.mid(0, 3))
        std::printf("  refused: %s\n", qPrintable(r));
    return refused.isEmpty() && commits.back() <= 50 && integrity == QLatin1String("ok") ? 0 : 2;
}
