#pragma once

#include "reports/ProfileReport.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QPrinter;
class QPrintPreviewWidget;

// A modeless window per report that shows the page as it will print, with
// zoom, and the two things a clinician does with it: print it, or save it as
// a PDF to send. Several may be open at once; each keeps its own copy of the
// report, so the profile window it came from may change or close meanwhile.
class ReportViewer : public QWidget
{
    Q_OBJECT
public:
    explicit ReportViewer(const ProfileReport &report, QWidget *parent = nullptr);
    ~ReportViewer() override;

    // Opens a new viewer for the report and shows it.
    static ReportViewer *showReport(const ProfileReport &report);

    const ProfileReport &report() const { return m_report; }
    // The file name the PDF dialog proposes: the examinee code and today's date.
    QString suggestedPdfName() const;

    // The system's print dialog: true when the user chose to print. Tests
    // replace it so that no real dialog opens.
    using PrintDialog = std::function<bool(QPrinter &printer, QWidget *owner)>;
    static PrintDialog &printDialog();
    // The folder the PDF dialog starts in (the user's documents folder).
    static QString &documentsFolder();

    void printReport();   // PrintReport
    void saveAsPdf();     // SaveAsPdf

    QPrintPreviewWidget *Preview = nullptr;
    QAction *PrintReport = nullptr;
    QAction *SaveAsPdf = nullptr;
    QAction *ZoomIn = nullptr;
    QAction *ZoomOut = nullptr;
    QAction *FitPage = nullptr;

private:
    ProfileReport m_report;
    std::unique_ptr<QPrinter> m_printer;   // the preview's page
    QList<QImage> m_pages;                 // what the preview shows, a picture per page
};
