#include "core/DataSource.h"
#include "widgets/Binding.h"
#include "core/Database.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

class TestDataSource : public QObject
{
    Q_OBJECT

private slots:
    void filterMatchesFieldNameInAnyCase()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        QVERIFY(folder.addIdentity(QStringLiteral("8")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        for (const QString &name : {QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("CODE")}) {
            QVERIFY(ide.setFilter(name, QStringLiteral("8")));
            QCOMPARE(ide.recordCount(), 1);
            QCOMPARE(ide.field(QStringLiteral("Code")), QStringLiteral("8"));
        }
        QVERIFY(!ide.setFilter(QStringLiteral("Code\" OR 1=1 --"), QStringLiteral("8")));
    }

    void filterValueIsBoundNotPasted_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("matches");
        QTest::newRow("apostrophe matches itself") << QStringLiteral("O'Neil") << 1;
        QTest::newRow("injection matches nothing") << QStringLiteral("x' OR '1'='1") << 0;
        QTest::newRow("other name") << QStringLiteral("O") << 0;
    }
    void filterValueIsBoundNotPasted()
    {
        QFETCH(QString, value);
        QFETCH(int, matches);
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("O'Neil")));
        QVERIFY(folder.addIdentity(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("Smith")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(ide.setFilter(QStringLiteral("LName"), value));
        QCOMPARE(ide.recordCount(), matches);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 2);
    }

    void twoRecordsWithOneCodeYieldTheFirst()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("5"), QStringLiteral("first")));
        QVERIFY(folder.addIdentity(QStringLiteral("5"), QStringLiteral("second")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(ide.setFilter(QStringLiteral("code"), QStringLiteral("5")));
        QCOMPARE(ide.field(QStringLiteral("FName")), QStringLiteral("first"));
        // Deleting removes exactly that first record.
        QVERIFY(ide.deleteCurrent());
        QVERIFY(ide.setFilter(QStringLiteral("code"), QStringLiteral("5")));
        QCOMPARE(ide.recordCount(), 1);
        QCOMPARE(ide.field(QStringLiteral("FName")), QStringLiteral("second"));
    }

    void refreshDropsAnUncommittedNewRecord()
    {
        TestFolder folder;
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(!ide.hasCurrent());
        ide.addNew();
        QVERIFY(ide.isNew());
        QVERIFY(ide.setField(QStringLiteral("Code"), QStringLiteral("1")));
        QCOMPARE(ide.recordCount(), 1);
        QVERIFY(ide.refresh());
        QCOMPARE(ide.recordCount(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 0);
    }

    void commitIsSeenByAnotherSourceAfterItRereads()
    {
        TestFolder folder;
        DataSource writer(folder.mainDb(), QStringLiteral("Answer"));
        DataSource reader(folder.mainDb(), QStringLiteral("Answer"));
        QVERIFY(writer.open());
        QVERIFY(reader.open());
        writer.addNew();
        writer.setField(QStringLiteral("Code"), QStringLiteral("3"));
        writer.setField(QStringLiteral("20"), QStringLiteral("6"));
        QVERIFY(writer.update());
        QCOMPARE(reader.recordCount(), 0); // not before it re-reads
        QVERIFY(reader.refresh());
        QCOMPARE(reader.recordCount(), 1);
        QCOMPARE(reader.field(QStringLiteral("20")), QStringLiteral("6"));
        // An emptied answer is stored as no value and read back as empty text.
        QVERIFY(reader.setField(QStringLiteral("20"), QString()));
        QVERIFY(reader.update());
        QVERIFY(folder.scalar(QStringLiteral("SELECT \"20\" FROM Answer")).isNull());
        QVERIFY(writer.setFilter(QStringLiteral("Code"), QStringLiteral("3")));
        QCOMPARE(writer.field(QStringLiteral("20")), QString());
    }

    void findOrCreateAnswerRecord()
    {
        TestFolder folder;
        DataSource psps(folder.mainDb(), QStringLiteral("psps"));
        QVERIFY(psps.open());
        QVERIFY(::findOrCreateAnswerRecord(psps, QStringLiteral("9")));
        QVERIFY(::findOrCreateAnswerRecord(psps, QStringLiteral("9")));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM psps WHERE Code='9'")).toInt(), 1);
        QCOMPARE(psps.field(QStringLiteral("Code")), QStringLiteral("9"));
        for (int i = 1; i <= 72; ++i)
            QVERIFY(psps.field(QString::number(i)).isEmpty());
    }

    void failedWriteIsReportedAndKeepsTheEdit()
    {
        TestFolder folder;
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        QVERIFY(folder.addIdentity(QStringLiteral("4")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM IDE")));
        ide.setField(QStringLiteral("FName"), QStringLiteral("new name"));
        QVERIFY(!commitOrReport(ide, nullptr, QStringLiteral("مشخصات آزمودني")));
        QCOMPARE(prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY(prompts->texts(QStringLiteral("message")).first().contains(QStringLiteral("مشخصات آزمودني")));
        QCOMPARE(ide.field(QStringLiteral("FName")), QStringLiteral("new name"));
    }

    void missingOrBrokenFilesAreRefusedAndNeverCreated()
    {
        TestFolder folder;
        const QString missing = folder.file(QStringLiteral("absent.skn"));
        DataSource absent(missing, QStringLiteral("IDE"));
        QVERIFY(!absent.open());
        QVERIFY(absent.lastError().contains(missing));
        QVERIFY(!QFileInfo::exists(missing));

        const QString broken = folder.file(QStringLiteral("broken.skn"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        DataSource bad(broken, QStringLiteral("IDE"));
        QVERIFY(!bad.open());
        QVERIFY(bad.lastError().contains(broken));
    }

    void createdFilesArePrivateAndNeverOverwritten()
    {
        TestFolder folder;
        const QFileDevice::Permissions perms = QFileInfo(folder.mainDb()).permissions();
        QVERIFY(perms & QFileDevice::ReadOwner);
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        QString error;
        QVERIFY(!Database::createMain(folder.mainDb(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM QU")).toInt(), 72);
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT T11 FROM Theme")).toString(), QStringLiteral("کد آزمودني"));
        // The rollback journal keeps the main file alone complete for the backup.
        QCOMPARE(folder.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    }
};

QTEST_MAIN(TestDataSource)
#include "tst_datasource.moc"
