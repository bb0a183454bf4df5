#include "core/Digits.h"
#include "core/PersianText.h"

#include <QTest>

class PersianTextTest : public QObject
{
    Q_OBJECT
private slots:
    void forDocuments_data();
    void forDocuments();
    void forWeb_data();
    void forWeb();
    void folded_data();
    void folded();
    void persianDigits_data();
    void persianDigits();
};

void PersianTextTest::forDocuments_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    QTest::newRow("Arabic yeh and kaf") << QStringLiteral("كد آزمودني") << QStringLiteral("کد آزمودنی");
    QTest::newRow("alef maksura as final yeh") << QStringLiteral("علىرضا") << QStringLiteral("علیرضا");
    QTest::newRow("Persian letters unchanged") << QStringLiteral("کیک") << QStringLiteral("کیک");
    // A ZWNJ, Latin text and digits pass as they are: only the two letters change.
    QTest::newRow("ZWNJ, Latin and digits kept")
        << QStringLiteral("مي\u200Cخواهد Ali ۱۲ ي") << QStringLiteral("می\u200Cخواهد Ali ۱۲ ی");
    QTest::newRow("empty") << QString() << QString();
}

void PersianTextTest::forDocuments()
{
    QFETCH(QString, stored);
    QTEST(PersianText::forDocuments(stored), "written");
}

void PersianTextTest::forWeb_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("verb prefixes") << QStringLiteral("او مرا در آغوش مي گرفت و نمي رفت.")
                                   << QStringLiteral("او مرا در آغوش می\u200Cگرفت و نمی\u200Cرفت.");
    QTest::newRow("plural and comparative")
        << QStringLiteral("به حرف هايم گوش مي داد؛ کوچک ترين اشتباه ها، مهم تر")
        << QStringLiteral("به حرف\u200Cهایم گوش می\u200Cداد؛ کوچک\u200Cترین اشتباه\u200Cها، مهم\u200Cتر");
    // Words that only begin or end like a prefix or a suffix keep their space.
    QTest::newRow("look-alike words kept") << QStringLiteral("گرمي بخش ترانه هاشم مينا")
                                           << QStringLiteral("گرمی بخش ترانه هاشم مینا");
    QTest::newRow("already joined") << QStringLiteral("می\u200Cدهد") << QStringLiteral("می\u200Cدهد");
    QTest::newRow("at the end of the text") << QStringLiteral("مي ") << QStringLiteral("می ");
}

void PersianTextTest::forWeb()
{
    QFETCH(QString, stored);
    QTEST(PersianText::forWeb(stored), "shown");
}

void PersianTextTest::folded_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("yeh typed on a Persian keyboard") << QStringLiteral("علی") << QStringLiteral("علي");
    QTest::newRow("kaf") << QStringLiteral("کامران") << QStringLiteral("كامران");
    QTest::newRow("Persian and Arabic-Indic digits") << QStringLiteral("۱۲٣") << QStringLiteral("123");
}

void PersianTextTest::folded()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QCOMPARE(PersianText::folded(a), PersianText::folded(b));
}

// Numbers the windows and reports show: only the ASCII digits change, and
// a digit read back in any script is the digit written.
void PersianTextTest::persianDigits_data()
{
    QTest::addColumn<QString>("ascii");
    QTest::addColumn<QString>("persian");
    QTest::newRow("count") << QStringLiteral("72") << QStringLiteral("۷۲");
    QTest::newRow("time, sign and letters kept") << QStringLiteral("-09:30 ab") << QStringLiteral("-۰۹:۳۰ ab");
    QTest::newRow("Persian already") << QStringLiteral("۱۲") << QStringLiteral("۱۲");
}

void PersianTextTest::persianDigits()
{
    QFETCH(QString, ascii);
    QFETCH(QString, persian);
    QCOMPARE(Digits::toPersian(ascii), persian);
    QCOMPARE(Digits::toAscii(persian), Digits::toAscii(ascii));
}

QTEST_APPLESS_MAIN(PersianTextTest)
#include "tst_persiantext.moc"
