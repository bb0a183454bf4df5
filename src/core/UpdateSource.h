#pragma once

#include "core/Signature.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QObject;

#include <functional>

// Where updates come from and what they are checked against: group [Update]
// of Velora-72.ini beside the program. Read only; the program never writes
// the file, so a distributor's or a clinic's own mirror stays as set.
//
//   Server        = https://www.velora72.example   (http:// for a local mirror)
//   PublicKey     = <base64 of the maker's 32-byte Ed25519 public key>
//   Site, Email   = the contact labels of the download windows
//   ChannelHandle = the maker's messenger channel (else the one under [Links])
struct UpdateSource
{
    QString server;         // without a trailing "/"
    QString publicKey;
    QString site;
    QString email;
    QString channelHandle;

    static UpdateSource read(const QString &iniFile);

    // An http or https address with a host; nothing else is ever asked.
    bool serverIsValid() const;
    QUrl versionFileUrl() const;   // <server>/Soft/Velora/72/LastVersion.txt
    QString setupAddress() const;  // <server>/Soft/Velora/72/setup-Velora-72.exe
    static QString signatureAddress(const QString &fileAddress) { return fileAddress + QStringLiteral(".sig"); }
    // Persian: the server address in the settings file cannot be used.
    QString invalidServerMessage() const;
};

// The file name at the end of a web address: empty unless the address starts
// with "http://" or "https://" (case matters) and its last segment holds a
// dot before its final character.
//   "https://host/Soft/Velora/72/setup-Velora-72.exe" -> "setup-Velora-72.exe"
//   "http://host/folder/noext" -> ""
QString GetFileName(const QString &address);

// One small resource (the version file, a signature) read whole, with a time
// limit and a size limit.
struct FetchResult
{
    bool ok = false;          // a 200/206 answer read to its end within the limits
    int status = 0;           // the HTTP status, 0 without an answer
    QByteArray body;
    QString error;            // the network library's description when not ok
};
// Starts the fetch and returns: done runs later with what came, unless
// context is gone by then (deleting it drops the fetch unanswered).
void fetchSmallAsync(QObject *context, const QUrl &url, qint64 maxBytes, int timeoutMs,
                     std::function<void(const FetchResult &)> done);

// Makes the verified setup program the owner's alone and executable, then
// starts it through updateHooks().startSetup from the folder it was saved in.
// False, with the cause in *error, when either step fails.
bool startSetupProgram(const QString &program, QString *error);
