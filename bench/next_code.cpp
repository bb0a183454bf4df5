// The next examinee code and the recycle bin on a clinic of 1,000,000
// examinees: proposing a code reads the highest code given and a few indexed
// rows, never the table (target: 50 ms). Also shown: the one-time step that
// gives a database of an earlier version its mark (all codes read once), and
// moving an examinee to the bin and back.
//
//   build/bench/bench_next_code [examinees=1000000]

#include "Clinic.h"

#include "core/CodeMark.h"
#include "core/Database.h"
#include "core/RecycleBin.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double TargetMs = 50;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int examinees = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    TestFolder folder;
    QFile::remove(folder.mainDb());
    QString error;
    std::printf("making a clinic of %d examinees...\n", examinees);
    std::fflush(stdout);
    if (!makeClinic(folder.mainDb(), examinees, 0, &error)) {
        std::fprintf(stderr, "bench_next_code: %s\n", qPrintable(error));
        return 1;
    }
    // As a database of an earlier version: no bin, no mark.
    for (const QString &t : Database::binTables() + QStringList{QStringLiteral("CodeMark")})
        folder.exec(QStringLiteral("DROP TABLE %1").arg(t));
    folder.exec(QStringLiteral("DELETE FROM schema_version WHERE version = 7"));

    QElapsedTimer clock;
    clock.start();
    const QString held = Database::acquire(folder.mainDb(), &error); // a window holds the file open
    if (held.isEmpty()) {
        std::fprintf(stderr, "bench_next_code: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("first open of an earlier database (its mark from every code): %.0f ms\n", clock.nsecsElapsed() / 1e6);

    std::vector<double> propose;
    QString code;
    for (int run = 0; run < 21; ++run) {
        clock.restart();
        if (!CodeMark::propose(folder.mainDb(), &code, &error)) {
            std::fprintf(stderr, "bench_next_code: %s\n", qPrintable(error));
            return 1;
        }
        propose.push_back(clock.nsecsElapsed() / 1e6);
    }
    if (code != QString::number(examinees + 1)) {
        std::fprintf(stderr, "bench_next_code: proposed %s, not %d\n", qPrintable(code), examinees + 1);
        return 1;
    }

    // A deleted examinee in the middle, and back.
    const QString middle = QString::number(examinees / 2);
    clock.restart();
    const bool moved = RecycleBin::moveToBin(folder.mainDb(), middle, &error);
    const double moveMs = clock.nsecsElapsed() / 1e6;
    const QString entry = RecycleBin::entries(folder.mainDb(), nullptr, nullptr).value(0).entry;
    clock.restart();
    const bool back = moved && RecycleBin::restore(folder.mainDb(), entry, &error) == RecycleBin::Restored::Done;
    const double restoreMs = clock.nsecsElapsed() / 1e6;
    if (!back) {
        std::fprintf(stderr, "bench_next_code: %s\n", qPrintable(error));
        return 1;
    }
    Database::release(held);

    const double worst = *std::max_element(propose.begin(), propose.end());
    std::printf("next code (%s): median %.2f ms, slowest %.2f ms of 21 (target %.0f ms)\n", qPrintable(code),
                median(propose), worst, TargetMs);
    std::printf("to the recycle bin %.1f ms, back %.1f ms\n", moveMs, restoreMs);
    if (median(propose) > TargetMs) {
        std::printf("FAIL: the next code took longer than %.0f ms\n", TargetMs);
        return 1;
    }
    std::printf("PASS\n");
    return 0;
}
