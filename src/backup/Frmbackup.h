#pragma once

#include "core/Backup.h"

#include <QWidget>

class BackgroundJob;

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// Backup and restore of the main database, reached from the exit window,
// where every way out of it ends the program, and from the settings, where
// closing it goes back to the program.
class Frmbackup : public QWidget
{
    Q_OBJECT
public:
    explicit Frmbackup(QWidget *parent = nullptr);

    // Applies the theme. False with the reason when the theme selection
    // cannot be read.
    bool load(QString *error);
    // Builds, loads and shows the window; a failed load is reported. When
    // endsProgram (the exit window's way), the program ends with the window
    // and after a failed load; otherwise the program goes on.
    static Frmbackup *open(bool endsProgram = true);
    bool endsProgram() const { return m_endsProgram; }
    void setEndsProgram(bool ends) { m_endsProgram = ends; }
    // The restore's question: what is replaced by what, and when the backup
    // was written (a count of -1: not read; a sealed backup is counted only
    // once opened with its passphrase).
    static QString restoreQuestion(int examineesNow, int examineesInBackup, bool sealed, const QDateTime &written);

    // The name the save dialog proposes: "Velora" + "در تاريخ" + the Persian
    // date (1403.1.1) + " ساعت)" + the time (h.mm) + ")" + ".mdbB" (".dump"
    // for a clinic on a server: PostgreSQL's custom format).
    QString defaultBackupName() const;
    // The folder both dialogs start in: "Back" under the program folder.
    static QString backupFolder();
    bool isCopying() const { return m_copying; }
    // The backup or restore running off the window's thread; its finished()
    // comes after the window has said how the copy ended.
    BackgroundJob *job() const { return m_job; }

    QPushButton *b1 = nullptr;               // chooses the backup target (save dialog)
    QLineEdit *Text1 = nullptr;              // backup target path
    QPushButton *VisualButtonEx2 = nullptr;  // "BACKUP": makes the backup
    QPushButton *b2 = nullptr;               // chooses the backup to restore (open dialog)
    QLineEdit *Text2 = nullptr;              // backup to restore
    QPushButton *VisualButtonEx3 = nullptr;  // "REASTOR": restores
    QPushButton *Command3 = nullptr;         // shows the help panel
    QPushButton *Command1 = nullptr;         // closes the window (Esc), ending the program; stops a backup
    QLabel *Label1 = nullptr;                // today's Persian date
    QLabel *Label2 = nullptr;                // the time, h.mm, every second
    QLabel *Label3 = nullptr;                // hidden copy of the date, for the file name
    QProgressBar *ProgressBar1 = nullptr;    // how far a copy has come
    QFrame *Frame1 = nullptr;                // help panel
    QPlainTextEdit *Text4 = nullptr;         // help text
    QPushButton *Command2 = nullptr;         // hides the help panel
    QTimer *Timer1 = nullptr;                // the clock
    QFrame *FrameKind = nullptr;             // the row beneath: which kind of backup
    QCheckBox *CheckEncrypt = nullptr;       // seal the backup with a passphrase
    QLabel *LabelKind = nullptr;             // which kind of backup the window makes

    static QString helpText();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showClock();
    void chooseTarget();
    void chooseBackup();
    void backup();
    void restore();
    // How far the copy has come, as the job reports it.
    void showProgress(qint64 done, qint64 total);
    void backupEnded(bool ok, const QString &error, const QString &target, bool sealed);
    void restoreEnded(Backup::RestoreResult result, const QString &error, const QString &backup, const QString &kept,
                      const QString &notice);
    void showRestoreRefusal(Backup::RestoreResult result, const QString &error);
    void setCopying(bool copying);
    void copyFailed(const QString &error);
    void showKind();
    // The passphrase a backup is sealed with: the clinic's (checked against
    // its hash) or, without one, typed twice. False when none was given.
    bool askBackupPassphrase(QByteArray *passphrase);

    bool m_copying = false;
    bool m_endsProgram = true;
    BackgroundJob *m_job = nullptr;
};
