#pragma once

#include <QString>
#include <QWidget>

class FileDownloaderIcon;
class UpdateController;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace Velora72update {

// The updater's one window, "Downloading File ... ": downloads the newest
// setup program into the updater's own folder, checks the maker's signature,
// starts it and ends. No database, no theme; only the addresses and the key
// of Velora-72.ini beside it. The update controller does the work; this
// window starts it and shows what it says.
class Progress : public QWidget
{
    Q_OBJECT
public:
    // folder: where the updater lives (its settings file and the download).
    explicit Progress(const QString &folder, QWidget *parent = nullptr);

    QString destination() const;

    UpdateController *controller() const { return m_controller; }

    QProgressBar *ProgressBar = nullptr;
    QPushButton *cmdUpdate = nullptr;    // "دانلود" / "انصراف"
    QPushButton *Command1 = nullptr;     // ends the updater at once
    QLabel *Label3 = nullptr;            // title
    QLabel *Label4 = nullptr;            // the percentage, refreshed every second
    QLabel *Label2_0 = nullptr;          // the maker's e-mail address
    QLabel *Label2_1 = nullptr;          // the maker's web address
    QTimer *Timer1 = nullptr;            // refreshes Label4
    FileDownloaderIcon *FileDownloader = nullptr;
    QLineEdit *Text = nullptr;           // the setup program's address (hidden)
    QLabel *Label1 = nullptr;            // "Address File :" (hidden)

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void cmdUpdateClick();
    void onProgress(const QString &percent);
    void setBar(int value);

    QString m_folder;
    UpdateController *m_controller = nullptr;
};

} // namespace Velora72update
