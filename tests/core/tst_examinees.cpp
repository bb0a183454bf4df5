#include "core/Database.h"
#include "core/Examinees.h"
#include "support/TestFolder.h"
#include "support/OtherSeat.h"
#include "support/TestServer.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QtTest>


namespace {

using Outcome = Examinees::Registration::Outcome;

// An examinee with every field the registration asks for.
Examinees::Examinee complete(const QString &code)
{
    Examinees::Examinee e;
    e.code = code;
    e.set(QStringLiteral("FName"), QStringLiteral("مريم"));
    e.set(QStringLiteral("LName"), QStringLiteral("O'Neil"));
    e.set(QStringLiteral("Jens"), QStringLiteral("زن"));
    e.set(QStringLiteral("Sen"), QStringLiteral("34"));
    e.set(QStringLiteral("Taahol"), QStringLiteral("متأهل"));
    e.set(QStringLiteral("Group"), QStringLiteral("B"));
    e.set(QStringLiteral("Tahsil"), QStringLiteral("کارشناسي"));
    e.set(QStringLiteral("Date"), QStringLiteral("1405/02/20"));
    return e;
}

int rows(const TestFolder &folder, const QString &table, const QString &code)
{
    return folder.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Code = ?").arg(table), {code}).toInt();
}

int logged(const TestFolder &folder, const QString &action, const QString &code)
{
    return folder.scalar(QStringLiteral("SELECT count(*) FROM AuditLog WHERE Action = ? AND Code = ?"), {action, code})
        .toInt();
}

// The columns of a table as the program's own connection sees them.
QStringList columnsOf(const QString &table)
{
    QStringList columns;
    const QString name = Database::acquire(Database::mainPath());
    {
        QSqlDatabase db = Database::connection(name);
        const QSqlRecord record = db.record(Database::quoted(db, table));
        for (int i = 0; i < record.count(); ++i)
            columns << record.fieldName(i).toLower();
    }
    Database::release(name);
    return columns;
}

} // namespace

class TestExaminees : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    void cleanup() { Database::closeAll(); }

    // A new examinee: the proposed code, the code as typed with blanks and
    // Persian digits stored as digits, the identity and an empty mother
    // record, the log's row, and the code counted as given.
    void registersTheIdentityAndAnEmptyMotherRecord()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("5")));
        QString proposal, error;
        QVERIFY2(Examinees::proposeCode(Database::mainPath(), &proposal, &error), qPrintable(error));
        QCOMPARE(proposal, QStringLiteral("6"));

        const Examinees::Registration r =
            Examinees::registerExaminee(Database::mainPath(), complete(QStringLiteral(" ۱۲ ")));
        QVERIFY2(r.outcome == Outcome::Done, qPrintable(r.message));
        QCOMPARE(r.code, QStringLiteral("12"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT LName FROM IDE WHERE Code = '12'")).toString(),
                 QStringLiteral("O'Neil"));
        QCOMPARE(rows(folder, QStringLiteral("Answer"), QStringLiteral("12")), 1);
        QVERIFY(folder.scalar(QStringLiteral("SELECT \"1\" FROM Answer WHERE Code = '12'")).isNull());
        QCOMPARE(rows(folder, QStringLiteral("psps"), QStringLiteral("12")), 0);
        QCOMPARE(logged(folder, QStringLiteral("registration"), QStringLiteral("12")), 1);
        // A field left empty is stored as no value.
        QVERIFY(folder.scalar(QStringLiteral("SELECT TafF FROM IDE WHERE Code = '12'")).isNull());

        QVERIFY(Examinees::proposeCode(Database::mainPath(), &proposal, &error));
        QCOMPARE(proposal, QStringLiteral("13"));
    }

    // What the registration refuses, and that a refusal stores nothing.
    void refusesWhatMayNotBeStored_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("no code") << QStringLiteral(" ") << QString() << QStringLiteral("Code")
                                 << QStringLiteral("کد آزمودني را وارد کنيد");
        QTest::newRow("no sex") << QStringLiteral("20") << QStringLiteral("Jens") << QStringLiteral("Jens")
                                << QStringLiteral("جنسيت آزمودني را مشخص کنيد");
        QTest::newRow("no education") << QStringLiteral("20") << QStringLiteral("Tahsil") << QStringLiteral("Tahsil")
                                      << QStringLiteral("ميزان تحصيلات آزمودني را وارد کنيد");
        QTest::newRow("code too long") << QString(19, QLatin1Char('1')) << QString() << QStringLiteral("Code")
                                       << QStringLiteral("حداکثر 18 رقم");
        QTest::newRow("code taken") << QStringLiteral("7") << QString() << QString()
                                    << QStringLiteral("فردديگري با اين کد ثبت شده");
        QTest::newRow("code in the recycle bin") << QStringLiteral("30") << QString() << QStringLiteral("Code")
                                                 << QStringLiteral("سطل بازيافت");
    }
    void refusesWhatMayNotBeStored()
    {
        QFETCH(QString, code);
        QFETCH(QString, emptied);
        QFETCH(QString, field);
        QFETCH(QString, message);
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        QVERIFY(folder.exec(QStringLiteral("INSERT INTO BinIDE (Entry, Deleted, Code) VALUES ('e', '2026-01-01T00:00:00.000Z', '30')")));
        Examinees::Examinee e = complete(code);
        if (!emptied.isEmpty())
            e.set(emptied, QString());

        const Examinees::Registration r = Examinees::registerExaminee(Database::mainPath(), e);
        QVERIFY(r.outcome == Outcome::Refused);
        QCOMPARE(r.field, field);
        QVERIFY2(r.message.contains(message), qPrintable(r.message));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Answer")).toInt(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM AuditLog")).toInt(), 0);
    }

    // A code typed by hand that was given before is refused even when no
    // record holds it any more: the log knows it (its examinee deleted and
    // the bin emptied), or, on a file, the mark does (the highest code
    // given, its log row lost with a restore). A lower code that was never
    // given stays free.
    void aCodeGivenBeforeIsRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("refused");
        QTest::newRow("deleted, the bin emptied") << QStringLiteral("11") << true;
        QTest::newRow("the mark") << QStringLiteral("40") << true;
        QTest::newRow("the mark, written with a zero before it") << QStringLiteral("040") << true;
        QTest::newRow("below the mark, never given") << QStringLiteral("39") << false;
    }
    void aCodeGivenBeforeIsRefused()
    {
        QFETCH(QString, code);
        QFETCH(bool, refused);
        TestFolder folder;
        const bool byMark = code != QLatin1String("11");
        if (byMark && !folder.serverDatabase().isEmpty())
            QSKIP("a server's mark also counts proposals left unused");
        QVERIFY(Examinees::registerExaminee(Database::mainPath(), complete(QStringLiteral("11"))).outcome == Outcome::Done);
        QString error;
        QVERIFY2(Examinees::remove(Database::mainPath(), QStringLiteral("11"), &error), qPrintable(error));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM BinAnswer")));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM BinIDE")));
        QVERIFY(folder.exec(QStringLiteral("UPDATE CodeMark SET Highest = 40")));
        const int logRows = folder.scalar(QStringLiteral("SELECT count(*) FROM AuditLog")).toInt();

        const Examinees::Registration r = Examinees::registerExaminee(Database::mainPath(), complete(code));
        if (!refused) {
            QVERIFY2(r.outcome == Outcome::Done, qPrintable(r.message));
            return;
        }
        QVERIFY(r.outcome == Outcome::Refused);
        QCOMPARE(r.field, QStringLiteral("Code"));
        QVERIFY2(r.message.contains(QStringLiteral("پيش از اين به آزمودني ديگري داده شده")), qPrintable(r.message));
        QCOMPARE(rows(folder, QStringLiteral("IDE"), code), 0);
        QCOMPARE(rows(folder, QStringLiteral("Answer"), code), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM AuditLog")).toInt(), logRows);
    }

    // A registration on a full disk says the disk is full and that nothing
    // was saved, not that the database is damaged: whether the write itself
    // finds no room or the database is opened afresh on the full disk.
    void aFullDiskSaysSo_data()
    {
        QTest::addColumn<bool>("keepOpen");
        QTest::newRow("the write") << true;
        QTest::newRow("the opening") << false;
    }
    void aFullDiskSaysSo()
    {
        VELORA_SQLITE_ONLY("a database file of the folder");
        QFETCH(bool, keepOpen);
        SmallDisk disk(4096);
        if (!disk.isMounted())
            QSKIP("a small disk of its own needs root");
        TestFolder folder(disk.path());
        QVERIFY(folder.isValid());
        QVERIFY(Examinees::registerExaminee(Database::mainPath(), complete(QStringLiteral("1"))).outcome == Outcome::Done);
        const QString share = keepOpen ? Database::acquire(Database::mainPath()) : QString();
        QVERIFY(disk.fill());
        Examinees::Examinee e = complete(QStringLiteral("2"));
        e.set(QStringLiteral("TafF"), QString(400000, QLatin1Char('x')));
        const Examinees::Registration r = Examinees::registerExaminee(Database::mainPath(), e);
        QVERIFY(r.outcome == Outcome::Failed);
        QVERIFY2(r.message.contains(QStringLiteral("ديسک محل بانک اطلاعاتي پر است و چيزي ذخيره نشد")), qPrintable(r.message));
        QVERIFY2(!r.message.contains(QStringLiteral("خراب")), qPrintable(r.message));
        if (keepOpen)
            Database::release(share);
        Database::closeAll();
        QCOMPARE(rows(folder, QStringLiteral("IDE"), QStringLiteral("2")), 0);
    }

    // A write that fails midway (the mother record, or the log's row) leaves
    // nothing of the registration behind, and says what was not stored.
    void aFailedWriteStoresNothing_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("identity record") << QStringLiteral("IDE");
        QTest::newRow("mother record") << QStringLiteral("Answer");
        QTest::newRow("log") << QStringLiteral("AuditLog");
    }
    void aFailedWriteStoresNothing()
    {
        QFETCH(QString, failing);
        TestFolder folder;
        QVERIFY(folder.refuse(failing));
        const Examinees::Registration r = Examinees::registerExaminee(Database::mainPath(), complete(QStringLiteral("12")));
        QVERIFY(r.outcome == Outcome::Failed);
        QVERIFY2(r.message.contains(QStringLiteral("ثبت نام آزمودني با کد 12 ذخيره نشد")), qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("disk is full")), qPrintable(r.message));
        QVERIFY(folder.allow(failing));
        QCOMPARE(rows(folder, QStringLiteral("IDE"), QStringLiteral("12")), 0);
        QCOMPARE(rows(folder, QStringLiteral("Answer"), QStringLiteral("12")), 0);
        QCOMPARE(logged(folder, QStringLiteral("registration"), QStringLiteral("12")), 0);

        const Examinees::Registration again =
            Examinees::registerExaminee(Database::mainPath(), complete(QStringLiteral("12")));
        QVERIFY2(again.outcome == Outcome::Done, qPrintable(again.message));
    }

    // Two seats: another connection stores the code after this seat checked
    // it and before its own insert. Nothing half-made remains, the next free
    // code is proposed, and registering under it goes through.
    void aCodeTakenMeanwhileProposesTheNext()
    {
        TestFolder folder;
        if (folder.serverDatabase().isEmpty())
            QSKIP("one SQLite folder has one seat: the single-copy lock keeps others out");
        QVERIFY(folder.addIdentity(QStringLiteral("5")));

        OtherSeat otherSeat;
        otherSeat.holdCode(folder.serverDatabase(), QStringLiteral("6"));
        const Examinees::Registration r = Examinees::registerExaminee(Database::mainPath(), complete(QStringLiteral("6")));
        QVERIFY(otherSeat.finish());
        QVERIFY2(otherSeat.error().isEmpty(), qPrintable(otherSeat.error()));

        QVERIFY2(r.outcome == Outcome::TakenMeanwhile, qPrintable(r.message));
        QCOMPARE(r.proposal, QStringLiteral("7"));
        QVERIFY2(r.message.contains(QStringLiteral("کد 6 همين حالا در دستگاه ديگري ثبت شد")), qPrintable(r.message));
        QVERIFY(r.message.contains(QStringLiteral("(7)")));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = '6'")).toString(),
                 QStringLiteral("other seat"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Answer")).toInt(), 0);
        QCOMPARE(logged(folder, QStringLiteral("registration"), QStringLiteral("6")), 0);

        const Examinees::Registration again = Examinees::registerExaminee(Database::mainPath(), complete(r.proposal));
        QVERIFY2(again.outcome == Outcome::Done, qPrintable(again.message));
        QCOMPARE(rows(folder, QStringLiteral("Answer"), QStringLiteral("7")), 1);
    }

    // Every field of the one list is a column of the examinees' table and
    // of the recycle bin's, and a read gives each one back.
    void theListOfFieldsIsTheSchema()
    {
        TestFolder folder;
        const QStringList ide = columnsOf(QStringLiteral("IDE"));
        const QStringList bin = columnsOf(QStringLiteral("BinIDE"));
        QVERIFY(folder.exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('3')")));
        for (const Examinees::Field &f : Examinees::fields()) {
            QVERIFY2(ide.contains(f.name.toLower()), qPrintable(f.name));
            QVERIFY2(bin.contains(f.name.toLower()), qPrintable(f.name));
            if (f.name != QLatin1String("Code"))
                QVERIFY(folder.exec(QStringLiteral("UPDATE IDE SET \"%1\" = ? WHERE Code = '3'").arg(f.name),
                                    {QStringLiteral("value of ") + f.name}));
        }
        Examinees::Examinee e;
        QString error;
        QCOMPARE(Examinees::read(Database::mainPath(), QStringLiteral("3"), &e, &error), Examinees::Found::Yes);
        for (const Examinees::Field &f : Examinees::fields())
            QCOMPARE(e.value(f.name), f.name == QLatin1String("Code") ? QStringLiteral("3")
                                                                       : QStringLiteral("value of ") + f.name);
        // Each field is named by its title wherever the program names one.
        for (const Examinees::Field &f : Examinees::fields())
            QCOMPARE(Database::fieldTitle(f.name.toLower()), f.title);
    }

    // Reading the whole examinee: the first record of each table, a parent
    // without a record told apart from one without answers; a code nobody
    // holds told apart from a read that failed.
    void readsTheWholeExaminee()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("4"), QStringLiteral("سارا")));
        QStringList answers(72, QStringLiteral("3"));
        answers[10].clear();
        QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("4"), answers));
        Examinees::Whole whole;
        QString error;
        QCOMPARE(Examinees::readWhole(Database::mainPath(), QStringLiteral("4"), &whole, &error), Examinees::Found::Yes);
        QCOMPARE(whole.examinee.identity().firstName, QStringLiteral("سارا"));
        QVERIFY(whole.father.has_value());
        QCOMPARE(*whole.father, answers);
        QVERIFY(!whole.mother.has_value());

        QCOMPARE(Examinees::readWhole(Database::mainPath(), QStringLiteral("40"), &whole, &error), Examinees::Found::No);
        QCOMPARE(error, QStringLiteral("فردي با اين کد وجود ندارد"));
    }

    // A change writes what was edited, with the log's rows, and the record
    // read again shows it; a record removed meanwhile is not written.
    void changesWhatWasEdited()
    {
        TestFolder folder;
        QVERIFY(Examinees::registerExaminee(Database::mainPath(), complete(QStringLiteral("8"))).outcome == Outcome::Done);
        Examinees::Examinee e;
        QString error;
        QCOMPARE(Examinees::read(Database::mainPath(), QStringLiteral("8"), &e, &error), Examinees::Found::Yes);
        Examinees::Examinee edited = e;
        edited.set(QStringLiteral("Sen"), QStringLiteral("35"));
        edited.set(QStringLiteral("TafF"), QStringLiteral("تفسير پدر"));
        edited.set(QStringLiteral("Group"), QString());
        QCOMPARE(Examinees::change(Database::mainPath(), &e, edited, &error), Examinees::Changed::Done);
        QCOMPARE(e.value(QStringLiteral("Sen")), QStringLiteral("35"));

        QCOMPARE(folder.scalar(QStringLiteral("SELECT Sen FROM IDE WHERE Code = '8'")).toString(), QStringLiteral("35"));
        QVERIFY(folder.scalar(QStringLiteral("SELECT \"Group\" FROM IDE WHERE Code = '8'")).isNull());
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Detail FROM AuditLog WHERE Action = 'identity-change'")).toString(),
                 QStringLiteral("سن، گروه"));
        QCOMPARE(logged(folder, QStringLiteral("interpretation"), QStringLiteral("8")), 1);

        // A second change over the record as this seat stored it goes through.
        edited.set(QStringLiteral("Sen"), QStringLiteral("36"));
        QCOMPARE(Examinees::change(Database::mainPath(), &e, edited, &error), Examinees::Changed::Done);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Sen FROM IDE WHERE Code = '8'")).toString(), QStringLiteral("36"));

        // The code is the examinee's for good.
        edited.code = QStringLiteral("9");
        QCOMPARE(Examinees::change(Database::mainPath(), &e, edited, &error), Examinees::Changed::Failed);
        QCOMPARE(rows(folder, QStringLiteral("IDE"), QStringLiteral("9")), 0);

        edited.code = QStringLiteral("8");
        edited.set(QStringLiteral("Sen"), QStringLiteral("40"));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM IDE WHERE Code = '8'")));
        QCOMPARE(Examinees::change(Database::mainPath(), &e, edited, &error), Examinees::Changed::Gone);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 0);
    }

    // On a server, a change over a record another seat saved after it was
    // read is refused, names what that seat changed, and writes nothing.
    void aChangeOverANewerSaveIsRefused()
    {
        TestFolder folder;
        if (folder.serverDatabase().isEmpty())
            QSKIP("SQLite files keep no row versions: one seat edits them");
        QVERIFY(Examinees::registerExaminee(Database::mainPath(), complete(QStringLiteral("8"))).outcome == Outcome::Done);
        Examinees::Examinee e;
        QString error;
        QCOMPARE(Examinees::read(Database::mainPath(), QStringLiteral("8"), &e, &error), Examinees::Found::Yes);
        QVERIFY(folder.exec(QStringLiteral("UPDATE IDE SET LName = 'other seat', RowVersion = RowVersion + 1 "
                                           "WHERE Code = '8'")));
        Examinees::Examinee edited = e;
        edited.set(QStringLiteral("Sen"), QStringLiteral("35"));
        QCOMPARE(Examinees::change(Database::mainPath(), &e, edited, &error), Examinees::Changed::SavedMeanwhile);
        QVERIFY2(error.contains(QStringLiteral("کاربر ديگري تغيير داده است (نام خانوادگي)")), qPrintable(error));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Sen FROM IDE WHERE Code = '8'")).toString(), QStringLiteral("34"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT LName FROM IDE WHERE Code = '8'")).toString(),
                 QStringLiteral("other seat"));
        QCOMPARE(logged(folder, QStringLiteral("identity-change"), QStringLiteral("8")), 0);
    }

    // Removal takes the identity and both answer records into the bin with
    // the log's row; a step that fails midway leaves every record in place.
    void removesIntoTheBinWholeOrNotAtAll()
    {
        TestFolder folder;
        for (const QString &code : {QStringLiteral("1"), QStringLiteral("2")}) {
            QVERIFY(folder.addIdentity(code));
            QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), code, QStringList(72, QStringLiteral("2"))));
            QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), code, QStringList(72, QStringLiteral("4"))));
        }
        const QStringList live = {QStringLiteral("IDE"), QStringLiteral("psps"), QStringLiteral("Answer")};
        QString error;
        QVERIFY2(Examinees::remove(Database::mainPath(), QStringLiteral("1"), &error), qPrintable(error));
        for (const QString &t : live) {
            QCOMPARE(rows(folder, t, QStringLiteral("1")), 0);
            QCOMPARE(rows(folder, QStringLiteral("Bin") + t, QStringLiteral("1")), 1);
        }
        QCOMPARE(logged(folder, QStringLiteral("deletion"), QStringLiteral("1")), 1);

        // The father record refuses to go: nothing goes.
        QVERIFY(folder.refuse(QStringLiteral("psps"), QStringLiteral("DELETE"), QStringLiteral("father record is locked")));
        QVERIFY(!Examinees::remove(Database::mainPath(), QStringLiteral("2"), &error));
        QVERIFY2(error.contains(QStringLiteral("آزمودني با کد 2 حذف نشد")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("father record is locked")), qPrintable(error));
        QVERIFY(folder.allow(QStringLiteral("psps")));
        for (const QString &t : live) {
            QCOMPARE(rows(folder, t, QStringLiteral("2")), 1);
            QCOMPARE(rows(folder, QStringLiteral("Bin") + t, QStringLiteral("2")), 0);
        }
        QCOMPARE(logged(folder, QStringLiteral("deletion"), QStringLiteral("2")), 0);

        // A code nobody holds removes nothing.
        QVERIFY(!Examinees::remove(Database::mainPath(), QStringLiteral("99"), &error));
        QVERIFY2(error.contains(QStringLiteral("فردي با اين کد وجود ندارد")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestExaminees)
#include "tst_examinees.moc"
