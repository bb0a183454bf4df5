#pragma once

// A maker of updates for window tests: an Ed25519 key pair made for the test,
// a scripted server holding the version file, the setup program and its
// signature, and the settings file that points a program folder at it.
#include "support/ScriptedHttpServer.h"

#include <QFile>
#include <QSettings>
#include <QString>

#include <sodium.h>

struct UpdateFixture
{
    static constexpr const char *SetupPath = "/Soft/Velora/72/setup-Velora-72.exe";
    static constexpr const char *SignaturePath = "/Soft/Velora/72/setup-Velora-72.exe.sig";
    static constexpr const char *VersionPath = "/Soft/Velora/72/LastVersion.txt";

    ScriptedHttpServer server;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];

    UpdateFixture()
    {
        if (sodium_init() >= 0)
            crypto_sign_keypair(publicKey, secretKey);
    }

    QString keyText() const
    {
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64());
    }

    QByteArray sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), data.size(), secretKey);
        return signature;
    }

    // The setup program and, unless told otherwise, its good signature.
    void publish(const QByteArray &setup, bool withSignature = true)
    {
        server.route(SetupPath, ScriptedHttpServer::file(setup));
        if (withSignature)
            server.route(SignaturePath, ScriptedHttpServer::file(sign(setup), 200));
    }
    void publishVersion(const QByteArray &text) { server.route(VersionPath, ScriptedHttpServer::file(text, 200)); }

    // [Update] of the settings file in folder; key "" leaves it unset.
    void configure(const QString &folder, const QString &key) const
    {
        QSettings ini(folder + QStringLiteral("/Velora-72.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Update/Server"), server.base());
        ini.setValue(QStringLiteral("Update/PublicKey"), key);
        ini.sync();
    }
    void configure(const QString &folder) const { configure(folder, keyText()); }

    static QByteArray setupBytes(int size)
    {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 37 + 11) & 0xff);
        return data;
    }
};
