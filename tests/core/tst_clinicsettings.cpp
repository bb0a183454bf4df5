// The program's one copy of the clinic's settings: what it reads, when it
// reads again, and that a save through it is what every reader sees next.
#include "core/ClinicSettings.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class TestClinicSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    void flagAsStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("set");
        QTest::newRow("one") << "1" << true;
        QTest::newRow("minus one") << "-1" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("true, padded") << " true " << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("words") << "yes" << false;
    }
    void flagAsStored()
    {
        QFETCH(QString, stored);
        QFETCH(bool, set);
        QCOMPARE(ClinicRecord::flagSet(stored), set);
    }

    // A save through the copy: the copy holds what was saved, the file holds
    // it too, and changed() is heard once; saving nothing new is silent.
    void commitUpdatesTheCopyAndTellsOnce()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        ClinicSettings &settings = ClinicSettings::instance();
        QString error;
        const ClinicRecord before = settings.record(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        DataSource source(Database::settingsPath(), QStringLiteral("Theme"));
        QVERIFY(source.open());
        QSignalSpy changed(&settings, &ClinicSettings::changed);
        QVERIFY(source.setField(QStringLiteral("T1"), QStringLiteral("clinic@example.org")));
        QVERIFY(source.setField(QStringLiteral("T6"), QStringLiteral("021-5550123")));
        QVERIFY(source.setField(QStringLiteral("T11"), QStringLiteral("شماره پرونده")));
        // Typed but not saved: nobody reads it yet.
        settings.adopt(source);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(settings.record().word, before.word);

        QVERIFY2(settings.commit(source), qPrintable(source.lastError()));
        QCOMPARE(changed.count(), 1);
        const ClinicRecord after = settings.record();
        QCOMPARE(after.word, QStringLiteral("شماره پرونده"));
        QCOMPARE(after.contacts[0], QStringLiteral("clinic@example.org"));
        QCOMPARE(after.contacts[5], QStringLiteral("021-5550123"));
        QVERIFY(after.details.contains(QStringLiteral("clinic@example.org")));
        QVERIFY(after.details.contains(QStringLiteral("021-5550123")));
        ClinicRecord onDisk;
        QVERIFY2(ClinicRecord::read(&onDisk, &error), qPrintable(error));
        QVERIFY(onDisk == after);

        QVERIFY(settings.commit(source));
        QVERIFY(settings.reload(&error));
        QCOMPARE(changed.count(), 1);
    }

    // Another clinic's folder (or the same file saved by another seat, once
    // read again) is never answered from the old copy; a file that cannot be
    // read leaves no stale settings behind.
    void readsAfreshForAnotherFileAndOnFailure()
    {
        {
            TestFolder first;
            QVERIFY(first.execSettings(QStringLiteral("UPDATE Theme SET Name = ?"), {QStringLiteral("کلينيک يک")}));
            QVERIFY(ClinicSettings::instance().reload());
            QCOMPARE(ClinicSettings::instance().record().name, QStringLiteral("کلينيک يک"));
        }
        TestFolder second;
        QVERIFY(second.execSettings(QStringLiteral("UPDATE Theme SET Name = ?"), {QStringLiteral("کلينيک دو")}));
        QCOMPARE(ClinicSettings::instance().record().name, QStringLiteral("کلينيک دو"));

        QVERIFY(second.execSettings(QStringLiteral("UPDATE Theme SET Name = ?, Check1 = ?"),
                                    {QStringLiteral("کلينيک سه"), 1}));
        QSignalSpy changed(&ClinicSettings::instance(), &ClinicSettings::changed);
        QVERIFY(ClinicSettings::instance().reload());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ClinicSettings::instance().record().name, QStringLiteral("کلينيک سه"));
        QVERIFY(ClinicSettings::instance().record().logoOnReports);

        if (!second.serverDatabase().isEmpty())
            return;   // the file stands for a server database there
        QVERIFY(QFile::remove(second.settingsDb()));
        QString error;
        QVERIFY(!ClinicSettings::instance().reload(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(changed.count(), 2);
        QVERIFY(ClinicSettings::instance().record(&error) == ClinicRecord());
        QVERIFY(!error.isEmpty());
    }

    // On a server another seat's save meanwhile refuses this one; the copy
    // then keeps what the other seat saved, once read, never the refused text.
    void refusedSaveLeavesTheCopy()
    {
        TestFolder folder;
        if (folder.serverDatabase().isEmpty())
            QSKIP("row versions are kept on a server only");
        ClinicSettings &settings = ClinicSettings::instance();
        DataSource mine(Database::settingsPath(), QStringLiteral("Theme"));
        DataSource theirs(Database::settingsPath(), QStringLiteral("Theme"));
        QVERIFY(mine.open() && theirs.open());
        QVERIFY(theirs.setField(QStringLiteral("Name"), QStringLiteral("ديگري")));
        QVERIFY(theirs.update());
        QVERIFY(settings.reload());
        QVERIFY(mine.setField(QStringLiteral("Name"), QStringLiteral("من")));
        QVERIFY(!settings.commit(mine));
        QVERIFY(mine.conflictRefused());
        QCOMPARE(settings.record().name, QStringLiteral("ديگري"));
    }
};

QTEST_GUILESS_MAIN(TestClinicSettings)
#include "tst_clinicsettings.moc"
