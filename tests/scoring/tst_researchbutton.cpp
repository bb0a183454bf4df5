#include "records/ResearchExportWindow.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

// The browser's button: the chosen file gets the grid's examinees, the user
// is told where both files went; a cancelled file dialog writes nothing.
class TestResearchButton : public QObject
{
    Q_OBJECT

    // Runs the button's export and waits until the user has been told.
    static QString exportAndWait(QWidget *owner, const ExaminationFilter &filter, const QString &codeWord = QString())
    {
        bool told = false;
        QString written;
        exportResearch(owner, filter, codeWord, [&](const QString &path) {
            told = true;
            written = path;
        });
        if (!QTest::qWaitFor([&] { return told; }, 30000))
            return QStringLiteral("<the export did not end>");
        return written;
    }

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    void exportsWhatTheGridShows()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        QVERIFY(folder.addIdentity(QStringLiteral("2"), QStringLiteral("مريم")));
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        QWidget owner;
        QTemporaryDir out;
        const QString chosen = out.filePath(QStringLiteral("گروه الف"));   // no suffix typed

        prompts->files.enqueue(chosen);
        const QString written = exportAndWait(&owner, {QStringLiteral("FName"), QStringLiteral("مريم")},
                                               QStringLiteral("شماره پرونده"));
        QCOMPARE(written, chosen + QStringLiteral(".csv"));
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines[0].startsWith("\xEF\xBB\xBF" + QStringLiteral("شماره پرونده,").toUtf8()));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].startsWith("2,"));
        const QStringList messages = prompts->texts(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("1 آزمودني")));
        QVERIFY(messages[0].contains(QStringLiteral("گروه الف-summary.csv")));

        prompts->clear();
        prompts->files.enqueue(QString());
        QVERIFY(exportAndWait(&owner, {}).isEmpty());
        QVERIFY(prompts->texts(QStringLiteral("message")).isEmpty());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 2);

        // A file ending in .sav (the SPSS type in the dialog) gets SPSS data, no summary.
        prompts->clear();
        const QString sav = out.filePath(QStringLiteral("study.SAV"));
        prompts->files.enqueue(sav);
        QCOMPARE(exportAndWait(&owner, {}), sav);
        QCOMPARE(prompts->texts(QStringLiteral("save")).value(0), QStringLiteral("CSV (*.csv);;SPSS (*.sav)"));
        QFile data(sav);
        QVERIFY(data.open(QIODevice::ReadOnly));
        QVERIFY(data.readAll().startsWith("$FL2"));
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("study-summary.SAV"))));
        const QStringList said = prompts->texts(QStringLiteral("message"));
        QCOMPARE(said.size(), 1);
        QVERIFY(said[0].contains(QStringLiteral("2 آزمودني")) && said[0].contains(QStringLiteral("SPSS")));
    }
};

QTEST_MAIN(TestResearchButton)
#include "tst_researchbutton.moc"
