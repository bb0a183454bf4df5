#include "scoring/ResearchExportWindow.h"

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
                                          QStringLiteral("CSV (*.csv)"), suggested);
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");

    QProgressDialog bar(QStringLiteral("در حال ساختن خروجي پژوهشي ..."), QStringLiteral("انصراف"), 0, 100, owner);
    bar.setWindowTitle(QStringLiteral("خروجي پژوهشي"));
    bar.setWindowModality(Qt::WindowModal);
    bar.setMinimumDuration(300);
    bar.setAutoClose(false);
    bar.setValue(0);
    ResearchExport::Options options;
    options.codeHead = codeWord;
    const ResearchExport::Outcome outcome = ResearchExport::exportCsv(
        Database::mainPath(), filter, path,
        [&bar](qint64 done, qint64 total) {
            bar.setValue(total > 0 ? int(done * 100 / total) : 100);
            QCoreApplication::processEvents();
            return !bar.wasCanceled();
        },
        options);
    bar.close();
    if (outcome.cancelled) {
        prompts().notice(owner, QStringLiteral("خروجي پژوهشي لغو شد"));
        return QString();
    }
    if (!outcome.ok) {
        prompts().message(owner, outcome.error, QStringLiteral("خطا"), Prompts::Icon::Critical);
        return QString();
    }
    prompts().message(owner,
                      QStringLiteral("خروجي پژوهشي %1 آزمودني نوشته شد:\n%2\nخلاصه گروه ها:\n%3")
                          .arg(outcome.examinees)
                          .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(outcome.summaryFile)),
                      QStringLiteral("پيام"), Prompts::Icon::Information);
    return path;
}
