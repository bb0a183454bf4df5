#pragma once

#include "core/ProfileReportData.h"

#include <QImage>
#include <QSizeF>

#include <functional>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

// The profile report: the clinic's header and logo, the examinee's
// identity, the profile chart and, when asked for, the interpretation, a
// line for the clinician's name, signature and date, and the clinic's
// address and contact details in the footer. One page unless a long
// interpretation needs more. Laid out in twips
// like the windows, and painted straight onto any page (preview, printer,
// PDF) so that chart and text stay vector-sharp. Needs no window.
class ProfileReport
{
public:
    // The report's own page, in twips: 11000 wide with 440 on every side.
    static constexpr double PageWidth = 11000;
    static constexpr double Margin = 440;
    static constexpr double DetailHeight = 13267;
    static constexpr double FooterHeight = 1470;
    static constexpr double ReportFooterHeight = 30;
    // No text of the report is drawn smaller than this (9 pt), in twips.
    static constexpr int SmallestText = 180;

    ProfileReportData data;
    QImage logo;                              // drawn only when data.logo is set
    QSizeF chartSize;                         // the chart's own size in twips
    std::function<void(QPainter &)> drawChart;  // paints the chart in twips from (0, 0)

    // One page, or more when the interpretation does not fit under the
    // chart: it then goes on over further pages, each with the clinic's
    // header and the examinee's code and name.
    int pageCount() const;

    // Paints page `page` (from 0) onto a painter whose device is a whole A4
    // sheet of `pageSize` device units: the report's page is fitted onto it
    // by one uniform scale, so nothing is ever cut off.
    void paint(QPainter &painter, const QSizeF &pageSize, int page = 0) const;

    // Sets the device to A4 without margins and paints every page.
    // False when the device cannot be painted on.
    bool print(QPagedPaintDevice &device) const;

    // A page as a picture of an A4 sheet at the given resolution.
    QImage pageImage(int dotsPerInch, int page = 0) const;

    // The report as a PDF document (fonts embedded, text as text).
    QByteArray pdf() const;
};
