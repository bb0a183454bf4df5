#pragma once

#include "core/FileDownloader.h"
#include "core/UpdateRelease.h"

#include <QMetaType>
#include <QObject>
#include <QString>

struct UpdateSource;

// The whole road of one update, without a window: the version check, the
// download of the setup program under its temporary name, its checks against
// the maker's signed manifest, the start of it and the end of the program.
// Both programs' download windows and the update-check window are views of
// it: they start it, show what it reports and may cancel it.
//
// Everything runs on the caller's thread, driven by the network replies'
// signals; only the hash of the finished download is computed on a pool
// thread. Nothing here waits in a loop of its own: every call returns at once
// and the answer comes by signal.
class UpdateController : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Idle,
        Checking,      // the version file is being read
        Downloading,
        Verifying,     // the manifest is fetched and the download checked against it
        Ended,         // the setup program runs and the program was told to end
    };
    Q_ENUM(State)

    enum class Outcome {
        Started,         // checked, started, and the program ends
        Cancelled,
        NotStarted,      // the settings do not allow a download (server, key, file name)
        DownloadFailed,  // the downloader's own text
        Refused,         // the download did not pass its checks and was deleted
        StartFailed,     // checked, but the setup program could not be started
    };
    struct Result
    {
        Outcome outcome = Outcome::Cancelled;
        // What the window shows for it, in the words it has always shown;
        // empty for Started and Cancelled.
        QString message;
        bool failed() const { return !message.isEmpty(); }
    };

    enum class Answer {
        Newer,          // the version file announces a newer version
        Latest,         // it does not (or holds no number)
        Offline,        // the system says the computer is offline; nothing was asked
        InvalidServer,  // the settings name no usable server; nothing was asked
        Unreachable,    // the version file could not be read
    };
    struct VersionCheck
    {
        Answer answer = Answer::Latest;
        QString message;   // Persian, for every answer but Newer
    };

    explicit UpdateController(QObject *parent = nullptr);
    ~UpdateController() override;

    ::FileDownloader *downloader() const { return m_downloader; }
    State state() const { return m_state; }
    bool isBusy() const { return m_state == State::Checking || m_state == State::Downloading || m_state == State::Verifying; }

    // Reads the version file named by source; versionChecked() answers,
    // at once when nothing needs asking. Ignored while busy.
    void checkVersion(const UpdateSource &source);

    // Downloads address into a temporary name beside destination, checks it
    // against the manifest signed with source's key, gives it destination's
    // name, starts it and ends the program. finished() says how it went,
    // at once when the settings do not allow a download. Ignored while busy.
    void update(const UpdateSource &source, const QString &address, const QString &destination);

    // Stops whatever runs; a download's file goes with it. A running update
    // then ends with Cancelled; a version check ends without an answer.
    void cancel();

    // Ends the program at once (the updater's exit button), a running
    // download included.
    void endProgram();

    // Removes what killed downloads into destination left behind.
    static void removeLeftovers(const QString &destination);

signals:
    void stateChanged(UpdateController::State state);
    // The downloader's percentage text; empty when the server announced no length.
    void progress(const QString &percent);
    // The download passed its checks and carries its final name; the setup
    // program starts when the handlers return (a window tells the user in a
    // modal box first) unless one of them cancelled.
    void accepted(const QString &setupProgram);
    // Every failure, with the text the window shows; finished() follows.
    void failed(const QString &message);
    // The one end of every update().
    void finished(const UpdateController::Result &result);
    void versionChecked(const UpdateController::VersionCheck &check);

private:
    void onDownloaded(const FileDownloader::Result &result);
    void fetchPublished();
    void verify();
    void onVerified(const UpdateRelease::Check &check);
    void finish(Outcome outcome, const QString &message = QString());
    void setState(State state);
    QObject *freshWork();
    void dropWork();

    ::FileDownloader *m_downloader = nullptr;
    // Owns the fetches and the hash watcher of the running step: deleting it
    // drops them unanswered.
    QObject *m_work = nullptr;
    State m_state = State::Idle;
    QString m_address;
    QString m_destination;
    QString m_partial;
    QString m_publicKey;
    UpdateRelease::Published m_published;
};

Q_DECLARE_METATYPE(UpdateController::Result)
Q_DECLARE_METATYPE(UpdateController::VersionCheck)
