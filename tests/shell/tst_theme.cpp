#include "core/ClinicDetails.h"
#include "widgets/Theme.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QWidget>
#include <QtTest>

namespace {
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void selectionFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("theme");
        QTest::newRow("number and line end") << QByteArray("7\n") << 7;
        QTest::newRow("first item before a comma") << QByteArray("12,anything\n") << 12;
        QTest::newRow("windows line end") << QByteArray("30\r\n") << 30;
        QTest::newRow("no line end") << QByteArray("48") << 48;
    }
    void selectionFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, theme);
        TestFolder folder;
        writeFile(Theme::selectionFile(), content);
        QString error;
        const std::optional<int> read = Theme::readSelection(&error);
        QVERIFY2(read.has_value(), qPrintable(error));
        QCOMPARE(*read, theme);
    }

    void missingOrEmptySelectionNamesTheFile()
    {
        TestFolder folder;
        writeFile(Theme::selectionFile(), "\n");
        QString error;
        QVERIFY(!Theme::readSelection(&error));
        QVERIFY(error.contains(Theme::selectionFile()));
        QFile::remove(Theme::selectionFile());
        error.clear();
        QVERIFY(!Theme::readSelection(&error));
        QVERIFY(error.contains(Theme::selectionFile()));
    }

    void changeAppliesAndRewritesTheSelection()
    {
        TestFolder folder;
        QWidget window;
        window.setObjectName(QStringLiteral("Frm1"));
        QVERIFY(Theme::change(&window, 7));
        QCOMPARE(readFile(Theme::selectionFile()), QByteArray("7\n"));
        QCOMPARE(window.property("veloraTheme").toInt(), 7);
        QVERIFY(window.styleSheet().contains(QStringLiteral("QWidget#Frm1")));
        // A later window loads the new theme.
        QWidget later;
        later.setObjectName(QStringLiteral("FrmTest"));
        QVERIFY(Theme::applyCurrent(&later));
        QCOMPARE(later.property("veloraTheme").toInt(), 7);
        // A theme file that cannot be loaded leaves the window as it looks.
        QWidget other;
        QVERIFY(!Theme::apply(&other, 0));
        QVERIFY(other.styleSheet().isEmpty());
    }

    void everyShippedSkinLoadsWithReadableText()
    {
        TestFolder folder;
        const QList<QPair<QString, QString>> pairs = {
            {QStringLiteral("text"), QStringLiteral("window")},
            {QStringLiteral("panelText"), QStringLiteral("panel")},
            {QStringLiteral("buttonText"), QStringLiteral("button")},
            {QStringLiteral("inputText"), QStringLiteral("input")},
            {QStringLiteral("header"), QStringLiteral("window")},
        };
        auto luminance = [](const QColor &c) {
            auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        for (int n = Theme::First; n <= Theme::Last; ++n) {
            const std::optional<Skin> skin = Skin::load(Theme::skinFile(n));
            QVERIFY2(skin.has_value(), qPrintable(Theme::skinFile(n)));
            for (const auto &[fg, bg] : pairs) {
                const double a = luminance(skin->colour(fg)), b = luminance(skin->colour(bg));
                const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("theme %1 %2/%3: %4").arg(n).arg(fg, bg).arg(ratio)));
            }
        }
    }

    void clinicDetailsBlock_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("block");
        QTest::newRow("T2 and T5 empty")
            << QStringList{QStringLiteral("a@b.example"), QString(), QStringLiteral("insta"),
                           QStringLiteral("site.example"), QString(), QStringLiteral("021-1")}
            << QStringLiteral("a@b.example\r\ninsta\r\nsite.example\r\n021-1\r\n");
        QTest::newRow("all empty") << QStringList(6, QString()) << QString();
        QTest::newRow("only phone") << QStringList{QString(), QString(), QString(), QString(), QString(),
                                                   QStringLiteral("0912")}
                                    << QStringLiteral("0912\r\n");
    }
    void clinicDetailsBlock()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, block);
        QCOMPARE(ClinicDetails::block(fields), block);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
