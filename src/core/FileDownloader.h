#pragma once

#include <QFile>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

// Downloads one file over HTTP(S) into a local path, reports progress and
// errors through its events, and can be cancelled. The update controller
// owns one and both programs' download windows show what it reports.
//
// The work is driven by the reply's own signals on the caller's thread:
// start() returns at once, and finished() says how the transfer ended.
//
// What it promises its owner:
// - a destination is left behind only after a complete transfer: a cancel,
//   every error and a body that ends short of its announced length remove it;
// - the closing events (DownloadErrors, DowloadComplete, finished) come after
//   the transfer has been torn down, so a handler may open a modal box there;
//   a handler of DownloadProgress may call Cancel;
// - a password is handed to the server when it asks for one and goes
//   nowhere else (no message, no address shown, no log);
// - TLS errors always fail the transfer, and a redirect from HTTPS to HTTP is
//   refused.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Complete, Failed, Cancelled };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QString error;   // the DownloadErrors text when failed
        bool complete() const { return outcome == Outcome::Complete; }
    };

    // Free bytes where a folder lives, or -1 when that cannot be told.
    // Replaceable so that a full disk can be shown without filling one.
    using FreeSpaceQuery = std::function<qint64(const QString &folder)>;

    explicit FileDownloader(QObject *parent = nullptr);
    ~FileDownloader() override;

    // Starts a download; false (and nothing raised) while one is running.
    // Every started download ends with exactly one finished().
    bool start(const QString &strURL, const QString &strDestination, const QString &UserName = QString(),
               const QString &Password = QString());
    // Stops the running transfer at once and removes its file; finished()
    // says Cancelled and no other event follows. Nothing when idle.
    void Cancel();

    bool isDownloading() const { return m_running; }
    qint64 bytesReceived() const { return m_received; }
    // -1 while the server has not announced a length (or never does).
    qint64 expectedLength() const { return m_lengthKnown ? m_expected : -1; }

    void setFreeSpaceQuery(FreeSpaceQuery query);
    static qint64 freeSpaceOf(const QString &folder);
    // A transfer that receives nothing for this long fails (default 30 s).
    void setStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }

    // received / expected as a whole percentage, halves going to the even
    // neighbour (1024 of 2500 -> 41, 1250 of 2500 -> 50, 5 of 1000 -> 0).
    static qint64 percent(qint64 received, qint64 expected);

    // The body is written and reported in pieces of 1 KiB. The download
    // windows show the percentage after every piece, so the steps a user sees
    // on a small file (41 %, 82 %, 100 % of 2500 bytes) follow from this size;
    // a setup program of tens of megabytes still costs only a few thousand
    // writes per second of a fast line, far below what a disk takes.
    static constexpr int ChunkSize = 1024;

signals:
    void DownloadErrors(const QString &strError);
    void DownloadEvents(const QString &strEvent);
    // (sic) the name the download windows have always listened to.
    void DowloadComplete();
    // The percentage received as the text of a whole number, after every
    // chunk. An empty text when the server announced no length: the host then
    // shows the transfer as busy rather than as a share.
    void DownloadProgress(const QString &intPercent);
    // The one end of every started download, after the events above.
    void finished(const FileDownloader::Result &result);

private:
    void onReadyRead();
    void onFinished();
    void onAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);
    bool checkAnswer();
    bool openDestination();
    bool readChunks(bool toTheEnd);
    bool writeOut(const char *data, qint64 size);
    bool syncToDisk();
    void fail(const QString &message);
    void fileError(int number, const QString &description);
    void tearDown();
    void complete(bool cleanEnd);
    void end(const Result &result);

    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    FreeSpaceQuery m_freeSpace;
    int m_stallTimeoutMs = 30000;

    QUrl m_url;
    QString m_destination;
    QString m_user;
    QString m_password;
    bool m_triedCredentials = false;
    QFile m_file;

    bool m_running = false;
    bool m_lengthKnown = false;
    qint64 m_received = 0;
    qint64 m_expected = 0;
};

Q_DECLARE_METATYPE(FileDownloader::Result)
