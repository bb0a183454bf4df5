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
// letters missing. Here every run of text is shaped by Qt (the same
// HarfBuzz shaping, the same font, so the page looks as the preview does)
// and handed to cairo together with its text, which cairo writes as the
// run's ActualText: what is copied or searched is the text that was drawn,
// in logical order. Lines, rectangles and paths stay vector.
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
