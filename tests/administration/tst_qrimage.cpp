// The QR helper, read back by a real decoder (zbarimg from zbar-tools).

#include "administration/QrImage.h"
#include "support/QrDecode.h"

#include <QtTest>

class TestQrImage : public QObject
{
    Q_OBJECT

private slots:
    void readsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scale");
        const QString token = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015");
        QTest::newRow("https link")
            << QStringLiteral("https://192.168.1.20:8443/s/") + token << 3;
        QTest::newRow("plain http link") << QStringLiteral("http://10.0.0.5:8080/s/") + token << 5;
        // Far past the small versions: the library must pick a large one.
        QTest::newRow("long text") << QStringLiteral("https://clinic.example/s/") + QString(600, QLatin1Char('x')) << 2;
    }
    void readsBack()
    {
        QFETCH(QString, text);
        QFETCH(int, scale);
        const QImage image = QrImage::make(text, scale);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), image.height());
        QCOMPARE(image.width() % scale, 0);
        // The quiet zone: four white modules on every side.
        const int quiet = 4 * scale;
        for (int i = 0; i < image.width(); ++i) {
            for (int d = 0; d < quiet; ++d) {
                QCOMPARE(image.pixel(i, d), qRgb(255, 255, 255));
                QCOMPARE(image.pixel(d, i), qRgb(255, 255, 255));
                QCOMPARE(image.pixel(i, image.height() - 1 - d), qRgb(255, 255, 255));
                QCOMPARE(image.pixel(image.width() - 1 - d, i), qRgb(255, 255, 255));
            }
        }
        QCOMPARE(decodedQr(image), text);
    }

    void refusesWhatCannotBeEncoded()
    {
        QVERIFY(QrImage::make(QString(), 4).isNull());
        QVERIFY(QrImage::make(QStringLiteral("http://a"), 0).isNull());
        // More than the largest code holds at its error-correction level.
        QVERIFY(QrImage::make(QString(3000, QLatin1Char('a')), 1).isNull());
    }
};

QTEST_GUILESS_MAIN(TestQrImage)
#include "tst_qrimage.moc"
