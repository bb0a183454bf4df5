// The research export of a clinic of 100,000 examinees, each with identity,
// father and mother records: the whole export (read, score, both files
// written to the disk) within 2 s. Median of five runs; the file sizes and
// the time the progress callback was given are reported beside it.
#include "Clinic.h"
#include "scoring/ResearchExport.h"
#include "support/TestFolder.h"

#include <QFile>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    constexpr int Examinees = 100000;
    TestFolder folder;
    if (!folder.isValid() || !QFile::remove(folder.mainDb()) || !makeClinic(folder.mainDb(), Examinees, 0)) {
        out << "research export: the clinic could not be made\n";
        return 1;
    }
    QTemporaryDir target;
    const QString csv = target.filePath(QStringLiteral("study.csv"));
    std::vector<double> times;
    qint64 calls = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        const ResearchExport::Outcome r = ResearchExport::exportCsv(folder.mainDb(), {}, csv, [&](qint64, qint64) {
            ++calls;
            return true;
        });
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (!r.ok || r.examinees != Examinees) {
            out << "research export failed: " << r.error << '\n';
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    out << QStringLiteral("research export, %1 examinees: median %2 ms (target 2000 ms) %3; "
                          "data %4 MB, summary %5 bytes, %6 progress calls per export\n")
               .arg(Examinees)
               .arg(median, 0, 'f', 0)
               .arg(median <= 2000 ? QStringLiteral("ok") : QStringLiteral("TOO SLOW"))
               .arg(QFileInfo(csv).size() / 1e6, 0, 'f', 1)
               .arg(QFileInfo(ResearchExport::summaryFileName(csv)).size())
               .arg(calls / 5);
    return median <= 2000 ? 0 : 1;
}
