#pragma once

#include <QByteArray>
#include <QString>

// What makes a downloaded setup program fit to start, for both programs'
// download windows: the maker signs a small manifest published beside the
// setup program, naming its version, size and SHA-256,
//
//   setup-Velora-72.manifest        version=2.4
//                                   size=48213504
//                                   sha256=<64 hex digits>
//   setup-Velora-72.manifest.sig    the 64-byte Ed25519 signature of that file
//
// and a setup program is started only when the manifest's signature is good,
// its version is newer than the running program's and the file has its size
// and hash. A signature over the setup program alone would let whoever holds
// the server hand out any older signed setup program.
//
// The download itself is written under a temporary name that holds the pid
// of the downloading program, and takes its final name only once it passed.
namespace UpdateRelease {

// A version as one number, the way the update check compares versions:
// the major version in decimal followed by the minor one (2.3 -> 23).
long long versionNumber(int major, int minor);
// The running program's own.
long long installedNumber();
bool isNewer(long long candidate, long long installed);

struct Manifest
{
    QString version;          // "2.4"
    long long number = 0;     // 24
    qint64 size = -1;
    QByteArray sha256;        // 32 raw bytes
};
// Lines "key=value" (CR LF taken too); version, size and sha256 are required,
// each once. False for anything else.
bool parseManifest(const QByteArray &text, Manifest *manifest);

// Beside the setup program, its extension replaced:
// ".../setup-Velora-72.exe" -> ".../setup-Velora-72.manifest".
QString manifestAddress(const QString &setupAddress);

// "<folder>/<name>.<pid>.part": where a download into destination is written.
QString partialPath(const QString &destination);
// Removes what killed downloads into destination left behind: the temporary
// names of programs that no longer run. One whose program still runs is
// another copy's download in progress and stays. Gives how many went.
int removeLeftovers(const QString &destination);

// The manifest's size limit when fetched: it holds three short lines.
constexpr qint64 ManifestLimit = 4 * 1024;

enum class Result {
    Good,
    NoKey,
    BadKey,
    ManifestMissing,    // the manifest could not be fetched
    SignatureMissing,   // nor its signature
    SignatureBad,       // the manifest is not what the maker signed
    ManifestMalformed,
    NotNewer,           // an older or the same version: never installed over this one
    SizeMismatch,
    HashMismatch,
    Unreadable,         // the downloaded file could not be read
    NotPlaced,          // it could not take its final name
};

struct Check
{
    Result result = Result::Good;
    QString message;    // Persian, for every result but Good
};

// The manifest and its signature as they were fetched from beside the setup
// program (an address that could not be fetched leaves its part unfetched).
struct Published
{
    bool manifestFetched = false;
    QByteArray manifest;
    bool signatureFetched = false;
    QByteArray signature;
};

// Checks a finished download (at partial) against the signed manifest
// published beside setupAddress. When it passes, it is renamed to
// destination; otherwise it is deleted, and nothing is left to start.
// No network and no window: it reads the file once, so it may run on a
// thread of its own.
Check acceptDownload(const QString &partial, const QString &destination, const QString &setupAddress,
                     const Published &published, const QString &publicKey);

} // namespace UpdateRelease
