/*
 * Tests that user outputs (replaceOutput, backups, the research CSV and the .docx writer) are
 * refused on the program's own files, whether the path is given directly, through a symlinked
 * folder or as a hard link, and that the target's content is unchanged afterwards. On a small disk
 * filled up, each output must fail with the system's "No space left on device" and keep the old
 * bytes. A final listing checks that no temporary file remains. Each case builds its own
 * TestFolder, and the disk case skips itself when the disk cannot be mounted.
 */
#include "core/Backup.h"
#include "core/DocxWriter.h"
#include "core/FileWrite.h"
#include "scoring/ResearchExport.h"
#include "support/TestFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when every byte was written, so a short write on a full disk counts as a failure.
bool writeAll(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

} // namespace

// What the windows' exports meet on a full disk: the research export (the
// window's work) and the .docx say the system's reason and keep what was
// there; no temporary file is left behind.
class TestFileWrite : public QObject
{
    Q_OBJECT

private slots:
    // Nothing the user saves lands on a file of the program's own, however
    // the path reaches it: the databases and what a restore kept, the
    // settings, the lock, the logo, the themes, the programs and their
    // libraries, and the passphrase file a command reads. Each output is
    // refused with the file named, and the file stays as it was.
    void outputsNeverLandOnTheProgramsOwnFiles_data()
    {
        // Each name is relative to the test folder; names with a subfolder get that folder made by
        // mkpath below.
        QTest::addColumn<QString>("name");
        QTest::newRow("database") << QStringLiteral("Velstore.skn");
        QTest::newRow("its log") << QStringLiteral("Velstore.skn-wal");
        QTest::newRow("settings database") << QStringLiteral("Theme.adz");
        QTest::newRow("ini") << QStringLiteral("Velora-72.ini");
        QTest::newRow("kept database") << QStringLiteral("Velstore-before-restore-20261201-101010.skn");
        QTest::newRow("logo") << QStringLiteral("LogoVelora72.jpg");
        QTest::newRow("theme") << QStringLiteral("skin/30.skn");
        QTest::newRow("theme selection") << QStringLiteral("skin/skin.txt");
        QTest::newRow("updater") << QStringLiteral("Velora72update");
        QTest::newRow("program on Windows") << QStringLiteral("Velora-72.exe");
        QTest::newRow("library") << QStringLiteral("libvelora.so.1");
        QTest::newRow("passphrase file") << QStringLiteral("pp/pf");
    }
    void outputsNeverLandOnTheProgramsOwnFiles()
    {
        QFETCH(QString, name);
        TestFolder folder;
        QVERIFY(folder.isValid());
        const QString own = folder.file(name);
        QVERIFY(QDir().mkpath(QFileInfo(own).absolutePath()));
        // The -wal file is not created, so the case also covers an own path with no file on it;
        // existed then stays false and must stay false.
        if (!QFileInfo::exists(own) && !name.endsWith(QLatin1String("-wal")))
            QVERIFY(writeAll(own, "the program's own"));
        // Only the passphrase file is registered through protectForThisRun before the writes;
        // every other name is expected to be refused without this call.
        if (name == QLatin1String("pp/pf"))
            FileWrite::protectForThisRun(own);
        const QByteArray before = readAll(own);
        const bool existed = QFileInfo::exists(own);
        // The same file reached through a linked folder, and straight.
        QTemporaryDir elsewhere;
        // A symlink to the whole folder, so the second path in the loop spells the same file
        // through another directory and the refusal cannot rest on the path's text.
        const QString linked = elsewhere.filePath(QStringLiteral("folder"));
        QVERIFY(QFile::link(folder.path(), linked));
        for (const QString &path : {own, linked + QLatin1Char('/') + name}) {
            QString error;
            QVERIFY(!FileWrite::replaceOutput(path, "an export", &error));
            QVERIFY2(error.contains(QStringLiteral("برنامه روي فايل هاي خود چيزي نمي نويسد")), qPrintable(error));
            error.clear();
            // The backup may be refused under either message; the second one covers a target that
            // is the database itself.
            QVERIFY(!Backup::backupDatabase(folder.mainDb(), path, {}, &error));
            QVERIFY2(error.contains(QStringLiteral("برنامه روي فايل هاي خود چيزي نمي نويسد"))
                         || error.contains(QStringLiteral("خود بانک اطلاعاتي")),
                     qPrintable(error));
            QCOMPARE(QFileInfo::exists(own), existed);
            if (existed)
                QCOMPARE(readAll(own), before);
        }
        // A hard link made meanwhile is the same file under another name.
        if (existed && name != QLatin1String("Velstore.skn")) {
            const QString alias = elsewhere.filePath(QStringLiteral("alias"));
            // The alias lies outside the folder and is made after the checks above, yet
            // replaceOutput must still refuse it and leave the content as before.
            QVERIFY(::link(QFile::encodeName(own).constData(), QFile::encodeName(alias).constData()) == 0);
            QString error;
            QVERIFY(!FileWrite::replaceOutput(alias, "an export", &error));
            QCOMPARE(readAll(own), before);
        }
    }

    void fullDiskSaysWhy()
    {
        SmallDisk disk(256);
        if (!disk.isMounted())
            QSKIP("a small disk of its own needs root");
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(QStringLiteral("7"), QStringLiteral("Sara"), QStringLiteral("Karimi")));
        const QString csv = disk.path() + QStringLiteral("/old.csv");
        const QString picture = disk.path() + QStringLiteral("/old.jpg");
        QVERIFY(writeAll(csv, "old export") && writeAll(picture, "old picture"));
        // The old files are written before the disk is filled, so they hold known bytes while any
        // new write finds no room.
        QVERIFY(disk.fill());

        const ResearchExport::Outcome exported = ResearchExport::exportCsv(folder.mainDb(), {}, csv);
        QVERIFY(!exported.ok);
        QVERIFY2(exported.error.contains(QStringLiteral("No space left on device")) && exported.error.contains(csv)
                     && exported.error.contains(QStringLiteral("خروجي پژوهشي")),
                 qPrintable(exported.error));
        QCOMPARE(readAll(csv), QByteArray("old export"));

        QString error;
        // The test expects the old bytes afterwards, so a replace that fails must leave the target
        // untouched.
        QVERIFY(!FileWrite::replaceOutput(picture, QByteArray(64 * 1024, 'j'), &error));
        QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
        QCOMPARE(readAll(picture), QByteArray("old picture"));

        DocxWriter::Document document;
        QImage chart(400, 300, QImage::Format_RGB32);
        chart.fill(Qt::blue);
        // The chart is encoded as PNG straight into the document's picture bytes; its width and
        // height are taken from the image.
        QBuffer buffer(&document.picture.bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && chart.save(&buffer, "PNG"));
        document.picture.type = QStringLiteral("png");
        document.picture.width = chart.width();
        document.picture.height = chart.height();
        document.text = QStringLiteral("تفسير");
        // writeNew returns the path it wrote, or an empty string with error filled.
        const QString written = DocxWriter::writeNew(disk.path(), QStringLiteral("Velora-72"), document, &error);
        QVERIFY(written.isEmpty());
        QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));

        // Hidden is included so that dot-named temporary files would show; only the fillers and
        // the two old outputs may remain, listed sorted by name.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("filler-tail"), QStringLiteral("old.csv"),
                              QStringLiteral("old.jpg")}));
    }
};

QTEST_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
