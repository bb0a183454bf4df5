// The one CSV writer of the research export and of the log of who did what.
#include "core/AuditLog.h"
#include "core/Csv.h"

#include <QTest>

class CsvTest : public QObject
{
    Q_OBJECT
private slots:
    // Whatever a stored text holds, its cell neither starts a formula nor
    // carries a control character other than a line break; the fast check
    // of a large export agrees with the full rule on every case.
    void cells_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("cell");
        QTest::newRow("plain Persian") << QStringLiteral("مادر") << QByteArray("مادر");
        QTest::newRow("formula") << QStringLiteral("=1+1") << QByteArray("'=1+1");
        QTest::newRow("minus") << QStringLiteral("-5") << QByteArray("'-5");
        QTest::newRow("at sign") << QStringLiteral("@sum") << QByteArray("'@sum");
        QTest::newRow("tab inside") << QStringLiteral("a\tb") << QByteArray("ab");
        QTest::newRow("tab hiding a formula") << QStringLiteral("\t=cmd") << QByteArray("'=cmd");
        QTest::newRow("carriage return first") << QStringLiteral("\r\nx") << QByteArray("\"'\r\nx\"");
        QTest::newRow("C0 and C1 controls") << QStringLiteral("x\x1by\x7f") + QChar(0x85) << QByteArray("xy");
        QTest::newRow("comma and quote") << QStringLiteral("a,\"b\"") << QByteArray("\"a,\"\"b\"\"\"");
        QTest::newRow("line break kept") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void cells()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, cell);
        QCOMPARE(Csv::cell(stored), cell);
        QCOMPARE(Csv::isSafe(stored.toUtf8()), Csv::safeText(stored) == stored);
    }

    // The log's file: the header, then every cell by the same rule (a tab in
    // a detail brought by a restored file does not reach the file).
    void auditLogRows()
    {
        const AuditLog::Entry entry{QStringLiteral("2026-12-13T08:55:32.123Z"), QString(), QStringLiteral("=7"),
                                    QStringLiteral("سن\tو نام"), QStringLiteral("room1"), QStringLiteral("pc,1")};
        const QByteArray csv = AuditLog::csv({entry});
        QVERIFY(csv.startsWith(Csv::byteOrderMark()));
        const QList<QByteArray> lines = csv.mid(Csv::byteOrderMark().size()).split('\n');
        QCOMPARE(lines.size(), 3);   // two CRLF-ended lines
        QCOMPARE(lines.at(1), QByteArray("2026-12-13T08:55:32.123Z,,'=7,سنو نام,room1,\"pc,1\"\r"));
        QVERIFY(!csv.contains('\t'));
    }
};

QTEST_APPLESS_MAIN(CsvTest)
#include "tst_csv.moc"
