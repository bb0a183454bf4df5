#include "core/LenientNumber.h"
#include "core/PersianDate.h"

#include <QtTest>

class TestPersianDate : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("expected");
        const QDate epoch(1953, 3, 21);
        QTest::newRow("epoch") << epoch << 0 << QStringLiteral("1332/01/01");
        QTest::newRow("epoch is a Saturday") << epoch << 3 << QStringLiteral("شنبه 1 فروردين 1332");
        QTest::newRow("last day of 1402") << QDate(2024, 3, 19) << 0 << QStringLiteral("1402/12/29");
        QTest::newRow("new year 1403") << QDate(2024, 3, 20) << 0 << QStringLiteral("1403/01/01");
        QTest::newRow("1403 is leap") << QDate(2025, 3, 20) << 0 << QStringLiteral("1403/12/30");
        QTest::newRow("new year 1404") << QDate(2025, 3, 21) << 0 << QStringLiteral("1404/01/01");
        QTest::newRow("1399 is leap") << QDate(2021, 3, 20) << 0 << QStringLiteral("1399/12/30");
        QTest::newRow("last 31-day month") << QDate(2024, 9, 21) << 0 << QStringLiteral("1403/06/31");
        QTest::newRow("first 30-day month") << QDate(2024, 9, 22) << 0 << QStringLiteral("1403/07/01");
        QTest::newRow("winter") << QDate(2025, 1, 1) << 0 << QStringLiteral("1403/10/12");
        QTest::newRow("layout 1") << QDate(2024, 3, 20) << 1 << QStringLiteral("1 فروردين 1403");
        QTest::newRow("layout 2") << QDate(2024, 3, 20) << 2 << QStringLiteral("چهارشنبه 1403/1/1");
        QTest::newRow("layout 2, Sunday") << QDate(2024, 9, 22) << 2 << QStringLiteral("يکشنبه 1403/7/1");
        QTest::newRow("layout 3") << QDate(2024, 3, 20) << 3 << QStringLiteral("چهارشنبه 1 فروردين 1403");
        QTest::newRow("layout 4") << QDate(2024, 9, 21) << 4 << QStringLiteral("1403.6.31");
        QTest::newRow("unknown layout") << QDate(2024, 9, 21) << 5 << QString();
        QTest::newRow("before epoch, layout 0") << QDate(1953, 3, 20) << 0 << QStringLiteral("/0/0");
        QTest::newRow("before epoch, layout 4") << QDate(1953, 3, 20) << 4 << QStringLiteral("..");
        QTest::newRow("before epoch, layout 2") << QDate(1953, 3, 20) << 2 << QStringLiteral("جمعه //");
        // 1436 and 1437 are both leap years (the step between two 32-year runs).
        QTest::newRow("1436 leap") << QDate(2058, 3, 20) << 0 << QStringLiteral("1436/12/30");
        QTest::newRow("1437 leap") << QDate(2059, 3, 21) << 0 << QStringLiteral("1437/12/30");
    }
    void conversion()
    {
        QFETCH(QDate, date);
        QFETCH(int, layout);
        QFETCH(QString, expected);
        QCOMPARE(PersianDate::text(date, layout), expected);
    }

    void leapYearsOfTheRule()
    {
        const QList<int> leap = {1333, 1337, 1342, 1346, 1350, 1354, 1358, 1362, 1366, 1370,
                                 1375, 1379, 1383, 1387, 1391, 1395, 1399, 1403, 1408, 1412,
                                 1416, 1420, 1424, 1428, 1432, 1436, 1437, 1441};
        for (int year = 1332; year <= 1441; ++year)
            QCOMPARE(PersianDate::isLeapYear(year), leap.contains(year));
    }

    // Stored dates read back as the day they were written for, every day
    // from the epoch on; texts that are not a day of the calendar read as none.
    void storedTextBackToTheDay()
    {
        for (QDate day(1953, 3, 21); day.year() < 2080; day = day.addDays(1)) {
            const QString text = PersianDate::text(day);
            if (PersianDate::fromText(text) != day)
                QFAIL(qPrintable(QStringLiteral("%1 read back as %2").arg(text, PersianDate::fromText(text).toString(Qt::ISODate))));
        }
        QCOMPARE(PersianDate::fromText(QStringLiteral(" ۱۴۰۳/۱/۱ ")), QDate(2024, 3, 20));
        QCOMPARE(PersianDate::fromText(QStringLiteral("١٤٠٣/١٢/٣٠")), QDate(2025, 3, 20));
        const QStringList unreadable = {QString(), QStringLiteral("1402/12/30"), QStringLiteral("1403/13/01"),
                                        QStringLiteral("1403/07/31"), QStringLiteral("1403/00/10"),
                                        QStringLiteral("1403/01/00"), QStringLiteral("1331/12/29"),
                                        QStringLiteral("1403-01-01"), QStringLiteral("1403/01"),
                                        QStringLiteral("1403/+1/01"), QStringLiteral("=1402"),
                                        QStringLiteral("/0/0"), QStringLiteral("1403/01/01/01"),
                                        QStringLiteral("14030/1/1")};
        for (const QString &text : unreadable)
            QVERIFY2(!PersianDate::fromText(text).isValid(), qPrintable(text));
    }

    void lenientNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("empty") << QString() << 0LL;
        QTest::newRow("blanks then digits") << QStringLiteral("  42x") << 42LL;
        QTest::newRow("comma ends it") << QStringLiteral("12,anything") << 12LL;
        QTest::newRow("negative") << QStringLiteral("-1") << -1LL;
        QTest::newRow("letters") << QStringLiteral("abc") << 0LL;
        QTest::newRow("leading zeros") << QStringLiteral("05") << 5LL;
        QTest::newRow("huge saturates") << QStringLiteral("99999999999999999999999") << 9223372036854775807LL;
    }
    void lenientNumber()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, value);
        QCOMPARE(leadingNumber(text), value);
    }
};

QTEST_APPLESS_MAIN(TestPersianDate)
#include "tst_persiandate.moc"
