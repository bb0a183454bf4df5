#include "scoring/ResearchExport.h"

#include "core/FileWrite.h"
#include "scoring/ScoringKey.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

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

class ReadOnlyDatabase
{
public:
    explicit ReadOnlyDatabase(const QString &path)
        : m_name(QStringLiteral("research_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // A writer of the running program may hold the file for a moment.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            m_error = db.lastError().text();
    }
    ~ReadOnlyDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QString error() const { return m_error; }

private:
    QString m_name;
    QString m_error;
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

    ReadOnlyDatabase connection(mainDatabase);
    if (!connection.error().isEmpty()) {
        outcome.error = QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2").arg(mainDatabase, connection.error());
        return outcome;
    }
    QSqlDatabase db = connection.db();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto failed = [&](const QSqlQuery &query) {
        outcome.error = QStringLiteral("خواندن آزمودني ها ممکن نشد:\n%1").arg(query.lastError().text());
        return outcome;
    };
    // One moment of the database for the count and every row.
    if (!q.exec(QStringLiteral("BEGIN")))
        return failed(q);
    struct EndRead {
        QSqlDatabase db;
        ~EndRead() { QSqlQuery(db).exec(QStringLiteral("ROLLBACK")); }
    } endRead{db};

    // The field comes from the fixed list above; the value is bound.
    const QString where = filter.field.isEmpty()
                              ? QString()
                              : QStringLiteral(" WHERE i.\"%1\" = :value").arg(filter.field);
    QSqlQuery count(db);
    count.setForwardOnly(true);
    if (!count.prepare(QStringLiteral("SELECT count(*) FROM IDE i") + where))
        return failed(count);
    if (!filter.field.isEmpty())
        count.bindValue(QStringLiteral(":value"), filter.value);
    if (!count.exec() || !count.next())
        return failed(count);
    const qint64 total = count.value(0).toLongLong();
    count.finish();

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
    if (!q.prepare(select))
        return failed(q);
    if (!filter.field.isEmpty())
        q.bindValue(QStringLiteral(":value"), filter.value);
    if (!q.exec())
        return failed(q);

    // The heads.
    QByteArray out = ByteOrderMark;
    out.reserve(int(qMin<qint64>(total * 600 + 4096, 512LL * 1024 * 1024)));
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

    QMap<QString, std::array<Tally, 2>> tallies;   // by group: father, mother
    QStringList answers;
    answers.reserve(Items);
    qint64 done = 0;
    while (q.next()) {
        for (int c = 0; c < IdentityColumns; ++c) {
            if (c)
                out += ',';
            const QString text = q.value(c).toString();
            // Code, group, age and date are the program's own; names and
            // education are typed text.
            const bool typed = c == 1 || c == 2 || c == 7 || c == 6;
            out += csvField(typed ? keptAsText(text) : text);
        }
        const QString group = q.value(3).toString();
        auto &groupTallies = tallies[group];
        for (int parent = 0; parent < 2; ++parent) {
            answers.clear();
            bool any = false;
            const int first = IdentityColumns + parent * Items;
            for (int item = 0; item < Items; ++item) {
                answers << q.value(first + item).toString();
                any = any || !answers.constLast().isEmpty();
            }
            if (!any) {
                // No answers at all (no record, or one never filled in):
                // nothing to score, and empty cells say so.
                out += QByteArray(Measures + 1, ',');
                continue;
            }
            const ParentResult r = ScoringKey::score(answers);
            out += ',';
            out += r.unansweredCount.toUtf8();
            Tally &tally = groupTallies[parent];
            ++tally.n;
            for (int m = 0; m < Measures; ++m) {
                const QString &text = m < Scales ? r.score[m + 1] : r.total;
                out += ',';
                out += text.toUtf8();
                const double value = text.toDouble();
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
    if (q.lastError().isValid())
        return failed(q);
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
    QStringList groups = tallies.keys();
    std::sort(groups.begin(), groups.end(), groupBefore);
    for (const QString &group : groups) {
        const std::array<Tally, 2> &groupTallies = tallies[group];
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
