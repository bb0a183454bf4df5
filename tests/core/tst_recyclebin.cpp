#include "core/Backup.h"
#include "core/CodeMark.h"
#include "core/Database.h"
#include "core/RecycleBin.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

const QDateTime Now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC);

// Every column (the hidden key and, on a server, the row version too) of
// every row of the table holding the code, read through the program's own
// connection: what a restore must give back.
QList<QVariantList> rowsOf(const QString &table, const QString &code)
{
    QList<QVariantList> rows;
    const QString name = Database::acquire(Database::mainPath());
    {
        QSqlDatabase db = Database::connection(name);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY %3")
                      .arg(Database::quoted(db, table), Database::quoted(db, QStringLiteral("Code")),
                           Database::quoted(db, Database::hiddenKey())));
        q.addBindValue(code);
        if (q.exec()) {
            while (q.next()) {
                QVariantList row;
                const QSqlRecord r = q.record();
                for (int i = 0; i < r.count(); ++i)
                    row << QVariant(r.fieldName(i).toLower() + QLatin1Char('=') + r.value(i).toString()
                                    + (r.isNull(i) ? QStringLiteral("<null>") : QString()));
                rows << row;
            }
        }
    }
    Database::release(name);
    return rows;
}

int binRows(const TestFolder &folder)
{
    int n = 0;
    for (const QString &t : Database::binTables())
        n += folder.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt();
    return n;
}

QString proposal()
{
    QString code, why;
    if (!CodeMark::propose(Database::mainPath(), &code, &why))
        return QStringLiteral("<error: %1>").arg(why);
    return code;
}

// SQL on any database file, through a connection of the test's own.
bool execIn(const QString &path, const QString &sql)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crafting"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        ok = db.open() && q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("crafting"));
    return ok;
}

// The mark as stored: every row, with the type SQLite keeps it as.
QString storedMark(const TestFolder &folder)
{
    return folder.scalar(QStringLiteral("SELECT group_concat(typeof(Highest) || ' ' || Highest, ', ') FROM CodeMark"))
        .toString();
}

} // namespace

class TestRecycleBin : public QObject
{
    Q_OBJECT

    // Examinees 1, 2 and 3 with every identity field filled; 1 and 3 have
    // answered for both parents, 2 was registered but never tested.
    static bool fill(const TestFolder &folder)
    {
        QStringList answers;
        for (int i = 0; i < 72; ++i)
            answers << (i % 5 == 0 ? QString() : QString::number(i % 6 + 1));
        for (const QString &code : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}) {
            if (!folder.addIdentity(code, QStringLiteral("مريم ") + code, QStringLiteral("O'Neil"))
                || !folder.exec(QStringLiteral("UPDATE IDE SET TafF = ?, TafM = ?, Tafkoli = NULL WHERE Code = ?"),
                                {QStringLiteral("تفسير پدر\nسطر دوم"), QStringLiteral("تفسير مادر"), code})
                || !folder.addAnswerRecord(QStringLiteral("Answer"), code, code == QLatin1String("2") ? QStringList() : answers))
                return false;
            if (code != QLatin1String("2") && !folder.addAnswerRecord(QStringLiteral("psps"), code, answers))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    void cleanup() { Database::closeAll(); }

    // Deleted, then restored: the identity and both answer records are
    // back exactly as they were, column by column, hidden key included.
    void restoreGivesBackWhatWasThere_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("the last examinee, tested") << QStringLiteral("3");
        QTest::newRow("in the middle, never tested") << QStringLiteral("2");
    }
    void restoreGivesBackWhatWasThere()
    {
        QFETCH(QString, code);
        TestFolder folder;
        QVERIFY(fill(folder));
        const QStringList tables = {QStringLiteral("IDE"), QStringLiteral("psps"), QStringLiteral("Answer")};
        QList<QList<QVariantList>> before;
        for (const QString &t : tables)
            before << rowsOf(t, code);
        QVERIFY(!before.first().isEmpty());

        QString error;
        QVERIFY2(RecycleBin::moveToBin(Database::mainPath(), code, &error, Now), qPrintable(error));
        for (const QString &t : tables)
            QVERIFY2(rowsOf(t, code).isEmpty(), qPrintable(t));
        bool ok = false;
        const QVector<RecycleBin::Entry> binned = RecycleBin::entries(Database::mainPath(), &ok, &error);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(binned.size(), 1);
        QCOMPARE(binned.first().code, code);
        QCOMPARE(binned.first().firstName, QStringLiteral("مريم ") + code);
        QCOMPARE(binned.first().deleted, Now);

        QCOMPARE(RecycleBin::restore(Database::mainPath(), binned.first().entry, &error), RecycleBin::Restored::Done);
        for (int i = 0; i < tables.size(); ++i)
            QCOMPARE(rowsOf(tables.at(i), code), before.at(i));
        QCOMPARE(binRows(folder), 0);
        // Restoring it twice finds nothing left to restore.
        QCOMPARE(RecycleBin::restore(Database::mainPath(), binned.first().entry, &error), RecycleBin::Restored::Gone);
    }

    void deletingAnUnknownCodeMovesNothing()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        QString error;
        QVERIFY(!RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("9"), &error, Now));
        QVERIFY(!error.isEmpty());
        QCOMPARE(binRows(folder), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 3);
    }

    // A code given to someone else meanwhile is not doubled by a restore.
    void restoreRefusesATakenCode()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        QString error;
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("3"), &error, Now));
        QVERIFY(folder.addIdentity(QStringLiteral("3"), QStringLiteral("ديگري")));
        const QString entry = RecycleBin::entries(Database::mainPath(), nullptr, nullptr).value(0).entry;
        QCOMPARE(RecycleBin::restore(Database::mainPath(), entry, &error), RecycleBin::Restored::CodeTaken);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '3'")).toInt(), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = '3'")).toString(), QStringLiteral("ديگري"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '3'")).toInt(), 0);
        QCOMPARE(RecycleBin::entries(Database::mainPath(), nullptr, nullptr).size(), 1);
    }

    // Of three entries, only the one deleted more than 30 days ago goes,
    // with its answer records; emptying on request takes the rest.
    void emptyingByAgeAndOnRequest()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        QString error;
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("1"), &error, Now.addDays(-31)));
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("2"), &error, Now.addDays(-29)));
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("3"), &error, Now.addSecs(-60)));
        int removed = -1;
        QVERIFY2(RecycleBin::emptyExpired(Database::mainPath(), &removed, &error, Now), qPrintable(error));
        QCOMPARE(removed, 1);
        QStringList left;
        for (const RecycleBin::Entry &e : RecycleBin::entries(Database::mainPath(), nullptr, nullptr))
            left << e.code;
        QCOMPARE(left, (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Binpsps WHERE Code = '1'")).toInt(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM BinAnswer WHERE Code = '1'")).toInt(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Binpsps WHERE Code = '3'")).toInt(), 1);

        QVERIFY(RecycleBin::empty(Database::mainPath(), &removed, &error));
        QCOMPARE(removed, 2);
        QCOMPARE(binRows(folder), 0);
    }

    // The bin's work leaves its trail in the audit log: each move to the
    // bin, each restore from it and each emptying that removed someone (the
    // look for old entries that finds none adds nothing).
    void theBinsWorkIsLogged()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        QString error;
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("1"), &error));
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("2"), &error));
        QString entryOf1;
        for (const RecycleBin::Entry &e : RecycleBin::entries(Database::mainPath(), nullptr, nullptr))
            if (e.code == QLatin1String("1"))
                entryOf1 = e.entry;
        QCOMPARE(RecycleBin::restore(Database::mainPath(), entryOf1, &error), RecycleBin::Restored::Done);
        int removed = -1;
        QVERIFY(RecycleBin::emptyExpired(Database::mainPath(), &removed, &error));
        QCOMPARE(removed, 0);
        QVERIFY(RecycleBin::empty(Database::mainPath(), &removed, &error));
        QCOMPARE(removed, 1);
        auto logged = [&folder](const QString &action, const QString &code) {
            return folder.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = '%3' AND %4 = '%5'")
                                     .arg(QStringLiteral("\"AuditLog\""), QStringLiteral("\"Action\""), action,
                                          QStringLiteral("\"Code\""), code))
                .toInt();
        };
        QCOMPARE(logged(QStringLiteral("deletion"), QStringLiteral("1")), 1);
        QCOMPARE(logged(QStringLiteral("deletion"), QStringLiteral("2")), 1);
        QCOMPARE(logged(QStringLiteral("bin-restore"), QStringLiteral("1")), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM \"AuditLog\" WHERE \"Action\" = 'bin-empty'")).toInt(), 1);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM \"AuditLog\"")).toInt(), 4);
    }

    // A code once given is not proposed again: not while its examinee is in
    // the bin, not after the bin was emptied, not after a restart.
    void aDeletedCodeIsNeverProposedAgain()
    {
        TestFolder folder;
        QCOMPARE(proposal(), QStringLiteral("1"));
        QVERIFY(fill(folder));
        const bool server = !folder.serverDatabase().isEmpty();
        QString error;
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("3"), &error, Now));
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("2"), &error, Now));
        // Only examinee 1 is left in IDE; the last stored code is 1.
        QString next = proposal();
        QVERIFY2(next.toLongLong() >= 4, qPrintable(next));
        QVERIFY(RecycleBin::empty(Database::mainPath(), nullptr, &error));
        next = proposal();
        QVERIFY2(next.toLongLong() >= 4, qPrintable(next));
        Database::closeAll();
        next = proposal();
        QVERIFY2(next.toLongLong() >= 4, qPrintable(next));
        if (!server)
            QCOMPARE(next, QStringLiteral("4")); // one seat proposes without reserving
    }

    // A registration raises the mark; on a server each proposal is reserved,
    // so two seats opening the panel at once are offered two codes.
    void theMarkFollowsRegistrationsAndSeats()
    {
        TestFolder folder;
        QString error;
        QVERIFY(folder.addIdentity(QStringLiteral("40")));
        QVERIFY2(CodeMark::raise(Database::mainPath(), QStringLiteral("0041-b"), &error), qPrintable(error));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM IDE")));
        const QString first = proposal();
        QCOMPARE(first, QStringLiteral("42"));
        const QString second = proposal();
        if (folder.serverDatabase().isEmpty())
            QCOMPARE(second, first);
        else
            QCOMPARE(second, QStringLiteral("43"));
        // Lowering is never done: a smaller code leaves the mark as it is.
        QVERIFY(CodeMark::raise(Database::mainPath(), QStringLiteral("7"), &error));
        qint64 mark = 0;
        QVERIFY(CodeMark::highest(Database::mainPath(), &mark, &error));
        QVERIFY(mark >= 41);
    }

    // A database made before the bin existed gets it on first open, its mark
    // starting from the highest code it holds (answer records included).
    void anEarlierDatabaseGetsItsMarkFromItsCodes()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("5")));
        QVERIFY(folder.addIdentity(QStringLiteral("12x")));
        QVERIFY(folder.addIdentity(QStringLiteral("abc")));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("17")));
        QVERIFY(folder.addIdentity(QStringLiteral("3")));
        Database::closeAll();
        // The newest step of this engine (some steps are the server's only).
        const int newest = folder.scalar(QStringLiteral("SELECT max(version) FROM schema_version")).toInt();
        for (const QString &t : Database::binTables() + QStringList{QStringLiteral("CodeMark")})
            QVERIFY(folder.exec(QStringLiteral("DROP TABLE %1").arg(t)));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM schema_version WHERE version = 7")));

        QCOMPARE(proposal(), QStringLiteral("18"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT max(version) FROM schema_version")).toInt(), newest);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM BinIDE")).toInt(), 0);
    }

    // A backup holds the bin and the mark, and a restore brings both back; the
    // mark never goes below what the replaced database had given.
    void backupAndRestoreCarryTheBinAndTheMark()
    {
        VELORA_SQLITE_ONLY("a server is backed up with pg_dump and restored by its administrator");
        TestFolder folder;
        QVERIFY(fill(folder));
        QString error;
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("2"), &error, Now));
        const QString backup = folder.file(QStringLiteral("copy.mdbB"));
        QVERIFY2(Backup::backupDatabase(Database::mainPath(), backup, {}, &error), qPrintable(error));
        QVERIFY(CodeMark::raise(Database::mainPath(), QStringLiteral("90"), &error));
        QVERIFY(RecycleBin::empty(Database::mainPath(), nullptr, &error));
        Database::closeAll();

        QCOMPARE(Backup::restoreDatabase(backup, Database::mainPath(), {}, nullptr, &error), Backup::RestoreResult::Restored);
        const QVector<RecycleBin::Entry> binned = RecycleBin::entries(Database::mainPath(), nullptr, &error);
        QCOMPARE(binned.size(), 1);
        QCOMPARE(binned.first().code, QStringLiteral("2"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM BinAnswer")).toInt(), 1);
        QCOMPARE(proposal(), QStringLiteral("91"));
        QCOMPARE(RecycleBin::restore(Database::mainPath(), binned.first().entry, &error), RecycleBin::Restored::Done);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = '2'")).toString(), QStringLiteral("مريم 2"));
    }

    // A mark that is no whole number a code can reach is refused with the
    // backup's other faults, and a restore of a good backup puts right a
    // database in which an earlier version let one in: the mark is then one
    // whole number, at least the backup's, and proposals go on.
    void aCraftedMarkIsRefusedAndAGoodRestorePutsItRight_data()
    {
        QTest::addColumn<QString>("crafted");
        QTest::addColumn<QString>("afterGoodRestore");
        // The database gave codes up to 12; the good backup was taken at 5.
        QTest::newRow("no row") << QStringLiteral("DELETE FROM CodeMark") << QStringLiteral("integer 5");
        QTest::newRow("text") << QStringLiteral("UPDATE CodeMark SET Highest = 'many'") << QStringLiteral("integer 5");
        QTest::newRow("huge") << QStringLiteral("UPDATE CodeMark SET Highest = 9223372036854775807")
                              << QStringLiteral("integer 5");
        QTest::newRow("past the longest code") << QStringLiteral("UPDATE CodeMark SET Highest = 1000000000000000000")
                                               << QStringLiteral("integer 5");
        QTest::newRow("fraction") << QStringLiteral("UPDATE CodeMark SET Highest = 12.5") << QStringLiteral("integer 5");
        QTest::newRow("negative") << QStringLiteral("UPDATE CodeMark SET Highest = -3") << QStringLiteral("integer 5");
        // The sane one of two rows still counts.
        QTest::newRow("two rows") << QStringLiteral("INSERT INTO CodeMark (Highest) VALUES (3)")
                                  << QStringLiteral("integer 12");
    }
    void aCraftedMarkIsRefusedAndAGoodRestorePutsItRight()
    {
        VELORA_SQLITE_ONLY("a server is backed up with pg_dump and restored by its administrator");
        QFETCH(QString, crafted);
        QFETCH(QString, afterGoodRestore);
        TestFolder folder;
        QVERIFY(fill(folder));
        QString error;
        QVERIFY(CodeMark::raise(Database::mainPath(), QStringLiteral("5"), &error));
        const QString good = folder.file(QStringLiteral("good.mdbB"));
        QVERIFY2(Backup::backupDatabase(Database::mainPath(), good, {}, &error), qPrintable(error));
        // Codes 11 and 12 given, deleted and emptied out of the bin.
        QVERIFY(CodeMark::raise(Database::mainPath(), QStringLiteral("12"), &error));
        const QString backup = folder.file(QStringLiteral("crafted.mdbB"));
        QVERIFY2(Backup::backupDatabase(Database::mainPath(), backup, {}, &error), qPrintable(error));
        QVERIFY(execIn(backup, crafted));
        Database::closeAll();

        QCOMPARE(Backup::restoreDatabase(backup, Database::mainPath(), {}, nullptr, &error),
                 Backup::RestoreResult::NotAMainDatabase);
        QVERIFY2(error.contains(QLatin1String("CodeMark")), qPrintable(error));
        QCOMPARE(storedMark(folder), QStringLiteral("integer 12"));
        QCOMPARE(proposal(), QStringLiteral("13"));

        // The same mark in the database itself, as an earlier version's
        // restore let it in; then the good backup is restored.
        Database::closeAll();
        QVERIFY(execIn(Database::mainPath(), crafted));
        QCOMPARE(Backup::restoreDatabase(good, Database::mainPath(), {}, nullptr, &error),
                 Backup::RestoreResult::Restored);
        QCOMPARE(storedMark(folder), afterGoodRestore);
        QCOMPARE(proposal(), QString::number(afterGoodRestore.section(QLatin1Char(' '), 1).toLongLong() + 1));
    }

    // An earlier version could store two answer records under one code. The
    // first open keeps the first (the one every window reads), puts the
    // others aside with a log row, and the bin then takes the examinee and
    // gives him back whole; once he is deleted no record of his is left
    // live for a newcomer under his code. A backup of such a file is settled
    // the same way at the first open after its restore.
    void twoAnswerRecordsUnderOneCodeAreSettledAtFirstOpen()
    {
        VELORA_SQLITE_ONLY("the server has kept one answer record per code from its first step");
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        QVERIFY(folder.addIdentity(QStringLiteral("8")));
        for (const QString &table : {QStringLiteral("psps"), QStringLiteral("Answer")}) {
            QVERIFY(folder.addAnswerRecord(table, QStringLiteral("7"), QStringList(72, QStringLiteral("2"))));
            QVERIFY(folder.addAnswerRecord(table, QStringLiteral("8"), QStringList(72, QStringLiteral("3"))));
            QVERIFY(folder.addAnswerRecord(table, QStringLiteral("7"), QStringList(72, QStringLiteral("5"))));
        }
        // As an earlier version left the file: no step that settles it, no table for what is put aside.
        Database::closeAll();
        QVERIFY(folder.exec(QStringLiteral("DROP TABLE KeptAnswers")));
        QVERIFY(folder.exec(QStringLiteral("DELETE FROM schema_version WHERE version = 9")));
        const QString backup = folder.file(QStringLiteral("older.mdbB"));
        QVERIFY(QFile::copy(Database::mainPath(), backup));

        QString error;
        QVERIFY2(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("7"), &error, Now), qPrintable(error));
        for (const QString &table : {QStringLiteral("psps"), QStringLiteral("Answer")}) {
            QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Code = '7'").arg(table)).toInt(), 0);
            QCOMPARE(folder.scalar(QStringLiteral("SELECT \"1\" FROM Bin%1 WHERE Code = '7'").arg(table)).toString(),
                     QStringLiteral("2"));
            QCOMPARE(folder.scalar(QStringLiteral("SELECT group_concat(\"1\" || \"72\") FROM KeptAnswers "
                                                  "WHERE FromTable = ? AND Code = '7'"),
                                   {table})
                         .toString(),
                     QStringLiteral("55"));
        }
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM AuditLog WHERE Action = 'answers-set-aside' AND Code = '7'"))
                     .toInt(),
                 2);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM KeptAnswers WHERE Code <> '7'")).toInt(), 0);

        // Back from the bin: the code belongs to nobody else.
        const QVector<RecycleBin::Entry> binned = RecycleBin::entries(Database::mainPath(), nullptr, &error);
        QCOMPARE(binned.size(), 1);
        QCOMPARE(RecycleBin::restore(Database::mainPath(), binned.first().entry, &error), RecycleBin::Restored::Done);
        QCOMPARE(folder.answer(QStringLiteral("psps"), QStringLiteral("7"), 1), QStringLiteral("2"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM psps WHERE Code = '7'")).toInt(), 1);
        QVERIFY(RecycleBin::moveToBin(Database::mainPath(), QStringLiteral("7"), &error, Now));
        QVERIFY(RecycleBin::empty(Database::mainPath(), nullptr, &error));
        QCOMPARE(folder.answer(QStringLiteral("psps"), QStringLiteral("7"), 1), QStringLiteral("<none>"));
        QCOMPARE(folder.answer(QStringLiteral("Answer"), QStringLiteral("7"), 1), QStringLiteral("<none>"));

        // The older file restored: the log carried over comes first, then the settling's rows.
        const int carried = folder.scalar(QStringLiteral("SELECT count(*) FROM AuditLog")).toInt();
        Database::closeAll();
        QCOMPARE(Backup::restoreDatabase(backup, Database::mainPath(), {}, nullptr, &error), Backup::RestoreResult::Restored);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM psps WHERE Code = '7'")).toInt(), 2);
        QCOMPARE(proposal(), QStringLiteral("9")); // the first open
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM psps WHERE Code = '7'")).toInt(), 1);
        QCOMPARE(folder.answer(QStringLiteral("Answer"), QStringLiteral("7"), 1), QStringLiteral("2"));
        QCOMPARE(folder.answer(QStringLiteral("Answer"), QStringLiteral("8"), 1), QStringLiteral("3"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM KeptAnswers")).toInt(), 2);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT group_concat(Action) FROM (SELECT Action FROM AuditLog "
                                              "WHERE RecNo > ? ORDER BY RecNo)"),
                               {carried})
                     .toString(),
                 QStringLiteral("answers-set-aside,answers-set-aside"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM schema_version WHERE version = 9")).toInt(), 1);
    }
};

QTEST_MAIN(TestRecycleBin)
#include "tst_recyclebin.moc"
