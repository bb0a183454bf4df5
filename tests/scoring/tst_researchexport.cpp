#include "scoring/ResearchExport.h"
#include "scoring/ScoringKey.h"
#include "core/Database.h"
#include "core/PersianText.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <readstat.h>

namespace {

QStringList all(const QString &answer) { return QStringList(72, answer); }

// The file as Python's csv module reads it: rows of cells.
QList<QStringList> readByPython(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    json.dump(list(csv.reader(f, strict=True)), sys.stdout)\n"),
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

bool addExaminee(const TestFolder &folder, const QString &code, const QString &first, const QString &last,
                 const QString &group)
{
    return folder.addIdentity(code, first, last)
           && folder.exec(QStringLiteral("UPDATE IDE SET \"Group\" = ? WHERE Code = ?"), {group, code});
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// SQL on an SQLite file outside any program folder.
bool execInFile(const QString &path, const QString &sql, const QVariantList &values)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain_file"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain_file"));
    return ok;
}

// Columns of the data file.
constexpr int FatherUnanswered = 9;
constexpr int FatherScale1 = 10;
constexpr int FatherTotal = FatherScale1 + 17;
constexpr int MotherUnanswered = FatherTotal + 1;
constexpr int FatherScale1Missing = 9 + 2 * 19;
constexpr int MotherScale1Missing = FatherScale1Missing + 17;
constexpr int IsoDate = MotherScale1Missing + 17;
constexpr int Columns = IsoDate + 1;

// A .sav as ReadStat reads it back: the dictionary and every value, numbers
// written with up to 17 significant digits, system-missing as ".".
struct SavContents {
    QStringList names;
    QHash<QString, QString> labels, formats, labelSets;
    QHash<QString, int> measures;
    QHash<QString, QMap<double, QString>> valueLabels;   // by set name
    QList<QStringList> rows;
    QString error;

    int column(const QString &name) const { return int(names.indexOf(name)); }
    QString value(int row, const QString &name) const { return rows.value(row).value(column(name)); }
    QString valueLabel(const QString &variable, double value) const
    {
        return valueLabels.value(labelSets.value(variable)).value(value);
    }
};

SavContents readSav(const QString &path)
{
    SavContents s;
    readstat_parser_t *parser = readstat_parser_init();
    readstat_set_variable_handler(parser, [](int, readstat_variable_t *v, const char *set, void *context) {
        auto *c = static_cast<SavContents *>(context);
        const QString name = QString::fromUtf8(readstat_variable_get_name(v));
        c->names << name;
        c->labels[name] = QString::fromUtf8(readstat_variable_get_label(v));
        c->formats[name] = QString::fromUtf8(readstat_variable_get_format(v));
        c->measures[name] = readstat_variable_get_measure(v);
        if (set)
            c->labelSets[name] = QString::fromUtf8(set);
        return int(READSTAT_HANDLER_OK);
    });
    readstat_set_value_handler(parser, [](int row, readstat_variable_t *v, readstat_value_t value, void *context) {
        auto *c = static_cast<SavContents *>(context);
        while (c->rows.size() <= row)
            c->rows << QStringList(c->names.size());
        QString text;
        if (readstat_value_type(value) == READSTAT_TYPE_STRING)
            text = QString::fromUtf8(readstat_string_value(value));
        else if (readstat_value_is_system_missing(value))
            text = QStringLiteral(".");
        else
            text = QString::number(readstat_double_value(value), 'g', 17);
        c->rows[row][readstat_variable_get_index(v)] = text;
        return int(READSTAT_HANDLER_OK);
    });
    readstat_set_value_label_handler(parser, [](const char *set, readstat_value_t value, const char *label, void *context) {
        static_cast<SavContents *>(context)->valueLabels[QString::fromUtf8(set)][readstat_double_value(value)] =
            QString::fromUtf8(label);
        return int(READSTAT_HANDLER_OK);
    });
    const readstat_error_t e = readstat_parse_sav(parser, QFile::encodeName(path).constData(), &s);
    if (e != READSTAT_OK)
        s.error = QString::fromUtf8(readstat_error_message(e));
    readstat_parser_free(parser);
    return s;
}

// The 36 numbers of one parent in the .sav's order (unanswered, s01..s17,
// total, s01_missing..s17_missing) as the scoring key gives them; "." for
// a parent without answers.
QStringList parentValues(const QStringList &answers)
{
    if (answers.isEmpty())
        return QStringList(36, QStringLiteral("."));
    const ParentResult r = ScoringKey::score(answers);
    QStringList values{r.unansweredCount};
    values += QStringList(r.score.begin() + 1, r.score.end());
    values << r.total;
    for (int scale = 1; scale <= 17; ++scale)
        values << QString::number(r.unansweredInScale[scale]);
    return values;
}

QStringList savNames()
{
    QStringList names = {QStringLiteral("code"), QStringLiteral("fname"), QStringLiteral("lname"),
                         QStringLiteral("group"), QStringLiteral("sex"), QStringLiteral("age"),
                         QStringLiteral("marital"), QStringLiteral("education"),
                         QStringLiteral("test_date_jalali"), QStringLiteral("test_date")};
    for (const QString &p : {QStringLiteral("f_"), QStringLiteral("m_")}) {
        names << p + QStringLiteral("unanswered");
        for (int s = 1; s <= 17; ++s)
            names << p + QStringLiteral("s%1").arg(s, 2, 10, QLatin1Char('0'));
        names << p + QStringLiteral("total");
        for (int s = 1; s <= 17; ++s)
            names << p + QStringLiteral("s%1_missing").arg(s, 2, 10, QLatin1Char('0'));
    }
    return names;
}

// Runs a program and gives its standard output; empty when it failed.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

class TestResearchExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }

    void init()
    {
        // The last test's folder goes first: its end lets go of the program
        // folder, which must then point at the new one.
        m_folder.reset();
        m_folder.reset(new TestFolder);
        QVERIFY(m_folder->isValid());
    }

    // Awkward names survive the trip through Python's csv reader; scores come
    // from the answers; no answers means empty cells, never zeros.
    void roundTripThroughPythonCsv()
    {
        const TestFolder &f = *m_folder;
        const QString comma = QStringLiteral("علي, \"رضا\"");
        const QString lines = QStringLiteral("مريم\r\nزهرا\nسارا");
        const QString apostrophe = QStringLiteral("O'Brien");
        const QString formula = QStringLiteral("=HYPERLINK(\"x\")");
        QVERIFY(addExaminee(f, QStringLiteral("1"), comma, QStringLiteral("احمدي"), QStringLiteral("A")));
        QVERIFY(addExaminee(f, QStringLiteral("2"), lines, apostrophe, QStringLiteral("B")));
        QVERIFY(addExaminee(f, QStringLiteral("3"), formula, QStringLiteral("کريمي"), QStringLiteral("A")));
        QVERIFY(f.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("1"), all(QStringLiteral("6"))));
        QStringList partial = all(QStringLiteral("2"));
        partial[0] = partial[5] = QString();
        QVERIFY(f.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("1"), partial));
        QVERIFY(f.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("2")));   // registered, never tested
        // A second father record of code 1 (files of earlier versions may hold
        // one; a server keeps one per code) is not the one everybody reads.
        if (f.serverDatabase().isEmpty())
            QVERIFY(f.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("1"), all(QStringLiteral("1"))));

        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("study.csv"));
        const ResearchExport::Outcome r = ResearchExport::exportCsv(f.mainDb(), {}, csv);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.examinees, 3);

        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.endsWith("\r\n"));
        // Every record ends with CRLF (a lone LF appears only inside the quoted name).
        QCOMPARE(bytes.count("\r\n"), 4 + 1);

        const QList<QStringList> rows = readByPython(csv);
        QCOMPARE(rows.size(), 4);
        for (const QStringList &row : rows)
            QCOMPARE(row.size(), Columns);
        QCOMPARE(rows[0][0], QStringLiteral("کد آزمودنی"));
        QCOMPARE(rows[0][FatherScale1 + 1], QStringLiteral("پدر - ") + PersianText::forDocuments(ScoringKey::scaleName(2)));
        QCOMPARE(rows[0][MotherUnanswered], QStringLiteral("مادر - تعداد سؤال بی پاسخ"));

        QCOMPARE(rows[1].mid(0, 4), (QStringList{QStringLiteral("1"), comma, QStringLiteral("احمدي"), QStringLiteral("A")}));
        QCOMPARE(rows[2][1], lines);
        QCOMPARE(rows[2][2], apostrophe);
        // Kept as text, not run as a formula by a spreadsheet.
        QCOMPARE(rows[3][1], QLatin1Char('\'') + formula);

        // Father of 1: all "6" -> scale 1 counted reversed.
        const ParentResult father = ScoringKey::score(all(QStringLiteral("6")));
        QCOMPARE(rows[1][FatherUnanswered], QStringLiteral("0"));
        QCOMPARE(rows[1][FatherScale1], QString::number(1 * ScoringKey::itemCount(1)));
        QCOMPARE(rows[1][FatherScale1 + 1], QString::number(6 * ScoringKey::itemCount(2)));
        QCOMPARE(rows[1][FatherTotal], father.total);
        // Mother of 1: two items unanswered, items 1 and 6 (both on early scales).
        const ParentResult mother = ScoringKey::score(partial);
        QCOMPARE(rows[1][MotherUnanswered], QStringLiteral("2"));
        QCOMPARE(rows[1].mid(MotherUnanswered + 1, 17),
                 QStringList(mother.score.begin() + 1, mother.score.end()));
        // No father record, an empty mother record, no records at all: empty cells.
        for (int row : {2, 3})
            for (int c = FatherUnanswered; c < IsoDate; ++c)
                QVERIFY2(rows[row][c].isEmpty(), qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(c)));
        // Each scale's unanswered items, after the columns that were there before.
        QStringList motherMissing(17, QStringLiteral("0"));
        motherMissing[ScoringKey::scaleOfItem(1) - 1] = QString::number(mother.unansweredInScale[ScoringKey::scaleOfItem(1)]);
        motherMissing[ScoringKey::scaleOfItem(6) - 1] = QString::number(mother.unansweredInScale[ScoringKey::scaleOfItem(6)]);
        QCOMPARE(rows[1].mid(FatherScale1Missing, 17), QStringList(17, QStringLiteral("0")));
        QCOMPARE(rows[1].mid(MotherScale1Missing, 17), motherMissing);
        QCOMPARE(rows[1][IsoDate], QStringLiteral("2024-03-20"));   // stored 1403/01/01
    }

    // Whatever the answers, every score cell is what the scoring key itself
    // gives for the stored record: random answer records, some with gaps and
    // texts that slipped past the entry windows.
    void scoresAgreeWithTheKey()
    {
        const TestFolder &f = *m_folder;
        QRandomGenerator random(72);
        const QStringList odd = {QStringLiteral("5 "), QStringLiteral("7"), QStringLiteral("x"), QStringLiteral("12"),
                                 QStringLiteral("0")};
        QList<QStringList> fathers;
        for (int i = 1; i <= 40; ++i) {
            const QString code = QString::number(i);
            QVERIFY(addExaminee(f, code, QStringLiteral("n"), QStringLiteral("m"), QStringLiteral("A")));
            QStringList answers;
            for (int item = 0; item < 72; ++item) {
                const int pick = random.bounded(100);
                answers << (pick < 10 ? QString()
                            : pick < 13 && i % 4 == 0 ? odd.at(random.bounded(odd.size()))
                                                      : QString::number(random.bounded(1, 7)));
            }
            QVERIFY(f.addAnswerRecord(QStringLiteral("psps"), code, answers));
            fathers << answers;
        }
        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("k.csv"));
        const ResearchExport::Outcome r = ResearchExport::exportCsv(f.mainDb(), {}, csv);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<QStringList> rows = readByPython(csv);
        QCOMPARE(rows.size(), 41);
        for (int i = 0; i < 40; ++i) {
            const ParentResult key = ScoringKey::score(fathers[i]);
            QStringList expected{key.unansweredCount};
            expected += QStringList(key.score.begin() + 1, key.score.end());
            expected << key.total;
            QCOMPARE(rows[i + 1].mid(FatherUnanswered, 19), expected);
            QStringList missing;
            for (int scale = 1; scale <= 17; ++scale)
                missing << QString::number(key.unansweredInScale[scale]);
            QCOMPARE(rows[i + 1].mid(FatherScale1Missing, 17), missing);
        }
    }

    // The summary against a table worked out by hand: group A fathers answer
    // all 2, all 4 and all 6; group B's only father all 5, its mother nothing.
    void summaryMatchesHandComputedTable()
    {
        const TestFolder &f = *m_folder;
        const struct { const char *code; const char *group; const char *father; } people[] = {
            {"1", "A", "2"}, {"2", "A", "4"}, {"3", "A", "6"}, {"4", "B", "5"}};
        for (const auto &p : people) {
            QVERIFY(addExaminee(f, QLatin1String(p.code), QStringLiteral("x"), QStringLiteral("y"),
                                QLatin1String(p.group)));
            QVERIFY(f.addAnswerRecord(QStringLiteral("psps"), QLatin1String(p.code), all(QLatin1String(p.father))));
        }
        QVERIFY(f.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("4")));
        QVERIFY(f.addAnswerRecord(QStringLiteral("Answer"), QStringLiteral("1"), all(QStringLiteral("3"))));

        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("study.csv"));
        const ResearchExport::Outcome r = ResearchExport::exportCsv(f.mainDb(), {}, csv);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.summaryFile, out.filePath(QStringLiteral("study-summary.csv")));
        const QList<QStringList> rows = readByPython(r.summaryFile);
        // Heads, A father, A mother, B father (B's mother answered nothing).
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].mid(0, 4), (QStringList{QStringLiteral("گروه"), QStringLiteral("والد"),
                                                 QStringLiteral("تعداد آزمودنی"),
                                                 PersianText::forDocuments(ScoringKey::scaleName(1)) + QStringLiteral(" - میانگین")}));
        const int k1 = ScoringKey::itemCount(1), k2 = ScoringKey::itemCount(2);
        auto n = [](double v) { return QString::number(v, 'f', 2); };
        // Scale 1 reversed: 5k, 3k, 1k -> mean 3k, sd 2k. Scale 2: 2k, 4k, 6k -> mean 4k, sd 2k.
        // Total 72a + (7 - 2a)k1 for a = 2, 4, 6 -> mean 288 - k1, sd 2 (72 - 2 k1).
        QCOMPARE(rows[1].mid(0, 7), (QStringList{QStringLiteral("A"), QStringLiteral("پدر"), QStringLiteral("3"),
                                                 n(3 * k1), n(2 * k1), n(4 * k2), n(2 * k2)}));
        QCOMPARE(rows[1].mid(rows[1].size() - 2), (QStringList{n(288 - k1), n(2 * (72 - 2 * k1))}));
        // One mother in A: sd left empty.
        QCOMPARE(rows[2].mid(0, 5), (QStringList{QStringLiteral("A"), QStringLiteral("مادر"), QStringLiteral("1"),
                                                 n(4 * k1), QString()}));
        QCOMPARE(rows[3].mid(0, 5), (QStringList{QStringLiteral("B"), QStringLiteral("پدر"), QStringLiteral("1"),
                                                 n(2 * k1), QString()}));
    }

    // The .sav of a small clinic read back by ReadStat: its dictionary and
    // every value against a table written out here; the numbers the same as
    // the CSV's. When PSPP is there, pspp-convert gives back the same
    // values and DISPLAY DICTIONARY shows the labels.
    void savReadsBackWithItsLabels()
    {
        const TestFolder &f = *m_folder;
        const QString identity = QStringLiteral(
            "INSERT INTO IDE (Code, FName, LName, \"Group\", Jens, Sen, Taahol, Tahsil, \"Date\") "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QString commaQuote = QStringLiteral("علي, \"رضا\"");
        const QString special = QStringLiteral("گروه ویژه");
        QVERIFY(f.exec(identity, {QStringLiteral("1"), commaQuote, QStringLiteral("احمدي"), QStringLiteral("A"),
                                  QStringLiteral("مرد"), QStringLiteral("۳۵"), QStringLiteral("متأهل"),
                                  QStringLiteral("ليسانس"), QStringLiteral("1403/01/01")}));
        QVERIFY(f.exec(identity, {QStringLiteral("2"), QStringLiteral("مريم"), QStringLiteral("کريمي"),
                                  QStringLiteral("B"), QStringLiteral("زن"), QStringLiteral("40"),
                                  QStringLiteral("مجرد"), QString(), QStringLiteral("1402/12/29")}));
        QVERIFY(f.exec(identity, {QStringLiteral("3"), QStringLiteral("x"), QStringLiteral("y"), QString(), QString(),
                                  QStringLiteral("چهل"), QStringLiteral("بيوه"), QString(),
                                  QStringLiteral("1403/13/01")}));
        QVERIFY(f.exec(identity, {QStringLiteral("4"), QStringLiteral("p"), QStringLiteral("q"), special,
                                  QStringLiteral("مرد"), QStringLiteral("٤٢"), QString(), QString(),
                                  QStringLiteral("۱۴۰۳/۰۶/۳۱")}));
        QStringList gaps = all(QStringLiteral("5"));
        gaps[0] = gaps[1] = gaps[71] = QString();   // two scales with blanks
        QVERIFY(ScoringKey::scaleOfItem(1) != ScoringKey::scaleOfItem(72));
        const QList<std::pair<QStringList, QStringList>> answers = {
            {all(QStringLiteral("6")), all(QStringLiteral("2"))}, {gaps, {}}, {{}, all(QStringLiteral("4"))}, {{}, {}}};
        for (int i = 0; i < answers.size(); ++i) {
            if (!answers[i].first.isEmpty())
                QVERIFY(f.addAnswerRecord(QStringLiteral("psps"), QString::number(i + 1), answers[i].first));
            if (!answers[i].second.isEmpty())
                QVERIFY(f.addAnswerRecord(QStringLiteral("Answer"), QString::number(i + 1), answers[i].second));
        }

        QTemporaryDir out;
        const QString sav = out.filePath(QStringLiteral("study.sav"));
        const ResearchExport::Outcome r = ResearchExport::exportSav(f.mainDb(), {}, sav);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.examinees, 4);
        const SavContents s = readSav(sav);
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.names, savNames());

        // code, fname, lname, group, sex, age, marital, education, test_date_jalali, test_date
        const QList<QStringList> identities = {
            {QStringLiteral("1"), commaQuote, QStringLiteral("احمدي"), QStringLiteral("1"), QStringLiteral("1"),
             QStringLiteral("35"), QStringLiteral("2"), QStringLiteral("ليسانس"), QStringLiteral("1403/01/01"),
             QStringLiteral("13930272000")},
            {QStringLiteral("2"), QStringLiteral("مريم"), QStringLiteral("کريمي"), QStringLiteral("2"),
             QStringLiteral("2"), QStringLiteral("40"), QStringLiteral("1"), QString(), QStringLiteral("1402/12/29"),
             QStringLiteral("13930185600")},
            {QStringLiteral("3"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("."), QStringLiteral("."),
             QStringLiteral("."), QStringLiteral("4"), QString(), QStringLiteral("1403/13/01"), QStringLiteral(".")},
            {QStringLiteral("4"), QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("8"), QStringLiteral("1"),
             QStringLiteral("42"), QStringLiteral("."), QString(), QStringLiteral("۱۴۰۳/۰۶/۳۱"),
             QStringLiteral("13946256000")},
        };
        QList<QStringList> expected;
        for (int i = 0; i < 4; ++i)
            expected << identities[i] + parentValues(answers[i].first) + parentValues(answers[i].second);
        QCOMPARE(s.rows, expected);

        // Labels: the data file's heads, Persian letters; value labels; levels.
        QCOMPARE(s.labels[QStringLiteral("code")], QStringLiteral("کد آزمودنی"));
        QCOMPARE(s.labels[QStringLiteral("m_s03")], QStringLiteral("مادر - ") + PersianText::forDocuments(ScoringKey::scaleName(3)));
        QCOMPARE(s.labels[QStringLiteral("f_s17_missing")], QStringLiteral("پدر - ")
                 + PersianText::forDocuments(ScoringKey::scaleName(17)) + QStringLiteral(" - تعداد سؤال بی پاسخ"));
        for (const QString &label : s.labels)
            QVERIFY2(!label.isEmpty() && !label.contains(QChar(0x064A)) && !label.contains(QChar(0x0643)), qPrintable(label));
        QCOMPARE(s.valueLabel(QStringLiteral("sex"), 2), QStringLiteral("زن"));
        QCOMPARE(s.valueLabel(QStringLiteral("marital"), 4), QStringLiteral("بیوه"));
        QCOMPARE(s.valueLabel(QStringLiteral("group"), 7), QStringLiteral("G"));
        QCOMPARE(s.valueLabel(QStringLiteral("group"), 8), special);
        QCOMPARE(s.formats[QStringLiteral("test_date")], QStringLiteral("SDATE10"));
        QCOMPARE(s.measures[QStringLiteral("sex")], int(READSTAT_MEASURE_NOMINAL));
        QCOMPARE(s.measures[QStringLiteral("code")], int(READSTAT_MEASURE_NOMINAL));
        QCOMPARE(s.measures[QStringLiteral("age")], int(READSTAT_MEASURE_SCALE));
        QCOMPARE(s.measures[QStringLiteral("m_total")], int(READSTAT_MEASURE_SCALE));

        // The same numbers as the CSV: every score and count column.
        const QString csv = out.filePath(QStringLiteral("study.csv"));
        QVERIFY(ResearchExport::exportCsv(f.mainDb(), {}, csv).ok);
        const QList<QStringList> csvRows = readByPython(csv);
        for (int i = 0; i < 4; ++i) {
            for (int parent = 0; parent < 2; ++parent) {
                const QString p = parent ? QStringLiteral("m_") : QStringLiteral("f_");
                QStringList fromCsv = csvRows[i + 1].mid(FatherUnanswered + 19 * parent, 19)
                                      + csvRows[i + 1].mid(FatherScale1Missing + 17 * parent, 17);
                for (QString &cell : fromCsv)
                    cell = cell.isEmpty() ? QStringLiteral(".") : cell;
                QCOMPARE(s.rows[i].mid(s.column(p + QStringLiteral("unanswered")), 36), fromCsv);
            }
        }

        if (QStandardPaths::findExecutable(QStringLiteral("pspp-convert")).isEmpty())
            QSKIP("pspp-convert is not installed: the PSPP read-back is left out");
        const QString converted = out.filePath(QStringLiteral("pspp.csv"));
        run(QStringLiteral("pspp-convert"), {sav, converted});
        const QList<QStringList> pspp = readByPython(converted);
        QCOMPARE(pspp.size(), 5);
        QCOMPARE(pspp[0], savNames());
        // pspp-convert writes dates its own way (the dictionary below shows
        // the file's date format).
        const QStringList dates = {QStringLiteral("03/20/2024"), QStringLiteral("03/19/2024"), QString(),
                                   QStringLiteral("09/21/2024")};
        for (int i = 0; i < 4; ++i) {
            QStringList wanted = expected[i];
            for (QString &cell : wanted)
                cell = cell == QLatin1String(".") ? QString() : cell;
            wanted[9] = dates[i];
            QStringList got = pspp[i + 1];
            for (QString &cell : got)
                cell = cell.trimmed();
            QCOMPARE(got, wanted);
        }
        QFile syntax(out.filePath(QStringLiteral("d.sps")));
        QVERIFY(syntax.open(QIODevice::WriteOnly));
        syntax.write("GET FILE='" + QFile::encodeName(sav) + "'.\nDISPLAY DICTIONARY.\n");
        syntax.close();
        const QString dictionary = QString::fromUtf8(
            run(QStringLiteral("pspp"), {QStringLiteral("-O"), QStringLiteral("format=txt"), QStringLiteral("-O"), QStringLiteral("width=1000"), QStringLiteral("-o"),
                                         QStringLiteral("-"), syntax.fileName()}));
        for (const QString &shown : {s.labels[QStringLiteral("f_s01")], s.labels[QStringLiteral("test_date")],
                                     QStringLiteral("بیوه"), QStringLiteral("متأهل"), special, QStringLiteral("زن"),
                                     QStringLiteral("SDATE10"), QStringLiteral("Nominal"), QStringLiteral("Scale")})
            QVERIFY2(dictionary.contains(shown), qPrintable(shown + QStringLiteral(" not in:\n") + dictionary));
    }

    // --group keeps that group's examinees only; an unwritable target fails
    // with a reason and leaves nothing.
    void savFilterAndUnwritableTarget()
    {
        const TestFolder &f = *m_folder;
        QVERIFY(addExaminee(f, QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A")));
        // Longer than SPSS's 255-byte short strings.
        const QString longName = QString(300, QChar(0x0645));
        QVERIFY(addExaminee(f, QStringLiteral("2"), QStringLiteral("c"), longName, QStringLiteral("B")));
        QStringList huge = all(QStringLiteral("6"));
        huge[71] = QStringLiteral("99999999999");
        QVERIFY(f.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("2"), huge));
        QTemporaryDir out;
        const QString sav = out.filePath(QStringLiteral("b.sav"));
        const ResearchExport::Outcome r = ResearchExport::exportSav(f.mainDb(), {QStringLiteral("Group"), QStringLiteral("B")}, sav);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.examinees, 1);
        const SavContents s = readSav(sav);
        QCOMPARE(s.rows.size(), 1);
        QCOMPARE(s.value(0, QStringLiteral("code")), QStringLiteral("2"));
        QCOMPARE(s.value(0, QStringLiteral("lname")), longName);
        // A huge number typed as an answer gives a huge score, kept exactly.
        QCOMPARE(s.value(0, QStringLiteral("f_total")), ScoringKey::score(huge).total);
        QCOMPARE(s.value(0, QStringLiteral("f_s17")), ScoringKey::score(huge).score[17]);

        const QString nowhere = out.filePath(QStringLiteral("missing-folder/x.sav"));
        const ResearchExport::Outcome failed = ResearchExport::exportSav(f.mainDb(), {}, nowhere);
        // Refused before anything is read: the folder is not there.
        QVERIFY2(!failed.ok && !failed.cancelled && failed.error.contains(QStringLiteral("پيدا نشد")),
                 qPrintable(failed.error));
        QVERIFY(!QFile::exists(nowhere));
        const ResearchExport::Outcome cancelled =
            ResearchExport::exportSav(f.mainDb(), {}, out.filePath(QStringLiteral("c.sav")), [](qint64, qint64) { return false; });
        QVERIFY(cancelled.cancelled && !QFile::exists(out.filePath(QStringLiteral("c.sav"))));
    }

    // Whatever a stored field holds (restored or moved files bring anything),
    // no cell of either file starts a formula and no control character other
    // than a line break reaches the file: each case goes into all nine
    // identity fields of one examinee.
    void everyTextCellNeutralised()
    {
        const TestFolder &f = *m_folder;
        struct Case { QString stored; QString cell; };
        QList<Case> cases = {
            {QStringLiteral("=8"), QStringLiteral("'=8")},
            {QStringLiteral("+98 21"), QStringLiteral("'+98 21")},
            {QStringLiteral("-5"), QStringLiteral("'-5")},
            {QStringLiteral("@sum"), QStringLiteral("'@sum")},
            {QStringLiteral("\t=1+1"), QStringLiteral("'=1+1")},
            {QStringLiteral("\r\n=x"), QStringLiteral("'\r\n=x")},
            {QStringLiteral("\x01=cmd"), QStringLiteral("'=cmd")},
            {QStringLiteral("x\x1by\x7f,") + QChar(0x85), QStringLiteral("xy,")},
            {QStringLiteral("1403/01/01"), QStringLiteral("1403/01/01")},
        };
        // PostgreSQL keeps no NUL in a text; a file may hold one.
        if (f.serverDatabase().isEmpty())
            cases.append({QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("ab")});
        for (const Case &c : cases) {
            QVariantList values;
            for (int field = 0; field < 9; ++field)
                values << c.stored;
            QVERIFY(f.exec(QStringLiteral("INSERT INTO IDE (Code, FName, LName, \"Group\", Jens, Sen, Taahol, Tahsil, \"Date\") "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"), values));
            QVERIFY(f.addAnswerRecord(QStringLiteral("psps"), c.stored, all(QStringLiteral("3"))));
        }
        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("n.csv"));
        const ResearchExport::Outcome r = ResearchExport::exportCsv(f.mainDb(), {}, csv);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<QStringList> rows = readByPython(csv);
        QCOMPARE(rows.size(), cases.size() + 1);
        QStringList groups;
        for (int i = 0; i < cases.size(); ++i) {
            QCOMPARE(rows[i + 1].mid(0, 9), QStringList(9, cases[i].cell));
            QCOMPARE(rows[i + 1][FatherUnanswered], QStringLiteral("0"));   // computed numbers stay numbers
            groups << cases[i].cell;
        }
        QCOMPARE(rows[9][IsoDate], QStringLiteral("2024-03-20"));
        QVERIFY(rows[1][IsoDate].isEmpty());

        const QList<QStringList> summary = readByPython(r.summaryFile);
        QStringList summaryGroups;
        for (int i = 1; i < summary.size(); ++i)
            summaryGroups << summary[i][0];
        std::sort(groups.begin(), groups.end());
        std::sort(summaryGroups.begin(), summaryGroups.end());
        QCOMPARE(summaryGroups, groups);

        for (const QString &file : {csv, r.summaryFile})
            for (const char byte : contents(file))
                QVERIFY2((uchar(byte) >= 0x20 && byte != 0x7f) || byte == '\r' || byte == '\n',
                         qPrintable(QStringLiteral("byte %1 in %2").arg(int(uchar(byte))).arg(file)));
    }

    // The grid's filter is applied with the value bound, whatever it holds;
    // a cancelled export writes nothing; a field outside the list is refused.
    void filterCancelAndRefusals()
    {
        const TestFolder &f = *m_folder;
        QVERIFY(addExaminee(f, QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("O'Brien"), QStringLiteral("A")));
        QVERIFY(addExaminee(f, QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("x' OR '1'='1"), QStringLiteral("B")));
        QVERIFY(addExaminee(f, QStringLiteral("3"), QStringLiteral("c"), QStringLiteral("z"), QStringLiteral("B")));
        QVERIFY(addExaminee(f, QStringLiteral("4"), QStringLiteral("علي۱"), QStringLiteral("k"), QStringLiteral("C")));
        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("s.csv"));

        // Exact values, and parts of names as the browser's name boxes search.
        const struct { const char *field; QString value; bool contains; QStringList codes; } cases[] = {
            {"LName", QStringLiteral("O'Brien"), false, {QStringLiteral("1")}},
            {"LName", QStringLiteral("x' OR '1'='1"), false, {QStringLiteral("2")}},
            {"Group", QStringLiteral("B"), false, {QStringLiteral("2"), QStringLiteral("3")}},
            {"FName", QStringLiteral("nobody"), false, {}},
            {"LName", QStringLiteral("Bri"), true, {QStringLiteral("1")}},
            {"LName", QStringLiteral("'"), true, {QStringLiteral("1"), QStringLiteral("2")}},
            {"FName", QStringLiteral("علی1"), true, {QStringLiteral("4")}},
            {"FName", QStringLiteral("علي"), false, {}},
            {"", QString(), false, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}},
        };
        for (const auto &c : cases) {
            const ResearchExport::Outcome r =
                ResearchExport::exportCsv(f.mainDb(), {QLatin1String(c.field), c.value, c.contains}, csv);
            QVERIFY2(r.ok, qPrintable(r.error));
            QStringList codes;
            const QList<QStringList> rows = readByPython(csv);
            for (int i = 1; i < rows.size(); ++i)
                codes << rows[i][0];
            QCOMPARE(codes, c.codes);
        }

        const QString other = out.filePath(QStringLiteral("cancelled.csv"));
        const ResearchExport::Outcome cancelled =
            ResearchExport::exportCsv(f.mainDb(), {}, other, [](qint64, qint64) { return false; });
        QVERIFY(cancelled.cancelled && !cancelled.ok);
        QVERIFY(!QFile::exists(other) && !QFile::exists(ResearchExport::summaryFileName(other)));

        const ResearchExport::Outcome badField =
            ResearchExport::exportCsv(f.mainDb(), {QStringLiteral("Code\" OR 1=1 --"), QString()}, other);
        QVERIFY(!badField.ok && !badField.error.isEmpty());
        const ResearchExport::Outcome noDatabase =
            ResearchExport::exportCsv(out.filePath(QStringLiteral("none.skn")), {}, other);
        QVERIFY(!noDatabase.ok && !noDatabase.error.isEmpty());
        QVERIFY(!QFile::exists(other));

        // A clinic on a server that does not answer: the export fails and
        // says so; a database file lying in the folder (in the run on files,
        // the one with these examinees) is not taken for the clinic's.
        TestServer::chooseUnreachableServer(f.file(QStringLiteral("Velora-72.ini")));
        const ResearchExport::Outcome unreachable = ResearchExport::exportCsv(f.mainDb(), {}, other);
        QVERIFY(!unreachable.ok && !unreachable.cancelled);
        QVERIFY2(unreachable.error.contains(QStringLiteral("سرور")), qPrintable(unreachable.error));
        QVERIFY(!QFile::exists(other) && !QFile::exists(ResearchExport::summaryFileName(other)));
    }

    // The same records give the same bytes from the server as from a file:
    // one fixture goes into this run's clinic on the server and into a plain
    // SQLite file, and the exports are compared byte for byte, with and
    // without a filter. Awkward texts, NULL beside empty answers, a second
    // record of a code, answers outside 1..6, groups empty, missing and
    // formula-like.
    void sameFilesFromTheServerAsFromAFile()
    {
        if (!TestServer::wanted())
            QSKIP("compares the server's export with a file's: done in the PostgreSQL run");
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("same.skn"));   // outside the folder: always a file
        QVERIFY(Database::createMain(file));

        const QString identity = QStringLiteral(
            "INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, \"Group\", \"Date\") "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        QList<std::pair<QString, QVariantList>> fixture = {
            {identity, {QStringLiteral("1"), QStringLiteral("علي, \"رضا\""), QStringLiteral("O'Brien"),
                        QStringLiteral("مرد"), QStringLiteral("۳۵"), QStringLiteral("متأهل"), QStringLiteral("ليسانس"),
                        QStringLiteral("A"), QStringLiteral("1403/01/01")}},
            {identity, {QStringLiteral("2"), QStringLiteral("مريم\r\nزهرا"), QStringLiteral("-کريمي"),
                        QStringLiteral("زن"), QStringLiteral("40"), QVariant(), QStringLiteral("@دکتري"),
                        QStringLiteral("B"), QStringLiteral("1403/02/30")}},
            {identity, {QStringLiteral("3"), QStringLiteral("=1+1"), QStringLiteral(" فاصله "), QString(), QString(),
                        QString(), QString(), QString(), QString()}},
            {identity, {QStringLiteral("4"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("مرد"),
                        QStringLiteral("20"), QString(), QString(), QVariant(), QString()}},
            {identity, {QStringLiteral("5"), QStringLiteral("p"), QStringLiteral("q"), QString(), QString(),
                        QString(), QString(), QStringLiteral("=cmd"), QString()}},
            {identity, {QStringLiteral("6"), QStringLiteral("b"), QStringLiteral("O'Brien"), QString(), QString(),
                        QString(), QString(), QStringLiteral("B"), QString()}},
        };
        QRandomGenerator random(14);
        auto answerRecord = [&](const char *table, const QString &code, auto pick) {
            QStringList columns{QStringLiteral("Code")};
            QStringList marks{QStringLiteral("?")};
            QVariantList values{code};
            for (int item = 1; item <= 72; ++item) {
                columns << QStringLiteral("\"%1\"").arg(item);
                marks << QStringLiteral("?");
                values << pick(item);
            }
            fixture.append({QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QLatin1String(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                            values});
        };
        const QStringList odd = {QStringLiteral("5 "), QStringLiteral("x"), QStringLiteral("12"), QStringLiteral("۴")};
        answerRecord("psps", QStringLiteral("1"), [](int) { return QVariant(QStringLiteral("6")); });
        answerRecord("Answer", QStringLiteral("1"), [&](int) { return QVariant(QString::number(random.bounded(1, 7))); });
        answerRecord("psps", QStringLiteral("2"), [&](int item) {
            return item % 9 == 0 ? QVariant() : item % 7 == 0 ? QVariant(QString()) : QVariant(QString::number(random.bounded(1, 7)));
        });
        answerRecord("Answer", QStringLiteral("2"), [&](int item) {
            return item % 10 == 0 ? QVariant(odd.at(item / 10 % odd.size())) : QVariant(QString::number(random.bounded(1, 7)));
        });
        answerRecord("Answer", QStringLiteral("4"), [](int) { return QVariant(); });   // registered, never tested
        answerRecord("psps", QStringLiteral("5"), [&](int) { return QVariant(QString::number(random.bounded(1, 7))); });
        answerRecord("psps", QStringLiteral("6"), [&](int) { return QVariant(QString::number(random.bounded(1, 7))); });
        for (const auto &[sql, values] : std::as_const(fixture)) {
            QVERIFY2(m_folder->exec(sql, values), qPrintable(sql));
            QVERIFY2(execInFile(file, sql, values), qPrintable(sql));
        }

        const struct { const char *field; QString value; int rows; } filters[] = {
            {"", QString(), 6},
            {"Group", QStringLiteral("B"), 2},
            {"LName", QStringLiteral("O'Brien"), 2},
        };
        for (const auto &filter : filters) {
            const ExaminationFilter which{QLatin1String(filter.field), filter.value};
            const QString fromServer = out.filePath(QStringLiteral("server.csv"));
            const QString fromFile = out.filePath(QStringLiteral("file.csv"));
            const ResearchExport::Options options{QStringLiteral("شماره")};
            const ResearchExport::Outcome a = ResearchExport::exportCsv(m_folder->mainDb(), which, fromServer, {}, options);
            const ResearchExport::Outcome b = ResearchExport::exportCsv(file, which, fromFile, {}, options);
            QVERIFY2(a.ok && b.ok, qPrintable(a.error + b.error));
            QCOMPARE(a.examinees, filter.rows);
            QCOMPARE(b.examinees, filter.rows);
            QCOMPARE(contents(fromServer), contents(fromFile));
            QCOMPARE(contents(a.summaryFile), contents(b.summaryFile));
            QCOMPARE(readByPython(fromServer).size(), filter.rows + 1);
        }
    }

    // On the server a seat may write while the export reads (a file makes
    // the writer wait): what is written after the export began is not in
    // it, though the export reads page by page.
    void writesDuringTheExportAreNotInIt()
    {
        if (!TestServer::wanted())
            QSKIP("on a file the writer waits for the export's read; the server lets it write");
        const TestFolder &f = *m_folder;
        QVERIFY(f.exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1200) "
                                      "INSERT INTO IDE (Code, FName, \"Group\") SELECT CAST(x AS TEXT), 'n', 'A' FROM n")));
        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("moment.csv"));
        QList<qint64> totals;
        bool wrote = true;
        const ResearchExport::Outcome r = ResearchExport::exportCsv(f.mainDb(), {}, csv, [&](qint64, qint64 total) {
            if (totals.isEmpty()) {
                wrote = f.addIdentity(QStringLiteral("new")) && f.addAnswerRecord(QStringLiteral("psps"), QStringLiteral("1100"), all(QStringLiteral("6")))
                        && f.exec(QStringLiteral("DELETE FROM IDE WHERE Code = '1199'"))
                        && f.exec(QStringLiteral("UPDATE IDE SET FName = 'changed' WHERE Code = '1000'"));
            }
            totals << total;
            return true;
        });
        QVERIFY(wrote);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(totals.size() >= 2);   // called between pages, and at the end
        for (qint64 total : totals)
            QCOMPARE(total, 1200);
        QCOMPARE(r.examinees, 1200);
        const QList<QStringList> rows = readByPython(csv);
        QCOMPARE(rows.size(), 1201);
        QCOMPARE(rows[1199][0], QStringLiteral("1199"));
        QCOMPARE(rows[1000][1], QStringLiteral("n"));
        QCOMPARE(rows[1100][0], QStringLiteral("1100"));
        QVERIFY(rows[1100][FatherUnanswered].isEmpty());
        QCOMPARE(rows[1200][0], QStringLiteral("1200"));
        QCOMPARE(f.scalar(QStringLiteral("SELECT FName FROM IDE WHERE Code = '1000'")).toString(), QStringLiteral("changed"));
    }

private:
    std::unique_ptr<TestFolder> m_folder;
};

QTEST_GUILESS_MAIN(TestResearchExport)
#include "tst_researchexport.moc"
