// What a row of the log adds to an action.
//
// Over a fresh program folder whose log already holds 100,000 rows (years
// of a busy clinic), times 200 calls of AuditLog::record:
//   - inside an open transaction, as for a registration, a deletion or the
//     answer sheet's writes: the row's own cost within the action's commit
//     (the commit is the action's own; timed apart as "commit");
//   - on its own, as for a report, an export or a backup: the row in a
//     transaction of its own, with its commit to the disk.
// Target: the median of the first <= 2 ms. The second is printed beside it:
// it is one synchronous commit, which the disk decides.
#include "core/AuditLog.h"
#include "core/Database.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestFolder folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no test folder\n");
        return 1;
    }
    // The program's own connection stays open throughout, as in the program.
    const QString held = Database::acquire(Database::mainPath());
    {
        Database::Transaction fill(Database::mainPath());
        for (int i = 0; i < 100000; ++i)
            AuditLog::record(AuditLog::Action::AnswersSaved, QString::number(i % 5000),
                             QStringLiteral("پاسخنامه: پدر 72 سوال، مادر 72 سوال"));
        if (!fill.commit()) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(fill.error()));
            return 1;
        }
    }

    std::vector<double> inAction, commits, alone;
    QElapsedTimer t;
    for (int i = 0; i < 200; ++i) {
        Database::Transaction action(Database::mainPath());
        t.start();
        const bool ok = AuditLog::record(AuditLog::Action::Deletion, QString::number(i), QString());
        inAction.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        if (!ok || !action.commit()) {
            std::fprintf(stderr, "row %d failed\n", i);
            return 1;
        }
        commits.push_back(t.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < 200; ++i) {
        t.start();
        if (!AuditLog::record(AuditLog::Action::ReportPrinted, QString::number(i), QString())) {
            std::fprintf(stderr, "row %d failed\n", i);
            return 1;
        }
        alone.push_back(t.nsecsElapsed() / 1e6);
    }
    Database::release(held);
    const double m = median(inAction);
    std::printf("log row inside the action's transaction: median %.3f ms (target <= 2 ms) %s\n", m,
                m <= 2.0 ? "OK" : "SLOW");
    std::printf("  the action's commit with it:          median %.3f ms\n", median(commits));
    std::printf("log row in a transaction of its own:     median %.3f ms (one synchronous commit)\n", median(alone));
    return m <= 2.0 ? 0 : 1;
}
