#pragma once

#include <QDialog>

class FileDownloaderIcon;
class UpdateController;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// "Downloading File ... ": downloads the newest setup program into the
// program folder with a drawn bar and a percentage, checks the maker's
// signature, starts the setup program and ends Velora-72. The update
// controller does the work; this window starts it and shows what it says.
class Progress : public QDialog
{
    Q_OBJECT
public:
    explicit Progress(QWidget *parent = nullptr);

    // Where the setup program is saved: the program folder + its file name.
    QString destination() const;

    UpdateController *controller() const { return m_controller; }

    QPushButton *cmdUpdate = nullptr;       // "دانلود" / "انصراف"
    QPushButton *Command1 = nullptr;        // closes the window
    QFrame *Pic1 = nullptr;                 // white frame of the bar
    QFrame *I1 = nullptr;                   // the bar; its width is the progress
    QLabel *SkinLabel4 = nullptr;           // the percentage
    QLabel *SkinLabel3 = nullptr;           // program name
    QLabel *SkinLabel1 = nullptr;           // the maker's web address
    QLabel *SkinLabel2 = nullptr;           // the maker's e-mail address
    FileDownloaderIcon *FileDownloader = nullptr;
    QLineEdit *Text = nullptr;              // the setup program's address (hidden)
    QLabel *Label1 = nullptr;               // "Address File :" (hidden)

public slots:
    void done(int result) override;

private:
    void cmdUpdateClick();
    void onProgress(const QString &percent);
    void setBarTwips(int twips);
    void moveBusyBlock();

    UpdateController *m_controller = nullptr;
    QTimer *m_busy = nullptr;   // moves a block along the bar while no share can be shown
    int m_busyOffset = 0;
};
