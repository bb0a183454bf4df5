#include "reports/ReportViewer.h"

#include "core/AuditLog.h"
#include "core/FileWrite.h"
#include "core/PersianDate.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int PreviewDotsPerInch = 200;

void prepare(QPrinter &printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

} // namespace

ReportViewer::PrintDialog &ReportViewer::printDialog()
{
    static PrintDialog dialog = [](QPrinter &printer, QWidget *owner) {
        QPrintDialog box(&printer, owner);
        box.setWindowTitle(QStringLiteral("چاپ گزارش"));
        box.setOption(QAbstractPrintDialog::PrintToFile, true);
        return box.exec() == QDialog::Accepted;
    };
    return dialog;
}

QString &ReportViewer::documentsFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

ReportViewer::ReportViewer(const ProfileReport &report, QWidget *parent)
    : QWidget(parent, Qt::Window), m_report(report), m_printer(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    setObjectName(QStringLiteral("ReportViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("گزارش پروفايل ") + m_report.data.code);
    setFont(captionFont(11));
    prepare(*m_printer);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ReportTools"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto action = [&](const char *name, const QString &text, const QKeySequence &keys) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        bar->addAction(a);
        return a;
    };
    PrintReport = action("PrintReport", QStringLiteral("چاپ"), QKeySequence::Print);
    SaveAsPdf = action("SaveAsPdf", QStringLiteral("ذخيره به صورت PDF"), QKeySequence::Save);
    bar->addSeparator();
    ZoomIn = action("ZoomIn", QStringLiteral("بزرگ نمايي"), QKeySequence::ZoomIn);
    ZoomOut = action("ZoomOut", QStringLiteral("کوچک نمايي"), QKeySequence::ZoomOut);
    FitPage = action("FitPage", QStringLiteral("تمام صفحه"), QKeySequence());
    // The tool bar's buttons are reached by Tab too, not only by their keys,
    // and show a dark ring when they hold the focus.
    bar->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 3px; padding: 2px 6px; }"
                                      " QToolButton:hover { background-color: #dde6f3; }"
                                      " QToolButton:pressed { background-color: #c5d3ea; }"
                                      " QToolButton:focus { border-color: #1f2a44; }"));
    for (QAction *a : bar->actions())
        if (QWidget *w = bar->widgetForAction(a))
            w->setFocusPolicy(Qt::TabFocus);

    Preview = new QPrintPreviewWidget(m_printer.get(), this);
    Preview->setObjectName(QStringLiteral("Preview"));
    // The page is laid out from the left whatever the program's direction.
    Preview->setLayoutDirection(Qt::LeftToRight);
    // The preview records what is painted and plays it back, and its
    // playback loses the order of right-to-left runs in a line; it therefore
    // shows a picture of the page, drawn once. Printing and the PDF are
    // painted afresh, as vectors.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (m_pages.isEmpty()) {
            for (int page = 0; page < m_report.pageCount(); ++page)
                m_pages << m_report.pageImage(PreviewDotsPerInch, page);
        }
        QPainter painter(printer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int page = 0; page < m_pages.size(); ++page) {
            if (page > 0)
                printer->newPage();
            painter.drawImage(QRectF(0, 0, printer->width(), printer->height()), m_pages.at(page));
        }
    });
    Preview->fitInView();

    connect(PrintReport, &QAction::triggered, this, &ReportViewer::printReport);
    connect(SaveAsPdf, &QAction::triggered, this, &ReportViewer::saveAsPdf);
    connect(ZoomIn, &QAction::triggered, Preview, [this] { Preview->zoomIn(); });
    connect(ZoomOut, &QAction::triggered, Preview, [this] { Preview->zoomOut(); });
    connect(FitPage, &QAction::triggered, Preview, &QPrintPreviewWidget::fitInView);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(Preview, 1);
    resize(720, 900);
    Twips::keepOnScreen(this);
}

ReportViewer::~ReportViewer() = default;

ReportViewer *ReportViewer::showReport(const ProfileReport &report)
{
    auto *viewer = new ReportViewer(report);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

QString ReportViewer::suggestedPdfName() const
{
    QString date = PersianDate::text(QDate::currentDate(), 0);
    date.replace(QLatin1Char('/'), QLatin1Char('-'));
    // The code is digits only; anything else is left out of a file name.
    QString code;
    for (const QChar c : m_report.data.code)
        if (c.isLetterOrNumber())
            code += c;
    QString name = QStringLiteral("Velora-72 %1 %2").arg(code, date).simplified();
    if (!m_report.data.parent.isEmpty())
        name += QLatin1Char('-') + m_report.data.parent;
    name += QStringLiteral(".pdf");
    return QDir(documentsFolder()).filePath(name);
}

void ReportViewer::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer);
    printer.setDocName(m_report.data.title() + QLatin1Char(' ') + m_report.data.code);
    if (!printDialog()(printer, this))
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        prompts().message(this, QStringLiteral("گزارش چاپ نشد: چاپگر در دسترس نيست يا خطا داد."),
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
    bool paged = true;
    for (int page = 0; page < m_report.pageCount() && paged; ++page) {
        paged = page == 0 || printer.newPage();
        if (paged)
            m_report.paint(painter, QSizeF(printer.width(), printer.height()), page);
    }
    if (!painter.end() || !paged || printer.printerState() == QPrinter::Error)
        prompts().message(this, QStringLiteral("گزارش چاپ نشد: چاپگر خطا داد."), QStringLiteral("خطا"),
                          Prompts::Icon::Critical);
    else
        AuditLog::record(AuditLog::Action::ReportPrinted, m_report.data.code,
                         AuditLog::reportDetail(m_report.data.bothParentsCounted,
                                                !m_report.data.interpretation.isEmpty()));
}

void ReportViewer::saveAsPdf()
{
    QString path = prompts().saveFileName(this, QStringLiteral("ذخيره گزارش به صورت PDF"),
                                          QStringLiteral("PDF (*.pdf)"), suggestedPdfName());
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QLatin1String(".pdf");
    const QByteArray pdf = m_report.pdf();
    QString error;
    if (pdf.isEmpty())
        error = QStringLiteral("صفحه گزارش ساخته نشد");
    else if (FileWrite::replaceOutput(path, pdf, &error)) {
        AuditLog::record(AuditLog::Action::ReportPdf, m_report.data.code,
                         AuditLog::reportDetail(m_report.data.bothParentsCounted,
                                                !m_report.data.interpretation.isEmpty()));
        return prompts().notice(this, QStringLiteral("ذخيره شد"), 1000);
    }
    prompts().message(this, QStringLiteral("گزارش در فايل %1 ذخيره نشد.\n%2").arg(FileWrite::shown(path), error),
                      QStringLiteral("خطا"), Prompts::Icon::Critical);
}
