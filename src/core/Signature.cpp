#include "core/Signature.h"
#include "core/PersianText.h"

#include <QFile>

#include <sodium.h>

namespace Signature {

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// SubjectPublicKeyInfo of an Ed25519 key, up to the 32 key bytes.
const QByteArray DerPrefix = QByteArray::fromHex("302a300506032b6570032100");

Result verify(const unsigned char *data, unsigned long long size, const QByteArray &signature,
              const QByteArray &key)
{
    if (!sodiumReady())
        return Result::Bad;
    const int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                               data, size,
                                               reinterpret_cast<const unsigned char *>(key.constData()));
    return rc == 0 ? Result::Good : Result::Bad;
}

Result precheck(const QByteArray &signature, const QString &publicKeyBase64, QByteArray *key)
{
    if (publicKeyBase64.trimmed().isEmpty())
        return Result::NoKey;
    *key = decodePublicKey(publicKeyBase64);
    if (key->isEmpty())
        return Result::BadKey;
    if (signature.isEmpty())
        return Result::Missing;
    if (signature.size() != int(crypto_sign_BYTES))
        return Result::Malformed;
    return Result::Good;
}

} // namespace

QByteArray decodePublicKey(const QString &base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QByteArray key = *decoded;
    if (key.size() == DerPrefix.size() + int(crypto_sign_PUBLICKEYBYTES) && key.startsWith(DerPrefix))
        key = key.mid(DerPrefix.size());
    if (key.size() != int(crypto_sign_PUBLICKEYBYTES))
        return {};
    return key;
}

Result checkKey(const QString &publicKeyBase64)
{
    if (publicKeyBase64.trimmed().isEmpty())
        return Result::NoKey;
    return decodePublicKey(publicKeyBase64).isEmpty() ? Result::BadKey : Result::Good;
}

Result verifyData(const QByteArray &data, const QByteArray &signature, const QString &publicKeyBase64)
{
    QByteArray key;
    const Result pre = precheck(signature, publicKeyBase64, &key);
    if (pre != Result::Good)
        return pre;
    return verify(reinterpret_cast<const unsigned char *>(data.constData()),
                  static_cast<unsigned long long>(data.size()), signature, key);
}

Result verifyFile(const QString &path, const QByteArray &signature, const QString &publicKeyBase64)
{
    QByteArray key;
    const Result pre = precheck(signature, publicKeyBase64, &key);
    if (pre != Result::Good)
        return pre;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Unreadable;
    if (file.size() == 0)
        return verify(reinterpret_cast<const unsigned char *>(""), 0, signature, key);
    // Mapped, not read: a large setup program is checked without a copy in memory.
    uchar *data = file.map(0, file.size());
    if (!data)
        return Result::Unreadable;
    const Result result = verify(data, static_cast<unsigned long long>(file.size()), signature, key);
    file.unmap(data);
    return result;
}

QString message(Result result)
{
    const QString ini = PersianText::isolated(QStringLiteral("Velora-72.ini"));
    switch (result) {
    case Result::Good:
        return QString();
    case Result::NoKey:
        return QStringLiteral("کليد عمومي بروزرساني در فايل ") + ini
               + QStringLiteral(" تنظيم نشده است؛ بدون آن هيچ فايل بروزرساني دانلود يا اجرا نمي شود.");
    case Result::BadKey:
        return QStringLiteral("کليد عمومي بروزرساني در فايل ") + ini
               + QStringLiteral(" معتبر نيست؛ هيچ فايل بروزرساني دانلود يا اجرا نمي شود.");
    case Result::Missing:
        return QStringLiteral("امضاي فايل بروزرساني از سرور دريافت نشد. فايل دانلود شده حذف شد و اجرا نمي شود.");
    case Result::Malformed:
    case Result::Bad:
        return QStringLiteral("امضاي فايل بروزرساني معتبر نيست و ممکن است فايل دستکاري شده باشد. "
                              "فايل دانلود شده حذف شد و اجرا نمي شود.");
    case Result::Unreadable:
        return QStringLiteral("فايل دانلود شده خوانده نشد. فايل حذف شد و اجرا نمي شود.");
    }
    return QString();
}

} // namespace Signature
