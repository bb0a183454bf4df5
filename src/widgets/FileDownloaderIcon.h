#pragma once

#include "core/FileDownloader.h"

#include <QWidget>

// The downloader as it sits on a download window: a fixed 1020 x 945-twip
// icon standing for the downloader doing the work (the update controller's).
class FileDownloaderIcon : public QWidget
{
    Q_OBJECT
public:
    FileDownloaderIcon(::FileDownloader *engine, QWidget *parent);

    ::FileDownloader *engine() const { return m_engine; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ::FileDownloader *m_engine;
};
