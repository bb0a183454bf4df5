#pragma once

// A maker of updates for window tests: an Ed25519 key pair made for the test,
// a scripted server holding the version file, the setup program and its
// signed manifest, and the settings file that points a program folder at it.
#include "core/UpdateController.h"
#include "support/ScriptedHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>
#include <QString>

#include <sodium.h>

#include <memory>

struct UpdateFixture
{
    static constexpr const char *SetupPath = "/Soft/Velora/72/setup-Velora-72.exe";
    static constexpr const char *ManifestPath = "/Soft/Velora/72/setup-Velora-72.manifest";
    static constexpr const char *SignaturePath = "/Soft/Velora/72/setup-Velora-72.manifest.sig";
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

    // What the maker writes beside a setup program of the given version.
    static QByteArray manifest(const QByteArray &setup, const QByteArray &version = "2.4",
                               const QByteArray &product = "Velora-72")
    {
        return "product=" + product + "\nfile=setup-Velora-72.exe\nversion=" + version + "\nsize="
               + QByteArray::number(setup.size()) + "\nsha256="
               + QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex() + '\n';
    }

    // The setup program and, unless told otherwise, its manifest (of a newer
    // version than the running 2.3) with a good signature.
    void publish(const QByteArray &setup, bool withSignature = true)
    {
        server.route(SetupPath, ScriptedHttpServer::file(setup));
        const QByteArray text = manifest(setup);
        server.route(ManifestPath, ScriptedHttpServer::file(text, 200));
        if (withSignature)
            server.route(SignaturePath, ScriptedHttpServer::file(sign(text), 200));
    }

    // One row per way a release can fail its checks, for both download
    // windows: what the server publishes, and a piece of what the user is told.
    static void releaseRows()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("says");  // "" for the release that is started
        QTest::newRow("good") << "good" << QString();
        QTest::newRow("older version") << "older version" << QStringLiteral("جديدتر نيست");
        QTest::newRow("same version") << "same version" << QStringLiteral("جديدتر نيست");
        QTest::newRow("wrong size") << "wrong size" << QStringLiteral("اندازه");
        QTest::newRow("wrong hash") << "wrong hash" << QStringLiteral("SHA-256");
        QTest::newRow("bad manifest signature") << "bad signature" << QStringLiteral("امضاي مشخصات نسخه معتبر نيست");
        QTest::newRow("manifest signed by another key") << "other key" << QStringLiteral("امضاي مشخصات نسخه معتبر نيست");
        QTest::newRow("no manifest signature") << "no signature" << QStringLiteral("دريافت نشد");
        QTest::newRow("no manifest") << "no manifest" << QStringLiteral("دريافت نشد");
        QTest::newRow("signed manifest without a version") << "no version" << QStringLiteral("خوانا نيست");
        QTest::newRow("older by its parts (1.10)") << "1.10" << QStringLiteral("جديدتر نيست");
        QTest::newRow("another program's manifest") << "other product" << QStringLiteral("برنامه ديگري");
    }
    // Publishes setup as the row's fault has it.
    void publishRelease(const QByteArray &setup, const QString &fault)
    {
        server.route(SetupPath, ScriptedHttpServer::file(setup));
        QByteArray text = manifest(setup);
        if (fault == QLatin1String("older version"))
            text = manifest(setup, "2.2");
        else if (fault == QLatin1String("same version"))
            text = manifest(setup, "2.3");
        else if (fault == QLatin1String("wrong size"))
            text.replace("size=" + QByteArray::number(setup.size()), "size=" + QByteArray::number(setup.size() + 1));
        else if (fault == QLatin1String("wrong hash"))
            text = manifest(setup.left(setup.size() - 1) + 'x');
        else if (fault == QLatin1String("no version"))
            text.replace("version=2.4\n", "");
        else if (fault == QLatin1String("1.10"))
            text = manifest(setup, "1.10");
        else if (fault == QLatin1String("other product"))
            text = manifest(setup, "2.4", "Velora-90");
        QByteArray signature = sign(text);
        if (fault == QLatin1String("bad signature"))
            signature = sign(text + "x");
        else if (fault == QLatin1String("other key"))
            signature = UpdateFixture().sign(text);
        if (fault != QLatin1String("no manifest"))
            server.route(ManifestPath, ScriptedHttpServer::file(text, 200));
        if (fault != QLatin1String("no signature"))
            server.route(SignaturePath, ScriptedHttpServer::file(signature, 200));
    }

    // Names in folder that start with the setup program's name.
    static QStringList setupFiles(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral("setup-Velora-72*")}, QDir::Files | QDir::Hidden);
    }

    // The pid of a process that has ended.
    static qint64 goneProcess()
    {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        shell.waitForFinished(5000);
        return shell.readAllStandardOutput().trimmed().toLongLong();
    }

    // The temporary files two downloads of the setup saved as left beside
    // it: one of a process that has ended (killed) and one of a process that
    // is still running (a sleep, ended when the value goes).
    struct Leftovers {
        QString killed, running;
        std::unique_ptr<QProcess> other = std::make_unique<QProcess>();
        ~Leftovers()
        {
            other->kill();
            other->waitForFinished();
        }
    };
    static std::unique_ptr<Leftovers> leaveParts(const QString &saved)
    {
        auto parts = std::make_unique<Leftovers>();
        parts->other->start(QStringLiteral("sleep"), {QStringLiteral("30")});
        const qint64 gone = goneProcess();
        if (!parts->other->waitForStarted() || gone <= 0)
            return nullptr;
        parts->killed = saved + QStringLiteral(".%1.part").arg(gone);
        parts->running = saved + QStringLiteral(".%1.part").arg(parts->other->processId());
        for (const QString &name : {parts->killed, parts->running}) {
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly) || file.write("half a setup") < 0)
                return nullptr;
        }
        return parts;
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

    // Waits, the way a window does, until the controller has nothing running:
    // the download, its checks and the start have all come to an end.
    static bool settled(const UpdateController *controller)
    {
        return QTest::qWaitFor([controller] { return !controller->isBusy(); }, 30000);
    }

    static QByteArray setupBytes(int size)
    {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 37 + 11) & 0xff);
        return data;
    }
};
