/*
 * Checks the non-visual rules of the updater against fixed inputs. It covers taking a setup file
 * name from a download address, reading the one-number version file, building server addresses
 * from settings, and verifying Ed25519 detached signatures over files and data. It also covers
 * parsing and ordering signed release manifests, and the final accept-or-delete decision on a
 * finished download. Keys and signatures come from libsodium in-process or from the openssl
 * command line, and the openssl cases are skipped when it is absent. Every slot is independent
 * apart from initTestCase, which must run first so the libsodium calls work.
 */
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

// QtTest runs the private slots in declaration order, and each slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class TestUpdateLogic : public QObject
{
    Q_OBJECT

private slots:
    // sodium_init returns 0 on success, 1 if the library is already initialised and a negative
    // value on failure, so only a negative value stops the suite before any key generation.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    // The rows expect a name only from a lowercase http or https address whose last path segment
    // holds a dot that is not its final character. The capital scheme, ftp, a trailing slash, a
    // bare scheme and the empty string all give the empty string.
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
        // A leading dot is accepted: ".exe" has a dot that is not last, so it counts as a name.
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

    // The rows show how the version file is read: leading blanks and a UTF-8 byte-order mark are
    // skipped, then digits are read up to the first non-digit. Text with no leading number reads
    // as 0. For example "2.4" stops at the dot and reads 2, which is not above the installed 23.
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
        // The installed number is fixed at 23 for every row, so isNewer holds only for file
        // numbers from 24 up.
        QCOMPARE(UpdateCheck::installedNumber(), 23LL);
        QCOMPARE(UpdateCheck::fileNumber(file), number);
        QCOMPARE(UpdateCheck::isNewer(file), newer);
    }

    // Reads update settings from an INI file, first one that does not exist and then a written
    // one. It checks the resulting server, key, email and derived addresses, and finally the
    // shapes of server address that serverIsValid refuses.
    void updateSourceFromSettings()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Velora-72.ini"));
        // QTemporaryDir::filePath does not create the file, so this read sees no settings and must
        // fall back to the built-in server and an empty public key.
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

        // Each rejected form lacks something a download server needs: an http(s) scheme, a host,
        // or a path free of a query string.
        for (const char *bad : {"file:///etc", "ftp://host", "www.velora72.example", "https://", "https://h/?q=1"}) {
            // Copying the valid mirror means only the server field differs, so a failure can come
            // only from that value.
            UpdateSource other = mirror;
            other.server = QString::fromLatin1(bad);
            QVERIFY2(!other.serverIsValid(), bad);
        }
    }

    // Signs a 100005-byte payload with a fresh Ed25519 key pair and feeds every failure case to
    // the verifier. Results are told apart by cause: missing or wrong-length signature, absent or
    // undecodable key, and a well-formed signature or key that does not match.
    void signatures()
    {
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(publicKey, secretKey);
        // The key is passed the way settings hold it, as Base64 of the 32 raw public-key bytes.
        const QString key = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64());
        const QByteArray setup = QByteArray(100000, 'x') + "setup";
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The detached signature is crypto_sign_BYTES (64) long, and passing nullptr skips the
        // output of its length.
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
        // XOR with 1 flips the lowest bit of byte 10, a one-bit change that must turn the result
        // into Bad rather than Malformed.
        flipped[10] = char(flipped[10] ^ 1);
        QCOMPARE(Signature::verifyFile(path, flipped, key), R::Bad);
        // Appending one byte to the signed data is enough to give Bad through the in-memory entry
        // point as well.
        QCOMPARE(Signature::verifyData(setup + "!", signature, key), R::Bad);
        QCOMPARE(Signature::verifyFile(path, QByteArray(), key), R::Missing);
        // An empty signature is reported as Missing, while 63 bytes, one short of 64, is
        // Malformed.
        QCOMPARE(Signature::verifyFile(path, signature.left(63), key), R::Malformed);
        QCOMPARE(Signature::verifyFile(path, signature, QString()), R::NoKey);
        // Text that is not Base64 and Base64 that decodes to 31 bytes, one short of an Ed25519
        // public key, both count as BadKey, not Bad.
        QCOMPARE(Signature::verifyFile(path, signature, QStringLiteral("not base64 at all!")), R::BadKey);
        QCOMPARE(Signature::verifyFile(path, signature, QString::fromLatin1(QByteArray(31, 'k').toBase64())), R::BadKey);
        // Another maker's key does not pass the file either.
        unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
        unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(otherPublic, otherSecret);
        const QString otherKey = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(otherPublic), sizeof otherPublic).toBase64());
        // A different but well-formed key gives Bad, not BadKey: the key is usable, the signature
        // just does not match it.
        QCOMPARE(Signature::verifyFile(path, signature, otherKey), R::Bad);
        // Every result except Good must come with text for the user. Good is left out because the
        // test makes no demand on its message.
        for (R result : {R::NoKey, R::BadKey, R::Missing, R::Malformed, R::Bad, R::Unreadable})
            QVERIFY(!Signature::message(result).isEmpty());
    }

    // The maker signs with openssl: its raw signature and its DER public key are taken as they come.
    void signatureMadeByOpenssl()
    {
        // Skipping instead of failing keeps the suite usable on machines without openssl.
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        // A command counts as done only if it finishes within 20 s and exits with code 0.
        // waitForFinished also returns false if the program never started.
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
        // With -rawin, pkeyutl signs the file bytes themselves, which for Ed25519 yields a plain
        // 64-byte signature in the same form libsodium checks.
        QVERIFY(run({"pkeyutl", "-sign", "-rawin", "-inkey", "maker.pem", "-in", "setup.exe", "-out", "setup.exe.sig"}));
        QFile der(dir.filePath(QStringLiteral("maker.der")));
        QFile sig(dir.filePath(QStringLiteral("setup.exe.sig")));
        QVERIFY(der.open(QIODevice::ReadOnly) && sig.open(QIODevice::ReadOnly));
        const QByteArray derKey = der.readAll();
        const QByteArray signature = sig.readAll();
        QCOMPARE(signature.size(), 64);
        // An Ed25519 public key in DER form is 44 bytes: a 12-byte algorithm header followed by
        // the 32 key bytes. right(32) therefore yields the raw key, e.g. 44 − 12 = 32.
        const QString rawKey = QString::fromLatin1(derKey.right(32).toBase64());
        QCOMPARE(Signature::verifyFile(setup.fileName(), signature, rawKey), Signature::Result::Good);
        // The whole DER encoding in Base64 must also be accepted, so either form of the key the
        // maker has can be configured.
        QCOMPARE(Signature::verifyFile(setup.fileName(), signature, QString::fromLatin1(derKey.toBase64())),
                 Signature::Result::Good);
    }

    // The manifest is key=value lines with LF or CRLF endings, in any order, with blank lines and
    // unknown keys ignored. Version, size and sha256 problems, repeated keys, an empty product and
    // a line without '=' give ManifestMalformed. A missing product or file key gives the separate
    // ManifestUnnamed.
    void manifestReading_data()
    {
        using R = UpdateRelease::Result;
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<UpdateRelease::Result>("read");
        QTest::addColumn<QList<int>>("parts");
        const QByteArray named = "product=Velora-72\nfile=setup-Velora-72.exe\n";
        // 64 hex digits make the 32-byte SHA-256. The rows leave this last line without a newline,
        // so a final unterminated line must still be read.
        const QByteArray hash = "sha256=" + QByteArray(64, 'a');
        QTest::newRow("plain") << named + "version=2.4\nsize=10\n" + hash + "\n" << R::Good << QList<int>{2, 4};
        QTest::newRow("CR LF, blank lines, other keys, names last")
            << "\r\nversion=2.4\r\nsize=10\r\nnotes=x\r\n" + hash + "\r\nfile=setup-Velora-72.exe\r\nproduct=Velora-72\r\n"
            << R::Good << QList<int>{2, 4};
        // Parts are numbers, so "2.10" is {2, 10}, not a fraction below 2.4.
        QTest::newRow("minor of two digits") << named + "version=2.10\nsize=10\n" + hash << R::Good << QList<int>{2, 10};
        QTest::newRow("three parts") << named + "version=2.4.1\nsize=10\n" + hash << R::Good << QList<int>{2, 4, 1};
        QTest::newRow("no size") << named + "version=2.4\n" + hash << R::ManifestMalformed << QList<int>();
        QTest::newRow("version twice") << named + "version=2.4\nversion=9.9\nsize=10\n" + hash << R::ManifestMalformed
                                       << QList<int>();
        // A version needs at least a major and a minor part. "24" alone is refused, as are five
        // parts and any letter in a part.
        QTest::newRow("version without minor") << named + "version=24\nsize=10\n" + hash << R::ManifestMalformed
                                               << QList<int>();
        QTest::newRow("five parts") << named + "version=2.4.1.1.1\nsize=10\n" + hash << R::ManifestMalformed
                                    << QList<int>();
        QTest::newRow("version with a letter") << named + "version=2.4b\nsize=10\n" + hash << R::ManifestMalformed
                                               << QList<int>();
        QTest::newRow("short hash") << named + "version=2.4\nsize=10\nsha256=abc" << R::ManifestMalformed << QList<int>();
        QTest::newRow("negative size") << named + "version=2.4\nsize=-1\n" + hash << R::ManifestMalformed << QList<int>();
        QTest::newRow("a line without =") << named + "version=2.4\nsize=10\n" + hash + "\ngarbage"
                                          << R::ManifestMalformed << QList<int>();
        QTest::newRow("product twice") << named + "product=Other\nversion=2.4\nsize=10\n" + hash
                                       << R::ManifestMalformed << QList<int>();
        QTest::newRow("empty product") << "product=\nfile=setup-Velora-72.exe\nversion=2.4\nsize=10\n" + hash
                                       << R::ManifestMalformed << QList<int>();
        // A manifest naming neither product nor file is ManifestUnnamed, not Malformed, so the
        // caller can report that case separately.
        QTest::newRow("as manifests were before they named their release") << "version=2.4\nsize=10\n" + hash
                                                                          << R::ManifestUnnamed << QList<int>();
        QTest::newRow("no product") << "file=setup-Velora-72.exe\nversion=2.4\nsize=10\n" + hash << R::ManifestUnnamed
                                    << QList<int>();
        QTest::newRow("no file") << "product=Velora-72\nversion=2.4\nsize=10\n" + hash << R::ManifestUnnamed
                                 << QList<int>();
    }
    void manifestReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(UpdateRelease::Result, read);
        QFETCH(QList<int>, parts);
        UpdateRelease::Manifest manifest;
        // parseManifest returns the verdict and fills the Manifest only as far as the Good rows
        // check it.
        QCOMPARE(UpdateRelease::parseManifest(text, &manifest), read);
        if (read == UpdateRelease::Result::Good) {
            QCOMPARE(manifest.product, QStringLiteral("Velora-72"));
            QCOMPARE(manifest.file, QStringLiteral("setup-Velora-72.exe"));
            QCOMPARE(manifest.parts, parts);
            QCOMPARE(manifest.size, 10);
            // The hex digest of 64 'a' characters decodes to 32 bytes of 0xaa.
            QCOMPARE(manifest.sha256, QByteArray(32, char(0xaa)));
        }
        // The manifest lives beside the setup program and differs only in its extension, .exe
        // becoming .manifest.
        QCOMPARE(UpdateRelease::manifestAddress(QStringLiteral("https://h/Soft/Velora/72/setup-Velora-72.exe")),
                 QStringLiteral("https://h/Soft/Velora/72/setup-Velora-72.manifest"));
    }

    // A signed manifest's version is compared part by part as numbers: read
    // as one number the way the version file is, 1.10 (110) would be above
    // 2.3 (23) and a maker's old release would install over a newer one.
    void manifestVersionsInOrder_data()
    {
        // An empty "newer" marks a row whose older value must compare equal to 2.3.
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::newRow("2.9 < 2.10") << "2.9" << "2.10";
        QTest::newRow("2.3 < 2.9") << "2.3" << "2.9";
        QTest::newRow("1.10 < 2.3") << "1.10" << "2.3";
        QTest::newRow("1.99 < 2.3") << "1.99" << "2.3";
        QTest::newRow("0.24 < 2.3") << "0.24" << "2.3";
        QTest::newRow("2.3 < 10.0") << "2.3" << "10.0";
        QTest::newRow("2.3 < 2.3.1") << "2.3" << "2.3.1";
        // A trailing zero part and a leading zero digit do not change the value: {2, 3, 0} and
        // 2.03 both equal {2, 3}.
        QTest::newRow("2.3.0 = 2.3") << "2.3.0" << "";
        QTest::newRow("2.03 = 2.3") << "2.03" << "";
    }
    void manifestVersionsInOrder()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        using UpdateRelease::compareVersions;
        using UpdateRelease::versionParts;
        const QList<int> a = versionParts(older);
        // Equality rows compare against {2, 3} directly instead of parsing a second string.
        const QList<int> b = newer.isEmpty() ? QList<int>{2, 3} : versionParts(newer);
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const int expected = newer.isEmpty() ? 0 : -1;
        QCOMPARE(compareVersions(a, b), expected);
        QCOMPARE(compareVersions(b, a), -expected);
    }

    // A finished download against a signed manifest, as the download windows
    // check it, with the running program at 2.3: only a release of this
    // program, of this file and of a newer version takes the setup program's
    // name; every other is deleted with a reason.
    void signedManifestNamesANewerReleaseOfThisProgram_data()
    {
        using R = UpdateRelease::Result;
        QTest::addColumn<QByteArray>("manifest");  // "@" stands for the setup program's size and hash lines
        QTest::addColumn<UpdateRelease::Result>("result");
        QTest::addColumn<QString>("says");
        const QByteArray named = "product=Velora-72\nfile=setup-Velora-72.exe\n";
        const QString older = QStringLiteral("جديدتر نيست");
        QTest::newRow("1.10") << named + "version=1.10\n@" << R::NotNewer << older;
        QTest::newRow("1.99") << named + "version=1.99\n@" << R::NotNewer << older;
        QTest::newRow("0.24") << named + "version=0.24\n@" << R::NotNewer << older;
        QTest::newRow("2.3, the running one") << named + "version=2.3\n@" << R::NotNewer << older;
        QTest::newRow("2.3.0") << named + "version=2.3.0\n@" << R::NotNewer << older;
        QTest::newRow("2.4") << named + "version=2.4\n@" << R::Good << QString();
        QTest::newRow("2.10") << named + "version=2.10\n@" << R::Good << QString();
        QTest::newRow("10.0") << named + "version=10.0\n@" << R::Good << QString();
        QTest::newRow("2.3.1") << named + "version=2.3.1\n@" << R::Good << QString();
        QTest::newRow("another program") << QByteArray("product=Velora-90\nfile=setup-Velora-72.exe\nversion=2.4\n@")
                                         << R::OtherProduct << QStringLiteral("برنامه ديگري");
        // The product check is case-sensitive: a lowercase spelling of this program's name is
        // treated as another product.
        QTest::newRow("this program's name in other letters")
            << QByteArray("product=velora-72\nfile=setup-Velora-72.exe\nversion=2.4\n@") << R::OtherProduct
            << QStringLiteral("برنامه ديگري");
        QTest::newRow("another file") << QByteArray("product=Velora-72\nfile=setup-Velora-90.exe\nversion=2.4\n@")
                                      << R::OtherFile << QStringLiteral("فايل ديگري");
        // For an unnamed manifest, the message must name the missing key ("product=" or "file=").
        QTest::newRow("no product") << QByteArray("file=setup-Velora-72.exe\nversion=2.4\n@") << R::ManifestUnnamed
                                    << QStringLiteral("product=");
        QTest::newRow("no file") << QByteArray("product=Velora-72\nversion=2.4\n@") << R::ManifestUnnamed
                                 << QStringLiteral("file=");
    }
    // Writes the setup under a partial name, signs the manifest with a fresh key and runs
    // acceptDownload as the download window would. Whatever the verdict, the partial file must be
    // gone afterwards. The destination name must exist only on Good.
    void signedManifestNamesANewerReleaseOfThisProgram()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(UpdateRelease::Result, result);
        QFETCH(QString, says);
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(publicKey, secretKey);
        const QString key = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64());

        QTemporaryDir dir;
        const QByteArray setup(5000, 's');
        // The partial file carries a ".1.part" suffix, so the setup program's real name does not
        // exist before the checks pass.
        const QString partial = dir.filePath(QStringLiteral("setup-Velora-72.exe.1.part"));
        const QString destination = dir.filePath(QStringLiteral("setup-Velora-72.exe"));
        QFile file(partial);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(setup) == setup.size());
        file.close();
        UpdateRelease::Published published;
        // Both fetched flags are set so the verdict depends on the manifest content, not on a
        // failed fetch.
        published.manifestFetched = published.signatureFetched = true;
        // QByteArray::replace edits the fetched row value in place and returns it, so the
        // signature below covers exactly the text stored in published.manifest.
        published.manifest = manifest.replace(
            "@", "size=" + QByteArray::number(setup.size()) + "\nsha256="
                     + QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex() + "\n");
        published.signature = QByteArray(crypto_sign_BYTES, '\0');
        // The signature covers the manifest text, not the setup bytes; the setup is tied to it
        // through the size and sha256 lines.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(published.signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(published.manifest.constData()),
                             published.manifest.size(), secretKey);

        const UpdateRelease::Check check = UpdateRelease::acceptDownload(
            partial, destination, QStringLiteral("https://h/Soft/Velora/72/setup-Velora-72.exe"), published, key);
        QCOMPARE(check.result, result);
        QVERIFY(!QFile::exists(partial));
        QCOMPARE(QFile::exists(destination), result == UpdateRelease::Result::Good);
        // On Good the message must be empty; otherwise it must contain the row's fragment, and
        // QVERIFY2 prints the full message on failure.
        QVERIFY2(says.isEmpty() ? check.message.isEmpty() : check.message.contains(says), qPrintable(check.message));
    }

    // The maker's recipe in the README, run as written: its manifest reads,
    // names the file and carries a signature that verifies.
    void manifestMadeByTheReadmeRecipe()
    {
        // Runs the shell recipe with openssl and coreutils (stat -c, sha256sum), then parses its
        // manifest and verifies its signature with the program's own code.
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
            "{ echo \"product=Velora-72\"\n"
            "  echo \"file=setup-Velora-72.exe\"\n"
            "  echo \"version=2.4\"\n"
            "  echo \"size=$(stat -c %s setup-Velora-72.exe)\"\n"
            "  echo \"sha256=$(sha256sum setup-Velora-72.exe | cut -d' ' -f1)\"; } > setup-Velora-72.manifest\n"
            "openssl pkeyutl -sign -rawin -inkey maker.pem -in setup-Velora-72.manifest -out setup-Velora-72.manifest.sig\n")});
        QVERIFY(shell.waitForFinished(20000));
        QCOMPARE(shell.exitCode(), 0);
        // An unreadable file yields an empty array, which then fails the parse or signature
        // comparison instead of stopping the test here.
        auto read = [&](const QString &name) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray text = read(QStringLiteral("setup-Velora-72.manifest"));
        UpdateRelease::Manifest manifest;
        QCOMPARE(UpdateRelease::parseManifest(text, &manifest), UpdateRelease::Result::Good);
        // The recipe writes product=Velora-72, so this ties UpdateRelease::product() to that
        // string.
        QCOMPARE(manifest.product, UpdateRelease::product());
        QCOMPARE(manifest.file, QStringLiteral("setup-Velora-72.exe"));
        QCOMPARE(manifest.parts, (QList<int>{2, 4}));
        // The recipe's stat output must equal the 70001 bytes written above.
        QCOMPARE(manifest.size, bytes.size());
        QCOMPARE(manifest.sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        // key.txt ends with the newline base64 prints. The test expects the verifier to accept the
        // key with that newline still attached.
        QCOMPARE(Signature::verifyData(text, read(QStringLiteral("setup-Velora-72.manifest.sig")),
                                       QString::fromLatin1(read(QStringLiteral("key.txt")))),
                 Signature::Result::Good);
    }
};

// The logic needs no widgets, so the GUI-less main with only a core application is enough.
QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "tst_updatelogic.moc"
