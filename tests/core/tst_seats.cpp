// Several seats on one database. "Another seat" here is a connection of its
// own (TestFolder's direct SQL), doing what the program does on another
// computer.
#include "core/DataSource.h"
#include "core/Database.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QtTest>

class TestSeats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VELORA_START_TEST_ENGINE();
    }

    // A record another seat saved after this one read it is never written
    // over: the save is refused, the message names the record and what the
    // other seat changed, and a second try is refused too, until the record
    // is read again.
    void anotherSeatsChangeIsNeverWrittenOver_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("keyValue");
        QTest::addColumn<QString>("theirField");
        QTest::addColumn<QString>("myField");
        QTest::addColumn<QString>("named"); // in the message: the record and the field they changed

        QTest::newRow("details strip") << false << "IDE" << "Code" << "5" << "Sen" << "FName"
                                       << QStringLiteral("کد 5 |سن");
        QTest::newRow("interpretation") << false << "IDE" << "Code" << "5" << "TafF" << "TafF"
                                        << QStringLiteral("کد 5 |تفسير نيمرخ پدر");
        QTest::newRow("question statement") << false << "QU" << "ID" << "7" << "QUS" << "QUS"
                                            << QStringLiteral("سوال 7 |متن سوال");
        QTest::newRow("settings") << true << "Theme" << "" << "" << "Adress" << "Name"
                                  << QStringLiteral("تنظيمات کلينيک|نشاني");
    }

    void anotherSeatsChangeIsNeverWrittenOver()
    {
        QFETCH(bool, settings);
        QFETCH(QString, table);
        QFETCH(QString, keyField);
        QFETCH(QString, keyValue);
        QFETCH(QString, theirField);
        QFETCH(QString, myField);
        QFETCH(QString, named);

        TestFolder folder;
        QVERIFY(folder.isValid());
        if (folder.serverDatabase().isEmpty())
            QSKIP("one seat per SQLite folder: its records keep no versions");
        QVERIFY(folder.addIdentity(QStringLiteral("5")));

        DataSource mine(settings ? folder.settingsDb() : folder.mainDb(), table);
        QVERIFY(mine.open());
        if (!keyField.isEmpty())
            QVERIFY(mine.setFilter(keyField, keyValue));
        QVERIFY(mine.hasCurrent());

        // The other seat saves, as the program does: the value and a new version.
        const QString where = keyField.isEmpty() ? QString() : QStringLiteral(" WHERE %1 = ?").arg(keyField);
        const QString theirs = QStringLiteral("از صندلي ديگر");
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = ?, RowVersion = RowVersion + 1").arg(table, theirField)
                            + where;
        const QVariantList values = keyField.isEmpty() ? QVariantList{theirs} : QVariantList{theirs, keyValue};
        QVERIFY(settings ? folder.execSettings(sql, values) : folder.exec(sql, values));

        QVERIFY(mine.setField(myField, QStringLiteral("از اين صندلي")));
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(!mine.update());
            QVERIFY(mine.conflictRefused());
            QVERIFY(!mine.duplicateRefused());
            for (const QString &part : named.split(QLatin1Char('|')))
                QVERIFY2(mine.lastError().contains(part), qPrintable(mine.lastError()));
            QVERIFY(mine.isDirty()); // the typed edit stays on screen
        }
        const QString read = QStringLiteral("SELECT %1 FROM %2").arg(theirField, table) + where;
        const QVariantList key = keyField.isEmpty() ? QVariantList{} : QVariantList{keyValue};
        QCOMPARE((settings ? folder.settingsScalar(read, key) : folder.scalar(read, key)).toString(), theirs);

        // Read again, the record takes this seat's edit over the other's.
        if (keyField.isEmpty())
            QVERIFY(mine.refresh());
        else
            QVERIFY(mine.setFilter(keyField, keyValue));
        QCOMPARE(mine.field(theirField), theirs);
        QVERIFY(mine.setField(myField, QStringLiteral("از اين صندلي")));
        QVERIFY2(mine.update(), qPrintable(mine.lastError()));
        const QString readMine = QStringLiteral("SELECT %1 FROM %2").arg(myField, table) + where;
        QCOMPARE((settings ? folder.settingsScalar(readMine, key) : folder.scalar(readMine, key)).toString(),
                 QStringLiteral("از اين صندلي"));
    }

    // Two windows of one seat holding one examinee (the scoring window's
    // details strip and the chart window's interpretation): a save over the
    // other window's change of other fields goes through and shows that
    // change; over a change of the same field it is refused, and so is any
    // save after another seat's change. A rolled-back save does not count.
    void windowsOfOneSeatAndAnotherSeat()
    {
        TestFolder folder;
        if (folder.serverDatabase().isEmpty())
            QSKIP("one seat per SQLite folder: its records keep no versions");
        QVERIFY(folder.addIdentity(QStringLiteral("3")));
        DataSource strip(folder.mainDb(), QStringLiteral("IDE"));
        DataSource chart(folder.mainDb(), QStringLiteral("IDE"));
        for (DataSource *s : {&strip, &chart}) {
            QVERIFY(s->open());
            QVERIFY(s->setFilter(QStringLiteral("Code"), QStringLiteral("3")));
        }
        auto stored = [&](const char *field) {
            return folder.scalar(QStringLiteral("SELECT %1 FROM IDE WHERE Code = '3'").arg(QLatin1String(field))).toString();
        };

        QVERIFY(chart.setField(QStringLiteral("TafF"), QStringLiteral("يک")));
        QVERIFY(chart.update());
        QVERIFY(chart.setField(QStringLiteral("TafF"), QStringLiteral("دو")));
        QVERIFY(chart.update());
        QVERIFY(strip.setField(QStringLiteral("Sen"), QStringLiteral("44")));
        QVERIFY2(strip.update(), qPrintable(strip.lastError()));
        QCOMPARE(strip.field(QStringLiteral("TafF")), QStringLiteral("دو"));
        QCOMPARE(stored("Sen"), QStringLiteral("44"));
        QCOMPARE(stored("TafF"), QStringLiteral("دو"));

        // The same field edited in both windows: the later save is refused.
        QVERIFY(strip.setField(QStringLiteral("TafF"), QStringLiteral("از نوار")));
        QVERIFY(strip.update());
        QVERIFY(chart.setField(QStringLiteral("TafF"), QStringLiteral("از نمودار")));
        QVERIFY(!chart.update());
        QVERIFY(chart.conflictRefused());
        QVERIFY2(chart.lastError().contains(QStringLiteral("تفسير نيمرخ پدر")), qPrintable(chart.lastError()));
        QCOMPARE(stored("TafF"), QStringLiteral("از نوار"));

        // A save rolled back leaves nothing behind, its version included: the
        // other seat's change that follows must not pass for this seat's own.
        {
            Database::Transaction t(folder.mainDb());
            QVERIFY(strip.setField(QStringLiteral("Tafkoli"), QStringLiteral("سه")));
            QVERIFY(strip.update());
        }
        QCOMPARE(stored("Tafkoli"), QString());
        QVERIFY(strip.isDirty());
        QVERIFY(folder.exec(QStringLiteral("UPDATE IDE SET Taahol = 'متاهل', RowVersion = RowVersion + 1 "
                                           "WHERE Code = '3'")));
        QVERIFY(!strip.update());
        QVERIFY2(strip.lastError().contains(QStringLiteral("وضعيت تاهل")), qPrintable(strip.lastError()));
        QCOMPARE(stored("Tafkoli"), QString());

        // Read again, the edit goes through.
        QVERIFY(strip.setFilter(QStringLiteral("Code"), QStringLiteral("3")));
        QVERIFY(strip.setField(QStringLiteral("Tafkoli"), QStringLiteral("سه")));
        QVERIFY2(strip.update(), qPrintable(strip.lastError()));
        QCOMPARE(stored("Tafkoli"), QStringLiteral("سه"));
        QCOMPARE(stored("Taahol"), QStringLiteral("متاهل"));
    }

    // The server restarted or the network dropped: the next read opens the
    // connection anew by itself; a save in flight is reported, not repeated,
    // and the next save goes through.
    void lostServerConnectionIsRenewed()
    {
        TestFolder folder;
        if (folder.serverDatabase().isEmpty())
            QSKIP("a file is never disconnected");
        QVERIFY(folder.addIdentity(QStringLiteral("21")));
        QVERIFY(folder.addIdentity(QStringLiteral("22")));
        DataSource ide(folder.mainDb(), QStringLiteral("IDE"));
        QVERIFY(ide.open());
        const QString dropSeat = QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                "WHERE application_name = 'Velora-72' AND datname = current_database()");

        QVERIFY(folder.scalar(dropSeat).toBool());
        QVERIFY2(ide.setFilter(QStringLiteral("Code"), QStringLiteral("22")), qPrintable(ide.lastError()));
        QCOMPARE(ide.field(QStringLiteral("Code")), QStringLiteral("22"));

        // The one-query questions and a transaction's beginning renew it too.
        QVERIFY(folder.scalar(dropSeat).toBool());
        bool ok = false;
        QString why;
        QVERIFY(Database::codeExists(folder.mainDb(), QStringLiteral("IDE"), QStringLiteral("21"), &ok, &why));
        QVERIFY2(ok, qPrintable(why));
        QVERIFY(folder.scalar(dropSeat).toBool());
        {
            Database::Transaction t(folder.mainDb());
            QVERIFY2(t.isActive(), qPrintable(t.error()));
        }

        QVERIFY(ide.setField(QStringLiteral("Sen"), QStringLiteral("51")));
        QVERIFY(folder.scalar(dropSeat).toBool());
        QVERIFY(!ide.update());
        QVERIFY(ide.isDirty());
        QVERIFY2(ide.update(), qPrintable(ide.lastError()));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Sen FROM IDE WHERE Code = '22'")).toString(), QStringLiteral("51"));
    }
};

QTEST_MAIN(TestSeats)
#include "tst_seats.moc"
