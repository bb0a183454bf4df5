#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// What the clinician needs to hand a session to the device: the link (also as
// a QR code), the PIN to type there once, and until when it works; and how
// far the session has come.
struct RemoteSessionInfo
{
    QString code;
    QString firstName;
    QString link;
    QString pin;              // empty once a device has signed in with it
    QDateTime expires;
    bool plainHttp = false;   // served without TLS: the window warns
    bool connected = false;   // a device has signed in
    int fatherAnswered = -1;  // -1 until the device's first read or answer
    int motherAnswered = -1;
};

// The tablet page's server: one per program, serving every session at once,
// each keyed by its link's random 128-bit token. It starts listening with the
// first session and goes on until the program ends (it stops when the
// application is about to quit), so that a device holding an ended link is
// always told so by the page itself. A session belongs to one examinee; its
// link works until the clinician ends it, the examinee finishes, or two hours
// pass. Five wrong PINs lock it. Answers go straight into the examinee's
// answer records, each with its row in the log in the same transaction.
//
// The sessions' lock is never held across a database call: the request
// threads hand reads and writes to the store's thread and wait for it there,
// so the GUI thread, which takes the same lock, never waits on a slow write.
// The end of a session is announced after the store's thread has finished
// whatever write it was doing: once sessionEnded reaches the GUI, nothing
// more of that session is stored.
//
// Everything public is called on the GUI thread; the signals are emitted there.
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
    // Ends the examinee's open session: the link answers "ended" at once;
    // sessionEnded follows once no write of it can still be under way.
    void endSession(const QString &code);
    bool isListening() const;
    // The examinee has a session open, or one whose end is not yet settled
    // (a write of it may still land): the test window stays closed to him.
    bool hasSession(const QString &code) const;
    // The open sessions, in the order they were opened.
    QList<RemoteSessionInfo> sessions() const;
    bool session(const QString &code, RemoteSessionInfo *info) const;

    // How long a session's link works (two hours).
    void setSessionLifetime(std::chrono::milliseconds lifetime);
    // Ends every session and stops listening.
    void stop();

    struct Private;

signals:
    void progress(const QString &code, int fatherAnswered, int motherAnswered);
    void sessionEnded(const QString &code, int reason);
    // A device signed in with the PIN: the PIN is used and goes from view.
    void signedIn(const QString &code);
    // An answer the device sent could not be stored (a full disk, a lost
    // server): the device is told, and so is the clinician.
    void storeFailed(const QString &code, const QString &why);

private:
    RemoteServer();
    ~RemoteServer() override;
    void checkExpiry();

    std::unique_ptr<Private> d;
    friend struct Private;
};
