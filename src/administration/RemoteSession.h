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
// stored here; the page writes the answers through the core. The window only
// shows the session: closing it leaves the session running (the sessions
// panel lists it, and shows this window again).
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
    // A device signed in: the PIN is used, and the QR code and PIN go.
    void setConnected();
    // An answer the device sent could not be stored.
    void setFailure(const QString &why);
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
    // The clinician pressed the end button.
    void endRequested();

private:
    QString m_code;
    bool m_running = false;
};

// Why a session ended (RemoteServer::EndReason), as the clinician reads it.
QString remoteEndedText(int reason);
