#include "core/Signature.h"
#include "core/UpdateRelease.h"
#include "core/UpdateSource.h"
#include "core/UpdateCheck.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QtTest>

#include <sodium.h>

class TestUpdateLogic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void fileNameFromAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("setup over http") << "http://www.velora72.example/Soft/Velora/72/setup-Velora-72.exe"
                                         << "setup-Velora-72.exe";
        QTest::newRow("setup over https") << "https://www.velora72.example/Soft/Velora/72/setup-Velora-72.exe"
                                          << "setup-Velora-72.exe";
        QTest::newRow("mirror with a port") << "http://127.0.0.1:8080/Soft/Velora/72/setup-Velora-72.exe"
                                            << "setup-Velora-72.exe";
        QTest::newRow("last segment without a dot") << "http://host/Soft/setup" << "";
        QTest::newRow("dot only at the end") << "http://host/Soft/setup." << "";
        QTest::newRow("name starting with a dot") << "http://host/.exe" << ".exe";
        QTest::newRow("trailing slash") << "http://host/Soft/a.b/" << "";
        QTest::newRow("the scheme alone") << "http://" << "";
        QTest::newRow("https scheme alone") << "https://" << "";
        QTest::newRow("capital scheme") << "HTTP://host/setup.exe" << "";
        QTest::newRow("ftp") << "ftp://host/setup.exe" << "";
        QTest::newRow("one character") << "h" << "";
        QTest::newRow("empty") << "" << "";
    }
    void fileNameFromAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(GetFileName(address), name);
    }

    void versionComparison_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("newer");
        QTest::newRow("same version") << QByteArray("23") << qint64(23) << false;
        QTest::newRow("next version") << QByteArray("24") << qint64(24) << true;
        QTest::newRow("next, line break") << QByteArray("24\r\n") << qint64(24) << true;
        QTest::newRow("next, then notes") << QByteArray("24 new charts") << qint64(24) << true;
        QTest::newRow("leading blanks") << QByteArray("   30") << qint64(30) << true;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "24") << qint64(24) << true;
        QTest::newRow("older") << QByteArray("22") << qint64(22) << false;
        QTest::newRow("no number") << QByteArray("version 24") << qint64(0) << false;
        QTest::newRow("empty") << QByteArray() << qint64(0) << false;
        QTest::newRow("dotted version reads to the dot") << QByteArray("2.4") << qint64(2) << false;
    }
    void versionComparison()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, number);
        QFETCH(bool, newer);
        QCOMPARE(UpdateCheck::installedNumber(), 23LL);
        QCOMPARE(UpdateCheck::fileNumber(file), number);
        QCOMPARE(UpdateCheck::isNewer(file), newer);
    }

    void updateSourceFromSettings()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Velora-72.ini"));
        UpdateSource defaults = UpdateSource::read(ini);
        QCOMPARE(defaults.server, QStringLiteral("https://www.velora72.example"));
        QVERIFY(defaults.publicKey.isEmpty());
        QVERIFY(defaults.serverIsValid());
        QCOMPARE(defaults.versionFileUrl().toString(),
                 QStringLiteral("https://www.velora72.example/Soft/Velora/72/LastVersion.txt"));
        QCOMPARE(defaults.setupAddress(),
                 QStringLiteral("https://www.velora72.example/Soft/Velora/72/setup-Velora-72.exe"));

        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Update]\nServer=http://127.0.0.1:8080/\nPublicKey=abc\nEmail=x@y.example\n");
        file.close();
        const UpdateSource mirror = UpdateSource::read(ini);
        QCOMPARE(mirror.server, QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(mirror.setupAddress(), QStringLiteral("http://127.0.0.1:8080/Soft/Velora/72/setup-Velora-72.exe"));
        QCOMPARE(mirror.email, QStringLiteral("x@y.example"));
        QVERIFY(mirror.serverIsValid());

        for (const char *bad : {"file:///etc", "ftp://host", "www.velora72.example", "https://", "https://h/?q=1"}) {
            UpdateSource other = mirror;
            other.server = QString::fromLatin1(bad);
            QVERIFY2(!other.serverIsValid(), bad);
        }
    }

    void signatures()
    {
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(publicKey, secretKey);
        const QString key = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64());
        const QByteArray setup = QByteArray(100000, 'x') + "setup";
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(setup.constData()), setup.size(), secretKey);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setup.exe"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(setup);
        file.close();

        using R = Signature::Result;
        QCOMPARE(Signature::verifyFile(path, signature, key), R::Good);
        QByteArray flipped = signature;
        flipped[10] = char(flipped[10] ^ 1);
        QCOMPARE(Signature::verifyFile(path, flipped, key), R::Bad);
        QCOMPARE(Signature::verifyData(setup + "!", signature, key), R::Bad);
        QCOMPARE(Signature::verifyFile(path, QByteArray(), key), R::Missing);
        QCOMPARE(Signature::verifyFile(path, signature.left(63), key), R::Malformed);
        QCOMPARE(Signature::verifyFile(path, signature, QString()), R::NoKey);
        QCOMPARE(Signature::verifyFile(path, signature, QStringLiteral("not base64 at all!")), R::BadKey);
        QCOMPARE(Signature::verifyFile(path, signature, QString::fromLatin1(QByteArray(31, 'k').toBase64())), R::BadKey);
        // Another maker's key does not pass the file either.
        unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
        unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(otherPublic, otherSecret);
        const QString otherKey = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(otherPublic), sizeof otherPublic).toBase64());
        QCOMPARE(Signature::verifyFile(path, signature, otherKey), R::Bad);
        for (R result : {R::NoKey, R::BadKey, R::Missing, R::Malformed, R::Bad, R::Unreadable})
            QVERIFY(!Signature::message(result).isEmpty());
    }

    // The maker signs with openssl: its raw signature and its DER public key are taken as they come.
    void signatureMadeByOpenssl()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        auto run = [&](const QStringList &arguments) {
            QProcess process;
            process.setWorkingDirectory(dir.path());
            process.start(openssl, arguments);
            return process.waitForFinished(20000) && process.exitCode() == 0;
        };
        QFile setup(dir.filePath(QStringLiteral("setup.exe")));
        QVERIFY(setup.open(QIODevice::WriteOnly));
        setup.write(QByteArray(70000, 's'));
        setup.close();
        QVERIFY(run({"genpkey", "-algorithm", "ed25519", "-out", "maker.pem"}));
        QVERIFY(run({"pkey", "-in", "maker.pem", "-pubout", "-outform", "DER", "-out", "maker.der"}));
        QVERIFY(run({"pkeyutl", "-sign", "-rawin", "-inkey", "maker.pem", "-in", "setup.exe", "-out", "setup.exe.sig"}));
        QFile der(dir.filePath(QStringLiteral("maker.der")));
        QFile sig(dir.filePath(QStringLiteral("setup.exe.sig")));
        QVERIFY(der.open(QIODevice::ReadOnly) && sig.open(QIODevice::ReadOnly));
        const QByteArray derKey = der.readAll();
        const QByteArray signature = sig.readAll();
        QCOMPARE(signature.size(), 64);
        const QString rawKey = QString::fromLatin1(derKey.right(32).toBase64());
        QCOMPARE(Signature::verifyFile(setup.fileName(), signature, rawKey), Signature::Result::Good);
        QCOMPARE(Signature::verifyFile(setup.fileName(), signature, QString::fromLatin1(derKey.toBase64())),
                 Signature::Result::Good);
    }

    void manifestReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<long long>("number");
        const QByteArray hash = "sha256=" + QByteArray(64, 'a');
        QTest::newRow("plain") << "version=2.4\nsize=10\n" + hash + "\n" << true << 24LL;
        QTest::newRow("CR LF, blank lines, other keys") << "\r\nversion=2.4\r\nsize=10\r\nnotes=x\r\n" + hash + "\r\n"
                                                       << true << 24LL;
        QTest::newRow("minor of two digits") << "version=2.10\nsize=10\n" + hash << true << 210LL;
        QTest::newRow("no size") << "version=2.4\n" + hash << false << 0LL;
        QTest::newRow("version twice") << "version=2.4\nversion=9.9\nsize=10\n" + hash << false << 0LL;
        QTest::newRow("version without minor") << "version=24\nsize=10\n" + hash << false << 0LL;
        QTest::newRow("short hash") << QByteArray("version=2.4\nsize=10\nsha256=abc") << false << 0LL;
        QTest::newRow("negative size") << "version=2.4\nsize=-1\n" + hash << false << 0LL;
        QTest::newRow("a line without =") << "version=2.4\nsize=10\n" + hash + "\ngarbage" << false << 0LL;
    }
    void manifestReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(long long, number);
        UpdateRelease::Manifest manifest;
        QCOMPARE(UpdateRelease::parseManifest(text, &manifest), ok);
        if (ok) {
            QCOMPARE(manifest.number, number);
            QCOMPARE(manifest.size, 10);
            QCOMPARE(manifest.sha256, QByteArray(32, char(0xaa)));
        }
        QCOMPARE(UpdateRelease::manifestAddress(QStringLiteral("https://h/Soft/Velora/72/setup-Velora-72.exe")),
                 QStringLiteral("https://h/Soft/Velora/72/setup-Velora-72.manifest"));
    }

    // The maker's recipe in the README, run as written: its manifest reads,
    // names the file and carries a signature that verifies.
    void manifestMadeByTheReadmeRecipe()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        QFile setup(dir.filePath(QStringLiteral("setup-Velora-72.exe")));
        QVERIFY(setup.open(QIODevice::WriteOnly));
        const QByteArray bytes(70001, 'v');
        setup.write(bytes);
        setup.close();
        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-ec"), QStringLiteral(
            "openssl genpkey -algorithm ed25519 -out maker.pem\n"
            "openssl pkey -in maker.pem -pubout -outform DER | tail -c 32 | base64 > key.txt\n"
            "{ echo \"version=2.4\"\n"
            "  echo \"size=$(stat -c %s setup-Velora-72.exe)\"\n"
            "  echo \"sha256=$(sha256sum setup-Velora-72.exe | cut -d' ' -f1)\"; } > setup-Velora-72.manifest\n"
            "openssl pkeyutl -sign -rawin -inkey maker.pem -in setup-Velora-72.manifest -out setup-Velora-72.manifest.sig\n")});
        QVERIFY(shell.waitForFinished(20000));
        QCOMPARE(shell.exitCode(), 0);
        auto read = [&](const QString &name) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray text = read(QStringLiteral("setup-Velora-72.manifest"));
        UpdateRelease::Manifest manifest;
        QVERIFY(UpdateRelease::parseManifest(text, &manifest));
        QCOMPARE(manifest.number, 24LL);
        QCOMPARE(manifest.size, bytes.size());
        QCOMPARE(manifest.sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        QCOMPARE(Signature::verifyData(text, read(QStringLiteral("setup-Velora-72.manifest.sig")),
                                       QString::fromLatin1(read(QStringLiteral("key.txt")))),
                 Signature::Result::Good);
    }
};

QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "tst_updatelogic.moc"
