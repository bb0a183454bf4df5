#include "core/Database.h"
#include "core/FileWrite.h"
#include "core/SingleInstance.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString errors;
};

Run prepare(const QString &folder)
{
    QProcess process;
    process.start(QStringLiteral(VELORA_PREPARE), {folder});
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestPrepare : public QObject
{
    Q_OBJECT

private slots:
    // A ready folder: every file there, the private ones private, whatever the umask.
    void makesAReadyPrivateFolder()
    {
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("program"));
        const mode_t previous = umask(0);
        const Run run = prepare(folder);
        umask(previous);
        QCOMPARE(run.exitCode, 0);
        for (const QString &name : {QStringLiteral("Velstore.skn"), QStringLiteral("Theme.adz"),
                                    QStringLiteral("skin/skin.txt"), QStringLiteral("Velora-72.ini")}) {
            const QString path = QDir(folder).filePath(name);
            QVERIFY2(FileWrite::isOwnerOnly(path), qPrintable(path));
        }
        QVERIFY(!(QFileInfo(folder).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)));
        // A second run keeps everything that is there.
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("skin/skin.txt"))));
        QCOMPARE(prepare(folder).exitCode, 0);
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("skin/skin.txt"))));
    }

    // Whatever cannot be made is said, and the exit status is not zero.
    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("folder under a file") << QStringLiteral("folder");
        QTest::newRow("settings file cannot be written") << QStringLiteral("ini");
    }
    void failuresAreReported()
    {
        QFETCH(QString, blocker);
        QTemporaryDir parent;
        QString folder = parent.filePath(QStringLiteral("program"));
        if (blocker == QLatin1String("folder")) {
            QFile file(parent.filePath(QStringLiteral("plain-file")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            folder = file.fileName() + QStringLiteral("/program");
        } else {
            QVERIFY(QDir().mkpath(folder));
            // The settings file's name leads nowhere: a link into a folder that does not exist.
            QVERIFY(QFile::link(parent.filePath(QStringLiteral("missing/Velora-72.ini")),
                                QDir(folder).filePath(QStringLiteral("Velora-72.ini"))));
        }
        const Run run = prepare(folder);
        QVERIFY(run.exitCode != 0);
        QVERIFY(!run.errors.trimmed().isEmpty());
    }

    // The set-up tool and the core it is made of link no windows.
    void setUpToolLinksNoWidgets()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(VELORA_PREPARE)});
        QVERIFY(ldd.waitForFinished(10000));
        const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
        QVERIFY2(libraries.contains(QStringLiteral("libQt6Core")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
    }

    // A start on a full disk gives the system's own reason.
    void lockOnAFullDiskSaysWhy()
    {
        SmallDisk disk(64);
        if (!disk.isMounted())
            QSKIP("a small disk of its own needs root to mount");
        QVERIFY(disk.fill());
        SingleInstance instance(disk.path());
        if (instance.tryAcquire())
            QSKIP("the lock fitted in what the disk had left");
        QVERIFY(!instance.heldByAnotherCopy());
        QVERIFY2(instance.whyNotWritable().contains(QStringLiteral("space"), Qt::CaseInsensitive),
                 qPrintable(instance.whyNotWritable()));
    }
};

QTEST_MAIN(TestPrepare)
#include "tst_prepare.moc"
