#include "core/FileDownloader.h"

#include "platform/SystemFile.h"

#include <QAuthenticator>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>

#include <cerrno>
#include <system_error>


namespace {

// A body of announced length is kept to at most this much unread: it streams
// to the disk and is never held whole, whatever the size of the file.
constexpr qint64 ReadBufferSize = 256 * 1024;

} // namespace

FileDownloader::FileDownloader(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_freeSpace(&FileDownloader::freeSpaceOf)
{
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
            &FileDownloader::onAuthentication);
}

FileDownloader::~FileDownloader()
{
    // Gone with its window: the transfer stops and leaves no file, quietly.
    if (m_running)
        tearDown();
}

void FileDownloader::setFreeSpaceQuery(FreeSpaceQuery query)
{
    m_freeSpace = query ? std::move(query) : FreeSpaceQuery(&FileDownloader::freeSpaceOf);
}

qint64 FileDownloader::freeSpaceOf(const QString &folder)
{
    // The folder may not exist yet: ask about the nearest one that does.
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return -1;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

qint64 FileDownloader::percent(qint64 received, qint64 expected)
{
    if (expected <= 0)
        return 0;
    // Exact integer arithmetic: 64-bit counts stay exact far beyond 2 GB.
    const qint64 scaled = received * 100;
    qint64 whole = scaled / expected;
    const qint64 twiceRest = (scaled % expected) * 2;
    if (twiceRest > expected || (twiceRest == expected && (whole % 2) != 0))
        ++whole;
    return whole;
}

bool FileDownloader::start(const QString &strURL, const QString &strDestination, const QString &UserName,
                           const QString &Password)
{
    if (m_running)
        return false;
    m_running = true;
    m_lengthKnown = false;
    m_received = 0;
    m_expected = 0;
    m_triedCredentials = false;
    m_url = QUrl(strURL);
    m_destination = strDestination;
    m_user = UserName;
    m_password = Password;

    emit DownloadEvents(QStringLiteral("Getting file information"));
    if (!m_running)
        return true; // cancelled by a handler of the event: finished() has said so

    // Credentials of an earlier download are not kept: each call offers its own.
    m_manager->clearAccessCache();
    QNetworkRequest request(m_url);
    request.setRawHeader("Range", "bytes=0-");
    // The announced length must be the length of what is written: no
    // transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_stallTimeoutMs);
    m_reply = m_manager->get(request);
    // Certificate problems are never ignored: the reply fails with them.
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownloader::onFinished);
    return true;
}

void FileDownloader::Cancel()
{
    if (!m_running)
        return;
    tearDown();
    end({Outcome::Cancelled, QString()});
}

void FileDownloader::onAuthentication(QNetworkReply *, QAuthenticator *authenticator)
{
    // Offer the credentials once; a second request for them means they were
    // refused, and the answer then ends as 401.
    if (m_triedCredentials || m_user.isEmpty())
        return;
    m_triedCredentials = true;
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
}

void FileDownloader::onReadyRead()
{
    if (!m_reply)
        return;
    // The answer is judged once, as soon as its status is known; the body
    // then goes to the file in whole chunks while it arrives.
    if (!m_file.isOpen()) {
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || !checkAnswer())
            return;
    }
    readChunks(false);
}

void FileDownloader::onFinished()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    if (!m_file.isOpen()) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            switch (reply->error()) {
            case QNetworkReply::ConnectionRefusedError:
            case QNetworkReply::HostNotFoundError:
            case QNetworkReply::RemoteHostClosedError:
            case QNetworkReply::TemporaryNetworkFailureError:
            case QNetworkReply::NetworkSessionFailedError:
            case QNetworkReply::UnknownNetworkError:
                fail(QStringLiteral("Cannot establish connection."));
                break;
            default:
                // TLS failures, a refused insecure redirect, a timeout: say what
                // happened in the network library's own words.
                fail(QStringLiteral("Error: ") + reply->errorString() + QStringLiteral(" occurred."));
                break;
            }
            return;
        }
        if (!checkAnswer())
            return;
    }
    const bool cleanEnd = reply->error() == QNetworkReply::NoError;
    if (!readChunks(true))
        return;
    // The last, empty read of the body reports too.
    emit DownloadProgress(m_lengthKnown ? QString::number(percent(m_received, m_expected)) : QString());
    if (!m_reply)
        return; // cancelled from that report
    complete(cleanEnd);
}

bool FileDownloader::checkAnswer()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (status) {
    case 200:
    case 206:
        break;
    case 204:
        fail(QStringLiteral("Nothing to download!"));
        return false;
    case 401:
        fail(QStringLiteral("Authorization failed!"));
        return false;
    case 404:
        fail(QStringLiteral("The file, \"") + m_url.toString(QUrl::RemovePassword)
             + QStringLiteral("\" was not found!"));
        return false;
    default: {
        // A redirect that was not followed: the only ones refused are those
        // from HTTPS down to plain HTTP.
        const QUrl target = QUrl::fromEncoded(m_reply->rawHeader("Location"));
        if (status >= 300 && status < 400 && target.isValid()) {
            fail(QStringLiteral("Error: redirect to a less secure address refused (")
                 + m_url.resolved(target).toString(QUrl::RemoveUserInfo) + QStringLiteral(") occurred."));
            return false;
        }
        QString line = QStringLiteral("HTTP/1.1 ") + QString::number(status);
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (!reason.isEmpty())
            line += QLatin1Char(' ') + reason;
        fail(QStringLiteral("The server returned the following response:\n\n") + line);
        return false;
    }
    }

    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_lengthKnown = length.isValid();
    m_expected = m_lengthKnown ? length.toLongLong() : 0;
    // Only a body whose end the network library can count gets a bounded
    // buffer: with none, a buffer that is full when the server closes the
    // connection hides the close, and the transfer then hangs until its
    // stall timeout. Without a length the body is still written out at every
    // arrival, so what waits in memory stays small while the disk keeps up.
    if (m_lengthKnown)
        m_reply->setReadBufferSize(ReadBufferSize);
    if (m_lengthKnown && m_expected <= 0) {
        // An announced empty body is not a setup program.
        fail(QStringLiteral("Nothing to download!"));
        return false;
    }
    if (m_lengthKnown) {
        const qint64 free = m_freeSpace(QFileInfo(m_destination).absolutePath());
        if (free >= 0 && free < m_expected) {
            fail(QStringLiteral("There is not enough free space on disk for this file."));
            return false;
        }
    }
    return openDestination();
}

bool FileDownloader::openDestination()
{
    const QFileInfo destination(m_destination);
    const QString folder = destination.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        fileError(QFileDevice::OpenError, QStringLiteral("Path not found: ") + QDir::toNativeSeparators(folder));
        return false;
    }
    // An existing file of that name is replaced; the new one is the owner's alone.
    if (destination.exists() && !QFile::remove(m_destination)) {
        fileError(QFileDevice::RemoveError, QStringLiteral("Permission denied: ")
                                                 + QDir::toNativeSeparators(m_destination));
        return false;
    }
    m_file.setFileName(m_destination);
    // Unbuffered: every piece goes to the system at once, so a refused write
    // is seen with the system's own reason (see writeOut).
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fileError(m_file.error(), m_file.errorString());
        return false;
    }
    return true;
}

bool FileDownloader::readChunks(bool toTheEnd)
{
    char chunk[ChunkSize];
    // Whole chunks while the body is arriving; the short rest only at its end.
    // Every report may end the transfer (a Cancel from its handler), so the
    // reply is looked at again before each read.
    while (m_reply
           && (m_reply->bytesAvailable() >= ChunkSize || (toTheEnd && m_reply->bytesAvailable() > 0))) {
        const qint64 size = m_reply->read(chunk, ChunkSize);
        if (size <= 0)
            break;
        if (!writeOut(chunk, size))
            return false;
        m_received += size;
        emit DownloadProgress(m_lengthKnown ? QString::number(percent(m_received, m_expected)) : QString());
    }
    return m_reply != nullptr;
}

bool FileDownloader::writeOut(const char *data, qint64 size)
{
    // Written straight to the descriptor: a disk that fills up part way
    // through a piece takes some of it and then refuses the rest, and only
    // the system's error number says why ("No space left on device"); the
    // file class reports such a short write as an unknown error.
    if (SystemFile::writeAll(m_file.handle(), data, size))
        return true;
    fileError(SystemFile::lastErrorCode(), SystemFile::lastError());
    return false;
}

bool FileDownloader::syncToDisk()
{
    // A full disk may show only when the written pieces reach it.
    if (SystemFile::syncFile(m_file.handle()))
        return true;
    fileError(SystemFile::lastErrorCode(), SystemFile::lastError());
    return false;
}

void FileDownloader::fail(const QString &message)
{
    tearDown();
    end({Outcome::Failed, message});
}

void FileDownloader::fileError(int number, const QString &description)
{
    fail(QStringLiteral("Cannot write file to disk.\n\nError ") + QString::number(number)
         + QStringLiteral(": ") + description);
}

void FileDownloader::tearDown()
{
    // Never deleted inside one of its own signals (Cancel may come from a
    // handler of a progress report): the reply is cut loose now and its
    // deletion, on the next turn of the event loop, closes the connection.
    // (An abort as well would report an error status a second time.)
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->deleteLater();
    }
    if (m_file.isOpen())
        m_file.close();
    // What was written, or an older file of that name, does not stay: only a
    // whole transfer leaves a file behind.
    if (QFileInfo::exists(m_destination) || QFileInfo(m_destination).isSymLink())
        QFile::remove(m_destination);
}

void FileDownloader::complete(bool cleanEnd)
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (!syncToDisk())
        return;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        fileError(m_file.error(), m_file.errorString());
        return;
    }
    // Without an announced length, only an orderly end of the body says it is whole.
    const bool whole = m_lengthKnown ? m_received == m_expected : cleanEnd;
    if (!whole) {
        fail(QStringLiteral("The connection with the server was reset."));
        return;
    }
    end({Outcome::Complete, QString()});
}

void FileDownloader::end(const Result &result)
{
    m_running = false;
    // The credentials served this one download; they are not kept.
    m_user.clear();
    m_password.clear();
    if (result.outcome == Outcome::Failed)
        emit DownloadErrors(result.error);
    else if (result.outcome == Outcome::Complete)
        emit DowloadComplete();
    emit finished(result);
}
