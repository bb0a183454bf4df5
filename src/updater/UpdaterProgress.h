#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class FileDownloaderIcon;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace Velora72update {

// The updater's one window, "Downloading File ... ": downloads the newest
// setup program into the updater's own folder, checks the maker's signature,
// starts it and ends. No database, no theme; only the addresses and the key
// of Velora-72.ini beside it.
class Progress : public QWidget
{
    Q_OBJECT
public:
    // folder: where the updater lives (its settings file and the download).
    explicit Progress(const QString &folder, QWidget *parent = nullptr);

    QString destination() const;

    // How the updater ends; tests replace it.
    static std::function<void()> &endProgram();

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
    void exitNow();
    void onProgress(const QString &percent);
    void onError(const QString &error);
    void finishDownload(const QString &partial, const QString &file, const QString &address,
                        const QString &publicKey);
    void setBar(int value);

    QString m_folder;
    bool m_ending = false;
    bool m_finishing = false;  // the signature of a finished download is being checked
};

} // namespace Velora72update
