// The examinee browser's reader: the list's share of the file, the retry
// after a lost server connection, the names read on a worker's own
// connection, and failures in the user's words. Its pages, filters and
// searches are checked through the grid's model (tests/records).
#include "core/Database.h"
#include "core/ExamineeListReader.h"
#include "core/PersianText.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QSqlDatabase>
#include <QtTest>

#include <functional>

namespace {

const QString ReadFailed = QStringLiteral("خواندن فهرست آزمودني ها ممکن نشد");

// Three examinees; the first names as a Persian keyboard does not type them
// (Arabic yeh and kaf).
bool fill(const TestFolder &folder)
{
    return folder.addIdentity(QStringLiteral("1"), QStringLiteral("علي"), QStringLiteral("كريمي"))
           && folder.addIdentity(QStringLiteral("2"), QStringLiteral("مريم"), QStringLiteral("O'Neil"))
           && folder.addIdentity(QStringLiteral("3"), QStringLiteral("سارا"), QStringLiteral("احمدي"))
           && folder.exec(QStringLiteral("UPDATE IDE SET \"Group\" = 'B' WHERE Code <> '1'"));
}

QStringList codes(const QVector<ExamineeListReader::Row> &rows)
{
    QStringList shown;
    for (const ExamineeListReader::Row &row : rows)
        shown << row.values.value(0);
    return shown;
}

QVector<qint64> keys(ExamineeListReader &reader)
{
    QVector<ExamineeListReader::Row> rows;
    QString error;
    if (!reader.rowsAfter({}, -1, 10, &rows, &error))
        return {};
    QVector<qint64> found;
    for (const ExamineeListReader::Row &row : std::as_const(rows))
        found << row.key;
    return found;
}

// The first names as a search compares them, from the spelling a Persian
// keyboard types.
QStringList firstNamesFolded()
{
    QStringList names;
    for (const QString &typed : {QStringLiteral("علی"), QStringLiteral("مریم"), QStringLiteral("سارا")})
        names << PersianText::folded(typed);
    return names;
}

// Each read as the browser makes it, saying what it found in words a
// comparison can check; false with *error when it failed.
using Read = std::function<bool(ExamineeListReader &, QString *found, QString *error)>;

} // namespace
Q_DECLARE_METATYPE(Read)

class TestExamineeListReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    void reads_data()
    {
        QTest::addColumn<Read>("read");
        QTest::addColumn<QString>("expected");
        const ExamineeListReader::Filter groupB{QStringLiteral("Group"), QStringLiteral("B")};
        QTest::newRow("count") << Read([groupB](ExamineeListReader &r, QString *found, QString *error) {
            int n = -1;
            const bool ok = r.count(groupB, &n, error);
            *found = QString::number(n);
            return ok;
        }) << QStringLiteral("2");
        QTest::newRow("rows after a key") << Read([](ExamineeListReader &r, QString *found, QString *error) {
            const QVector<qint64> all = keys(r);
            QVector<ExamineeListReader::Row> rows;
            const bool ok = !all.isEmpty() && r.rowsAfter({}, all.first(), 10, &rows, error);
            *found = codes(rows).join(QLatin1Char(','));
            return ok;
        }) << QStringLiteral("2,3");
        QTest::newRow("key backwards from the last") << Read([](ExamineeListReader &r, QString *found, QString *error) {
            const QVector<qint64> all = keys(r);
            qint64 key = -2;
            const bool ok = r.keyAfter({}, -1, 3, true, &key, error);
            *found = QString::number(all.indexOf(key));
            return ok;
        }) << QStringLiteral("0");
        QTest::newRow("rows of keys") << Read([](ExamineeListReader &r, QString *found, QString *error) {
            const QVector<qint64> all = keys(r);
            QVector<ExamineeListReader::Row> rows;
            const bool ok = all.size() == 3 && r.rowsWithKeys({all.at(2), all.at(0)}, &rows, error);
            *found = codes(rows).join(QLatin1Char(','));
            return ok;
        }) << QStringLiteral("1,3");
        QTest::newRow("distinct values") << Read([groupB](ExamineeListReader &r, QString *found, QString *error) {
            QStringList values;
            const bool ok = r.distinctValues(groupB, QStringLiteral("LName"), &values, error);
            *found = values.join(QLatin1Char(','));
            return ok;
        }) << QStringLiteral("O'Neil,احمدي");
        QTest::newRow("names") << Read([](ExamineeListReader &r, QString *found, QString *error) {
            ExamineeListReader::Names names;
            const bool ok = r.readNames(&names, error);
            *found = names.first.join(QLatin1Char(','));
            return ok;
        }) << firstNamesFolded().join(QLatin1Char(','));
    }

    // The server restarted or the network dropped while the browser was
    // open: each read opens the list's connection anew by itself and finds
    // what it would have found.
    void reads()
    {
        QFETCH(Read, read);
        QFETCH(QString, expected);
        TestFolder folder;
        QVERIFY(fill(folder));
        ExamineeListReader reader(folder.mainDb());
        QString found, error;
        QVERIFY2(read(reader, &found, &error), qPrintable(error));
        QCOMPARE(found, expected);
        if (folder.serverDatabase().isEmpty())
            return; // a file is never disconnected
        const QString dropSeat = QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                "WHERE application_name = 'Velora-72' AND datname = current_database()");
        QVERIFY(folder.scalar(dropSeat).toBool());
        found.clear();
        QVERIFY2(read(reader, &found, &error), qPrintable(error));
        QCOMPARE(found, expected);
    }

    // The names come from a worker's connection of its own, removed when it
    // is done; the list's share is taken at the first read and given back
    // when the reader goes.
    void namesAreReadInTheBackground()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        QCOMPARE(Database::users(folder.mainDb()), 0);
        {
            ExamineeListReader reader(folder.mainDb());
            QFuture<ExamineeListReader::NamesRead> pending = reader.readNamesInBackground();
            QVERIFY(pending.isValid());
            QCOMPARE(Database::users(folder.mainDb()), 1);
            const ExamineeListReader::NamesRead read = pending.result();
            QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
            QCOMPARE(read.keys, keys(reader));
            QCOMPARE(read.first, firstNamesFolded());
            QCOMPARE(read.last, (QStringList{PersianText::folded(QStringLiteral("کریمی")), QStringLiteral("O'Neil"),
                                             PersianText::folded(QStringLiteral("احمدی"))}));
            const QStringList open = QSqlDatabase::connectionNames();
            for (const QString &name : open)
                QVERIFY2(!name.startsWith(QStringLiteral("velora-names")), qPrintable(name));
        }
        QCOMPARE(Database::users(folder.mainDb()), 0);
    }

    // A read that fails says so in the user's words, on the list's connection
    // and on the worker's; a file that is not there is named.
    void failuresSayWhy()
    {
        TestFolder folder;
        QVERIFY(fill(folder));
        ExamineeListReader reader(folder.mainDb());
        int n = 0;
        QString error;
        QVERIFY2(reader.count({}, &n, &error), qPrintable(error));
        QVERIFY(folder.exec(QStringLiteral("ALTER TABLE IDE RENAME TO IDE_gone")));
        QVERIFY(!reader.count({}, &n, &error));
        QVERIFY2(error.startsWith(ReadFailed), qPrintable(error));
        QVector<ExamineeListReader::Row> rows;
        error.clear();
        QVERIFY(!reader.rowsAfter({}, -1, 10, &rows, &error));
        QVERIFY2(error.startsWith(ReadFailed), qPrintable(error));
        QFuture<ExamineeListReader::NamesRead> pending = reader.readNamesInBackground();
        QVERIFY(pending.isValid());
        const ExamineeListReader::NamesRead read = pending.result();
        QVERIFY2(read.error.startsWith(ReadFailed), qPrintable(read.error));
        QVERIFY(read.keys.isEmpty());

        if (!folder.serverDatabase().isEmpty())
            return; // every path stands for the server
        const QString missing = folder.file(QStringLiteral("missing.mdb"));
        ExamineeListReader nowhere(missing);
        error.clear();
        QVERIFY(!nowhere.count({}, &n, &error));
        QVERIFY2(error.contains(missing), qPrintable(error));
        QVERIFY(!nowhere.readNamesInBackground().isValid());
        QVERIFY(!QFileInfo::exists(missing));
    }
};

QTEST_GUILESS_MAIN(TestExamineeListReader)
#include "tst_examineelistreader.moc"
