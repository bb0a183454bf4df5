#include "core/Backup.h"
#include "core/BackupCrypt.h"
#include "core/Database.h"
#include "core/FileWrite.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// The program's temporary files (plain copies among them) left in a folder.
QStringList temporaryFiles(const QString &folder)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.contains(QLatin1String(".part")) || name.contains(QLatin1String(".restoring")))
            found << name;
    return found;
}

QString codes(const TestFolder &folder)
{
    return folder.scalar(QStringLiteral("SELECT group_concat(Code, ',') FROM (SELECT Code FROM IDE ORDER BY RecNo)"))
        .toString();
}

const QByteArray Passphrase = QByteArrayLiteral("sahar-va-shab 1403");

// Where the chunks of a sealed file start: header, the empty check chunk,
// then chunks of 64 KiB + 17.
constexpr qint64 FirstChunk = BackupCrypt::HeaderSize + 17;
constexpr qint64 SealedChunk = BackupCrypt::DefaultChunkSize + 17;

} // namespace

class TestBackupCrypt : public QObject
{
    Q_OBJECT

private:
    // A main database of several chunks (about 300 KiB), and its sealed backup.
    bool makeSealedBackup(TestFolder &folder, QString *backup)
    {
        if (!folder.addIdentity(QStringLiteral("111"), QStringLiteral("Maryam"), QStringLiteral("Tehrani"))
            || !folder.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                           "INSERT INTO IDE (Code, FName, TafF) SELECT 1000 + i, 'x', "
                                           "hex(randomblob(500)) FROM n")))
            return false;
        *backup = QDir(m_out.path()).filePath(QStringLiteral("sealed.mdbB"));
        QString error;
        const bool ok = BackupCrypt::backupDatabase(folder.mainDb(), *backup, Passphrase, {}, &error);
        if (!ok)
            qWarning() << error;
        return ok;
    }

    QTemporaryDir m_out;

private slots:
    void initTestCase()
    {
        // The file records its cost; a cheap one keeps the many files here quick.
        BackupCrypt::setCost({1, 8 * 1024 * 1024});
        QVERIFY(m_out.isValid());
    }

    void sealedBackupRestores()
    {
        TestFolder folder;
        QString backup;
        QVERIFY(makeSealedBackup(folder, &backup));
        const QByteArray sealed = readFile(backup);
        QVERIFY(sealed.startsWith("VLR72ENC"));
        QVERIFY(QFileInfo(backup).size() > 3 * SealedChunk);
        // Nothing of the database reads through: neither SQLite's mark nor a name.
        QVERIFY(!sealed.contains("SQLite format 3"));
        QVERIFY(!sealed.contains("Maryam"));
        QVERIFY(FileWrite::isOwnerOnly(backup));
        // No plain copy stays behind, in the program folder or beside the backup.
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
        QVERIFY(temporaryFiles(m_out.path()).isEmpty());
        QVERIFY(BackupCrypt::isEncrypted(backup));
        QVERIFY(!BackupCrypt::isEncrypted(folder.mainDb()));

        const QString before = codes(folder);
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM IDE WHERE Code = '111'")));
        QVERIFY(folder.addIdentity(QStringLiteral("222")));
        QString kept, error;
        QCOMPARE(BackupCrypt::restoreDatabase(backup, folder.mainDb(), Passphrase, {}, &kept, &error),
                 Backup::RestoreResult::Restored);
        QCOMPARE(codes(folder), before);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = '111'")).toString(),
                 QStringLiteral("Maryam"));
        QVERIFY(!kept.isEmpty());
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
        QVERIFY(BackupCrypt::verifyBackup(backup, Passphrase, folder.path(), &error));
    }

    // A sealed backup into a folder swapped for a link to the program
    // folder while it is made: the sealed file lands in the folder that was
    // checked; the database and the settings stay as they were.
    void sealedBackupIntoASwappedFolder()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        QTemporaryDir outside;
        const QString share = outside.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkdir(share));
        bool swapped = false;
        QString error;
        QVERIFY2(BackupCrypt::backupDatabase(folder.mainDb(), share + QStringLiteral("/Velstore.skn"), Passphrase,
                                             [&](qint64, qint64) {
                                                 if (!swapped)
                                                     swapped = QDir().rename(share, share + QStringLiteral(".checked"))
                                                               && QFile::link(folder.path(), share);
                                                 return true;
                                             },
                                             &error),
                 qPrintable(error));
        QVERIFY(swapped);
        QVERIFY(!BackupCrypt::isEncrypted(folder.mainDb()));
        QCOMPARE(codes(folder), QStringLiteral("7"));
        QVERIFY(BackupCrypt::isEncrypted(share + QStringLiteral(".checked/Velstore.skn")));
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
    }

    // A sealed backup is opened only into a file with no name: whatever
    // the folder given, nothing of the clinic's records is left there, even
    // by a check that is killed.
    void verifyLeavesNoPlainCopy()
    {
        TestFolder folder;
        QString backup;
        QVERIFY(makeSealedBackup(folder, &backup));
        QTemporaryDir work;
        QString error;
        QVERIFY2(BackupCrypt::verifyBackup(backup, Passphrase, work.path(), &error), qPrintable(error));
        QVERIFY(QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        // The same check, killed half-way in a child process.
        const QString program = QCoreApplication::applicationFilePath();
        QProcess child;
        child.setProcessEnvironment([&] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELORA_CHILD_VERIFY"), backup + QLatin1Char('\n') + work.path());
            return env;
        }());
        child.start(program, {QStringLiteral("childVerifiesForever")});
        QVERIFY(child.waitForStarted());
        child.setReadChannel(QProcess::StandardOutput);
        QVERIFY(child.waitForReadyRead(20000));
        child.kill();
        child.waitForFinished();
        QVERIFY(QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    }

    // Run as a child of verifyLeavesNoPlainCopy: opens the backup and says
    // so while its plain copy is open, then waits to be killed.
    void childVerifiesForever()
    {
        const QStringList given = qEnvironmentVariable("VELORA_CHILD_VERIFY").split(QLatin1Char('\n'));
        if (given.size() != 2)
            QSKIP("run by verifyLeavesNoPlainCopy");
        const int fd = FileWrite::unnamedFile(given.at(1), nullptr);
        QVERIFY(fd >= 0);
        QCOMPARE(BackupCrypt::decryptInto(given.at(0), fd, Passphrase, {}), BackupCrypt::Opened::Ok);
        std::fputs("opened\n", stdout);
        std::fflush(stdout);
        QThread::sleep(60);
    }

    // Every change to a sealed file is refused by the restore and by the
    // check alike; the database stays as it was and nothing is left behind.
    void changedFilesAreRefused_data()
    {
        using Change = std::function<QByteArray(QByteArray)>;
        QTest::addColumn<Change>("change");
        QTest::addColumn<QByteArray>("passphrase");
        QTest::addColumn<QString>("reason");
        const QString damaged = QStringLiteral("آسيب ديده");
        const QString wrong = QStringLiteral("رمز عبور نادرست");
        auto flip = [](qint64 at) {
            return Change([at](QByteArray b) {
                b[at < 0 ? b.size() + at : at] = char(b[at < 0 ? b.size() + at : at] ^ 0x01);
                return b;
            });
        };
        QTest::newRow("wrong passphrase") << Change([](QByteArray b) { return b; }) << QByteArray("sahar-va-shab 1404")
                                          << wrong;
        QTest::newRow("byte of the salt") << flip(40) << Passphrase << wrong;
        QTest::newRow("byte of the chunk size") << flip(13) << Passphrase << wrong;
        QTest::newRow("byte in the second chunk") << flip(FirstChunk + SealedChunk + 100) << Passphrase << damaged;
        QTest::newRow("last byte") << flip(-1) << Passphrase << damaged;
        QTest::newRow("cut inside the last chunk") << Change([](QByteArray b) { return b.left(b.size() - 5); })
                                                   << Passphrase << damaged;
        QTest::newRow("cut after a whole chunk")
            << Change([](QByteArray b) { return b.left(FirstChunk + 2 * SealedChunk); }) << Passphrase << damaged;
        QTest::newRow("byte appended") << Change([](QByteArray b) { return b + '\0'; }) << Passphrase << damaged;
        QTest::newRow("two chunks swapped") << Change([](QByteArray b) {
            const QByteArray first = b.mid(FirstChunk, SealedChunk);
            const QByteArray second = b.mid(FirstChunk + SealedChunk, SealedChunk);
            return b.left(FirstChunk) + second + first + b.mid(FirstChunk + 2 * SealedChunk);
        }) << Passphrase << damaged;
        // What a header may ask of the key derivation is bounded at four times
        // the program's own cost (3 passes, 64 MiB), whatever cost this test
        // set for its own files: beyond it the header is refused before any
        // work; within it the changed header opens nothing, as any change.
        auto ask = [](int at, quint64 value) {
            return Change([at, value](QByteArray b) {
                qToLittleEndian<quint64>(value, b.data() + at);
                return b;
            });
        };
        const QString refusedHeader = QStringLiteral("اين برنامه نيست");
        constexpr quint64 MiB = 1024 * 1024;
        QTest::newRow("header asks 12 passes") << ask(16, 12) << Passphrase << wrong;
        QTest::newRow("header asks 13 passes") << ask(16, 13) << Passphrase << refusedHeader;
        QTest::newRow("header asks 64 passes") << ask(16, 64) << Passphrase << refusedHeader;
        QTest::newRow("header asks 256 MiB") << ask(24, 256 * MiB) << Passphrase << wrong;
        QTest::newRow("header asks 256 MiB and 1 KiB") << ask(24, 256 * MiB + 1024) << Passphrase << refusedHeader;
        QTest::newRow("header asks 4 GiB") << ask(24, 4096 * MiB) << Passphrase << refusedHeader;
        QTest::newRow("header of another backup") << Change([](QByteArray b) { return b; }) << Passphrase
                                                  << wrong;  // made below: another file's header on this stream
    }

    void changedFilesAreRefused()
    {
        using Change = std::function<QByteArray(QByteArray)>;
        QFETCH(Change, change);
        QFETCH(QByteArray, passphrase);
        QFETCH(QString, reason);
        TestFolder folder;
        QString backup;
        QVERIFY(makeSealedBackup(folder, &backup));
        QByteArray changed = change(readFile(backup));
        if (QByteArray(QTest::currentDataTag()) == "header of another backup") {
            // The same database sealed again with the same passphrase: its
            // header (own salt) does not open this file's stream.
            const QString other = QDir(m_out.path()).filePath(QStringLiteral("other.mdbB"));
            QVERIFY(BackupCrypt::backupDatabase(folder.mainDb(), other, Passphrase, {}));
            changed = readFile(other).left(BackupCrypt::HeaderSize) + changed.mid(BackupCrypt::HeaderSize);
        }
        QVERIFY(writeFile(backup, changed));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM IDE WHERE Code = '111'")));
        const QByteArray database = readFile(folder.mainDb());

        QString kept, error;
        QCOMPARE(BackupCrypt::restoreDatabase(backup, folder.mainDb(), passphrase, {}, &kept, &error),
                 Backup::RestoreResult::NotAMainDatabase);
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(readFile(folder.mainDb()), database);
        QVERIFY(kept.isEmpty());
        QVERIFY(temporaryFiles(folder.path()).isEmpty());

        error.clear();
        QVERIFY(!BackupCrypt::verifyBackup(backup, passphrase, folder.path(), &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(temporaryFiles(folder.path()).isEmpty());
    }

    // The settings keep a hash that checks the passphrase, never the passphrase.
    void clinicPassphraseIsKeptAsAHash()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Velora-72.ini"));
        QVERIFY(writeFile(ini, "[Links]\nSite=https://example.org/\n"));
        QVERIFY(!BackupCrypt::hasClinicPassphrase(ini));
        QString error;
        QVERIFY2(BackupCrypt::setClinicPassphrase(ini, Passphrase, &error), qPrintable(error));
        const QByteArray text = readFile(ini);
        QVERIFY(!text.contains(Passphrase));
        QVERIFY(!text.contains("sahar"));
        QVERIFY2(text.contains("PassphraseHash=") && text.contains("$argon2id$"), text.constData());
        QVERIFY(text.contains("Site=https://example.org/"));  // the rest of the file kept
        QVERIFY(BackupCrypt::matchesClinicPassphrase(ini, Passphrase));
        QVERIFY(!BackupCrypt::matchesClinicPassphrase(ini, "sahar-va-shab 1404"));
        QVERIFY(!BackupCrypt::matchesClinicPassphrase(ini, ""));
        QVERIFY(FileWrite::isOwnerOnly(ini));
        QVERIFY(BackupCrypt::removeClinicPassphrase(ini, &error));
        QVERIFY(!BackupCrypt::hasClinicPassphrase(ini));
        QVERIFY(!BackupCrypt::matchesClinicPassphrase(ini, Passphrase));
    }

    void passphraseFiles_data()
    {
        QTest::addColumn<QString>("kind");  // "file", "fifo", "folder" or "no name"
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("passphrase");  // empty: refused
        QTest::addColumn<QString>("says");
        const QString shared = QStringLiteral("chmod 600");
        const QString notAFile = QStringLiteral("فايل معمولي نيست");
        QTest::newRow("owner only, line ending dropped") << "file" << 0600 << QByteArray("secret words\n")
                                                         << QByteArray("secret words") << QString();
        QTest::newRow("windows line ending dropped") << "file" << 0400 << QByteArray("secret words\r\n")
                                                     << QByteArray("secret words") << QString();
        QTest::newRow("readable by all") << "file" << 0644 << QByteArray("secret words\n") << QByteArray() << shared;
        QTest::newRow("readable by the group") << "file" << 0640 << QByteArray("secret words\n") << QByteArray() << shared;
        QTest::newRow("writable by others") << "file" << 0602 << QByteArray("secret words\n") << QByteArray() << shared;
        QTest::newRow("empty") << "file" << 0600 << QByteArray("\n") << QByteArray() << QStringLiteral("خالي است");
        // Nothing waits on a FIFO nobody writes to, nor reads a folder's
        // permissions as if they were a file's.
        QTest::newRow("a FIFO") << "fifo" << 0600 << QByteArray() << QByteArray() << notAFile;
        QTest::newRow("a folder") << "folder" << 0700 << QByteArray() << QByteArray() << notAFile;
        QTest::newRow("no name") << "no name" << 0600 << QByteArray() << QByteArray()
                                 << QStringLiteral("نام فايل رمز عبور داده نشده است");
    }

    void passphraseFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, passphrase);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QString file = dir.filePath(QStringLiteral("pass"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pass")));
        else
            QVERIFY(writeFile(file, content));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        if (kind == QLatin1String("no name"))
            file.clear();
        QByteArray read;
        QString error;
        QCOMPARE(BackupCrypt::readPassphraseFile(file, &read, &error), !passphrase.isEmpty());
        QCOMPARE(read, passphrase);
        if (passphrase.isEmpty())
            QVERIFY2(error.contains(says), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestBackupCrypt)
#include "tst_backupcrypt.moc"
