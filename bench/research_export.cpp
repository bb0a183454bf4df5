// The research export of a clinic of 100,000 examinees, each with identity,
// father and mother records: the whole export (read, score, files written to
// the disk) within 2 s, as CSV (with its summary) and as an SPSS .sav.
// Median of five runs each; the file sizes and the times the progress
// callback was given are reported beside it.
#include "Clinic.h"
#include "scoring/ResearchExport.h"
#include "support/TestFolder.h"

#include <QFile>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The process's own processor time: on a machine shared with other work the
// wall clock says more about the neighbours than about the export.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int Examinees = 100000;

using Export = std::function<ResearchExport::Outcome(const QString &, const QString &, const ResearchExport::Progress &)>;

// Runs one format five times; false when an export failed.
bool measure(QTextStream &out, const QString &format, const QString &database, const QString &file,
             const Export &run, double *median)
{
    std::vector<double> times, cpu;
    qint64 calls = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = cpuMs();
        const ResearchExport::Outcome r = run(database, file, [&](qint64, qint64) {
            ++calls;
            return true;
        });
        times.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - cpuStart);
        if (!r.ok || r.examinees != Examinees) {
            out << "research export (" << format << ") failed: " << r.error << '\n';
            return false;
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    *median = times[times.size() / 2];
    out << QStringLiteral("research export %1, %2 examinees: median %3 ms (target 2000 ms) %4; "
                          "processor time %7 ms; file %5 MB, %6 progress calls per export\n")
               .arg(format)
               .arg(Examinees)
               .arg(*median, 0, 'f', 0)
               .arg(*median <= 2000 ? QStringLiteral("ok") : QStringLiteral("TOO SLOW"))
               .arg(QFileInfo(file).size() / 1e6, 0, 'f', 1)
               .arg(calls / 5)
               .arg(cpu[cpu.size() / 2], 0, 'f', 0);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    TestFolder folder;
    if (!folder.isValid() || !QFile::remove(folder.mainDb()) || !makeClinic(folder.mainDb(), Examinees, 0)) {
        out << "research export: the clinic could not be made\n";
        return 1;
    }
    QTemporaryDir target;
    const QString csv = target.filePath(QStringLiteral("study.csv"));
    const QString sav = target.filePath(QStringLiteral("study.sav"));
    double csvMedian = 0, savMedian = 0;
    const bool ok =
        measure(out, QStringLiteral("CSV"), folder.mainDb(), csv,
                [](const QString &db, const QString &file, const ResearchExport::Progress &progress) {
                    return ResearchExport::exportCsv(db, {}, file, progress);
                },
                &csvMedian)
        && measure(out, QStringLiteral("SAV"), folder.mainDb(), sav,
                   [](const QString &db, const QString &file, const ResearchExport::Progress &progress) {
                       return ResearchExport::exportSav(db, {}, file, progress);
                   },
                   &savMedian);
    if (ok)
        out << QStringLiteral("CSV summary %1 bytes\n").arg(QFileInfo(ResearchExport::summaryFileName(csv)).size());
    return ok && csvMedian <= 2000 && savMedian <= 2000 ? 0 : 1;
}
