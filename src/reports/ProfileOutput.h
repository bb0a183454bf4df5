#pragma once

#include "core/DocxWriter.h"
#include "core/ProfileReportData.h"
#include "reports/ProfileReport.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;
class ReportViewer;

// What the two profile windows share when they print or export: the
// clinic's saved settings and logo, the report viewer, and the
// word-processor document.
namespace ProfileOutput {

// The clinic's saved settings for a report (the program's copy, see
// ClinicSettings). A failed read is reported, and the report is made
// without the clinic's details.
ClinicRecord clinic(QWidget *owner);
// The clinic logo as its file holds it now; null when there is none.
QImage logo();

// Fills the report and opens a viewer for it.
ReportViewer *showReport(const ProfileReportData &data, const QSizeF &chartSize,
                         const std::function<void(QPainter &)> &drawChart);

// The chart as a picture for the document and its picture file, at print
// resolution (288 dots per inch of the window's size), white background.
QImage chartPicture(const QSizeF &chartSize, const std::function<void(QPainter &)> &drawChart);

// The word-processor export: writes the chart picture to the program
// folder's picture file, writes a new .docx (the report as an editable
// document: header, identity table, picture, incomplete scales, the
// interpretation of `data` when it has one, room for a note, a line to
// sign, the clinic's address) into the documents folder without replacing
// any earlier one, opens it with the desktop's application for .docx, and
// tells the user which file it made. Returns the document's path, or an
// empty text when none was made (the reason was shown).
QString exportToWord(QWidget *owner, const QImage &picture, const QString &pictureFile, const ProfileReportData &data);

// What the document holds, without the picture (for tests and the benchmark).
DocxWriter::Document wordDocument(const ProfileReportData &data);

// The desktop's default application for a file: true when one was started.
// Tests replace it.
using DesktopOpener = std::function<bool(const QString &path)>;
DesktopOpener &desktopOpener();

// The base name of the documents, with whose profile it is:
// "Velora-72-پدر", then "Velora-72-پدر (2)" ...; "Velora-72" without a parent.
inline QString documentBaseName(const QString &parent = QString())
{
    return parent.isEmpty() ? QStringLiteral("Velora-72") : QStringLiteral("Velora-72-") + parent;
}

} // namespace ProfileOutput
