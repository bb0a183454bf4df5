#include "reports/ProfileOutput.h"

#include "core/AuditLog.h"
#include "core/DocxWriter.h"
#include "core/FileWrite.h"
#include "core/ProgramFolder.h"
#include "reports/ReportViewer.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"
#include "core/PersianText.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

namespace ProfileOutput {

ClinicRecord clinic(QWidget *owner)
{
    QString error;
    const ClinicRecord record = ClinicSettings::instance().record(&error);
    if (!error.isEmpty())
        prompts().message(owner, QStringLiteral("مشخصات کلينيک خوانده نشد:\n") + error, QStringLiteral("خطا"),
                          Prompts::Icon::Critical);
    return record;
}

QImage logo()
{
    // The logo keeps its .jpg name whatever it holds; read it by its content.
    QImageReader reader(ClinicSettings::logoFile());
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

ReportViewer *showReport(const ProfileReportData &data, const QSizeF &chartSize,
                         const std::function<void(QPainter &)> &drawChart)
{
    ProfileReport report;
    report.data = data;
    if (data.logo)
        report.logo = logo();
    report.chartSize = chartSize;
    report.drawChart = drawChart;
    return ReportViewer::showReport(report);
}

QImage chartPicture(const QSizeF &chartSize, const std::function<void(QPainter &)> &drawChart)
{
    // Three pixels for each of the window's: 288 dots per inch, and whole
    // pixels for both windows' sizes, so the picture keeps their proportions.
    constexpr double PixelsPerTwip = 3.0 / Twips::PerPixel;
    QImage image(qRound(chartSize.width() * PixelsPerTwip), qRound(chartSize.height() * PixelsPerTwip),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(PixelsPerTwip, PixelsPerTwip);
    drawChart(p);
    p.end();
    return image;
}

DesktopOpener &desktopOpener()
{
    static DesktopOpener opener = [](const QString &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

DocxWriter::Document wordDocument(const ProfileReportData &data)
{
    DocxWriter::Document document;
    document.clinicName = data.clinicName;
    document.subtitle = data.title();
    if (data.logo) {
        const QImage logoImage = logo();
        QByteArray png;
        QBuffer buffer(&png);
        if (!logoImage.isNull() && buffer.open(QIODevice::WriteOnly) && logoImage.save(&buffer, "PNG"))
            document.logo = {png, QStringLiteral("png"), logoImage.width(), logoImage.height()};
    }
    document.identity = {{data.codeWord, data.code},
                         {QStringLiteral("نام و نام خانوادگي"), data.fullName},
                         {QStringLiteral("سن"), data.age},
                         {QStringLiteral("جنس"), data.sex},
                         {QStringLiteral("تاهل"), data.maritalStatus},
                         {QStringLiteral("تحصيلات"), data.education},
                         {QStringLiteral("تعداد بدون پاسخ"), data.unanswered},
                         {QStringLiteral("تاريخ اجرا"), data.date}};
    if (!data.incompleteScales.isEmpty())
        document.incompleteScales = data.incompleteScales.split(QLatin1Char('\n'));
    // A text no clinician saved carries the same mark as on the printed page.
    document.text = data.interpretation.isEmpty() || !data.interpretationUnreviewed
                        ? data.interpretation
                        : ProfileReportData::unreviewedMark() + QStringLiteral("\r\n") + data.interpretation;
    document.noteCaption = QStringLiteral("يادداشت روانشناس:");
    document.signatureCaptions = {QStringLiteral("نام و نام خانوادگي روانشناس:"), QStringLiteral("امضا:"),
                                  QStringLiteral("تاريخ:")};
    document.clinicAddress = data.clinicAddress;
    document.clinicDetails = data.clinicDetails;
    // The program's own Persian family (SIL Open Font License, which allows
    // embedding) travels inside the document.
    for (const bool bold : {false, true}) {
        QFile file(bold ? QStringLiteral(":/fonts/VeloraVazirmatn-Bold.ttf")
                        : QStringLiteral(":/fonts/VeloraVazirmatn-Regular.ttf"));
        if (file.open(QIODevice::ReadOnly))
            (bold ? document.font.bold : document.font.regular) = file.readAll();
    }
    if (!document.font.regular.isEmpty())
        document.font.family = QStringLiteral("Velora Vazirmatn");
    return document;
}

QString exportToWord(QWidget *owner, const QImage &picture, const QString &pictureFile, const ProfileReportData &data)
{
    const QString title = QStringLiteral("خطا");
    // JPEG: the picture file carries the format its name says.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "JPEG", 92))
            jpeg.clear();
    }
    if (jpeg.isEmpty()) {
        prompts().message(owner, QStringLiteral("تصوير نمودار ساخته نشد؛ فايل Word ساخته نشد."), title,
                          Prompts::Icon::Critical);
        return QString();
    }
    QString error;
    const QString picturePath = ProgramFolder::file(pictureFile);
    if (!FileWrite::replaceOutput(picturePath, jpeg, &error))
        prompts().message(owner,
                          QStringLiteral("تصوير نمودار در اين مسير ذخيره نشد:\n%1\n%2")
                              .arg(QDir::toNativeSeparators(picturePath), error),
                          title, Prompts::Icon::Warning);

    DocxWriter::Document document = wordDocument(data);
    document.picture = {jpeg, QStringLiteral("jpeg"), picture.width(), picture.height()};
    const QString folder = ReportViewer::documentsFolder();
    const QString path = DocxWriter::writeNew(folder, documentBaseName(data.parent), document, &error);
    if (path.isEmpty()) {
        prompts().message(owner,
                          QStringLiteral("فايل Word ساخته نشد.\n%1\n%2")
                              .arg(FileWrite::shown(DocxWriter::freeName(folder, documentBaseName(data.parent), QStringLiteral("docx"))),
                                   error),
                          title, Prompts::Icon::Critical);
        return QString();
    }

    AuditLog::record(AuditLog::Action::ReportDocx, data.code,
                     AuditLog::reportDetail(data.bothParentsCounted, !data.interpretation.isEmpty()));
    // A path reads left to right inside the Persian message.
    const QString shown = PersianText::isolatedPath(path);
    const bool opened = desktopOpener()(path);
    const QString crlf = QStringLiteral("\r\n");
    prompts().message(owner, QStringLiteral(": فايل شما") + crlf + crlf + shown + crlf + crlf + QStringLiteral(". ساخته شد"),
                      QStringLiteral("پيام"), Prompts::Icon::Information);
    if (!opened)
        prompts().message(owner,
                          QStringLiteral("برنامه اي براي باز كردن فايل هاي Word روي اين رايانه نصب نيست.") + crlf
                              + QStringLiteral("فايل در اين مسير ذخيره شد:") + crlf + shown,
                          QStringLiteral("پيام"), Prompts::Icon::Warning);
    return path;
}

} // namespace ProfileOutput
