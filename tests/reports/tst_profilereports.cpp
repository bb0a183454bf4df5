// The printed profile report and the word-processor export of both profile
// windows: what the report is filled with, the page as other programs read
// it (pdftotext, pdfinfo, pdffonts) and the .docx as python-docx reads it.
#include "core/AuditLog.h"
#include "core/DataSource.h"
#include "core/DocxWriter.h"
#include "core/PersianText.h"
#include "reports/FrmNemudar.h"
#include "reports/FrmNemudar1.h"
#include "reports/ProfileOutput.h"
#include "reports/ReportViewer.h"
#include "scoringwindow/FrmkLID.h"
#include "scoring/InterpretationText.h"
#include "scoring/ScoringKey.h"
#include "shell/Frm1.h"
#include "support/HookGuard.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/WindowLinks.h"
#include "fonts.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>

namespace {

const QString Word = QStringLiteral("شماره پرونده");
const QString Clinic = QStringLiteral("مرکز مشاوره آرامش");

QStringList answers(const QString &all) { return QStringList(72, all); }

QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QString();
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// python-docx's view of a document: paragraphs with their text, direction
// and alignment, pictures, the identity table, the parts of the package.
QJsonObject readDocx(const QString &path)
{
    static const char script[] = R"(
import sys, json, docx, zipfile
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
ps = d.paragraphs
def rtl(p):
    return p._p.pPr is not None and p._p.pPr.find(qn('w:bidi')) is not None and all(r._r.rPr is not None and r._r.rPr.find(qn('w:rtl')) is not None for r in p.runs)
z = zipfile.ZipFile(sys.argv[1])
allText = chr(10).join([p.text for p in ps] + [c.text for t in d.tables for r in t.rows for c in r.cells])
fontTable = z.read('word/fontTable.xml').decode('utf-8')
out = {
  "texts": [p.text for p in ps],
  "rtl": [rtl(p) for p in ps],
  "justified": [str(p.alignment).startswith('JUSTIFY') for p in ps],
  "pictures": [len(p._p.findall('.//' + qn('a:blip'))) for p in ps],
  "inline": len(d.inline_shapes),
  "chartWidthPx": [s.width for s in d.inline_shapes][0] if len(d.inline_shapes) else 0,
  "imageTypes": [d.part.related_parts[s._inline.graphic.graphicData.pic.blipFill.blip.embed].content_type
                 for s in d.inline_shapes],
  "imageSizes": [len(d.part.related_parts[s._inline.graphic.graphicData.pic.blipFill.blip.embed].blob)
                 for s in d.inline_shapes],
  "table": [[c.text for c in r.cells] for r in d.tables[0].rows] if d.tables else [],
  "tableBidi": bool(d.tables) and d.tables[0]._tbl.tblPr.find(qn('w:bidiVisual')) is not None,
  "arabicLetters": sum(allText.count(c) for c in (chr(0x64A), chr(0x643))),
  "persianLetters": sum(allText.count(c) for c in (chr(0x6CC), chr(0x6A9))),
  "fonts": [n for n in z.namelist() if n.startswith('word/fonts/') and n.endswith('.odttf')],
  "fontSizes": [z.getinfo(n).file_size for n in z.namelist() if n.endswith('.odttf')],
  "embedRegular": 'w:embedRegular' in fontTable and 'w:fontKey=' in fontTable,
  "fontName": 'w:name="Velora Vazirmatn"' in fontTable,
}
print(json.dumps(out))
)";
    int code = -1;
    const QString json = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path}, &code);
    return code == 0 ? QJsonDocument::fromJson(json.toUtf8()).object() : QJsonObject();
}

QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out << v.toString();
    return out;
}

// pdftotext gives the shaped letters (presentation forms) with direction
// marks, and the Persian yeh and kaf the font draws: compare on the letters.
QString letters(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x064A), QChar(0x06CC)).replace(QChar(0x0643), QChar(0x06A9));
    text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
    return text;
}

} // namespace

class TestProfileReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Fonts::install());
        m_desktopOpener.emplace(ProfileOutput::desktopOpener(), [this](const QString &path) {
            m_opened << path;
            return m_desktopHasWordProcessor;
        });
        m_printDialog.emplace(ReportViewer::printDialog(), [this](QPrinter &printer, QWidget *) {
            ++m_printDialogs;
            if (m_printTo.isEmpty())
                return false;   // the user cancelled
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_printTo);
            return true;
        });
    }
    void cleanupTestCase()
    {
        m_printDialog.reset();
        m_desktopOpener.reset();
    }

    void init()
    {
        m_prompts = ScriptedPrompts::install();
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(m_folder->isValid());
        m_documents = std::make_unique<QTemporaryDir>();
        m_documentsFolder.emplace(ReportViewer::documentsFolder(), m_documents->path());
        m_opened.clear();
        m_desktopHasWordProcessor = true;
        m_printTo.clear();
        m_printDialogs = 0;

        QVERIFY(m_folder->execSettings(QStringLiteral("UPDATE Theme SET T11 = ?, Name = ?, Adress = ?, T1 = ?, T6 = ?"),
                                       {Word, Clinic, QStringLiteral("تهران، خيابان وليعصر"),
                                        QStringLiteral("info@example.org"), QStringLiteral("021-5555")}));
        QVERIFY(m_folder->addIdentity(QStringLiteral("101")));
        QStringList father = answers(QStringLiteral("3"));
        father[17] = father[18] = father[19] = QStringLiteral("6");
        father[70] = QString();   // one item left unanswered
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("psps"), QStringLiteral("101"), father));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("101"), answers(QStringLiteral("2"))));

        QString error;
        m_main = new Frm1;
        QVERIFY2(m_main->load(&error), qPrintable(error));
        m_scoring = new FrmkLID;
        QVERIFY2(m_scoring->load(&error), qPrintable(error));
        m_scoring->show();
        m_prompts->inputs.enqueue(QStringLiteral("101"));
        m_scoring->Command1->click();
        QCOMPARE(m_scoring->scoredCode(), QStringLiteral("101"));
        m_prompts->clear();
    }

    void cleanup()
    {
        QList<QPointer<ReportViewer>> viewers;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<ReportViewer *>(w))
                viewers << v;
        qDeleteAll(viewers);   // QPointer: null once gone
        m_seen.clear();
        delete FrmNemudar1::instance();
        delete FrmNemudar::instance();
        delete FrmkLID::instance();
        delete Frm1::instance();
        m_documentsFolder.reset();
        m_documents.reset();
        m_folder.reset();
    }

    // What each print puts into the report, for both windows.
    void reportValues_data()
    {
        QTest::addColumn<QString>("press");     // which button
        QTest::addColumn<bool>("logoFlag");
        QTest::addColumn<bool>("mainLoaded");
        QTest::newRow("father, without") << "Cmdprint" << false << true;
        QTest::newRow("father, with") << "Command1" << true << true;
        QTest::newRow("father, with, main window unloaded") << "Command1" << true << false;
        QTest::newRow("couple") << "couple" << true << true;
        QTest::newRow("couple, main window unloaded") << "couple" << false << false;
    }
    void reportValues()
    {
        QFETCH(QString, press);
        QFETCH(bool, logoFlag);
        QFETCH(bool, mainLoaded);
        QVERIFY(m_folder->execSettings(QStringLiteral("UPDATE Theme SET Check1 = ?"), {logoFlag ? 1 : 0}));
        m_main->Adodc1->refresh();
        if (!mainLoaded)
            delete m_main;

        ReportViewer *viewer = nullptr;
        QWidget *window = nullptr;
        FrmNemudar1 *single = nullptr;
        QImage before;
        if (press == QLatin1String("couple")) {
            m_scoring->Command6->click();
            FrmNemudar *couple = FrmNemudar::instance();
            window = couple;
            before = window->grab().toImage();
            QVERIFY(couple->Cmdprint->isEnabled());
            couple->Cmdprint->click();
        } else {
            m_scoring->Command5->click();
            single = FrmNemudar1::instance();
            window = single;
            before = window->grab().toImage();
            (press == QLatin1String("Command1") ? single->Command1 : single->Cmdprint)->click();
            QCOMPARE(single->printMode(), ProfileReportData::PrintMode::WithoutInterpretation);
        }
        viewer = latestViewer();
        QVERIFY(viewer && viewer->isVisible());
        QVERIFY(viewer->PrintReport && viewer->SaveAsPdf);
        QCOMPARE(viewer->PrintReport->objectName(), QStringLiteral("PrintReport"));
        QCOMPARE(viewer->SaveAsPdf->objectName(), QStringLiteral("SaveAsPdf"));

        const ProfileReportData &d = viewer->report().data;
        QCOMPARE(d.codeWord, Word);
        QCOMPARE(d.clinicName, Clinic);
        QCOMPARE(d.code, QStringLiteral("101"));
        QCOMPARE(d.fullName, QStringLiteral("علي رضايي"));
        QCOMPARE(d.date, QStringLiteral("1403/01/01"));
        QCOMPARE(d.clinicDetails, QStringLiteral("info@example.org\r\n021-5555\r\n"));
        QCOMPARE(d.logo, logoFlag);
        // The father left one item unanswered, the mother none: the couple
        // report names both counts, the father's report gives his.
        const bool couple = press == QLatin1String("couple");
        QCOMPARE(d.unanswered, couple ? QStringLiteral("پدر 1، مادر 0") : QStringLiteral("1"));
        QCOMPARE(d.bothParentsCounted, couple);
        QVERIFY2(d.incompleteScales.startsWith(QStringLiteral("مقياس هاي ناقص پدر: ")), qPrintable(d.incompleteScales));
        QVERIFY(!d.incompleteScales.contains(QStringLiteral("مادر")));
        const QString saved = m_folder->scalar(QStringLiteral("SELECT TafF FROM IDE WHERE Code = '101'")).toString();
        QVERIFY(saved.isEmpty());   // printing, with the interpretation or without, stores nothing
        QCOMPARE(interpretationsLogged(), 0);
        if (press == QLatin1String("Command1")) {
            // Nobody saved one: the program's own text, marked as such.
            QVERIFY(d.interpretation.contains(QStringLiteral("تفسير قسمت مربوط به پدر")));
            QVERIFY(d.interpretationUnreviewed);
            // The next print without it carries none.
            single->Cmdprint->click();
            ReportViewer *next = latestViewer();
            QVERIFY(next && next != viewer);
            QVERIFY(next->report().data.interpretation.isEmpty());
        } else {
            QVERIFY(d.interpretation.isEmpty());
            QVERIFY(!d.interpretationUnreviewed);
        }
        // The window is as it was, and stays usable beside the viewers.
        QCOMPARE(window->grab().toImage(), before);
        QVERIFY(window->findChild<QFrame *>(QStringLiteral("Frame2"))->isVisible());
        QVERIFY(window->isEnabled());
        QVERIFY(m_prompts->texts(QStringLiteral("message")).isEmpty());
    }

    // An examinee scored without an identity record: printing with the
    // interpretation needs nothing stored, so it asks and reports nothing.
    void printingWithoutAnIdentityRecord()
    {
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("psps"), QStringLiteral("303"), answers(QStringLiteral("1"))));
        QVERIFY(m_folder->addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("303"), answers(QStringLiteral("1"))));
        m_prompts->inputs.enqueue(QStringLiteral("303"));
        m_scoring->Command1->click();
        m_scoring->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        m_prompts->clear();
        single->Command1->click();
        QVERIFY(m_prompts->texts(QStringLiteral("message")).isEmpty());
        ReportViewer *viewer = latestViewer();
        QVERIFY(viewer);
        QVERIFY(!viewer->report().data.interpretation.isEmpty());
        QVERIFY(viewer->report().data.interpretationUnreviewed);
        QCOMPARE(single->printMode(), ProfileReportData::PrintMode::WithoutInterpretation);
    }

    // A print with the interpretation for a parent with none saved: the
    // record and the log are as they were, and the page says the text is
    // the program's own, above it; a saved text carries no such line.
    void unsavedInterpretationIsMarkedOnThePage_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::newRow("none saved") << QString();
        QTest::newRow("saved by the clinician") << QStringLiteral("متن روانشناس درباره پدر");
    }
    void unsavedInterpretationIsMarkedOnThePage()
    {
        QFETCH(QString, saved);
        if (!saved.isEmpty())
            QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET TafF = ? WHERE Code = '101'"), {saved}));
        const int loggedBefore = interpretationsLogged();
        m_scoring->Command5->click();
        FrmNemudar1::instance()->Command1->click();
        ReportViewer *viewer = latestViewer();
        QVERIFY(viewer);
        const QString path = m_documents->filePath(QStringLiteral("marked.pdf"));
        m_prompts->files.enqueue(path);
        viewer->SaveAsPdf->trigger();
        const QString text = letters(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
        const bool marked = text.contains(letters(QStringLiteral("خودکار")))
                            && text.contains(letters(QStringLiteral("بازبيني")));
        QVERIFY2(marked == saved.isEmpty(), qPrintable(text));
        const QString shown = saved.isEmpty() ? QStringLiteral("قسمت مربوط به پدر") : QStringLiteral("روانشناس درباره");
        QVERIFY2(text.contains(letters(shown)), qPrintable(text));
        if (saved.isEmpty())
            QVERIFY(text.indexOf(letters(QStringLiteral("خودکار"))) < text.indexOf(letters(shown)));
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT TafF FROM IDE WHERE Code = '101'")).toString(), saved);
        QCOMPARE(interpretationsLogged(), loggedBefore);
    }

    // A clinic that gave no address: the footer is empty there, never a
    // hint meant for the settings, on a new database and on an old one
    // that stored the hint as the address.
    void footerWithoutAnAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("the hint, stored by an earlier version") << ClinicRecord::addressHint();
    }
    void footerWithoutAnAddress()
    {
        QFETCH(QString, address);
        QVERIFY(m_folder->execSettings(QStringLiteral("UPDATE Theme SET Adress = ?"), {address}));
        m_scoring->Command5->click();
        FrmNemudar1::instance()->Cmdprint->click();
        ReportViewer *viewer = latestViewer();
        QVERIFY(viewer);
        QVERIFY(viewer->report().data.clinicAddress.isEmpty());
        const QString path = m_documents->filePath(QStringLiteral("no-address.pdf"));
        m_prompts->files.enqueue(path);
        viewer->SaveAsPdf->trigger();
        const QString text = letters(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
        QVERIFY2(text.contains(QStringLiteral("info@example.org")), qPrintable(text));
        QVERIFY2(!text.contains(letters(QStringLiteral("تنظيمات"))), qPrintable(text));
    }

    // Contact details saved in the settings panel are on the very next
    // report and its PDF, without loading the main window again.
    void savedContactDetailsReachTheReportAtOnce()
    {
        m_main->show();
        const auto button = [this](const char *name) { return m_main->findChild<QPushButton *>(QLatin1String(name)); };
        const auto box = [this](const char *name) { return m_main->findChild<QLineEdit *>(QLatin1String(name)); };
        button("Command9")->click();
        button("Command67")->click();
        box("Text24")->setText(QStringLiteral("new-mail@example.org"));
        box("Text28")->setText(QStringLiteral("026-7777"));
        button("Command64")->click();
        QVERIFY(m_prompts->texts(QStringLiteral("message")).isEmpty());
        QCOMPARE(m_folder->settingsScalar(QStringLiteral("SELECT T6 FROM Theme")).toString(), QStringLiteral("026-7777"));

        m_scoring->Command5->click();
        FrmNemudar1::instance()->Cmdprint->click();
        ReportViewer *viewer = latestViewer();
        QVERIFY(viewer);
        QCOMPARE(viewer->report().data.clinicDetails, QStringLiteral("new-mail@example.org\r\n026-7777\r\n"));
        const QString path = m_documents->filePath(QStringLiteral("contacts.pdf"));
        m_prompts->files.enqueue(path);
        viewer->SaveAsPdf->trigger();
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("new-mail@example.org")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("7777")));
        QVERIFY(!text.contains(QStringLiteral("info@example.org")));
    }

    // One page, its text as pdftotext reads it, fonts embedded; a failed
    // write is reported and leaves the old file.
    void savedPdfIsOnePage()
    {
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET TafF = ? WHERE Code = '101'"),
                               {QStringLiteral("سطر نخست تفسير\r\nسطر دوم تفسير")}));
        m_scoring->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        single->Command1->click();
        ReportViewer *viewer = latestViewer();
        QVERIFY(viewer->suggestedPdfName().startsWith(m_documents->path() + QStringLiteral("/Velora-72 101 14")));

        const QString path = m_documents->filePath(QStringLiteral("report.pdf"));
        m_prompts->files.enqueue(path);
        viewer->SaveAsPdf->trigger();
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(m_prompts->shown.first().kind, QStringLiteral("save"));
        QVERIFY(run(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        const QString text = letters(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}));
        for (const QString &expected : {Clinic, QStringLiteral("شماره"), QStringLiteral("101"), QStringLiteral("Velora"),
                                        QStringLiteral("1403/01/01"), QStringLiteral("info@example.org"),
                                        QStringLiteral("نخست"), QStringLiteral("دوم"), QStringLiteral("محروميت هيجاني")})
            QVERIFY2(text.contains(letters(expected)), qPrintable(expected + QStringLiteral(" not in:\n") + text));
        const QString fonts = run(QStringLiteral("pdffonts"), {path});
        const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QVERIFY(!rows.isEmpty());
        for (const QString &row : rows)
            QVERIFY2(row.contains(QRegularExpression(QStringLiteral("\\byes\\s+(yes|no)\\s+yes\\s+\\d+\\s+\\d+$"))),
                     qPrintable(fonts));

        // A folder that cannot be written: said so, nothing written.
        m_prompts->clear();
        m_prompts->files.enqueue(m_documents->filePath(QStringLiteral("missing/report.pdf")));
        viewer->SaveAsPdf->trigger();
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        QCOMPARE(m_prompts->shown.last().title, QStringLiteral("خطا"));
        QVERIFY(!QFile::exists(m_documents->filePath(QStringLiteral("missing/report.pdf"))));

        // The program's database reached through a link: refused by name, untouched.
        const auto database = [this] { QFile f(m_folder->mainDb()); f.open(QIODevice::ReadOnly); return f.readAll(); };
        const QByteArray before = database();
        const QString linked = m_documents->filePath(QStringLiteral("linked.pdf"));
        QVERIFY(QFile::link(m_folder->mainDb(), linked));
        m_prompts->clear();
        m_prompts->files.enqueue(linked);
        viewer->SaveAsPdf->trigger();
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 1);
        QVERIFY2(m_prompts->shown.last().text.contains(QStringLiteral("بانک اطلاعاتي اصلي برنامه")),
                 qPrintable(m_prompts->shown.last().text));
        QCOMPARE(database(), before);
    }

    // A long interpretation goes on over a second page that repeats the
    // clinic's header and the examinee's code and name; the line to sign is
    // on the last page; a long name wraps; no word of the report outside
    // the chart is drawn below 9 pt.
    void longInterpretationGoesOnToASecondPage()
    {
        QStringList paragraphs;
        for (int k = 1; k <= 17; ++k)
            paragraphs << QStringLiteral("بند %1: ").arg(k)
                              + QStringLiteral("والد در اين مقياس نمره اي بالا دارد. ")
                              + QStringLiteral("EndOfParagraph%1").arg(k);
        const QString firstName = QStringLiteral("عبدالرحمن محمدامين");
        const QString lastName = QStringLiteral("شريعتمداري نژاد اصفهاني پور");
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET FName = ?, LName = ?, TafF = ? WHERE Code = '101'"),
                               {firstName, lastName, paragraphs.join(QStringLiteral("\r\n"))}));
        m_prompts->inputs.enqueue(QStringLiteral("101"));
        m_scoring->Command1->click();
        m_scoring->Command5->click();
        FrmNemudar1::instance()->Command1->click();
        ReportViewer *viewer = latestViewer();
        QVERIFY(viewer);
        QCOMPARE(viewer->report().pageCount(), 2);

        const QString path = m_documents->filePath(QStringLiteral("long.pdf"));
        m_prompts->files.enqueue(path);
        viewer->SaveAsPdf->trigger();
        QVERIFY(run(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
        const auto page = [&](int n) {
            return letters(run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                                             QString::number(n), path, QStringLiteral("-")}));
        };
        const QString first = page(1);
        const QString second = page(2);
        for (const QString &expected : {Clinic, QStringLiteral("101"), QStringLiteral("Velora"), QStringLiteral("شماره"),
                                        QStringLiteral("info@example.org")}) {
            QVERIFY2(first.contains(letters(expected)), qPrintable(expected));
            QVERIFY2(second.contains(letters(expected)), qPrintable(expected + QStringLiteral(" not on page 2:\n") + second));
        }
        QVERIFY(first.contains(QStringLiteral("EndOfParagraph1")));
        QVERIFY(second.contains(QStringLiteral("EndOfParagraph17")));
        QVERIFY(!first.contains(QStringLiteral("EndOfParagraph17")));
        QVERIFY(!second.contains(QRegularExpression(QStringLiteral("EndOfParagraph1\\b"))));
        QVERIFY2(second.contains(letters(QStringLiteral("امضا"))), qPrintable(second));
        QVERIFY(!first.contains(letters(QStringLiteral("امضا"))));

        // Word heights as pdftotext measures them, against a word of the
        // 11.25 pt identity row: nothing outside the chart below 9 pt.
        const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        const QRegularExpression word(QStringLiteral(
            "<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        const QStringList pages = boxes.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1);
        QCOMPARE(pages.size(), 2);
        struct Word { double top, bottom; QString text; };
        QList<QList<Word>> words;
        for (const QString &text : pages) {
            words << QList<Word>();
            for (auto m = word.globalMatch(text); m.hasNext();) {
                const auto hit = m.next();
                words.last() << Word{hit.captured(1).toDouble(), hit.captured(2).toDouble(), hit.captured(3)};
            }
        }
        const auto find = [&](int page, const QString &text) {
            for (const Word &w : words.at(page))
                if (w.text == text)
                    return w;
            return Word{-1, -1, QString()};
        };
        const Word code = find(0, QStringLiteral("101"));   // 11.25 pt
        const Word date = find(0, QStringLiteral("1403/01/01"));
        const Word flow = find(0, QStringLiteral("EndOfParagraph1"));
        QVERIFY(code.top > 0 && date.top > code.top && flow.top > date.top);
        const double smallest = (code.bottom - code.top) * 9.0 / 11.25 - 0.3;
        for (int page = 0; page < 2; ++page) {
            for (const Word &w : words.at(page)) {
                const double middle = (w.top + w.bottom) / 2;
                if (page == 0 && middle > date.bottom && middle < flow.top)
                    continue;   // the chart: a figure with its own small axis numbers
                QVERIFY2(w.bottom - w.top >= smallest,
                         qPrintable(QStringLiteral("page %1: \"%2\" is %3 high, less than %4")
                                        .arg(page + 1).arg(w.text).arg(w.bottom - w.top).arg(smallest)));
            }
        }
    }

    // What a PDF viewer, pdftotext or a screen reader takes from the report
    // is the text that was drawn, in reading order, in ordinary Persian
    // letters: a name with a zero-width non-joiner and the "الله" ligature,
    // a clinic name with digits, every scale's name in the chart, and the
    // whole interpretation (whose words hold the lam-alef ligature). The
    // Persian words of each must come out whole and in order, as a run of
    // the page's Persian words: a split, merged, reordered or misspelt word
    // fails. Numbers and Latin words must be there too, but pdftotext
    // places them, and the signs and blanks beside a change of direction,
    // by its own guess, so their place is not compared.
    void pdfTextIsTheDrawnText()
    {
        const QString lastName = QStringLiteral("محمدي") + QChar(0x200C) + QStringLiteral("نژاد");
        const QString clinic = QStringLiteral("مرکز مشاوره شماره 12 آرامش");
        QVERIFY(m_folder->exec(QStringLiteral("UPDATE IDE SET FName = ?, LName = ? WHERE Code = '101'"),
                               {QStringLiteral("عبدالله"), lastName}));
        QVERIFY(m_folder->execSettings(QStringLiteral("UPDATE Theme SET Name = ?"), {clinic}));
        m_main->Adodc1->refresh();
        delete m_main;   // the report reads the clinic's settings from the file
        m_prompts->inputs.enqueue(QStringLiteral("101"));
        m_scoring->Command1->click();
        m_scoring->Command5->click();
        FrmNemudar1::instance()->Command1->click();
        ReportViewer *viewer = latestViewer();
        QVERIFY(viewer);
        const QString interpretation = viewer->report().data.interpretation;
        QVERIFY(interpretation.size() > 200);
        QVERIFY(interpretation.contains(QStringLiteral("لا")));   // the lam-alef ligature is drawn
        QCOMPARE(viewer->report().data.fullName, QStringLiteral("عبدالله ") + lastName);

        const QString path = m_documents->filePath(QStringLiteral("text.pdf"));
        m_prompts->files.enqueue(path);
        viewer->SaveAsPdf->trigger();
        const QRegularExpression persianWord(QStringLiteral("[\\x{0621}-\\x{065F}\\x{066E}-\\x{06D5}\\x{200C}]+"));
        const QRegularExpression otherWord(QStringLiteral("[0-9A-Za-z\\x{06F0}-\\x{06F9}]+"));
        const auto words = [](const QString &text, const QRegularExpression &word) {
            QStringList out;
            for (auto m = word.globalMatch(text); m.hasNext();)
                out << m.next().captured();
            return out;
        };
        const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        const QString persianText = QLatin1Char(' ') + words(text, persianWord).join(QLatin1Char(' ')) + QLatin1Char(' ');
        const QStringList otherWords = words(text, otherWord);
        QStringList expected{QStringLiteral("عبدالله ") + lastName, clinic};
        for (int k = 1; k <= 17; ++k)
            expected << ScoringKey::singleChartCaption(k);
        for (const QString &line : interpretation.split(QStringLiteral("\r\n")))
            if (!line.trimmed().isEmpty())
                expected << line;
        for (const QString &drawn : expected) {
            const QString shown = PersianText::forDocuments(drawn);
            const QString persian = QLatin1Char(' ') + words(shown, persianWord).join(QLatin1Char(' ')) + QLatin1Char(' ');
            QVERIFY2(persian.size() > 2 && persianText.contains(persian),
                     qPrintable(persian + QStringLiteral("\n  not in:\n") + persianText));
            for (const QString &other : words(shown, otherWord))
                QVERIFY2(otherWords.contains(other), qPrintable(other + QStringLiteral(" of ") + shown));
        }
        // No presentation forms and no Arabic yeh or kaf: ordinary Persian letters.
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[\\x{FB50}-\\x{FDFF}\\x{FE70}-\\x{FEFF}\\x{064A}\\x{0643}]"))),
                 qPrintable(text));
    }

    void printGoesThroughThePrintDialog()
    {
        m_scoring->Command6->click();
        FrmNemudar::instance()->Cmdprint->click();
        ReportViewer *viewer = latestViewer();
        viewer->PrintReport->trigger();   // cancelled
        QCOMPARE(m_printDialogs, 1);
        m_printTo = m_documents->filePath(QStringLiteral("printed.pdf"));
        viewer->PrintReport->trigger();
        QCOMPARE(m_printDialogs, 2);
        QVERIFY(run(QStringLiteral("pdfinfo"), {m_printTo}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        QVERIFY(letters(run(QStringLiteral("pdftotext"), {m_printTo, QStringLiteral("-")})).contains(letters(QStringLiteral("مادر:"))));
        QVERIFY(m_prompts->texts(QStringLiteral("message")).isEmpty());
    }

    // Each report says whose profile it is in its title, on the PDF page
    // and in the .docx, and its suggested file names carry the parent.
    void reportNamesItsParent_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("parent");
        QTest::newRow("father") << QStringLiteral("Command5") << QStringLiteral("پدر");
        QTest::newRow("mother") << QStringLiteral("Cmdnm") << QStringLiteral("مادر");
        QTest::newRow("both") << QStringLiteral("Command6") << QStringLiteral("پدر و مادر");
    }
    void reportNamesItsParent()
    {
        QFETCH(QString, button);
        QFETCH(QString, parent);
        m_scoring->findChild<QPushButton *>(button)->click();
        QString word;
        if (button == QLatin1String("Command6")) {
            FrmNemudar::instance()->Cmdprint->click();
            FrmNemudar::instance()->Cmdword->click();
            word = m_documents->filePath(QStringLiteral("Velora-72-%1.docx").arg(parent));
        } else {
            FrmNemudar1::instance()->Cmdprint->click();
            word = FrmNemudar1::instance()->exportToWord();
        }
        ReportViewer *viewer = latestViewer();
        QVERIFY(viewer);
        QVERIFY2(viewer->suggestedPdfName().endsWith(QStringLiteral("-%1.pdf").arg(parent)),
                 qPrintable(viewer->suggestedPdfName()));
        QCOMPARE(QFileInfo(word).fileName(), QStringLiteral("Velora-72-%1.docx").arg(parent));

        const QString title = QStringLiteral("نيمرخ ") + parent;
        const QString path = m_documents->filePath(QStringLiteral("titled.pdf"));
        m_prompts->files.enqueue(path);
        viewer->SaveAsPdf->trigger();
        const QString text = letters(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
        QVERIFY2(text.contains(letters(title)), qPrintable(text));
        // The father's page names no mother in its title, and so on.
        for (const QString &other : {QStringLiteral("نيمرخ پدر و مادر"), QStringLiteral("نيمرخ مادر")})
            if (other != title && !title.startsWith(other))
                QVERIFY2(!text.contains(letters(other)), qPrintable(text));

        const QStringList texts = strings(readDocx(word).value(QStringLiteral("texts")));
        QVERIFY2(texts.value(1).contains(PersianText::forDocuments(title)), qPrintable(texts.value(1)));
        QVERIFY(texts.value(1).contains(QStringLiteral("Velora-72")));
    }

    void wordExportOfTheSingleParentWindow()
    {
        m_scoring->Cmdnm->click();   // the mother
        FrmNemudar1 *single = FrmNemudar1::instance();
        QCOMPARE(single->printMode(), ProfileReportData::PrintMode::WithoutInterpretation);
        const QString first = single->exportToWord();
        QCOMPARE(first, m_documents->filePath(QStringLiteral("Velora-72-مادر.docx")));
        QCOMPARE(m_opened, QStringList{first});
        QCOMPARE(single->printMode(), ProfileReportData::PrintMode::WithoutInterpretation);   // the export leaves the print mode alone
        QVERIFY(single->Frame2->isVisible());

        // None saved: the export stores nothing and carries the program's
        // own text under the line that says nobody reviewed it.
        QVERIFY(m_folder->scalar(QStringLiteral("SELECT TafM FROM IDE WHERE Code = '101'")).toString().isEmpty());
        QCOMPARE(interpretationsLogged(), 0);
        const QString saved = ProfileReportData::unreviewedMark() + QStringLiteral("\r\n")
                              + InterpretationText::build(single->identityLine(), false, m_scoring->TxttsoalatM,
                                                          m_scoring->TxtsoalatM);
        QVERIFY(saved.contains(QStringLiteral("تفسير قسمت مربوط به مادر")));
        const QJsonObject doc = readDocx(first);
        const QStringList texts = strings(doc.value(QStringLiteral("texts")));
        QVERIFY2(!texts.isEmpty(), "python-docx could not read the document");
        // The clinic's header first, in Persian letters.
        QCOMPARE(texts.at(0), PersianText::forDocuments(Clinic));
        QVERIFY(texts.at(1).contains(QStringLiteral("Velora")));
        // The identity as a table, right to left: caption, value, caption, value.
        QVERIFY(doc.value(QStringLiteral("tableBidi")).toBool());
        const QJsonArray table = doc.value(QStringLiteral("table")).toArray();
        QCOMPARE(table.size(), 4);
        QCOMPARE(strings(table.at(0)), (QStringList{PersianText::forDocuments(Word), QStringLiteral("101"),
                                                    PersianText::forDocuments(QStringLiteral("نام و نام خانوادگي")),
                                                    PersianText::forDocuments(QStringLiteral("علي رضايي"))}));
        QCOMPARE(strings(table.at(3)).at(3), QStringLiteral("1403/01/01"));
        // The chart at print resolution, as JPEG.
        QCOMPARE(doc.value(QStringLiteral("inline")).toInt(), 1);
        QCOMPARE(strings(doc.value(QStringLiteral("imageTypes"))), QStringList{QStringLiteral("image/jpeg")});
        QImage chart(m_folder->file(FrmNemudar1::pictureFileName()), "JPEG");
        QCOMPARE(chart.width(), ProfilePainter::SingleWidth * 288 / 1440);
        // The interpretation: one paragraph per line of the saved text,
        // right to left and justified, in Persian letters.
        QStringList savedLines;
        for (const QString &line : saved.split(QStringLiteral("\r\n")))
            if (!line.trimmed().isEmpty())
                savedLines << PersianText::forDocuments(line);
        QVERIFY(savedLines.size() >= 2);
        const int at = int(texts.indexOf(savedLines.first()));
        QVERIFY2(at > 0, qPrintable(texts.join(QLatin1Char('\n'))));
        QCOMPARE(texts.mid(at, savedLines.size()), savedLines);
        for (int i = at; i < at + savedLines.size(); ++i) {
            QVERIFY(doc.value(QStringLiteral("rtl")).toArray().at(i).toBool());
            QVERIFY(doc.value(QStringLiteral("justified")).toArray().at(i).toBool());
        }
        // The note, the line to sign and the clinic's address follow.
        const QString rest = texts.mid(at + savedLines.size()).join(QLatin1Char('\n'));
        for (const QString &expected : {QStringLiteral("يادداشت روانشناس:"), QStringLiteral("امضا:"),
                                        QStringLiteral("تهران، خيابان وليعصر"), QStringLiteral("info@example.org")})
            QVERIFY2(rest.contains(PersianText::forDocuments(expected)), qPrintable(expected));
        QCOMPARE(doc.value(QStringLiteral("arabicLetters")).toInt(), 0);
        QVERIFY(doc.value(QStringLiteral("persianLetters")).toInt() > 20);
        // The program's font travels inside, obfuscated, named in the font table.
        QCOMPARE(strings(doc.value(QStringLiteral("fonts"))).size(), 2);
        QVERIFY(doc.value(QStringLiteral("embedRegular")).toBool());
        QVERIFY(doc.value(QStringLiteral("fontName")).toBool());
        const QStringList messages = m_prompts->texts(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith(QStringLiteral(": فايل شما\r\n\r\n")));
        QVERIFY(messages.first().endsWith(QStringLiteral("\r\n\r\n. ساخته شد")));
        QVERIFY(messages.first().contains(first));

        // The picture file beside the program: JPEG, as its name says.
        QFile picture(m_folder->file(FrmNemudar1::pictureFileName()));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QVERIFY(picture.read(3) == QByteArray("\xFF\xD8\xFF", 3));

        // A second export never overwrites the first, which may hold edits;
        // with no word processor on the desktop the user is told where the file is.
        QFile edited(first);
        const QByteArray before = [&] { QFile f(first); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        m_desktopHasWordProcessor = false;
        m_prompts->clear();
        const QString second = single->exportToWord();
        QCOMPARE(second, m_documents->filePath(QStringLiteral("Velora-72-مادر (2).docx")));
        QVERIFY(edited.open(QIODevice::ReadOnly));
        QCOMPARE(edited.readAll(), before);
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).size(), 2);
        QVERIFY(m_prompts->texts(QStringLiteral("message")).last().contains(second));
        QCOMPARE(DocxWriter::freeName(m_documents->path(), QStringLiteral("Velora-72-مادر"), QStringLiteral("docx")),
                 m_documents->filePath(QStringLiteral("Velora-72-مادر (3).docx")));
    }

    void wordExportOfTheCoupleWindow()
    {
        m_scoring->Command6->click();
        FrmNemudar *couple = FrmNemudar::instance();
        couple->Cmdword->click();
        const QString path = m_documents->filePath(QStringLiteral("Velora-72-پدر و مادر.docx"));
        const QJsonObject doc = readDocx(path);
        const QStringList texts = strings(doc.value(QStringLiteral("texts")));
        QCOMPARE(texts.value(0), PersianText::forDocuments(Clinic));
        // Both parents' counts, each named, and the father's incomplete scale.
        QCOMPARE(strings(doc.value(QStringLiteral("table")).toArray().at(3)).at(1),
                 PersianText::forDocuments(QStringLiteral("پدر 1، مادر 0")));
        QVERIFY(texts.join(QLatin1Char('\n')).contains(PersianText::forDocuments(QStringLiteral("مقياس هاي ناقص پدر"))));
        QCOMPARE(doc.value(QStringLiteral("arabicLetters")).toInt(), 0);
        QImage picture(m_folder->file(QStringLiteral("Velora72.jpg")), "JPEG");
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.width() * ProfilePainter::CoupleHeight, picture.height() * ProfilePainter::CoupleWidth);
    }

    // A write that fails half way (the file size limit of the process stands
    // in for a full disk) is reported and leaves neither document nor
    // temporary file behind.
    void failedExportLeavesNothing()
    {
        m_scoring->Command6->click();
        FrmNemudar *couple = FrmNemudar::instance();
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 2048;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString path = couple->exportToWord();
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(path.isEmpty());
        QCOMPARE(QDir(m_documents->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        const QStringList messages = m_prompts->texts(QStringLiteral("message"));
        QCOMPARE(messages.size(), 2);   // the picture file, then the document
        QVERIFY(messages.last().startsWith(QStringLiteral("فايل Word ساخته نشد.")));
        QVERIFY(m_opened.isEmpty());
    }

    // Closing the single-parent window with an edited, unsaved
    // interpretation asks first, as moving to another examinee does.
    void closingOffersToSaveAnEditedText_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("keep") << true;
        QTest::newRow("drop") << false;
    }
    void closingOffersToSaveAnEditedText()
    {
        QFETCH(bool, yes);
        m_scoring->Command5->click();
        FrmNemudar1 *single = FrmNemudar1::instance();
        single->ComdTAF->click();
        single->Txttaf1->setPlainText(QStringLiteral("يادداشت درمانگر"));
        m_prompts->answers.enqueue(yes);
        single->Command4->click();
        QCOMPARE(m_prompts->texts(QStringLiteral("question")).size(), 1);
        QTRY_VERIFY(!FrmNemudar1::instance());
        QCOMPARE(m_folder->scalar(QStringLiteral("SELECT TafF FROM IDE WHERE Code = '101'")).toString(),
                 yes ? QStringLiteral("يادداشت درمانگر") : QString());
    }

private:
    WindowLinks m_links;
    // How many rows of the log say an interpretation was saved.
    static int interpretationsLogged()
    {
        QVector<AuditLog::Entry> entries;
        if (!AuditLog::read({}, &entries))
            return -1;
        const QString saved = AuditLog::key(AuditLog::Action::InterpretationSaved);
        return int(std::count_if(entries.begin(), entries.end(),
                                 [&saved](const AuditLog::Entry &e) { return e.action == saved; }));
    }

    ReportViewer *latestViewer() const
    {
        ReportViewer *last = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<ReportViewer *>(w); v && !m_seen.contains(v))
                last = v;
        if (last)
            m_seen << last;
        return last;
    }

    ScriptedPrompts *m_prompts = nullptr;
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_documents;
    Frm1 *m_main = nullptr;
    FrmkLID *m_scoring = nullptr;
    QStringList m_opened;
    bool m_desktopHasWordProcessor = true;
    QString m_printTo;
    int m_printDialogs = 0;
    std::optional<HookGuard<ProfileOutput::DesktopOpener>> m_desktopOpener;
    std::optional<HookGuard<ReportViewer::PrintDialog>> m_printDialog;
    std::optional<HookGuard<QString>> m_documentsFolder;
    mutable QList<QPointer<ReportViewer>> m_seen;
};

QTEST_MAIN(TestProfileReports)
#include "tst_profilereports.moc"
