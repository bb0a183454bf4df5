#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What makes a downloaded setup program fit to start, for both programs'
// download windows: the maker signs a small manifest published beside the
// setup program, naming the program it is for, the setup program's file
// name, its version, size and SHA-256,
//
//   setup-Velora-72.manifest        product=Velora-72
//                                   file=setup-Velora-72.exe
//                                   version=2.4
//                                   size=48213504
//                                   sha256=<64 hex digits>
//   setup-Velora-72.manifest.sig    the 64-byte Ed25519 signature of that file
//
// and a setup program is started only when the manifest's signature is good,
// it names this program and the file that was fetched, its version is newer
// than the running program's and the file has its size and hash. A signature
// over the setup program alone would let whoever holds the server hand out
// any older signed setup program; a manifest that named no program would let
// a release of another program signed with the same key pass for this one.
//
// The download itself is written under a temporary name that holds the pid
// of the downloading program, and takes its final name only once it passed.
namespace UpdateRelease {

// A version as one number, the way the update check reads the version file:
// the major version in decimal followed by the minor one (2.3 -> 23). Only
// the version file is read so; a signed manifest's version is compared part
// by part (compareVersions), since 1.10 as one number (110) is above 2.3.
long long versionNumber(int major, int minor);
// The running program's own.
long long installedNumber();
bool isNewer(long long candidate, long long installed);

// The program every manifest must name (product=).
inline QString product() { return QStringLiteral("Velora-72"); }

// A dotted version's parts as numbers ("2.10" -> 2, 10); empty unless it
// is two to four parts of one to four digits each.
QList<int> versionParts(const QString &version);
// The running program's own: its major and minor version.
QList<int> installedParts();
// Part by part as numbers, a missing part counting as 0 (2.10 > 2.9 > 2.3 >
// 1.10; 2.3.0 == 2.3): below 0, 0 or above 0 as a is older, the same or newer.
int compareVersions(const QList<int> &a, const QList<int> &b);

struct Manifest
{
    QString product;          // "Velora-72"
    QString file;             // "setup-Velora-72.exe"
    QString version;          // "2.4"
    QList<int> parts;         // 2, 4
    qint64 size = -1;
    QByteArray sha256;        // 32 raw bytes
};

// Beside the setup program, its extension replaced:
// ".../setup-Velora-72.exe" -> ".../setup-Velora-72.manifest".
QString manifestAddress(const QString &setupAddress);

// "<folder>/<name>.<pid>.part": where a download into destination is written.
QString partialPath(const QString &destination);
// Removes what killed downloads into destination left behind: the temporary
// names of programs that no longer run. One whose program still runs is
// another copy's download in progress and stays. Gives how many went.
int removeLeftovers(const QString &destination);

// The manifest's size limit when fetched: it holds five short lines.
constexpr qint64 ManifestLimit = 4 * 1024;

enum class Result {
    Good,
    NoKey,
    BadKey,
    ManifestMissing,    // the manifest could not be fetched
    SignatureMissing,   // nor its signature
    SignatureBad,       // the manifest is not what the maker signed
    ManifestMalformed,
    ManifestUnnamed,    // it names no program or no file: written for no release in particular
    OtherProduct,       // a release of another program
    OtherFile,          // a manifest of another file than the one fetched
    NotNewer,           // an older or the same version: never installed over this one
    SizeMismatch,
    HashMismatch,
    Unreadable,         // the downloaded file could not be read
    NotPlaced,          // it could not take its final name
};

// Lines "key=value" (CR LF taken too); product, file, version, size and
// sha256 are each required once, other keys are passed over. Good, with
// manifest filled; ManifestUnnamed for one that reads but names no product
// or no file; ManifestMalformed for anything else. Whether the names are
// this release's is acceptDownload's to check.
Result parseManifest(const QByteArray &text, Manifest *manifest);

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
