#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QSizeF>
#include <QString>

#include <memory>

class CairoPdfEngine;

// A paint device that writes a PDF with cairo, into memory. Qt's own PDF
// writer records the shaped Persian glyphs without the text behind them, so
// a viewer, pdftotext or a screen reader gets presentation forms with
// letters missing. Here Qt still lays the page out (the same lines, breaks
// and places as the preview), but every run of text it draws is shaped and
// shown by pango on the program's own font file: pango hands cairo the
// glyphs together with their clusters and text, and cairo's PDF maps each
// glyph back to its letters. What is copied or searched is the text that
// was drawn, in logical order. Lines, rectangles and paths stay vector.
//
// The device's unit is the PDF point; each page is `pageSize` points.
class CairoPdf : public QPaintDevice
{
public:
    explicit CairoPdf(const QSizeF &pageSize, const QString &title = QString());
    ~CairoPdf() override;

    QPaintEngine *paintEngine() const override;

    // Ends the current page and starts the next; only while a painter is active.
    bool newPage();
    // The finished document, once the painter has ended; empty on failure.
    QByteArray data() const { return m_data; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class CairoPdfEngine;
    QSizeF m_pageSize;
    QString m_title;
    QByteArray m_data;
    std::unique_ptr<CairoPdfEngine> m_engine;
};
