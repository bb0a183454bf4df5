#include "scoring/ResearchExport.h"

#include "core/Database.h"
#include "core/FileWrite.h"
#include "scoring/ScoringKey.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ResearchExport {

namespace {

constexpr int IdentityColumns = 9;
constexpr int Items = ScoringKey::ItemCount;
constexpr int Scales = ScoringKey::ScaleCount;
// Every parent's row of numbers: the seventeen scales and then the total.
constexpr int Measures = Scales + 1;

const QByteArray LineEnd("\r\n");
const QByteArray ByteOrderMark("\xEF\xBB\xBF");

QString fatherWord() { return QStringLiteral("پدر"); }
QString motherWord() { return QStringLiteral("مادر"); }

// A cell a spreadsheet would take for a formula ("=", "+", "-", "@" first)
// runs when the file is opened; names come from outside the clinic's hands,
// so such text is kept as text by a leading apostrophe, which spreadsheet
// programs read as "this is text".
QString keptAsText(const QString &text)
{
    if (!text.isEmpty()) {
        const QChar first = text.at(0);
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            return QLatin1Char('\'') + text;
    }
    return text;
}

void appendRow(QByteArray &out, const QStringList &cells)
{
    for (int i = 0; i < cells.size(); ++i) {
        if (i)
            out += ',';
        out += csvField(cells.at(i));
    }
    out += LineEnd;
}

struct Tally {
    qint64 n = 0;
    std::array<double, Measures> sum{};
    std::array<double, Measures> squares{};
};

QString number(double value) { return QString::number(value, 'f', 2); }

// The groups in the order A..G first, then any other text, then no group.
bool groupBefore(const QString &a, const QString &b)
{
    if (a.isEmpty() != b.isEmpty())
        return b.isEmpty();
    return a < b;
}

// A read-only connection of its own, straight on SQLite: a study export
// reads every answer of every examinee, and handing each of millions of
// values through a QVariant would cost more than everything else together.
class Reader
{
public:
    explicit Reader(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        else
            sqlite3_busy_timeout(m_db, 10000);   // a writer of the running program may hold it a moment
    }
    ~Reader()
    {
        if (m_inRead)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    bool isOpen() const { return m_error.isEmpty(); }
    QString error() const { return m_error.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_error; }
    bool beginRead()
    {
        m_inRead = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        return m_inRead;
    }
    sqlite3 *db() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
    bool m_inRead = false;
};

class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    sqlite3_stmt *get() const { return m_statement; }
    bool bind(const QString &value)
    {
        const QByteArray text = value.toUtf8();
        return sqlite3_bind_text(m_statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

QByteArray columnBytes(sqlite3_stmt *s, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return text ? QByteArray(text, sqlite3_column_bytes(s, column)) : QByteArray();
}

// What each answer of each item adds to its scale and to the total, learned
// from the scoring key itself by scoring one answer at a time: the key adds
// item by item, so summing these gives exactly what it gives for the whole
// record. Answers other than the six stored texts never use the table: the
// whole record then goes through the key.
struct Contributions {
    std::array<std::array<int, 7>, Items + 1> value{};   // [item][answer 1..6]
    std::array<int, Items + 1> scale{};

    Contributions()
    {
        for (int item = 1; item <= Items; ++item) {
            scale[item] = ScoringKey::scaleOfItem(item);
            for (int answer = 1; answer <= 6; ++answer) {
                QStringList one(Items);
                one[item - 1] = QString::number(answer);
                value[item][answer] = ScoringKey::score(one).score[scale[item]].toInt();
            }
        }
    }
};

} // namespace

QByteArray csvField(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    bool quote = false;
    for (char c : bytes) {
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            quote = true;
            break;
        }
    }
    if (!quote)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 4);
    out += '"';
    for (char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QString summaryFileName(const QString &csvFile)
{
    const QFileInfo info(csvFile);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("csv") : info.suffix();
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-summary.") + suffix);
}

bool isValidFilter(const ExaminationFilter &filter)
{
    return filter.field.isEmpty() || filter.field == QLatin1String("FName") || filter.field == QLatin1String("LName")
           || filter.field == QLatin1String("Group");
}

Outcome exportCsv(const QString &mainDatabase, const ExaminationFilter &filter, const QString &csvFile,
                  const Progress &progress, const Options &options)
{
    Outcome outcome;
    if (!isValidFilter(filter)) {
        outcome.error = QStringLiteral("فيلتر ناشناخته: %1").arg(filter.field);
        return outcome;
    }
    // The export reads the SQLite file directly, for speed. A clinic kept on
    // a server has no such file of its own here, and a file that happens to
    // lie in the folder must not be exported as if it were the clinic's.
    if (Database::isOnServer(mainDatabase)) {
        outcome.error = QStringLiteral("اطلاعات اين کلينيک روي سرور PostgreSQL نگه داشته مي شود و خروجي پژوهشي "
                                       "هنوز فقط از فايل بانک اطلاعاتي برنامه گرفته مي شود.");
        return outcome;
    }
    if (!QFileInfo(mainDatabase).isFile()) {
        outcome.error = QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(mainDatabase);
        return outcome;
    }
    const QString summaryFile = summaryFileName(csvFile);
    if (QFileInfo(csvFile).absoluteFilePath() == QFileInfo(mainDatabase).absoluteFilePath()
        || QFileInfo(summaryFile).absoluteFilePath() == QFileInfo(mainDatabase).absoluteFilePath()) {
        outcome.error = QStringLiteral("خروجي نمي تواند روي بانک اطلاعاتي نوشته شود");
        return outcome;
    }

    Reader reader(mainDatabase);
    if (!reader.isOpen()) {
        outcome.error = QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2").arg(mainDatabase, reader.error());
        return outcome;
    }
    auto failed = [&] {
        outcome.error = QStringLiteral("خواندن آزمودني ها ممکن نشد:\n%1").arg(reader.error());
        return outcome;
    };
    // One moment of the database for the count and every row.
    if (!reader.beginRead())
        return failed();

    // The field comes from the fixed list above; the value is bound.
    const QString where = filter.field.isEmpty()
                              ? QString()
                              : QStringLiteral(" WHERE i.\"%1\" = ?1").arg(filter.field);
    Statement count(reader.db(), QStringLiteral("SELECT count(*) FROM IDE i") + where);
    if (!count.get() || (!filter.field.isEmpty() && !count.bind(filter.value))
        || sqlite3_step(count.get()) != SQLITE_ROW)
        return failed();
    const qint64 total = sqlite3_column_int64(count.get(), 0);

    QStringList columns = {QStringLiteral("i.Code"),   QStringLiteral("i.FName"),  QStringLiteral("i.LName"),
                           QStringLiteral("i.\"Group\""), QStringLiteral("i.Jens"), QStringLiteral("i.Sen"),
                           QStringLiteral("i.Taahol"), QStringLiteral("i.Tahsil"), QStringLiteral("i.\"Date\"")};
    for (const char *alias : {"p", "m"})
        for (int item = 1; item <= Items; ++item)
            columns << QStringLiteral("%1.\"%2\"").arg(QLatin1String(alias)).arg(item);
    // The first answer record of each code, as everywhere else in the program.
    const QString select =
        QStringLiteral("SELECT ") + columns.join(QLatin1Char(','))
        + QStringLiteral(" FROM IDE i"
                         " LEFT JOIN psps p ON p.RecNo = (SELECT min(RecNo) FROM psps WHERE Code = i.Code)"
                         " LEFT JOIN Answer m ON m.RecNo = (SELECT min(RecNo) FROM Answer WHERE Code = i.Code)")
        + where + QStringLiteral(" ORDER BY i.RecNo");
    Statement rows(reader.db(), select);
    if (!rows.get() || (!filter.field.isEmpty() && !rows.bind(filter.value)))
        return failed();
    sqlite3_stmt *row = rows.get();

    // The heads.
    QByteArray out = ByteOrderMark;
    out.reserve(int(qMin<qint64>(total * 220 + 4096, 1024LL * 1024 * 1024)));
    QStringList heads = {options.codeHead.isEmpty() ? QStringLiteral("کد آزمودني") : options.codeHead,
                         QStringLiteral("نام"),
                         QStringLiteral("نام خانوادگي"),
                         QStringLiteral("گروه"),
                         QStringLiteral("جنس"),
                         QStringLiteral("سن"),
                         QStringLiteral("وضعيت تأهل"),
                         QStringLiteral("تحصيلات"),
                         QStringLiteral("تاريخ آزمون")};
    for (const QString &parent : {fatherWord(), motherWord()}) {
        heads << parent + QStringLiteral(" - تعداد سؤال بي پاسخ");
        for (int scale = 1; scale <= Scales; ++scale)
            heads << parent + QStringLiteral(" - ") + ScoringKey::scaleName(scale);
        heads << parent + QStringLiteral(" - نمره کل");
    }
    appendRow(out, heads);

    static const Contributions key;
    QMap<QByteArray, std::array<Tally, 2>> tallies;   // by group: father, mother
    qint64 done = 0;
    int step;
    while ((step = sqlite3_step(row)) == SQLITE_ROW) {
        for (int c = 0; c < IdentityColumns; ++c) {
            if (c)
                out += ',';
            const QByteArray bytes = columnBytes(row, c);
            // Names, marital status and education are typed text.
            const bool typed = c == 1 || c == 2 || c == 6 || c == 7;
            out += csvField(typed ? keptAsText(QString::fromUtf8(bytes)) : QString::fromUtf8(bytes));
        }
        std::array<Tally, 2> &groupTallies = tallies[columnBytes(row, 3)];
        for (int parent = 0; parent < 2; ++parent) {
            const int first = IdentityColumns + parent * Items;
            std::array<qint64, Measures> sums{};
            int unanswered = 0;
            bool plain = true;
            for (int item = 1; item <= Items && plain; ++item) {
                const int column = first + item - 1;
                const auto *text = sqlite3_column_text(row, column);
                const int size = text ? sqlite3_column_bytes(row, column) : 0;
                if (size == 0) {
                    ++unanswered;
                } else if (size == 1 && text[0] >= '1' && text[0] <= '6') {
                    const int v = key.value[item][text[0] - '0'];
                    sums[key.scale[item] - 1] += v;
                    sums[Scales] += v;
                } else {
                    plain = false;
                }
            }
            std::array<QByteArray, Measures> texts;
            QByteArray unansweredText;
            if (plain) {
                if (unanswered == Items) {
                    // No answers at all (no record, or one never filled in):
                    // nothing to score, and empty cells say so.
                    out += QByteArray(Measures + 1, ',');
                    continue;
                }
                unansweredText = QByteArray::number(unanswered);
                for (int m = 0; m < Measures; ++m)
                    texts[m] = QByteArray::number(sums[m]);
            } else {
                // A text other than the six answers: the key reads it its own way.
                QStringList answers;
                for (int item = 0; item < Items; ++item)
                    answers << QString::fromUtf8(columnBytes(row, first + item));
                const ParentResult r = ScoringKey::score(answers);
                unansweredText = r.unansweredCount.toUtf8();
                for (int m = 0; m < Measures; ++m)
                    texts[m] = (m < Scales ? r.score[m + 1] : r.total).toUtf8();
            }
            out += ',';
            out += unansweredText;
            Tally &tally = groupTallies[parent];
            ++tally.n;
            for (int m = 0; m < Measures; ++m) {
                out += ',';
                out += texts[m];
                const double value = texts[m].toDouble();
                tally.sum[m] += value;
                tally.squares[m] += value * value;
            }
        }
        out += LineEnd;
        ++done;
        if (progress && done % 500 == 0 && !progress(done, total)) {
            outcome.cancelled = true;
            return outcome;
        }
    }
    if (step != SQLITE_DONE)
        return failed();
    if (progress && !progress(done, total)) {
        outcome.cancelled = true;
        return outcome;
    }

    // The summary: one row per group and parent that has answers.
    QByteArray summary = ByteOrderMark;
    QStringList summaryHeads = {QStringLiteral("گروه"), QStringLiteral("والد"), QStringLiteral("تعداد آزمودني")};
    for (int m = 0; m < Measures; ++m) {
        const QString name = m < Scales ? ScoringKey::scaleName(m + 1) : QStringLiteral("نمره کل");
        summaryHeads << name + QStringLiteral(" - ميانگين") << name + QStringLiteral(" - انحراف معيار");
    }
    appendRow(summary, summaryHeads);
    QStringList groups;
    for (const QByteArray &group : tallies.keys())
        groups << QString::fromUtf8(group);
    std::sort(groups.begin(), groups.end(), groupBefore);
    for (const QString &group : groups) {
        const std::array<Tally, 2> &groupTallies = tallies[group.toUtf8()];
        for (int parent = 0; parent < 2; ++parent) {
            const Tally &t = groupTallies[parent];
            if (t.n == 0)
                continue;
            QStringList row = {group.isEmpty() ? QStringLiteral("بدون گروه") : keptAsText(group),
                               parent == 0 ? fatherWord() : motherWord(), QString::number(t.n)};
            for (int m = 0; m < Measures; ++m) {
                const double mean = t.sum[m] / double(t.n);
                row << number(mean);
                // The sample standard deviation (n - 1): the groups are
                // samples of a population. One examinee has none.
                if (t.n < 2) {
                    row << QString();
                } else {
                    const double variance = (t.squares[m] - t.sum[m] * mean) / double(t.n - 1);
                    row << number(std::sqrt(qMax(0.0, variance)));
                }
            }
            appendRow(summary, row);
        }
    }

    QString error;
    if (!FileWrite::replace(csvFile, out, &error)) {
        outcome.error = QStringLiteral("فايل %1 نوشته نشد:\n%2").arg(csvFile, error);
        return outcome;
    }
    if (!FileWrite::replace(summaryFile, summary, &error)) {
        outcome.error = QStringLiteral("فايل %1 نوشته نشد:\n%2").arg(summaryFile, error);
        return outcome;
    }
    outcome.ok = true;
    outcome.examinees = int(done);
    outcome.summaryFile = summaryFile;
    return outcome;
}

} // namespace ResearchExport
