#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QAuthenticator;
class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;

// Downloads one file over HTTP(S) into a local path, reports progress and
// errors through its events, and can be cancelled. Both programs place one on
// their download window to fetch the setup program.
//
// What it promises the host window:
// - DownloadFile returns only when the transfer has finished, failed or been
//   cancelled, and runs the window's events meanwhile, so buttons (Cancel)
//   and timers keep working;
// - a destination is left behind only after a complete transfer: a cancel,
//   every error and a body that ends short of its announced length remove it;
// - a password is handed to the server when it asks for one and goes
//   nowhere else (no message, no address shown, no log);
// - TLS errors always fail the transfer, and a redirect from HTTPS to HTTP is
//   refused.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    // Free bytes where a folder lives, or -1 when that cannot be told.
    // Replaceable so that a full disk can be shown without filling one.
    using FreeSpaceQuery = std::function<qint64(const QString &folder)>;

    explicit FileDownloader(QObject *parent = nullptr);
    ~FileDownloader() override;

    // True when the file arrived whole (DowloadComplete was raised).
    bool DownloadFile(const QString &strURL, const QString &strDestination,
                      const QString &UserName = QString(), const QString &Password = QString());
    // Stops the running transfer at the next chance: while the request is
    // pending or after the chunk being written. Safe from the event handlers.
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

    // Size of the pieces the body is written in.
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

private:
    void onReadyRead();
    void onFinished();
    void schedule();
    void process();
    void step();
    void onAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);
    bool checkAnswer();
    bool openDestination();
    void readChunks(bool toTheEnd);
    bool writeOut(const char *data, qint64 size);
    bool syncToDisk();
    void fail(const QString &message);
    void fileError(int number, const QString &description);
    void stopTransfer();
    bool finish();

    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QEventLoop *m_loop = nullptr;
    FreeSpaceQuery m_freeSpace;
    int m_stallTimeoutMs = 30000;

    QUrl m_url;
    QString m_destination;
    QString m_user;
    QString m_password;
    bool m_triedCredentials = false;
    QFile m_file;

    bool m_running = false;
    bool m_cancel = false;
    bool m_checked = false;     // the answer's status and length have been judged
    bool m_fileOpened = false;
    bool m_cleanEnd = false;    // the transfer ended without a network error
    bool m_replyFinished = false;
    bool m_scheduled = false;   // a queued process() is pending
    bool m_processing = false;  // process() is on the stack
    bool m_again = false;       // work arrived while process() was on the stack
    bool m_lengthKnown = false;
    qint64 m_received = 0;
    qint64 m_expected = 0;
};
