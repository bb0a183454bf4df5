#include "scoring/ResearchExport.h"

#include "core/Csv.h"
#include "core/Database.h"
#include "core/Digits.h"
#include "core/Examinees.h"
#include "core/FileWrite.h"
#include "core/PersianDate.h"
#include "core/PersianText.h"
#include "core/ServerSnapshot.h"
#include "scoring/ScoringKey.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <readstat.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace ResearchExport {

namespace {

constexpr int Items = ScoringKey::ItemCount;
constexpr int Scales = ScoringKey::ScaleCount;
// Every parent's row of numbers: the seventeen scales and then the total.
constexpr int Measures = Scales + 1;

// The identity columns come first, in the order of the examinees' list of
// exported fields, and the fields the export treats apart are found in it
// by name: a field added to that list takes a column of its own and moves
// no other (every answer and score column is counted after the last).
struct IdentityLayout {
    QStringList fields;   // the columns' fields, in order
    int count = 0;
    int group = -1;
    int sex = -1;
    int age = -1;
    int marital = -1;
    int testDate = -1;
};

const IdentityLayout &identity()
{
    static const IdentityLayout layout = [] {
        IdentityLayout l;
        for (const Examinees::Field &f : Examinees::exportedFields())
            l.fields << f.name;
        l.count = int(l.fields.size());
        l.group = int(l.fields.indexOf(QStringLiteral("Group")));
        l.sex = int(l.fields.indexOf(QStringLiteral("Jens")));
        l.age = int(l.fields.indexOf(QStringLiteral("Sen")));
        l.marital = int(l.fields.indexOf(QStringLiteral("Taahol")));
        l.testDate = int(l.fields.indexOf(QStringLiteral("Date")));
        Q_ASSERT(l.group >= 0 && l.sex >= 0 && l.age >= 0 && l.marital >= 0 && l.testDate >= 0);
        return l;
    }();
    return layout;
}

QString fatherWord() { return QStringLiteral("پدر"); }
QString motherWord() { return QStringLiteral("مادر"); }

// A whole number appended in decimal without a temporary text.
void appendNumber(QByteArray &out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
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

// The heads of the data file's columns. The .sav gives its variables the
// same texts as labels.
QStringList dataHeads(const Options &options)
{
    // The export's own words for the identity columns; a field without one
    // is headed by its title.
    static const QHash<QString, QString> words = {
        {QStringLiteral("FName"), QStringLiteral("نام")},
        {QStringLiteral("LName"), QStringLiteral("نام خانوادگي")},
        {QStringLiteral("Group"), QStringLiteral("گروه")},
        {QStringLiteral("Jens"), QStringLiteral("جنس")},
        {QStringLiteral("Sen"), QStringLiteral("سن")},
        {QStringLiteral("Taahol"), QStringLiteral("وضعيت تأهل")},
        {QStringLiteral("Tahsil"), QStringLiteral("تحصيلات")},
        {QStringLiteral("Date"), QStringLiteral("تاريخ آزمون")},
    };
    QStringList heads;
    for (const QString &field : identity().fields) {
        if (field == QLatin1String("Code"))
            heads << (options.codeHead.isEmpty() ? QStringLiteral("کد آزمودني") : options.codeHead);
        else
            heads << words.value(field, Examinees::title(field));
    }
    for (const QString &parent : {fatherWord(), motherWord()}) {
        heads << parent + QStringLiteral(" - تعداد سؤال بي پاسخ");
        for (int scale = 1; scale <= Scales; ++scale)
            heads << parent + QStringLiteral(" - ") + ScoringKey::scaleName(scale);
        heads << parent + QStringLiteral(" - نمره کل");
    }
    for (const QString &parent : {fatherWord(), motherWord()})
        for (int scale = 1; scale <= Scales; ++scale)
            heads << parent + QStringLiteral(" - ") + ScoringKey::scaleName(scale)
                         + QStringLiteral(" - تعداد سؤال بي پاسخ");
    heads << QStringLiteral("تاريخ آزمون (ميلادي)");
    for (QString &head : heads)
        head = PersianText::forDocuments(Csv::safeText(head));   // the clinic's word is typed text
    return heads;
}

// What one parent's answers give: nothing when none was answered, else the
// unanswered count, the seventeen scores and the total as the key writes
// them, and how many items of each scale were left unanswered.
struct ParentNumbers {
    bool answered = false;
    int unanswered = 0;
    std::array<qint64, Measures> values{};
    std::array<int, Scales> missing{};
};

// The Gregorian day of a stored test date, ISO written; empty when the
// stored text is not a date of the calendar.
QByteArray isoDate(const QByteArray &stored)
{
    const QDate day = PersianDate::fromText(QString::fromUtf8(stored));
    return day.isValid() ? day.toString(Qt::ISODate).toLatin1() : QByteArray();
}

// What the .sav keeps of the rows, compactly, since a study may hold a
// hundred thousand: the identity texts (controls dropped) one after another
// in one block, each ended by a NUL for ReadStat, and per parent the numbers
// in the order of its variables: unanswered, the seventeen scores, the
// total, the seventeen unanswered counts. A number is kept in 32 bits, and
// the rare one that does not fit (an answer text with a huge leading number
// makes a huge score) beside the rest, exactly.
constexpr int ParentValues = 1 + Measures + Scales;
class KeptRows
{
public:
    void reserve(qint64 rows)
    {
        m_starts.reserve(size_t(rows * m_columns + 1));
        m_numbers.reserve(size_t(rows * 2 * ParentValues));
        m_text.reserve(qsizetype(qMin<qint64>(rows * 80, 512LL * 1024 * 1024)));
    }
    void addText(const QByteArray &text)
    {
        m_text += text;
        m_text += '\0';
        m_starts.push_back(m_text.size());
    }
    void addNumber(double value)
    {
        if (std::isnan(value)) {
            m_numbers.push_back(None);
        } else if (value > double(Wide) && value <= double(std::numeric_limits<qint32>::max())) {
            m_numbers.push_back(qint32(value));
        } else {
            m_wide.insert(qsizetype(m_numbers.size()), value);
            m_numbers.push_back(Wide);
        }
    }

    qint64 size() const { return qint64(m_starts.size() - 1) / m_columns; }
    // Column c of a row; its data is followed by a NUL.
    QByteArray text(qint64 row, int c) const
    {
        const size_t i = size_t(row * m_columns + c);
        return QByteArray::fromRawData(m_text.constData() + m_starts[i], m_starts[i + 1] - m_starts[i] - 1);
    }
    double number(qint64 row, int i) const
    {
        const qsizetype at = qsizetype(row * 2 * ParentValues + i);
        const qint32 value = m_numbers[size_t(at)];
        return value == None ? std::numeric_limits<double>::quiet_NaN()
               : value == Wide ? m_wide.value(at)
                               : double(value);
    }

private:
    static constexpr qint32 None = std::numeric_limits<qint32>::min();
    static constexpr qint32 Wide = None + 1;
    const int m_columns = identity().count;
    QByteArray m_text;
    std::vector<qsizetype> m_starts{0};
    std::vector<qint32> m_numbers;
    QHash<qsizetype, double> m_wide;
};

// The two files, built from the examinees' rows in the order they come.
// Each row holds the nine identity fields, the father's 72 answers and the
// mother's 72, whichever engine it was read from; the bytes written depend
// on the values alone, so a clinic on a server and one in a file with the
// same records get the same files.
//
// A row type gives, for a column, its UTF-8 text (bytes) and, for the hot
// path of the answers, a pointer and a size without copying (text).
class Builder
{
public:
    enum class Format { Csv, Sav };

    explicit Builder(const Options &options, Format format = Format::Csv)
        : m_format(format), m_out(format == Format::Csv ? Csv::byteOrderMark() : QByteArray())
    {
        if (m_format == Format::Csv)
            Csv::appendRow(m_out, dataHeads(options));
    }

    // How many rows the reader counted in its moment of the database.
    void expect(qint64 total)
    {
        m_total = total;
        if (m_format == Format::Csv)
            m_out.reserve(int(qMin<qint64>(total * 260 + 4096, 1024LL * 1024 * 1024)));
        else
            m_rows.reserve(qMin<qint64>(total, 10000000));
    }

    template <typename Row>
    void add(const Row &row)
    {
        std::array<ParentNumbers, 2> parents;
        for (int parent = 0; parent < 2; ++parent)
            parents[parent] = score(row, identity().count + parent * Items);
        if (m_format == Format::Csv)
            write(row, parents);
        else
            keep(row, parents);
        ++m_done;
    }

    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    const QByteArray &data() const { return m_out; }
    const KeptRows &rows() const { return m_rows; }

    // The summary: one row per group and parent that has answers.
    QByteArray summary() const
    {
        QByteArray summary = Csv::byteOrderMark();
        QStringList summaryHeads = {QStringLiteral("گروه"), QStringLiteral("والد"), QStringLiteral("تعداد آزمودني")};
        for (int m = 0; m < Measures; ++m) {
            const QString name = m < Scales ? ScoringKey::scaleName(m + 1) : QStringLiteral("نمره کل");
            summaryHeads << name + QStringLiteral(" - ميانگين") << name + QStringLiteral(" - انحراف معيار");
        }
        for (QString &head : summaryHeads)
            head = PersianText::forDocuments(head);
        Csv::appendRow(summary, summaryHeads);
        QStringList groups;
        for (const QByteArray &group : m_tallies.keys())
            groups << QString::fromUtf8(group);
        std::sort(groups.begin(), groups.end(), groupBefore);
        for (const QString &group : groups) {
            const std::array<Tally, 2> &groupTallies = m_tallies[group.toUtf8()];
            for (int parent = 0; parent < 2; ++parent) {
                const Tally &t = groupTallies[parent];
                if (t.n == 0)
                    continue;
                QStringList row = {group.isEmpty() ? QStringLiteral("بدون گروه") : Csv::safeText(group),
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
                Csv::appendRow(summary, row);
            }
        }
        return summary;
    }

private:
    template <typename Row>
    static ParentNumbers score(const Row &row, int first)
    {
        static const Contributions key;
        ParentNumbers numbers;
        std::array<qint64, Measures> sums{};
        int unanswered = 0;
        bool plain = true;
        for (int item = 1; item <= Items && plain; ++item) {
            int size = 0;
            const char *text = row.text(first + item - 1, &size);
            if (size == 0) {
                ++unanswered;
                ++numbers.missing[key.scale[item] - 1];
            } else if (size == 1 && text[0] >= '1' && text[0] <= '6') {
                const int v = key.value[item][text[0] - '0'];
                sums[key.scale[item] - 1] += v;
                sums[Scales] += v;
            } else {
                plain = false;
            }
        }
        if (plain) {
            // No answers at all (no record, or one never filled in): nothing
            // to score, and empty cells say so.
            if (unanswered == Items)
                return numbers;
            numbers.unanswered = unanswered;
            numbers.values = sums;
        } else {
            // A text other than the six answers: the key reads it its own way.
            QStringList answers;
            for (int item = 0; item < Items; ++item)
                answers << QString::fromUtf8(row.bytes(first + item));
            const ParentResult r = ScoringKey::score(answers);
            // The key writes whole numbers; they read back exactly.
            numbers.unanswered = r.unansweredCount.toInt();
            for (int m = 0; m < Measures; ++m)
                numbers.values[m] = (m < Scales ? r.score[m + 1] : r.total).toLongLong();
            for (int scale = 1; scale <= Scales; ++scale)
                numbers.missing[scale - 1] = r.unansweredInScale[scale];
        }
        numbers.answered = true;
        return numbers;
    }

    template <typename Row>
    void write(const Row &row, const std::array<ParentNumbers, 2> &parents)
    {
        QByteArray &out = m_out;
        for (int c = 0; c < identity().count; ++c) {
            if (c)
                out += ',';
            const QByteArray bytes = row.bytes(c);
            out += Csv::isSafe(bytes) ? Csv::field(bytes) : Csv::cell(QString::fromUtf8(bytes));
        }
        std::array<Tally, 2> &groupTallies = m_tallies[row.bytes(identity().group)];
        for (int parent = 0; parent < 2; ++parent) {
            const ParentNumbers &numbers = parents[parent];
            if (!numbers.answered) {
                out += QByteArray(Measures + 1, ',');
                continue;
            }
            out += ',';
            appendNumber(out, numbers.unanswered);
            Tally &tally = groupTallies[parent];
            ++tally.n;
            for (int m = 0; m < Measures; ++m) {
                out += ',';
                appendNumber(out, numbers.values[m]);
                const double value = double(numbers.values[m]);
                tally.sum[m] += value;
                tally.squares[m] += value * value;
            }
        }
        for (const ParentNumbers &numbers : parents) {
            for (int scale = 0; scale < Scales; ++scale) {
                out += ',';
                if (numbers.answered)
                    appendNumber(out, numbers.missing[scale]);
            }
        }
        out += ',';
        const QByteArray stored = row.bytes(identity().testDate);
        auto known = m_isoDates.constFind(stored);
        if (known == m_isoDates.constEnd())
            known = m_isoDates.insert(stored, isoDate(stored));
        out += *known;
        out += "\r\n";
    }

    template <typename Row>
    void keep(const Row &row, const std::array<ParentNumbers, 2> &parents)
    {
        for (int c = 0; c < identity().count; ++c) {
            const QByteArray bytes = row.bytes(c);
            m_rows.addText(Csv::isSafe(bytes) ? bytes : Csv::withoutControls(QString::fromUtf8(bytes)).toUtf8());
        }
        const double none = std::numeric_limits<double>::quiet_NaN();
        for (const ParentNumbers &numbers : parents) {
            m_rows.addNumber(numbers.answered ? numbers.unanswered : none);
            for (int m = 0; m < Measures; ++m)
                m_rows.addNumber(numbers.answered ? double(numbers.values[m]) : none);
            for (int scale = 0; scale < Scales; ++scale)
                m_rows.addNumber(numbers.answered ? numbers.missing[scale] : none);
        }
    }

    Format m_format;
    QByteArray m_out;
    KeptRows m_rows;
    QHash<QByteArray, QByteArray> m_isoDates;   // stored date -> ISO; a clinic has few distinct days
    QMap<QByteArray, std::array<Tally, 2>> m_tallies;   // by group: father, mother
    qint64 m_done = 0;
    qint64 m_total = 0;
};

enum class Read { Done, Cancelled, Failed };

// A row of the SQLite statement, read in place.
struct FileRow {
    sqlite3_stmt *statement;
    QByteArray bytes(int column) const { return columnBytes(statement, column); }
    const char *text(int column, int *size) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        *size = text ? sqlite3_column_bytes(statement, column) : 0;
        return text;
    }
};

// The characters a search folds, for the server's translate(): the Arabic
// yeh, kaf and alef maksura and the Persian and Arabic-Indic digits.
QString foldedFrom()
{
    QString from = QStringLiteral("\u064A\u0643\u0649");
    for (int d = 0; d < 10; ++d)
        from += QChar(0x06F0 + d);
    for (int d = 0; d < 10; ++d)
        from += QChar(0x0660 + d);
    return from;
}

// velora_contains(text, wanted): 1 when the folded text holds the (already
// folded) wanted text.
void foldedContains(sqlite3_context *context, int, sqlite3_value **values)
{
    const auto text = [](sqlite3_value *v) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    };
    sqlite3_result_int(context, PersianText::folded(text(values[0])).contains(text(values[1])) ? 1 : 0);
}

Read readFile(const QString &mainDatabase, const ExaminationFilter &filter, Builder &builder,
              const Progress &progress, QString *error)
{
    if (!QFileInfo(mainDatabase).isFile()) {
        *error = QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(mainDatabase);
        return Read::Failed;
    }
    Reader reader(mainDatabase);
    if (!reader.isOpen()) {
        *error = QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2").arg(mainDatabase, reader.error());
        return Read::Failed;
    }
    auto failed = [&] {
        *error = QStringLiteral("خواندن آزمودني ها ممکن نشد:\n%1").arg(reader.error());
        return Read::Failed;
    };
    // One moment of the database for the count and every row.
    if (!reader.beginRead())
        return failed();

    // The field comes from the fixed list of isValidFilter; the value is bound.
    // A search by part of a name compares folded texts, as the browser does.
    if (filter.contains
        && sqlite3_create_function_v2(reader.db(), "velora_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, &foldedContains, nullptr, nullptr, nullptr)
               != SQLITE_OK)
        return failed();
    const QString where = filter.field.isEmpty() ? QString()
                          : filter.contains
                              ? QStringLiteral(" WHERE velora_contains(i.\"%1\", ?1)").arg(filter.field)
                              : QStringLiteral(" WHERE i.\"%1\" = ?1").arg(filter.field);
    const QString wanted = filter.contains ? PersianText::folded(filter.value) : filter.value;
    Statement count(reader.db(), QStringLiteral("SELECT count(*) FROM IDE i") + where);
    if (!count.get() || (!filter.field.isEmpty() && !count.bind(wanted))
        || sqlite3_step(count.get()) != SQLITE_ROW)
        return failed();
    const qint64 total = sqlite3_column_int64(count.get(), 0);

    QStringList columns;
    for (const QString &field : identity().fields)
        columns << QStringLiteral("i.\"%1\"").arg(field);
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
    if (!rows.get() || (!filter.field.isEmpty() && !rows.bind(wanted)))
        return failed();

    builder.expect(total);
    const FileRow row{rows.get()};
    int step;
    while ((step = sqlite3_step(row.statement)) == SQLITE_ROW) {
        builder.add(row);
        if (progress && builder.done() % 500 == 0 && !progress(builder.done(), total))
            return Read::Cancelled;
    }
    if (step != SQLITE_DONE)
        return failed();
    return Read::Done;
}

// A row of the server's answer, its cells as UTF-8 (NULL as empty, as
// SQLite gives it).
struct ServerRow {
    std::vector<QByteArray> cells = std::vector<QByteArray>(size_t(identity().count + 2 * Items));
    QByteArray bytes(int column) const { return cells[column]; }
    const char *text(int column, int *size) const
    {
        *size = int(cells[column].size());
        return cells[column].constData();
    }
};

// The server is read in pages of examinees, by their key, all inside one
// snapshot: each page's query is finished before the progress is shown, so
// whatever the window does meanwhile on the shared connection finds no
// query of the export half read.
constexpr int ServerPage = 500;

Read readServer(const QString &mainDatabase, const ExaminationFilter &filter, Builder &builder,
                const Progress &progress, QString *error)
{
    auto failed = [&](const QString &why) {
        *error = QStringLiteral("خواندن آزمودني ها ممکن نشد:\n%1").arg(why.trimmed());
        return Read::Failed;
    };
    const ServerSnapshot snapshot(mainDatabase);
    if (!snapshot.isActive())
        return failed(snapshot.error());
    const QSqlDatabase db = snapshot.database();
    auto name = [&db](const QString &identifier) { return Database::quoted(db, identifier); };
    const QString key = name(Database::hiddenKey());
    const QString code = name(QStringLiteral("Code"));

    // The field comes from the fixed list of isValidFilter; the value is bound.
    // A search by part of a name compares folded texts, as the browser does.
    const QString condition =
        filter.field.isEmpty() ? QString()
        : filter.contains
            ? QStringLiteral("strpos(translate(i.%1, '%2', '%3'), ?) > 0")
                  .arg(name(filter.field), foldedFrom(), PersianText::folded(foldedFrom()))
            : QStringLiteral("i.%1 = ?").arg(name(filter.field));
    const QString wanted = filter.contains ? PersianText::folded(filter.value) : filter.value;
    QSqlQuery count(db);
    count.setForwardOnly(true);
    count.prepare(QStringLiteral("SELECT count(*) FROM %1 i").arg(name(QStringLiteral("IDE")))
                  + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition));
    if (!filter.field.isEmpty())
        count.addBindValue(wanted);
    if (!count.exec() || !count.next())
        return failed(count.lastError().text());
    const qint64 total = count.value(0).toLongLong();
    count.finish();

    QStringList columns;
    for (const QString &field : identity().fields)
        columns << QStringLiteral("i.") + name(field);
    for (const char *alias : {"p", "m"})
        for (const QString &field : Database::answerFields())
            columns << QLatin1String(alias) + QLatin1Char('.') + name(field);
    columns << QStringLiteral("i.") + key;   // where the next page starts
    // The first answer record of each code, as everywhere else in the
    // program: looked up per examinee of the page through the code index.
    const auto firstRecord = [&](const char *table, const char *alias) {
        return QStringLiteral("LEFT JOIN LATERAL (SELECT * FROM %1 WHERE %2 = i.%2 ORDER BY %3 LIMIT 1) %4 ON TRUE")
            .arg(name(QLatin1String(table)), code, key, QLatin1String(alias));
    };
    QSqlQuery page(db);
    page.setForwardOnly(true);
    page.prepare(QStringLiteral("SELECT %1 FROM %2 i %3 %4 WHERE i.%5 > ?%6 ORDER BY i.%5 LIMIT %7")
                     .arg(columns.join(QLatin1Char(',')), name(QStringLiteral("IDE")), firstRecord("psps", "p"),
                          firstRecord("Answer", "m"), key,
                          condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition)
                     .arg(ServerPage));

    builder.expect(total);
    const int keyColumn = int(columns.size()) - 1;
    ServerRow row;
    qint64 after = std::numeric_limits<qint64>::min();   // before any key
    for (;;) {
        if (!snapshot.holds())
            return failed(QStringLiteral("اتصال به بانک اطلاعاتي در ميان کار بسته شد"));
        page.addBindValue(after);
        if (!filter.field.isEmpty())
            page.addBindValue(wanted);
        if (!page.exec())
            return failed(page.lastError().text());
        int read = 0;
        while (page.next()) {
            for (int c = 0; c < keyColumn; ++c)
                row.cells[c] = page.value(c).toString().toUtf8();
            after = page.value(keyColumn).toLongLong();
            builder.add(row);
            ++read;
        }
        if (page.lastError().isValid())
            return failed(page.lastError().text());
        page.finish();
        if (read < ServerPage)
            return Read::Done;
        if (progress && !progress(builder.done(), total))
            return Read::Cancelled;
    }
}


// --- The .sav -------------------------------------------------------------

// The variables' names, Latin and fixed, so that a study's syntax keeps
// working from one export to the next; the identity ones in the order of
// the data file's first columns.
QByteArray identityName(int column)
{
    return Examinees::exportedFields().at(column).exportName.toLatin1();
}

// A text stored for a field chosen from a list, as a number with the list's
// text as its label: the list's entries 1, 2, ... in the list's order, any
// other text a clinic's file holds after them in sorted order (labelled with
// itself, so nothing is lost), no text at all missing.
class Coding
{
public:
    explicit Coding(const QStringList &known)
    {
        for (const QString &text : known) {
            m_codes.insert(text.toUtf8(), int(m_labels.size()) + 1);
            m_labels << PersianText::forDocuments(text);
        }
    }
    void see(const QByteArray &text)
    {
        if (!text.isEmpty() && !m_codes.contains(text))
            m_others.insert(QByteArray(text.constData(), text.size()));   // the row data may be borrowed
    }
    void settle()
    {
        for (const QByteArray &text : m_others) {
            m_codes.insert(text, int(m_labels.size()) + 1);
            m_labels << QString::fromUtf8(text);
        }
    }
    double code(const QByteArray &text) const
    {
        return text.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : double(m_codes.value(text));
    }
    const QStringList &labels() const { return m_labels; }

private:
    QHash<QByteArray, int> m_codes;
    std::set<QByteArray> m_others;
    QStringList m_labels;
};

// SPSS keeps at most 120 bytes of a value label.
QByteArray labelBytes(const QString &text)
{
    QString label = text;
    while (label.toUtf8().size() > 120)
        label.chop(label.size() >= 2 && label.at(label.size() - 1).isLowSurrogate() ? 2 : 1);
    return label.toUtf8();
}

// An age as stored ("35", "۳۵"): its number; anything else is no age.
double ageValue(const QByteArray &stored)
{
    const QString digits = Digits::toAscii(QString::fromUtf8(stored).trimmed());
    if (!Digits::isAllDigits(digits) || digits.size() > 3)
        return std::numeric_limits<double>::quiet_NaN();
    return digits.toDouble();
}

// SPSS counts a date in seconds from 14 October 1582.
double spssDate(const QByteArray &stored)
{
    const QDate day = PersianDate::fromText(QString::fromUtf8(stored));
    if (!day.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return double(QDate(1582, 10, 14).daysTo(day)) * 86400.0;
}

ssize_t appendBytes(const void *data, size_t length, void *context)
{
    static_cast<QByteArray *>(context)->append(static_cast<const char *>(data), qsizetype(length));
    return ssize_t(length);
}

// The .sav of the kept rows, in memory: ReadStat writes the dictionary
// (names, labels, value labels, formats, measurement levels) and the rows.
bool savBytes(const KeptRows &rows, const Options &options, QByteArray *out, QString *error)
{
    Coding sex({QStringLiteral("مرد"), QStringLiteral("زن")});
    Coding marital({QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"), QStringLiteral("بيوه")});
    Coding group({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                  QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    const IdentityLayout &id = identity();
    std::vector<int> widths(size_t(id.count), 1);
    for (qint64 row = 0; row < rows.size(); ++row) {
        for (int c = 0; c < id.count; ++c)
            widths[c] = std::max(widths[c], int(rows.text(row, c).size()));
        group.see(rows.text(row, id.group));
        sex.see(rows.text(row, id.sex));
        marital.see(rows.text(row, id.marital));
    }
    for (Coding *coding : {&sex, &marital, &group})
        coding->settle();

    std::unique_ptr<readstat_writer_t, void (*)(readstat_writer_t *)> writer(readstat_writer_init(),
                                                                            readstat_writer_free);
    readstat_set_data_writer(writer.get(), appendBytes);
    readstat_writer_set_compression(writer.get(), READSTAT_COMPRESS_ROWS);
    readstat_writer_set_file_label(writer.get(), "Velora-72 research export");

    auto labelSet = [&](const char *name, const Coding &coding) {
        readstat_label_set_t *set = readstat_add_label_set(writer.get(), READSTAT_TYPE_DOUBLE, name);
        for (int i = 0; i < coding.labels().size(); ++i)
            readstat_label_double_value(set, i + 1, labelBytes(coding.labels().at(i)).constData());
        return set;
    };
    readstat_label_set_t *const sexLabels = labelSet("sex", sex);
    readstat_label_set_t *const maritalLabels = labelSet("marital", marital);
    readstat_label_set_t *const groupLabels = labelSet("group", group);

    const QStringList heads = dataHeads(options);
    auto variable = [&](const QByteArray &name, int head, readstat_type_t type, int width, const char *format,
                        readstat_measure_t measure) {
        readstat_variable_t *v = readstat_add_variable(writer.get(), name.constData(), type, size_t(width));
        readstat_variable_set_label(v, heads.at(head).toUtf8().constData());
        readstat_variable_set_format(v, format);
        readstat_variable_set_measure(v, measure);
        return v;
    };
    // Columns of the data file whose heads label the variables.
    const int isoHead = int(heads.size()) - 1;
    const int missingHead = id.count + 2 * (Measures + 1);

    // The fields chosen from a list are coded numbers, each with its labels.
    const auto codingOf = [&](int c) -> const Coding * {
        return c == id.group ? &group : c == id.sex ? &sex : c == id.marital ? &marital : nullptr;
    };
    const auto labelsOf = [&](int c) {
        return c == id.group ? groupLabels : c == id.sex ? sexLabels : maritalLabels;
    };
    std::vector<readstat_variable_t *> identityVariables(size_t(id.count), nullptr);
    for (int c = 0; c < id.count; ++c) {
        const QByteArray name(identityName(c));
        readstat_variable_t *&v = identityVariables[size_t(c)];
        if (codingOf(c)) {
            v = variable(name, c, READSTAT_TYPE_DOUBLE, 0, "F3.0", READSTAT_MEASURE_NOMINAL);
            readstat_variable_set_label_set(v, labelsOf(c));
        } else if (c == id.age) {
            v = variable(name, c, READSTAT_TYPE_DOUBLE, 0, "F3.0", READSTAT_MEASURE_SCALE);
        } else {
            const QByteArray format = "A" + QByteArray::number(widths[c]);
            v = variable(name, c, READSTAT_TYPE_STRING, widths[c], format.constData(), READSTAT_MEASURE_NOMINAL);
        }
    }
    readstat_variable_t *const testDate =
        variable("test_date", isoHead, READSTAT_TYPE_DOUBLE, 0, "SDATE10", READSTAT_MEASURE_SCALE);
    std::array<readstat_variable_t *, 2 * ParentValues> numbers{};
    for (int parent = 0; parent < 2; ++parent) {
        const QByteArray prefix = parent == 0 ? "f_" : "m_";
        const int firstHead = id.count + parent * (Measures + 1);
        readstat_variable_t **own = numbers.data() + parent * ParentValues;
        own[0] = variable(prefix + "unanswered", firstHead, READSTAT_TYPE_DOUBLE, 0, "F8.0", READSTAT_MEASURE_SCALE);
        for (int m = 0; m < Measures; ++m) {
            const QByteArray name = m < Scales ? prefix + "s" + QByteArray::number(m + 1).rightJustified(2, '0')
                                               : prefix + "total";
            own[1 + m] = variable(name, firstHead + 1 + m, READSTAT_TYPE_DOUBLE, 0, "F8.0", READSTAT_MEASURE_SCALE);
        }
        for (int scale = 0; scale < Scales; ++scale)
            own[1 + Measures + scale] =
                variable(prefix + "s" + QByteArray::number(scale + 1).rightJustified(2, '0') + "_missing",
                         missingHead + parent * Scales + scale, READSTAT_TYPE_DOUBLE, 0, "F8.0",
                         READSTAT_MEASURE_SCALE);
    }

    auto failed = [&](readstat_error_t code) {
        *error = QString::fromUtf8(readstat_error_message(code));
        return false;
    };
    out->clear();
    out->reserve(qsizetype(qMin<qint64>(rows.size() * 200 + 65536, 1024LL * 1024 * 1024)));
    readstat_error_t e = readstat_begin_writing_sav(writer.get(), out, long(rows.size()));
    if (e != READSTAT_OK)
        return failed(e);
    auto number = [&](readstat_variable_t *v, double value) {
        return std::isnan(value) ? readstat_insert_missing_value(writer.get(), v)
                                 : readstat_insert_double_value(writer.get(), v, value);
    };
    QHash<QByteArray, double> days;   // a clinic tests on few distinct days
    for (qint64 row = 0; row < rows.size(); ++row) {
        if ((e = readstat_begin_row(writer.get())) != READSTAT_OK)
            return failed(e);
        for (int c = 0; c < id.count && e == READSTAT_OK; ++c) {
            const QByteArray text = rows.text(row, c);
            readstat_variable_t *const v = identityVariables[size_t(c)];
            if (const Coding *coding = codingOf(c))
                e = number(v, coding->code(text));
            else if (c == id.age)
                e = number(v, ageValue(text));
            else
                e = readstat_insert_string_value(writer.get(), v, text.constData());
        }
        if (e == READSTAT_OK) {
            const QByteArray stored = rows.text(row, id.testDate);
            auto day = days.constFind(stored);
            if (day == days.constEnd())
                day = days.insert(QByteArray(stored.constData(), stored.size()), spssDate(stored));
            e = number(testDate, *day);
        }
        for (int i = 0; i < 2 * ParentValues && e == READSTAT_OK; ++i)
            e = number(numbers[i], rows.number(row, i));
        if (e != READSTAT_OK || (e = readstat_end_row(writer.get())) != READSTAT_OK)
            return failed(e);
    }
    if ((e = readstat_end_writing(writer.get())) != READSTAT_OK)
        return failed(e);
    return true;
}

} // namespace

QString summaryFileName(const QString &csvFile)
{
    const QFileInfo info(csvFile);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("csv") : info.suffix();
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-summary.") + suffix);
}

bool isValidFilter(const ExaminationFilter &filter)
{
    if (filter.contains && filter.field != QLatin1String("FName") && filter.field != QLatin1String("LName"))
        return false;
    return filter.field.isEmpty() || filter.field == QLatin1String("FName") || filter.field == QLatin1String("LName")
           || filter.field == QLatin1String("Group");
}

namespace {

// Why the file may not be written ("" when it may): the rule every output
// follows (links followed, the program's own files refused however they are
// reached), and never over the database read, which may lie outside the
// program folder; for a clinic on a server the file's name stands for it.
QString outputRefusal(const QString &file, const QString &mainDatabase)
{
    const FileWrite::Output output = FileWrite::resolveOutput(file);
    if (!output.ok())
        return output.refusal;
    if (output.exists && QFileInfo(output.path).canonicalFilePath() == QFileInfo(mainDatabase).canonicalFilePath())
        return QStringLiteral("خروجي نمي تواند روي بانک اطلاعاتي نوشته شود");
    return QString();
}

// Reads the examinees of the filter into the builder. False when the export
// ends here: failed (outcome->error says why) or cancelled.
bool readInto(const QString &mainDatabase, const ExaminationFilter &filter, Builder &builder,
              const Progress &progress, Outcome *outcome)
{
    // A clinic on a server is read through the program's connection to it;
    // a file that happens to lie in the folder is never taken for it.
    const Read read = Database::isOnServer(mainDatabase)
                          ? readServer(mainDatabase, filter, builder, progress, &outcome->error)
                          : readFile(mainDatabase, filter, builder, progress, &outcome->error);
    if (read == Read::Failed)
        return false;
    if (read == Read::Cancelled || (progress && !progress(builder.done(), builder.total()))) {
        outcome->error.clear();
        outcome->cancelled = true;
        return false;
    }
    return true;
}

} // namespace

Outcome exportCsv(const QString &mainDatabase, const ExaminationFilter &filter, const QString &csvFile,
                  const Progress &progress, const Options &options)
{
    Outcome outcome;
    if (!isValidFilter(filter)) {
        outcome.error = QStringLiteral("فيلتر ناشناخته: %1").arg(filter.field);
        return outcome;
    }
    const QString summaryFile = summaryFileName(csvFile);
    for (const QString &file : {csvFile, summaryFile}) {
        outcome.error = outputRefusal(file, mainDatabase);
        if (!outcome.error.isEmpty())
            return outcome;
    }

    Builder builder(options);
    if (!readInto(mainDatabase, filter, builder, progress, &outcome))
        return outcome;

    QString error;
    if (!FileWrite::replaceOutput(csvFile, builder.data(), &error)) {
        outcome.error = QStringLiteral("خروجي پژوهشي در فايل %1 نوشته نشد:\n%2").arg(FileWrite::shown(csvFile), error);
        return outcome;
    }
    if (!FileWrite::replaceOutput(summaryFile, builder.summary(), &error)) {
        outcome.error = QStringLiteral("خلاصه گروه هاي خروجي پژوهشي در فايل %1 نوشته نشد:\n%2")
                            .arg(FileWrite::shown(summaryFile), error);
        return outcome;
    }
    outcome.ok = true;
    outcome.examinees = int(builder.done());
    outcome.summaryFile = summaryFile;
    return outcome;
}

Outcome exportSav(const QString &mainDatabase, const ExaminationFilter &filter, const QString &savFile,
                  const Progress &progress, const Options &options)
{
    Outcome outcome;
    if (!isValidFilter(filter)) {
        outcome.error = QStringLiteral("فيلتر ناشناخته: %1").arg(filter.field);
        return outcome;
    }
    outcome.error = outputRefusal(savFile, mainDatabase);
    if (!outcome.error.isEmpty())
        return outcome;

    Builder builder(options, Builder::Format::Sav);
    if (!readInto(mainDatabase, filter, builder, progress, &outcome))
        return outcome;

    QByteArray bytes;
    QString error;
    if (!savBytes(builder.rows(), options, &bytes, &error) || !FileWrite::replaceOutput(savFile, bytes, &error)) {
        outcome.error = QStringLiteral("خروجي SPSS در فايل %1 نوشته نشد:\n%2").arg(FileWrite::shown(savFile), error);
        return outcome;
    }
    outcome.ok = true;
    outcome.examinees = int(builder.done());
    return outcome;
}

} // namespace ResearchExport
