// The printed report and the word-processor export, timed beside a bare
// QPdfWriter page with one line of text, measured in the same run, and a bare
// page of the report's own PDF writer (cairo and pango) with the same line.
//   preview: from the press of "پرينت بدون تفسير" to the viewer showing the page
//   pdf:     one report saved as a PDF (and its size, without a logo)
//   docx:    one word-processor export (picture file and document)
// Targets: preview <= 300 ms, pdf <= 200 ms and <= 300 KB, docx <= 100 ms.
//
// `bench_reports FOLDER` instead writes sample reports (both windows, with and
// without the interpretation, with a logo) and documents into FOLDER, to be
// looked at (pdftoppm -png, LibreOffice).
#include "fonts.h"
#include "reports/CairoPdf.h"
#include "reports/FrmNemudar.h"
#include "reports/FrmNemudar1.h"
#include "reports/ProfileOutput.h"
#include "reports/ReportViewer.h"
#include "scoringwindow/FrmkLID.h"
#include "shell/Frm1.h"
#include "shell/SettingsPanel.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/WindowLinks.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeRuns(int runs, const std::function<void()> &what)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        what();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Fonts::install();
    // The scoring window opens the profile windows as the program wires them.
    WindowLinks links;
    QApplication::setFont(QFont(Fonts::family(), 10));
    ScriptedPrompts *prompts = ScriptedPrompts::install();
    TestFolder folder;
    QTemporaryDir documents;
    ReportViewer::documentsFolder() = documents.path();
    ProfileOutput::desktopOpener() = [](const QString &) { return true; };
    folder.addIdentity(QStringLiteral("101"));
    folder.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("101"), QStringList(72, QStringLiteral("5")));
    folder.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("101"), QStringList(72, QStringLiteral("2")));

    QString error;
    auto *main = new Frm1;
    if (!main->load(&error))
        return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
    auto *scoring = new FrmkLID;
    if (!scoring->load(&error))
        return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
    scoring->show();
    prompts->inputs.enqueue(QStringLiteral("101"));
    scoring->Command1->click();
    scoring->Command5->click();
    FrmNemudar1 *single = FrmNemudar1::instance();
    if (!single)
        return 1;
    if (!QTest::qWaitForWindowExposed(single))
        return 1;

    if (argc > 1) {
        const QString out = QString::fromLocal8Bit(argv[1]);
        QDir().mkpath(out);
        ReportViewer::documentsFolder() = out;
        const auto save = [&](ReportViewer *viewer, const QString &name) {
            prompts->files.enqueue(QDir(out).filePath(name));
            viewer->saveAsPdf();
        };
        save(single->printWithoutInterpretation(), QStringLiteral("father-without.pdf"));
        save(single->printWithInterpretation(), QStringLiteral("father-with.pdf"));
        single->exportToWord();
        // With a logo: a drawn stand-in picture as the clinic's logo file.
        QImage logo(300, 280, QImage::Format_RGB32);
        logo.fill(QColor(40, 90, 160));
        {
            QPainter p(&logo);
            p.setPen(Qt::white);
            p.setFont(QFont(Fonts::family(), 40, QFont::Bold));
            p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("آرم"));
        }
        logo.save(Frm1::logoFile(), "JPEG");
        main->loadLogo();
        main->Frame8->Check1->setChecked(true);
        scoring->Command6->click();
        FrmNemudar *couple = FrmNemudar::instance();
        save(couple->printReport(), QStringLiteral("couple-logo.pdf"));
        couple->exportToWord();
        scoring->Cmdnm->click();
        ReportViewer *viewer = single->printWithInterpretation();
        save(viewer, QStringLiteral("mother-with-logo.pdf"));
        // How the viewer and the window look once the report is out.
        if (QTest::qWaitForWindowExposed(viewer)) {
            QTest::qWait(300);
            viewer->grab().save(QDir(out).filePath(QStringLiteral("viewer.png")));
            single->grab().save(QDir(out).filePath(QStringLiteral("window-after.png")));
        }
        for (const auto &shown : std::as_const(prompts->shown))
            std::printf("%s: %s\n", qPrintable(shown.kind), qPrintable(shown.text));
        return 0;
    }

    const int runs = 15;

    // Bare floor: one line of text on an A4 PDF page.
    const double bare = timeRuns(runs, [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter p(&writer);
        p.setFont(QFont(Fonts::family(), 12));
        p.drawText(QPointF(500, 500), QStringLiteral("Velora-72 گزارش"));
    });

    // The same line through the report's PDF writer: its fixed cost (the
    // first run also sets up pango's fonts, the median leaves that out).
    const double bareCairo = timeRuns(runs, [] {
        CairoPdf device(QPageSize(QPageSize::A4).size(QPageSize::Point));
        QPainter p(&device);
        QFont font(Fonts::family());
        font.setPixelSize(12);
        p.setFont(font);
        p.drawText(QPointF(50, 50), QStringLiteral("Velora-72 گزارش"));
        p.end();
        if (device.data().isEmpty())
            std::fprintf(stderr, "the bare cairo page is empty\n");
    });

    const double preview = timeRuns(runs, [&] {
        single->Cmdprint->click();
        ReportViewer *viewer = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<ReportViewer *>(w); v && v->isVisible())
                viewer = v;
        if (viewer && QTest::qWaitForWindowExposed(viewer))
            viewer->Preview->grab();   // the page painted
        if (!viewer || viewer->Preview->pageCount() != 1)
            std::fprintf(stderr, "the preview shows no page\n");   // the page painted
        delete viewer;
    });

    single->Command1->click();   // the report with the interpretation
    ReportViewer *withText = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<ReportViewer *>(w))
            withText = v;
    qint64 size = 0;
    const double pdf = timeRuns(runs, [&] {
        prompts->files.enqueue(documents.filePath(QStringLiteral("report.pdf")));
        withText->saveAsPdf();
        size = QFileInfo(documents.filePath(QStringLiteral("report.pdf"))).size();
    });

    const double picture = timeRuns(runs, [&] { withText->report().pageImage(200); });
    const double docx = timeRuns(runs, [&] { single->exportToWord(); });

    std::printf("documents written: %lld\n",
                qlonglong(QDir(documents.path()).entryList({QStringLiteral("*.docx")}).size()));
    std::printf("bare QPdfWriter page, one line: median %.1f ms\n", bare);
    std::printf("bare cairo page, one line:      median %.1f ms\n", bareCairo);
    std::printf("preview from the press:         median %.1f ms (target <= 300)\n", preview);
    std::printf("report saved as PDF:            median %.1f ms (target <= 200), %lld KB (target <= 300)\n",
                pdf, size / 1024);
    std::printf("  the preview page picture alone: median %.1f ms\n", picture);
    std::printf("word-processor export (.docx):  median %.1f ms (target <= 100)\n", docx);
    std::printf("ratios to the bare page: preview %.1fx, pdf %.1fx, docx %.1fx\n", preview / bare, pdf / bare,
                docx / bare);
    return 0;
}
