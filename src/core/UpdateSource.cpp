#include "core/UpdateSource.h"

#include "core/UpdateHooks.h"
#include "core/PersianText.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

namespace {

const QString UpdatePath = QStringLiteral("/Soft/Velora/72/");

} // namespace

UpdateSource UpdateSource::read(const QString &iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Update"));
    UpdateSource source;
    source.server = ini.value(QStringLiteral("Server"), QStringLiteral("https://www.velora72.example")).toString().trimmed();
    while (source.server.endsWith(QLatin1Char('/')))
        source.server.chop(1);
    source.publicKey = ini.value(QStringLiteral("PublicKey")).toString().trimmed();
    source.site = ini.value(QStringLiteral("Site"), QStringLiteral("www.velora72.example")).toString();
    source.email = ini.value(QStringLiteral("Email"), QStringLiteral("info@velora72.example")).toString();
    source.channelHandle = ini.value(QStringLiteral("ChannelHandle")).toString();
    ini.endGroup();
    // The handle is usually kept once, with the other links.
    if (source.channelHandle.isEmpty())
        source.channelHandle = ini.value(QStringLiteral("Links/ChannelHandle"), QStringLiteral("@velora72")).toString();
    return source;
}

bool UpdateSource::serverIsValid() const
{
    const QUrl url(server, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
           && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

QUrl UpdateSource::versionFileUrl() const
{
    return QUrl(server + UpdatePath + QStringLiteral("LastVersion.txt"));
}

QString UpdateSource::setupAddress() const
{
    return server + UpdatePath + QStringLiteral("setup-Velora-72.exe");
}

QString UpdateSource::invalidServerMessage() const
{
    using PersianText::isolated;
    return QStringLiteral("آدرس سرور بروزرساني در فايل ") + isolated(QStringLiteral("Velora-72.ini"))
           + QStringLiteral(" (بخش ") + isolated(QStringLiteral("[Update]")) + QStringLiteral("، کليد ")
           + isolated(QStringLiteral("Server")) + QStringLiteral(") معتبر نيست: ") + isolated(server);
}

QString GetFileName(const QString &address)
{
    if (address.size() - 1 <= 0)
        return QString();
    // An https address is taken as well as an http one: the maker's server
    // is reached over TLS by default.
    QString scheme;
    if (address.startsWith(QLatin1String("http://")))
        scheme = QStringLiteral("http://");
    else if (address.startsWith(QLatin1String("https://")))
        scheme = QStringLiteral("https://");
    if (scheme.isEmpty() || address == scheme)
        return QString();
    // The last "/" before the final character: a trailing "/" does not count.
    const int slash = address.lastIndexOf(QLatin1Char('/'), address.size() - 2);
    const QString name = address.mid(slash + 1);
    // An address ending in "/" names a folder, not a file to save.
    if (name.size() < 2 || name.contains(QLatin1Char('/')))
        return QString();
    const int dot = name.lastIndexOf(QLatin1Char('.'), name.size() - 2);
    return dot < 0 ? QString() : name;
}

void fetchSmallAsync(QObject *context, const QUrl &url, qint64 maxBytes, int timeoutMs,
                     std::function<void(const FetchResult &)> done)
{
    // Everything of one fetch hangs on its own manager, which the context
    // owns: when the context goes first, the fetch goes with it, unanswered.
    auto *manager = new QNetworkAccessManager(context);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = manager->get(request);
    auto *body = new QByteArray;
    auto *why = new QString;
    QObject::connect(manager, &QObject::destroyed, [body, why] {
        delete body;
        delete why;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, manager, [=] {
        if (reply->bytesAvailable() + body->size() > maxBytes) {
            *why = QStringLiteral("answer too large");
            reply->abort();
            return;
        }
        *body += reply->readAll();
    });
    // The whole fetch, not only a stall, is limited: nobody waits longer than
    // this for a few bytes.
    auto *limit = new QTimer(manager);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, manager, [=] {
        *why = QStringLiteral("timed out");
        reply->abort();
    });
    limit->start(timeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, manager, [=] {
        limit->stop();
        FetchResult result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.ok = why->isEmpty() && reply->error() == QNetworkReply::NoError
                    && (result.status == 200 || result.status == 206);
        if (result.ok) {
            result.body = *body + reply->readAll();
            if (result.body.size() > maxBytes) {
                result.ok = false;
                result.body.clear();
                result.error = QStringLiteral("answer too large");
            }
        } else {
            result.error = !why->isEmpty() ? *why : reply->errorString();
        }
        reply->deleteLater();
        manager->deleteLater();
        done(result);
    });
}

bool startSetupProgram(const QString &program, QString *error)
{
    const QFileInfo info(program);
    if (!QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        *error = QStringLiteral("اجازه اجرا به فايل ") + PersianText::isolated(program)
                 + QStringLiteral(" داده نشد.");
        return false;
    }
    // The absolute path, never a bare name the system would look up elsewhere.
    if (!updateHooks().startSetup(info.absoluteFilePath(), info.absolutePath())) {
        *error = QStringLiteral("برنامه نصب ") + PersianText::isolated(program)
                 + QStringLiteral(" اجرا نشد.");
        return false;
    }
    return true;
}
