#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
struct RemoteSessionInfo;

// The clinician's view of a questionnaire answered on a tablet or phone: the
// link as a QR code and as text, the PIN the parent types on the page, how
// far each parent has come, and the button that ends the session. Nothing is
// stored here; the page writes the answers through the core.
class RemoteSession : public QDialog
{
    Q_OBJECT
public:
    explicit RemoteSession(QWidget *parent = nullptr);
    ~RemoteSession() override;

    // Applies the theme. False with *error when the theme selection cannot be read.
    bool load(QString *error);

    void setInfo(const RemoteSessionInfo &info);
    void setProgress(int fatherAnswered, int motherAnswered);
    // The page answers no more: the QR code and the PIN go, the reason stays.
    void setEnded(const QString &why);
    bool isRunning() const { return m_running; }
    QString code() const { return m_code; }

    QLabel *RemoteName = nullptr;     // the examinee's first name and code
    QLabel *RemoteQr = nullptr;       // the link as a QR code
    QLabel *RemoteLink = nullptr;     // the link as text, selectable
    QLabel *RemotePin = nullptr;      // the six-digit PIN
    QLabel *RemoteExpiry = nullptr;   // until when the link works
    QLabel *RemoteProgress = nullptr; // "۳۸ از ۷۲" for each parent
    QLabel *RemoteWarning = nullptr;  // plain HTTP: only on a trusted network
    QLabel *RemoteState = nullptr;    // running, or why it ended
    QPushButton *CmdRemoteEnd = nullptr;

signals:
    // The clinician ended the session (the button, or closing the window).
    void endRequested();

public slots:
    // Esc: the same as closing the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // True when the window may close: a running session is ended first,
    // if the clinician agrees.
    bool mayClose();

    QString m_code;
    bool m_running = false;
};

// The test window's "پاسخ روي تبلت يا گوشي": opens a session on the examinee
// and shows its window beside the test window (not modal, so the test window
// can follow the answers). A second press brings the open window forward.
// Null after telling the user why no session could be opened.
RemoteSession *openRemoteSession(QWidget *testWindow, const QString &code);
