#include "records/ResearchExportWindow.h"

#include "core/AuditLog.h"
#include "core/BackgroundJob.h"
#include "core/Database.h"
#include "widgets/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>

namespace {

// Tells the user how the export ended; the data file's path, or "" when
// nothing was written.
QString tell(QWidget *owner, const ResearchExport::Outcome &outcome, const QString &path, bool sav)
{
    if (outcome.cancelled) {
        prompts().notice(owner, QStringLiteral("خروجي پژوهشي لغو شد"));
        return QString();
    }
    if (!outcome.ok) {
        prompts().message(owner, outcome.error, QStringLiteral("خطا"), Prompts::Icon::Critical);
        return QString();
    }
    AuditLog::record(AuditLog::Action::Export, QString(), AuditLog::exportDetail(outcome.examinees, path));
    if (sav) {
        prompts().message(owner,
                          QStringLiteral("خروجي پژوهشي %1 آزمودني به صورت فايل SPSS نوشته شد:\n%2")
                              .arg(outcome.examinees)
                              .arg(QDir::toNativeSeparators(path)),
                          QStringLiteral("پيام"), Prompts::Icon::Information);
        return path;
    }
    prompts().message(owner,
                      QStringLiteral("خروجي پژوهشي %1 آزمودني نوشته شد:\n%2\nخلاصه گروه ها:\n%3")
                          .arg(outcome.examinees)
                          .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(outcome.summaryFile)),
                      QStringLiteral("پيام"), Prompts::Icon::Information);
    return path;
}

} // namespace

void exportResearch(QWidget *owner, const ExaminationFilter &filter, const QString &codeWord,
                    std::function<void(const QString &written)> done)
{
    // The bar of a running export: a second click while it has not yet
    // shown itself starts nothing.
    static QPointer<QProgressDialog> running;
    if (running)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                  .filePath(QStringLiteral("Velora-72-research.csv"));
    QString path = prompts().saveFileName(owner, QStringLiteral("خروجي پژوهشي"),
                                          QStringLiteral("CSV (*.csv);;SPSS (*.sav)"), suggested);
    if (path.isEmpty()) {
        if (done)
            done(QString());
        return;
    }
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    // The file's ending (which the dialog gives from the type chosen) decides the format.
    const bool sav = QFileInfo(path).suffix().compare(QLatin1String("sav"), Qt::CaseInsensitive) == 0;

    // The bar belongs to the owner, and the job to the bar: an owner that
    // goes takes both, and the job stops its work and waits for it.
    auto *bar = new QProgressDialog(QStringLiteral("در حال ساختن خروجي پژوهشي ..."), QStringLiteral("انصراف"), 0, 100,
                                    owner);
    bar->setWindowTitle(QStringLiteral("خروجي پژوهشي"));
    bar->setWindowModality(Qt::WindowModal);
    bar->setMinimumDuration(300);
    bar->setAutoClose(false);
    bar->setValue(0);
    running = bar;
    auto *job = new BackgroundJob(bar);
    QObject::connect(job, &BackgroundJob::progress, bar, [bar](qint64 doneRows, qint64 total) {
        bar->setValue(total > 0 ? int(doneRows * 100 / total) : 100);
    });
    QObject::connect(bar, &QProgressDialog::canceled, job, &BackgroundJob::cancel);

    ResearchExport::Options options;
    options.codeHead = codeWord;
    const QString database = Database::mainPath();
    job->start<ResearchExport::Outcome>(
        [database, filter, path, sav, options](BackgroundJob::Control &control) {
            const ResearchExport::Progress progress = [&control](qint64 doneRows, qint64 total) {
                return control.report(doneRows, total);
            };
            return sav ? ResearchExport::exportSav(database, filter, path, progress, options)
                       : ResearchExport::exportCsv(database, filter, path, progress, options);
        },
        [owner, bar, path, sav, done](const ResearchExport::Outcome &outcome) {
            bar->close();
            bar->deleteLater();
            const QString written = tell(owner, outcome, path, sav);
            if (done)
                done(written);
        });
}
