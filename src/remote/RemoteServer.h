#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// What the clinician needs to hand a session to the device: the link (also as
// a QR code), the PIN to type there once, and until when it works.
struct RemoteSessionInfo
{
    QString code;
    QString firstName;
    QString link;
    QString pin;
    QDateTime expires;
    bool plainHttp = false;   // served without TLS: the window warns
};

// The tablet page's server: one per program. It listens from the first
// session opened until the last one ends, and never after the program ends
// (it stops when the application is about to quit). A session belongs to one
// examinee; its link carries a random 128-bit token and works until the
// clinician ends it, the examinee finishes, or two hours pass. Five wrong PINs
// lock it. Answers go straight into the examinee's answer records.
//
// openSession, endSession and isListening are called on the GUI thread; the
// signals are emitted there too.
class RemoteServer : public QObject
{
    Q_OBJECT
public:
    enum EndReason { Finished, Ended, Expired, Locked };
    Q_ENUM(EndReason)

    static RemoteServer &instance();

    // Opens the examinee's session (or gives the one already open), starting
    // the server if it is not listening. False with a Persian *error when the
    // settings do not allow it, the examinee does not exist or the server
    // cannot listen.
    bool openSession(const QString &code, RemoteSessionInfo *info, QString *error);
    void endSession(const QString &code);
    bool isListening() const;

    // How long a session's link works (two hours).
    void setSessionLifetime(std::chrono::milliseconds lifetime);
    // Ends every session and stops listening.
    void stop();

    struct Private;

signals:
    void progress(const QString &code, int fatherAnswered, int motherAnswered);
    void sessionEnded(const QString &code, int reason);

private:
    RemoteServer();
    ~RemoteServer() override;
    void checkExpiry();
    void announceEnd(const QString &code, int reason);

    std::unique_ptr<Private> d;
    friend struct Private;
};
