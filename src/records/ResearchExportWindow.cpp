#include "records/ResearchExportWindow.h"

#include "core/AuditLog.h"
#include "core/Database.h"
#include "widgets/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

QString exportResearch(QWidget *owner, const ExaminationFilter &filter, const QString &codeWord)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                  .filePath(QStringLiteral("Velora-72-research.csv"));
    QString path = prompts().saveFileName(owner, QStringLiteral("خروجي پژوهشي"),
                                          QStringLiteral("CSV (*.csv);;SPSS (*.sav)"), suggested);
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    // The file's ending (which the dialog gives from the type chosen) decides the format.
    const bool sav = QFileInfo(path).suffix().compare(QLatin1String("sav"), Qt::CaseInsensitive) == 0;

    QProgressDialog bar(QStringLiteral("در حال ساختن خروجي پژوهشي ..."), QStringLiteral("انصراف"), 0, 100, owner);
    bar.setWindowTitle(QStringLiteral("خروجي پژوهشي"));
    bar.setWindowModality(Qt::WindowModal);
    bar.setMinimumDuration(300);
    bar.setAutoClose(false);
    bar.setValue(0);
    ResearchExport::Options options;
    options.codeHead = codeWord;
    const ResearchExport::Progress progress = [&bar](qint64 done, qint64 total) {
        bar.setValue(total > 0 ? int(done * 100 / total) : 100);
        QCoreApplication::processEvents();
        return !bar.wasCanceled();
    };
    const ResearchExport::Outcome outcome =
        sav ? ResearchExport::exportSav(Database::mainPath(), filter, path, progress, options)
            : ResearchExport::exportCsv(Database::mainPath(), filter, path, progress, options);
    bar.close();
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
