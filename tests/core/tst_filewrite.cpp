#include "core/DocxWriter.h"
#include "core/FileWrite.h"
#include "scoring/ResearchExport.h"
#include "support/TestFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
        QVERIFY(disk.fill());

        const ResearchExport::Outcome exported = ResearchExport::exportCsv(folder.mainDb(), {}, csv);
        QVERIFY(!exported.ok);
        QVERIFY2(exported.error.contains(QStringLiteral("No space left on device")) && exported.error.contains(csv)
                     && exported.error.contains(QStringLiteral("خروجي پژوهشي")),
                 qPrintable(exported.error));
        QCOMPARE(readAll(csv), QByteArray("old export"));

        QString error;
        QVERIFY(!FileWrite::replaceOutput(picture, QByteArray(64 * 1024, 'j'), &error));
        QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
        QCOMPARE(readAll(picture), QByteArray("old picture"));

        DocxWriter::Document document;
        QImage chart(400, 300, QImage::Format_RGB32);
        chart.fill(Qt::blue);
        QBuffer buffer(&document.picture.bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && chart.save(&buffer, "PNG"));
        document.picture.type = QStringLiteral("png");
        document.picture.width = chart.width();
        document.picture.height = chart.height();
        document.text = QStringLiteral("تفسير");
        const QString written = DocxWriter::writeNew(disk.path(), QStringLiteral("Velora-72"), document, &error);
        QVERIFY(written.isEmpty());
        QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));

        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("filler-tail"), QStringLiteral("old.csv"),
                              QStringLiteral("old.jpg")}));
    }
};

QTEST_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
