#pragma once

#include <QByteArray>
#include <QString>

// Checks that a downloaded file is exactly what the maker signed: an Ed25519
// detached signature (64 raw bytes, as `openssl pkeyutl -sign -rawin` makes
// it) over the whole file, against the maker's public key from the settings
// file (the 32-byte key in base64; the base64 of the DER public key that
// `openssl pkey -pubout -outform DER` writes is taken as well).
namespace Signature {

enum class Result {
    Good,
    NoKey,        // no key configured
    BadKey,       // the configured key is not a 32-byte Ed25519 key
    Missing,      // no signature to check (not published, not fetched, empty)
    Malformed,    // a signature that is not 64 bytes
    Bad,          // the file does not match the signature
    Unreadable,   // the file could not be read
};

// The raw 32-byte key, or an empty array when the text is not one.
QByteArray decodePublicKey(const QString &base64);

// Good, NoKey or BadKey: whether anything can be checked at all.
Result checkKey(const QString &publicKeyBase64);

Result verifyFile(const QString &path, const QByteArray &signature, const QString &publicKeyBase64);
Result verifyData(const QByteArray &data, const QByteArray &signature, const QString &publicKeyBase64);

// What the user is told, in Persian, for every result but Good.
QString message(Result result);

} // namespace Signature
