// The examinee's two answer records without any window: what is stored, what
// is refused, what is written together, and answers given from two places.
#include "core/AnswerRecords.h"
#include "core/Database.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>
#include <QtTest>

#include <functional>
#include <thread>

using AnswerRecords::Parent;

namespace {

const QString Code = QStringLiteral("101");

// Runs work on a thread of its own with a connection of its own to the
// folder's main database, as the tablet page's server does.
bool onOtherThread(const std::function<bool(QSqlDatabase &)> &work, QString *why)
{
    QString error;
    const QString shared = Database::acquire(Database::mainPath(), &error);
    if (shared.isEmpty()) {
        *why = error;
        return false;
    }
    struct { QString driver, name, host, user, password, options; int port = 0; } where;
    {
        const QSqlDatabase gui = Database::connection(shared, &error);
        where = {gui.driverName(), gui.databaseName(), gui.hostName(), gui.userName(),
                 gui.password(),   gui.connectOptions(), gui.port()};
    }
    Database::release(shared);
    bool ok = false;
    std::thread worker([&] {
        const QString name = QStringLiteral("answer-records-test-thread");
        {
            QSqlDatabase own = QSqlDatabase::addDatabase(where.driver, name);
            own.setDatabaseName(where.name);
            own.setHostName(where.host);
            own.setPort(where.port);
            own.setUserName(where.user);
            own.setPassword(where.password);
            own.setConnectOptions(where.options);
            if (!own.open())
                error = own.lastError().text();
            else
                ok = work(own);
            own.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    worker.join();
    *why = error;
    return ok;
}

int recordCount(const TestFolder &folder, Parent parent)
{
    return folder.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Code = ?").arg(AnswerRecords::table(parent)), {Code})
        .toInt();
}

int logRows(const TestFolder &folder)
{
    return folder.scalar(QStringLiteral("SELECT count(*) FROM AuditLog WHERE Code = ?"), {Code}).toInt();
}

} // namespace

class TestAnswerRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    // The first answer makes the parent's record with its code; what is
    // stored reads back, and the other parent's record is left alone.
    void storedAnswersReadBack()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QSignalSpy stored(AnswerRecords::changes(), &AnswerRecords::Notifier::stored);

        QString error;
        QVERIFY2(AnswerRecords::storeAnswer(Code, Parent::Father, 1, 3, &error), qPrintable(error));
        QVERIFY2(AnswerRecords::storeAnswer(Code, Parent::Father, 72, 6, &error), qPrintable(error));
        QCOMPARE(recordCount(folder, Parent::Father), 1);
        QCOMPARE(recordCount(folder, Parent::Mother), 0);
        QCOMPARE(folder.answer(QStringLiteral("psps"), Code, 1), QStringLiteral("3"));
        QCOMPARE(folder.answer(QStringLiteral("psps"), Code, 72), QStringLiteral("6"));
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.last().first().toString(), Code);

        QVERIFY2(AnswerRecords::storeAnswer(Code, Parent::Mother, 40, 1, &error), qPrintable(error));
        AnswerRecords::Answers answers;
        QVERIFY2(AnswerRecords::read(Code, &answers, &error), qPrintable(error));
        QVERIFY(answers.hasRecord(Parent::Father) && answers.hasRecord(Parent::Mother));
        QCOMPARE(answers.value(Parent::Father, 1), 3);
        QCOMPARE(answers.value(Parent::Father, 72), 6);
        QCOMPARE(answers.value(Parent::Father, 40), 0);
        QCOMPARE(answers.value(Parent::Mother, 40), 1);
        QCOMPARE(answers.answered(Parent::Father), 2);
        QCOMPARE(answers.answered(Parent::Mother), 1);
        QCOMPARE(answers.answeredByBoth(), 0);

        // An examinee without records reads as unanswered, not as a failure.
        QVERIFY(AnswerRecords::read(QStringLiteral("999"), &answers, &error));
        QVERIFY(!answers.hasRecord(Parent::Father) && !answers.hasRecord(Parent::Mother));
        QCOMPARE(answers.answered(Parent::Mother), 0);
    }

    // An item or a value out of range is refused with a message and writes
    // nothing: no record is made, no window is told.
    void outOfRangeIsRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("named"); // in the message
        QTest::addColumn<bool>("inCommit"); // a commit refuses it too (there 0 empties the item)
        QTest::newRow("item 0") << Code << 0 << 3 << QStringLiteral("شماره سوال 0") << true;
        QTest::newRow("item 73") << Code << 73 << 3 << QStringLiteral("شماره سوال 73") << true;
        QTest::newRow("value 0") << Code << 5 << 0 << QStringLiteral("پاسخ 0") << false;
        QTest::newRow("value -1") << Code << 5 << -1 << QStringLiteral("پاسخ -1") << true;
        QTest::newRow("value 7") << Code << 5 << 7 << QStringLiteral("پاسخ 7") << true;
        QTest::newRow("no code") << QString() << 5 << 3 << QStringLiteral("کد آزمودني") << true;
    }
    void outOfRangeIsRefused()
    {
        QFETCH(QString, code);
        QFETCH(int, item);
        QFETCH(int, value);
        QFETCH(QString, named);
        QFETCH(bool, inCommit);
        TestFolder folder;
        QVERIFY(folder.isValid());
        QSignalSpy stored(AnswerRecords::changes(), &AnswerRecords::Notifier::stored);

        QString error;
        QVERIFY(!AnswerRecords::storeAnswer(code, Parent::Mother, item, value, &error));
        QVERIFY2(error.contains(named), qPrintable(error));
        // A worker's connection is refused the same way, before it is used.
        QSqlDatabase unused;
        error.clear();
        QVERIFY(!AnswerRecords::storeAnswer(unused, code, Parent::Mother, item, value, &error));
        QVERIFY2(error.contains(named), qPrintable(error));

        // The same answer inside a commit refuses the whole commit.
        if (inCommit) {
            AnswerRecords::PendingAnswers pending;
            pending.set(Parent::Father, 1, 2);
            pending.set(Parent::Mother, item, value);
            AnswerRecords::Failure failure;
            QVERIFY(!AnswerRecords::commit(code, pending, QStringLiteral("پاسخنامه"), &failure));
            QVERIFY2(failure.text.contains(named), qPrintable(failure.text));
        }

        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM psps")).toInt(), 0);
        QCOMPARE(folder.scalar(QStringLiteral("SELECT count(*) FROM Answer")).toInt(), 0);
        QCOMPARE(stored.size(), 0);
    }

    // What a commit writes together is stored whole or not at all: when one
    // record refuses, the other record, the records made for it and the
    // log's row are all taken back, and the failure names the record.
    void commitIsAllOrNothing_data()
    {
        QTest::addColumn<bool>("recordsExist");
        QTest::addColumn<QString>("refusing");   // table
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("recordRefused");
        QTest::addColumn<int>("refusedBy");      // Parent, when a record refused
        QTest::newRow("mother's update") << true << "Answer" << "UPDATE" << true << int(Parent::Mother);
        QTest::newRow("father's update") << true << "psps" << "UPDATE" << true << int(Parent::Father);
        QTest::newRow("mother's new record") << false << "Answer" << "INSERT" << true << int(Parent::Mother);
        QTest::newRow("log row") << true << "AuditLog" << "INSERT" << false << 0;
    }
    void commitIsAllOrNothing()
    {
        QFETCH(bool, recordsExist);
        QFETCH(QString, refusing);
        QFETCH(QString, event);
        QFETCH(bool, recordRefused);
        QFETCH(int, refusedBy);
        TestFolder folder;
        QVERIFY(folder.isValid());
        if (recordsExist) {
            QVERIFY(folder.addAnswerRecord(QStringLiteral("psps"), Code, QStringList(72, QStringLiteral("1"))));
            QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), Code, QStringList(72, QStringLiteral("1"))));
        }
        const int rowsBefore = logRows(folder);
        AnswerRecords::PendingAnswers pending;
        pending.set(Parent::Father, 10, 4);
        pending.set(Parent::Father, 11, 0); // empties the item
        pending.set(Parent::Mother, 10, 5);

        QVERIFY(folder.refuse(refusing, event, QStringLiteral("disk full")));
        QSignalSpy stored(AnswerRecords::changes(), &AnswerRecords::Notifier::stored);
        AnswerRecords::Failure failure;
        QVERIFY(!AnswerRecords::commit(Code, pending, QStringLiteral("پاسخنامه"), &failure));
        QCOMPARE(failure.recordRefused, recordRefused);
        if (recordRefused)
            QCOMPARE(int(failure.refusedBy), refusedBy);
        QVERIFY2(failure.text.contains(QStringLiteral("disk full")), qPrintable(failure.text));
        QCOMPARE(stored.size(), 0);
        const QString before = recordsExist ? QStringLiteral("1") : QStringLiteral("<none>");
        QCOMPARE(folder.answer(QStringLiteral("psps"), Code, 10), before);
        QCOMPARE(folder.answer(QStringLiteral("psps"), Code, 11), before);
        QCOMPARE(folder.answer(QStringLiteral("Answer"), Code, 10), before);
        QCOMPARE(logRows(folder), rowsBefore);

        // The same answers, once the database takes them, go in together.
        QVERIFY(folder.allow(refusing));
        QVERIFY2(AnswerRecords::commit(Code, pending, QStringLiteral("پاسخنامه"), &failure), qPrintable(failure.text));
        QCOMPARE(folder.answer(QStringLiteral("psps"), Code, 10), QStringLiteral("4"));
        QCOMPARE(folder.answer(QStringLiteral("psps"), Code, 11), QString());
        QCOMPARE(folder.answer(QStringLiteral("Answer"), Code, 10), QStringLiteral("5"));
        QCOMPARE(logRows(folder), rowsBefore + 1);
        const int fatherAnswered = recordsExist ? 71 : 1;
        const int motherAnswered = recordsExist ? 72 : 1;
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Detail FROM AuditLog WHERE Code = ?"), {Code}).toString(),
                 QStringLiteral("پاسخنامه: پدر %1 سوال، مادر %2 سوال").arg(fatherAnswered).arg(motherAnswered));
        QCOMPARE(stored.size(), 1);
    }

    // Two seats answer one item: the later answer is stored, even when it
    // equals what the first seat had read before the other one wrote.
    void laterAnswerWins()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QString error;
        QVERIFY2(AnswerRecords::storeAnswer(Code, Parent::Father, 5, 2, &error), qPrintable(error));
        AnswerRecords::Answers readHere;
        QVERIFY(AnswerRecords::read(Code, &readHere, &error));
        QCOMPARE(readHere.value(Parent::Father, 5), 2);

        QSignalSpy stored(AnswerRecords::changes(), &AnswerRecords::Notifier::stored);
        Qt::HANDLE receivedOn = nullptr;
        const auto connection = QObject::connect(AnswerRecords::changes(), &AnswerRecords::Notifier::stored,
                                                 [&receivedOn] { receivedOn = QThread::currentThreadId(); });
        QVERIFY2(onOtherThread([](QSqlDatabase &db) {
                     QString why;
                     const bool ok = AnswerRecords::storeAnswer(db, Code, Parent::Father, 5, 4, &why);
                     if (!ok)
                         qWarning() << why;
                     return ok;
                 }, &error),
                 qPrintable(error));
        QCOMPARE(folder.answer(QStringLiteral("psps"), Code, 5), QStringLiteral("4"));
        // The other thread's store reaches this (the GUI) thread, queued.
        QTRY_COMPARE(stored.size(), 1);
        QObject::disconnect(connection);
        QCOMPARE(stored.first().first().toString(), Code);
        QCOMPARE(receivedOn, QThread::currentThreadId());

        // This seat answers again with what it read: that is the later answer.
        QVERIFY2(AnswerRecords::storeAnswer(Code, Parent::Father, 5, readHere.value(Parent::Father, 5), &error),
                 qPrintable(error));
        QCOMPARE(folder.answer(QStringLiteral("psps"), Code, 5), QStringLiteral("2"));
    }

    // A commit on another thread makes both records of a new examinee; an
    // answer stored here afterwards goes into the same record, not a second.
    void answersFromTwoThreadsShareOneRecord()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QString error;
        QVERIFY2(onOtherThread([](QSqlDatabase &db) {
                     AnswerRecords::PendingAnswers pending;
                     pending.set(Parent::Mother, 2, 6);
                     AnswerRecords::Failure failure;
                     return AnswerRecords::commit(db, Code, pending, QString(), &failure);
                 }, &error),
                 qPrintable(error));
        QVERIFY2(AnswerRecords::storeAnswer(Code, Parent::Mother, 3, 1, &error), qPrintable(error));
        QCOMPARE(recordCount(folder, Parent::Mother), 1);
        QCOMPARE(recordCount(folder, Parent::Father), 1); // a commit makes both records
        QCOMPARE(folder.answer(QStringLiteral("Answer"), Code, 2), QStringLiteral("6"));
        QCOMPARE(folder.answer(QStringLiteral("Answer"), Code, 3), QStringLiteral("1"));
    }

    // An old file may hold two rows of one code: the first is the record,
    // for reading and for writing.
    void firstOfTwoRowsIsTheRecord()
    {
        VELORA_SQLITE_ONLY("a server keeps each code once");
        TestFolder folder;
        QVERIFY(folder.isValid());
        QStringList first(72, QString());
        first[0] = QStringLiteral("2");
        QStringList second(72, QString());
        second[0] = QStringLiteral("5");
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), Code, first));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), Code, second));
        QString error;
        AnswerRecords::Answers answers;
        QVERIFY(AnswerRecords::read(Code, &answers, &error));
        QCOMPARE(answers.value(Parent::Mother, 1), 2);
        QVERIFY2(AnswerRecords::storeAnswer(Code, Parent::Mother, 1, 3, &error), qPrintable(error));
        QCOMPARE(folder.answer(QStringLiteral("Answer"), Code, 1), QStringLiteral("3"));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT \"1\" FROM Answer WHERE Code = ? ORDER BY RecNo DESC LIMIT 1"),
                               {Code}).toString(),
                 QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(TestAnswerRecords)
#include "tst_answerrecords.moc"
