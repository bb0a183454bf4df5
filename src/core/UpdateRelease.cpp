#include "core/UpdateRelease.h"

#include "core/LenientNumber.h"
#include "core/Signature.h"
#include "core/Version.h"
#include "core/PersianText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace UpdateRelease {

namespace {

using PersianText::isolated;

const QString Deleted = QStringLiteral(" فايل دانلود شده حذف شد و اجرا نمي شود.");

bool processRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    // No signal is sent: this only asks whether the process exists.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    // Without a way to ask, a temporary file is never taken for a leftover.
    Q_UNUSED(pid);
    return true;
#endif
}

Check refuse(Result result, const QString &message, const QString &partial)
{
    QFile::remove(partial);
    return {result, message};
}

} // namespace

long long versionNumber(int major, int minor)
{
    return leadingNumber(QString::number(major) + QString::number(minor));
}

long long installedNumber()
{
    return versionNumber(Version::Major, Version::Minor);
}

bool isNewer(long long candidate, long long installed)
{
    return candidate > installed;
}

QList<int> versionParts(const QString &version)
{
    static const QRegularExpression form(QStringLiteral("^\\d{1,4}(\\.\\d{1,4}){1,3}$"));
    if (!form.match(version).hasMatch())
        return {};
    QList<int> parts;
    for (const QString &part : version.split(QLatin1Char('.')))
        parts << part.toInt();
    return parts;
}

QList<int> installedParts()
{
    return {Version::Major, Version::Minor};
}

int compareVersions(const QList<int> &a, const QList<int> &b)
{
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        const int x = a.value(i), y = b.value(i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

Result parseManifest(const QByteArray &text, Manifest *manifest)
{
    static const QRegularExpression sizeForm(QStringLiteral("^\\d{1,15}$"));
    static const QRegularExpression hashForm(QStringLiteral("^[0-9a-fA-F]{64}$"));
    Manifest found;
    bool haveProduct = false, haveFile = false, haveVersion = false, haveSize = false, haveHash = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const int equals = line.indexOf('=');
        if (equals <= 0)
            return Result::ManifestMalformed;
        const QString key = QString::fromUtf8(line.left(equals)).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        bool *seen = nullptr;
        if (key == QLatin1String("product")) {
            if (value.isEmpty())
                return Result::ManifestMalformed;
            found.product = value;
            seen = &haveProduct;
        } else if (key == QLatin1String("file")) {
            if (value.isEmpty())
                return Result::ManifestMalformed;
            found.file = value;
            seen = &haveFile;
        } else if (key == QLatin1String("version")) {
            found.parts = versionParts(value);
            if (found.parts.isEmpty())
                return Result::ManifestMalformed;
            found.version = value;
            seen = &haveVersion;
        } else if (key == QLatin1String("size")) {
            if (!sizeForm.match(value).hasMatch())
                return Result::ManifestMalformed;
            found.size = value.toLongLong();
            seen = &haveSize;
        } else if (key == QLatin1String("sha256")) {
            if (!hashForm.match(value).hasMatch())
                return Result::ManifestMalformed;
            found.sha256 = QByteArray::fromHex(value.toLatin1());
            seen = &haveHash;
        } else {
            continue; // a later maker may say more; what is checked is named
        }
        if (*seen)
            return Result::ManifestMalformed; // said twice: which one would count?
        *seen = true;
    }
    if (!haveVersion || !haveSize || !haveHash)
        return Result::ManifestMalformed;
    // The manifests made before they named their release read otherwise
    // well: they are told apart, so the message says what the maker must add.
    if (!haveProduct || !haveFile)
        return Result::ManifestUnnamed;
    *manifest = found;
    return Result::Good;
}

QString manifestAddress(const QString &setupAddress)
{
    const int slash = setupAddress.lastIndexOf(QLatin1Char('/'));
    const int dot = setupAddress.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? setupAddress.left(dot) : setupAddress;
    return stem + QStringLiteral(".manifest");
}

QString partialPath(const QString &destination)
{
    return destination + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid())
           + QStringLiteral(".part");
}

int removeLeftovers(const QString &destination)
{
    const QFileInfo target(destination);
    QDir folder = target.absoluteDir();
    const QRegularExpression ours(QStringLiteral("^") + QRegularExpression::escape(target.fileName())
                                  + QStringLiteral("\\.(\\d{1,10})\\.part$"));
    int removed = 0;
    const QStringList names = folder.entryList({target.fileName() + QStringLiteral(".*.part")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid != QCoreApplication::applicationPid() && processRuns(pid))
            continue;
        if (folder.remove(name))
            ++removed;
    }
    return removed;
}

Check acceptDownload(const QString &partial, const QString &destination, const QString &setupAddress,
                     const Published &published, const QString &publicKey)
{
    const Signature::Result key = Signature::checkKey(publicKey);
    if (key != Signature::Result::Good)
        return refuse(key == Signature::Result::NoKey ? Result::NoKey : Result::BadKey, Signature::message(key), partial);

    const QString address = manifestAddress(setupAddress);
    const QString manifestName = QUrl(address).fileName();
    if (!published.manifestFetched)
        return refuse(Result::ManifestMissing,
                      QStringLiteral("مشخصات نسخه ") + isolated(manifestName)
                          + QStringLiteral(" از سرور دريافت نشد؛ بدون آن معلوم نيست فايل دانلود شده چه نسخه اي است.")
                          + Deleted,
                      partial);
    if (!published.signatureFetched)
        return refuse(Result::SignatureMissing,
                      QStringLiteral("امضاي مشخصات نسخه ") + isolated(manifestName + QStringLiteral(".sig"))
                          + QStringLiteral(" از سرور دريافت نشد.") + Deleted,
                      partial);
    if (Signature::verifyData(published.manifest, published.signature, publicKey) != Signature::Result::Good)
        return refuse(Result::SignatureBad,
                      QStringLiteral("امضاي مشخصات نسخه معتبر نيست و ممکن است فايل دستکاري شده باشد.") + Deleted,
                      partial);

    Manifest manifest;
    const Result read = parseManifest(published.manifest, &manifest);
    if (read == Result::ManifestUnnamed)
        return refuse(Result::ManifestUnnamed,
                      QStringLiteral("مشخصات نسخه نام برنامه (") + isolated(QStringLiteral("product="))
                          + QStringLiteral(") يا نام فايل (") + isolated(QStringLiteral("file="))
                          + QStringLiteral(") را ندارد؛ معلوم نيست براي کدام برنامه و کدام فايل امضا شده است.")
                          + Deleted,
                      partial);
    if (read != Result::Good)
        return refuse(Result::ManifestMalformed,
                      QStringLiteral("مشخصات نسخه خوانا نيست (نسخه، اندازه يا ") + isolated(QStringLiteral("SHA-256"))
                          + QStringLiteral(" در آن نيامده است).") + Deleted,
                      partial);
    // Signed with the maker's key is not enough: the same key may sign the
    // maker's other programs, and their setup programs are not this one.
    if (manifest.product != product())
        return refuse(Result::OtherProduct,
                      QStringLiteral("مشخصات نسخه براي برنامه ديگري (") + isolated(manifest.product)
                          + QStringLiteral(") است، نه ") + isolated(product()) + QLatin1Char('.') + Deleted,
                      partial);
    const QString fetched = QUrl(setupAddress).fileName();
    if (manifest.file != fetched)
        return refuse(Result::OtherFile,
                      QStringLiteral("مشخصات نسخه فايل ديگري (") + isolated(manifest.file)
                          + QStringLiteral(") را نام مي برد، نه فايل دانلود شده ") + isolated(fetched)
                          + QLatin1Char('.') + Deleted,
                      partial);
    if (compareVersions(manifest.parts, installedParts()) <= 0)
        return refuse(Result::NotNewer,
                      QStringLiteral("نسخه فايل دانلود شده (") + isolated(manifest.version)
                          + QStringLiteral(") از نسخه نصب شده (") + isolated(Version::number())
                          + QStringLiteral(") جديدتر نيست و نصب آن برنامه را به نسخه قديمي تر برمي گرداند.") + Deleted,
                      partial);

    const QString changed = QStringLiteral("فايل دانلود شده با مشخصات امضا شده نسخه يکسان نيست (")
                            + QStringLiteral("%1) و ممکن است دستکاري شده باشد.") + Deleted;
    QFile file(partial);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(Result::Unreadable, Signature::message(Signature::Result::Unreadable), partial);
    if (file.size() != manifest.size)
        return refuse(Result::SizeMismatch, changed.arg(QStringLiteral("اندازه")), partial);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return refuse(Result::Unreadable, Signature::message(Signature::Result::Unreadable), partial);
    file.close();
    if (hash.result() != manifest.sha256)
        return refuse(Result::HashMismatch, changed.arg(isolated(QStringLiteral("SHA-256"))), partial);

    // Checked: only now does it carry the name that gets started. An older
    // setup program of that name, from an earlier download, makes way.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        QFile::remove(destination);
    QFile checked(partial);
    if (!checked.rename(destination))
        return refuse(Result::NotPlaced,
                      QStringLiteral("فايل دانلود شده نام ") + isolated(QFileInfo(destination).fileName())
                          + QStringLiteral(" را نگرفت: ") + isolated(checked.errorString()) + QLatin1Char('.')
                          + Deleted,
                      partial);
    return {};
}

} // namespace UpdateRelease
