#include "core/UpdateController.h"

#include "core/ProgramEnd.h"
#include "core/Signature.h"
#include "core/UpdateCheck.h"
#include "core/UpdateHooks.h"
#include "core/UpdateSource.h"
#include "core/PersianText.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr qint64 VersionFileLimit = 4096;
constexpr qint64 SignatureLimit = 1024;
constexpr int FetchTimeoutMs = 15000;

using PersianText::isolated;

} // namespace

UpdateController::UpdateController(QObject *parent) : QObject(parent), m_downloader(new ::FileDownloader(this))
{
    connect(m_downloader, &::FileDownloader::DownloadProgress, this, &UpdateController::progress);
    connect(m_downloader, &::FileDownloader::finished, this, &UpdateController::onDownloaded);
}

UpdateController::~UpdateController() = default;

void UpdateController::removeLeftovers(const QString &destination)
{
    if (!destination.isEmpty())
        UpdateRelease::removeLeftovers(destination);
}

void UpdateController::checkVersion(const UpdateSource &source)
{
    if (isBusy())
        return;
    if (!updateHooks().online()) {
        emit versionChecked({Answer::Offline, QStringLiteral("ارتباط شما با اينترنت برقرار نمي باشد ")});
        return;
    }
    if (!source.serverIsValid()) {
        emit versionChecked({Answer::InvalidServer, source.invalidServerMessage()});
        return;
    }
    setState(State::Checking);
    QPointer<QObject> work = freshWork();
    fetchSmallAsync(work, source.versionFileUrl(), VersionFileLimit, FetchTimeoutMs, [this, work](const FetchResult &answer) {
        if (!work || work != m_work)
            return;
        dropWork();
        setState(State::Idle);
        if (!answer.ok)
            emit versionChecked({Answer::Unreachable,
                                 QStringLiteral("ارتباط با سرور بروزرساني برقرار نشد؛ لطفا بعدا دوباره امتحان کنيد.")});
        else if (UpdateCheck::isNewer(answer.body))
            emit versionChecked({Answer::Newer, QString()});
        else
            emit versionChecked({Answer::Latest, QStringLiteral("شما آخرين ورژن نرم افزار را داريد  ")});
    });
}

void UpdateController::update(const UpdateSource &source, const QString &address, const QString &destination)
{
    if (isBusy())
        return;
    if (!source.serverIsValid()) {
        finish(Outcome::NotStarted, source.invalidServerMessage());
        return;
    }
    // Without a usable key nothing could be checked, so nothing is fetched.
    const Signature::Result key = Signature::checkKey(source.publicKey);
    if (key != Signature::Result::Good) {
        finish(Outcome::NotStarted, Signature::message(key));
        return;
    }
    if (destination.isEmpty()) {
        finish(Outcome::NotStarted,
               QStringLiteral("نام فايل از آدرس ") + isolated(address) + QStringLiteral(" بدست نيامد."));
        return;
    }
    m_address = address;
    m_destination = destination;
    m_publicKey = source.publicKey;
    // Written under a temporary name: the setup program's own name is given
    // only to a file that passed its checks.
    UpdateRelease::removeLeftovers(destination);
    m_partial = UpdateRelease::partialPath(destination);
    setState(State::Downloading);
    m_downloader->start(address, m_partial);
}

void UpdateController::cancel()
{
    switch (m_state) {
    case State::Downloading:
        // The downloader removes its file and says Cancelled (onDownloaded).
        m_downloader->Cancel();
        break;
    case State::Verifying:
        dropWork();
        QFile::remove(m_partial);
        finish(Outcome::Cancelled);
        break;
    case State::Checking:
        dropWork();
        setState(State::Idle);
        break;
    case State::Idle:
    case State::Ended:
        break;
    }
}

void UpdateController::endProgram()
{
    cancel();
    setState(State::Ended);
    ProgramEnd::now();
}

void UpdateController::onDownloaded(const FileDownloader::Result &result)
{
    if (m_state != State::Downloading)
        return;
    switch (result.outcome) {
    case FileDownloader::Outcome::Cancelled:
        finish(Outcome::Cancelled);
        break;
    case FileDownloader::Outcome::Failed:
        finish(Outcome::DownloadFailed, result.error);
        break;
    case FileDownloader::Outcome::Complete:
        setState(State::Verifying);
        fetchPublished();
        break;
    }
}

void UpdateController::fetchPublished()
{
    // The signed manifest beside the setup program, then its signature; a
    // manifest that did not come needs no signature to be refused.
    m_published = UpdateRelease::Published();
    QPointer<QObject> work = freshWork();
    const QString manifest = UpdateRelease::manifestAddress(m_address);
    fetchSmallAsync(work, QUrl(manifest), UpdateRelease::ManifestLimit, FetchTimeoutMs,
                    [this, work, manifest](const FetchResult &answer) {
                        if (!work || work != m_work)
                            return;
                        m_published.manifestFetched = answer.ok;
                        m_published.manifest = answer.body;
                        if (!answer.ok) {
                            verify();
                            return;
                        }
                        fetchSmallAsync(work, QUrl(UpdateSource::signatureAddress(manifest)), SignatureLimit,
                                        FetchTimeoutMs, [this, work](const FetchResult &signature) {
                                            if (!work || work != m_work)
                                                return;
                                            m_published.signatureFetched = signature.ok;
                                            m_published.signature = signature.body;
                                            verify();
                                        });
                    });
}

void UpdateController::verify()
{
    // Reading and hashing a setup program of tens of megabytes takes a
    // noticeable moment: it runs on a pool thread while the window goes on.
    QPointer<QObject> work = m_work;
    auto *watcher = new QFutureWatcher<UpdateRelease::Check>(work);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, work, watcher] {
        if (!work || work != m_work)
            return;
        const UpdateRelease::Check check = watcher->result();
        dropWork();
        onVerified(check);
    });
    watcher->setFuture(QtConcurrent::run(&UpdateRelease::acceptDownload, m_partial, m_destination, m_address,
                                         m_published, m_publicKey));
}

void UpdateController::onVerified(const UpdateRelease::Check &check)
{
    if (check.result != UpdateRelease::Result::Good) {
        finish(Outcome::Refused, check.message);
        return;
    }
    QPointer<UpdateController> alive(this);
    emit accepted(m_destination);
    if (!alive || m_state != State::Verifying)
        return; // the window was closed, or the update cancelled, meanwhile
    QString error;
    if (!startSetupProgram(m_destination, &error)) {
        finish(Outcome::StartFailed, error);
        return;
    }
    setState(State::Ended);
    emit finished({Outcome::Started, QString()});
    ProgramEnd::now();
}

void UpdateController::finish(Outcome outcome, const QString &message)
{
    setState(State::Idle);
    if (!message.isEmpty())
        emit failed(message);
    emit finished({outcome, message});
}

void UpdateController::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

QObject *UpdateController::freshWork()
{
    dropWork();
    m_work = new QObject(this);
    return m_work;
}

void UpdateController::dropWork()
{
    // Later, not at once: this may run inside a signal of something it owns.
    // Its callbacks see that it is no longer the current work and do nothing.
    if (m_work)
        m_work->deleteLater();
    m_work = nullptr;
}
