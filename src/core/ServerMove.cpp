#include "core/ServerMove.h"

#include "core/AuditLog.h"
#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramFolder.h"
#include "core/PersianText.h"
#include "core/PrivateConnection.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>

#include <optional>
#include <utility>

namespace ServerMove {

namespace {

// What is moved, in this order (also the checksum's order). The examinee
// tables are read by code for the checksum and may not hold a code twice.
// The recycle bin's tables, which a file of an earlier version does not
// have, go in stored order; like the examinees they join only an empty one.
struct TableKind
{
    const char *name;
    bool inMainFile;   // Velstore.skn; otherwise Theme.adz
    bool byCode;
    bool binned = false;
};
const TableKind Tables[] = {
    {"IDE", true, true},          {"psps", true, true},           {"Answer", true, true},
    {"QU", true, false},          {"Theme", false, false},        {"BinIDE", true, false, true},
    {"Binpsps", true, false, true}, {"BinAnswer", true, false, true},
};

// The server's own bookkeeping of a row: never copied, never compared.
const QString RowVersion = QStringLiteral("RowVersion");

// Rows per INSERT: one statement carries many rows, so a clinic of a hundred
// thousand examinees is a few thousand round trips, not hundreds of thousands;
// 100 rows of 73 fields stay far below the server's limit of parameters.
constexpr int BatchRows = 100;

// How one table is copied: the columns both sides have (matched by name
// without regard to case), in the server table's order.
struct Plan
{
    QString table;            // as the program names it
    bool inMainFile = true;
    bool byCode = false;
    bool binned = false;      // the server's table must be empty as for byCode
    QString sourceTable;      // as the file spells it
    QString sourceKey;        // the file's stored order: its hidden key (rowid in a table without one)
    QString sourceCode;       // the file's code column
    QStringList sourceColumns;
    QStringList targetColumns;
    QVector<bool> integer;    // the server keeps a whole number in this column
};

void fail(Outcome *outcome, const QString &error)
{
    outcome->ok = false;
    outcome->error = error;
    outcome->counts.clear();
    outcome->checksum.clear();
}

// Rows copied of rows to copy, told to the job that runs the move, and
// whether the job asked it to stop. Without a job the move runs to its end.
class Progress
{
public:
    explicit Progress(BackgroundJob::Control *control) : m_control(control) {}
    void start(qint64 total)
    {
        m_total = total;
        m_done = 0;
        report();
    }
    // After rows more were written; false when the move is to stop.
    bool advance(qint64 rows)
    {
        m_done += rows;
        report();
        return !stopped();
    }
    bool stopped() const { return m_control && m_control->isCancelled(); }

private:
    void report()
    {
        if (m_control)
            m_control->setProgress(m_done, m_total);
    }

    BackgroundJob::Control *m_control;
    qint64 m_total = 0;
    qint64 m_done = 0;
};

void cancelled(Outcome *outcome)
{
    fail(outcome, QStringLiteral("انتقال لغو شد و چيزي به سرور منتقل نشد؛ سرور همان است که بود"));
    outcome->cancelled = true;
}

// The name as the connection holds it, found without regard to case; "" when absent.
QString findName(const QStringList &names, const QString &wanted)
{
    for (const QString &n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

QStringList fieldNames(const QSqlRecord &record)
{
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

bool isCopied(const QString &column)
{
    return column.compare(Database::hiddenKey(), Qt::CaseInsensitive) != 0
           && column.compare(RowVersion, Qt::CaseInsensitive) != 0;
}

bool isIntegerType(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A field as it is moved and compared: nullopt for NULL, otherwise its text.
// A column the server keeps as a whole number takes the number's decimal
// text; a value of the file that is no whole number cannot go there.
std::optional<QString> fieldText(const QVariant &value, bool integer, bool *ok)
{
    *ok = true;
    if (value.isNull())
        return std::nullopt;
    if (!integer)
        return value.toString();
    const qlonglong number = value.toString().trimmed().toLongLong(ok);
    return QString::number(number);
}

// The file of the program folder, opened read-only on a connection of the
// move's own, inside a read transaction so that the copy and the checksum
// see one moment of it.
class SourceFile
{
public:
    SourceFile() : m_own(QStringLiteral("servermove")) {}
    ~SourceFile()
    {
        if (m_own.isOpen())
            QSqlQuery(m_own.db()).exec(QStringLiteral("ROLLBACK"));
    }
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    bool open(const QString &path, QString *error)
    {
        m_path = path;
        const QFileInfo info(path);
        if (!info.exists()) {
            *error = QStringLiteral("فايل %1 در پوشه برنامه پيدا نشد؛ اطلاعاتي براي انتقال نيست").arg(path);
            return false;
        }
        if (!info.isFile() || !info.isReadable()) {
            *error = QStringLiteral("فايل %1 قابل خواندن نيست").arg(path);
            return false;
        }
        // Nothing written in the file's schema runs while it is read.
        // Reading the schema proves the file is a database at all.
        QString why;
        if (m_own.openFile(path, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"), &why, true)) {
            QSqlQuery q(m_own.db());
            if (!q.exec(QStringLiteral("BEGIN")) || !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                why = q.lastError().text();
        }
        QSqlDatabase db = m_own.db();
        if (!why.isEmpty()) {
            *error = QStringLiteral("فايل %1 بانک اطلاعاتي Velora-72 نيست يا خراب است: %2").arg(path, why);
            return false;
        }
        // Only a file of the program's own schema is moved: a trigger, a
        // view or a table of its own has no place on the clinic's server.
        const QString foreign = Database::foreignSchema(db, info.fileName() == Database::mainFileName());
        if (!foreign.isEmpty()) {
            *error = QStringLiteral("فايل %1 بانک اطلاعاتي Velora-72 نيست و چيزي منتقل نشد: %2").arg(path, foreign);
            return false;
        }
        m_tables = db.tables();
        return true;
    }

    QSqlDatabase db() const { return m_own.db(); }
    QString path() const { return m_path; }
    QStringList tables() const { return m_tables; }

private:
    Database::PrivateConnection m_own;
    QString m_path;
    QStringList m_tables;
};

// The file's side of a table: it must be there, with the fields the program
// finds its records by.
bool planSource(const SourceFile &file, const TableKind &kind, Plan *plan, QString *error)
{
    plan->table = QLatin1String(kind.name);
    plan->inMainFile = kind.inMainFile;
    plan->byCode = kind.byCode;
    plan->binned = kind.binned;
    plan->sourceTable = findName(file.tables(), plan->table);
    if (plan->sourceTable.isEmpty()) {
        *error = QStringLiteral("فايل %1 بانک اطلاعاتي Velora-72 نيست: جدول %2 در آن نيست")
                     .arg(file.path(), plan->table);
        return false;
    }
    const QStringList columns = fieldNames(file.db().record(plan->sourceTable));
    const QString key = findName(columns, Database::hiddenKey());
    plan->sourceKey = key.isEmpty() ? QStringLiteral("rowid") : Database::quoted(file.db(), key);
    if (kind.byCode) {
        plan->sourceCode = findName(columns, QStringLiteral("Code"));
        if (plan->sourceCode.isEmpty()) {
            *error = QStringLiteral("فايل %1 بانک اطلاعاتي Velora-72 نيست: جدول %2 ستون Code ندارد")
                         .arg(file.path(), plan->table);
            return false;
        }
    }
    for (const QString &c : columns)
        if (isCopied(c))
            plan->sourceColumns << c;
    return true;
}

// The server's side: every column of the file has its place there, or the
// move would drop what it holds.
bool planTarget(const QSqlDatabase &server, Plan *plan, QString *error)
{
    const QSqlRecord record = server.record(Database::quoted(server, plan->table));
    if (record.isEmpty()) {
        *error = QStringLiteral("جدول %1 در بانک اطلاعاتي سرور پيدا نشد").arg(plan->table);
        return false;
    }
    const QStringList fromFile = plan->sourceColumns;
    plan->sourceColumns.clear();
    for (int i = 0; i < record.count(); ++i) {
        const QString target = record.fieldName(i);
        const QString source = findName(fromFile, target);
        if (!isCopied(target) || source.isEmpty())
            continue;   // the server's own default
        plan->sourceColumns << source;
        plan->targetColumns << target;
        plan->integer << isIntegerType(record.field(i).metaType());
    }
    if (plan->targetColumns.isEmpty()) {
        *error = QStringLiteral("جدول %1 فايل هيچ ستوني از جدول سرور ندارد؛ بانک اطلاعاتي Velora-72 نيست").arg(plan->table);
        return false;
    }
    for (const QString &c : fromFile) {
        if (!plan->sourceColumns.contains(c)) {
            *error = QStringLiteral("ستون %1 جدول %2 در بانک اطلاعاتي سرور نيست و اطلاعات آن منتقل نمي شد")
                         .arg(c, plan->table);
            return false;
        }
    }
    return true;
}

// The codes the file holds more than once in a table (NULL is no code: the
// server keeps any number of rows without one).
bool duplicateCodes(const SourceFile &file, const Plan &plan, QStringList *codes, QString *error)
{
    const QSqlDatabase db = file.db();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString code = Database::quoted(db, plan.sourceCode);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL GROUP BY %1 HAVING count(*) > 1 ORDER BY %1")
                    .arg(code, Database::quoted(db, plan.sourceTable)))) {
        *error = QStringLiteral("فايل %1 خوانده نشد: %2").arg(file.path(), q.lastError().text());
        return false;
    }
    while (q.next())
        *codes << q.value(0).toString();
    return true;
}

qint64 countRows(const QSqlDatabase &db, const QString &table, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(Database::quoted(db, table))) || !q.next()) {
        *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toLongLong();
}

QString insertStatement(const QSqlDatabase &server, const Plan &plan, int rows)
{
    QStringList columns;
    for (const QString &c : plan.targetColumns)
        columns << Database::quoted(server, c);
    const QString row = QLatin1Char('(') + QStringList(int(columns.size()), QStringLiteral("?")).join(QLatin1Char(','))
                        + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(Database::quoted(server, plan.table), columns.join(QLatin1Char(',')),
             QStringList(rows, row).join(QLatin1Char(',')));
}

// Copies the file's rows in their stored order, so the server's keys keep
// that order (of two records the first stays first). Values are bound,
// never written into the statement. False with an empty *error when the
// move was asked to stop.
bool copyRows(const SourceFile &file, QSqlDatabase &server, const Plan &plan, Progress &progress, qint64 *copied,
              QString *error)
{
    const QSqlDatabase src = file.db();
    QStringList select;
    for (const QString &c : plan.sourceColumns)
        select << Database::quoted(src, c);
    QSqlQuery read(src);
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                       .arg(select.join(QLatin1Char(',')), Database::quoted(src, plan.sourceTable), plan.sourceKey))) {
        *error = QStringLiteral("فايل %1 خوانده نشد: %2").arg(file.path(), read.lastError().text());
        return false;
    }
    const int width = int(plan.targetColumns.size());
    QSqlQuery full(server), rest(server);
    if (!full.prepare(insertStatement(server, plan, BatchRows))) {
        *error = full.lastError().text();
        return false;
    }
    QVector<QVariant> pending;
    pending.reserve(BatchRows * width);
    auto flush = [&](QSqlQuery &insert) {
        for (int i = 0; i < pending.size(); ++i)
            insert.bindValue(i, pending.at(i));
        if (!insert.exec()) {
            *error = insert.lastError().text().trimmed();
            return false;
        }
        const qint64 rows = pending.size() / width;
        *copied += rows;
        pending.clear();
        if (!progress.advance(rows)) {
            error->clear();
            return false;
        }
        return true;
    };
    *copied = 0;
    while (read.next()) {
        for (int i = 0; i < width; ++i) {
            bool ok = false;
            const std::optional<QString> text = fieldText(read.value(i), plan.integer.at(i), &ok);
            if (!ok) {
                *error = QStringLiteral("مقدار «%1» در ستون %2 عدد صحيح نيست و سرور آن را نمي پذيرد")
                             .arg(read.value(i).toString(), plan.sourceColumns.at(i));
                read.finish();
                return false;
            }
            if (plan.integer.at(i))
                pending << (text ? QVariant(text->toLongLong()) : QVariant(QMetaType::fromType<qlonglong>()));
            else
                pending << (text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>()));
        }
        if (pending.size() == BatchRows * width && !flush(full)) {
            read.finish();
            return false;
        }
    }
    if (read.lastError().isValid()) {
        *error = QStringLiteral("فايل %1 خوانده نشد: %2").arg(file.path(), read.lastError().text());
        return false;
    }
    if (!pending.isEmpty()) {
        if (!rest.prepare(insertStatement(server, plan, int(pending.size() / width)))) {
            *error = rest.lastError().text();
            return false;
        }
        return flush(rest);
    }
    return true;
}

// --- The checksum -------------------------------------------------------
// SHA-256 over one byte stream, built the same way from the file and from
// the server, so that equal sums mean equal contents:
//
//   for each table in the order IDE, psps, Answer, QU, Theme, BinIDE,
//   Binpsps, BinAnswer (the bin's only where the file has them):
//     'T', the table's name, the number of columns (8 bytes), each column's
//     name in lower case;
//     for each row: 'R', then each field: 'N' for NULL, or 'S' and its text;
//     'E' and the number of rows (8 bytes).
//   A name or a text is its length in UTF-8 bytes (8 bytes) and those bytes;
//   numbers are unsigned big-endian.
//
// Columns: those moved (both sides have them, matched without regard to
// case; not the hidden key, not RowVersion), in the server table's order.
// A field's text is the stored text; in a column the server keeps as a whole
// number, its decimal digits. Rows: IDE, psps and Answer by code (UTF-8 byte
// order, rows without a code first), then in stored order; QU and Theme in
// stored order. The stored order is the hidden key's, which the copy keeps.
class Sum
{
public:
    void byte(char c) { m_hash.addData(QByteArrayView(&c, 1)); }
    void number(quint64 n)
    {
        const quint64 big = qToBigEndian(n);
        m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(&big), sizeof big));
    }
    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        number(quint64(utf8.size()));
        m_hash.addData(utf8);
    }
    QString hex() const { return QString::fromLatin1(m_hash.result().toHex()); }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

bool addToSum(const QSqlDatabase &db, bool server, const Plan &plan, Sum *sum, qint64 *rows, QString *error)
{
    const QStringList &columns = server ? plan.targetColumns : plan.sourceColumns;
    QStringList select;
    for (const QString &c : columns)
        select << Database::quoted(db, c);
    const QString key = server ? Database::quoted(db, Database::hiddenKey()) : plan.sourceKey;
    QString order = key;
    if (plan.byCode) {
        // Byte order on both engines: SQLite's BINARY, the server's "C".
        const QString code = Database::quoted(db, server ? QStringLiteral("Code") : plan.sourceCode);
        order = server ? QStringLiteral("%1 COLLATE \"C\" NULLS FIRST, %2").arg(code, key)
                       : QStringLiteral("%1 COLLATE BINARY NULLS FIRST, %2").arg(code, key);
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                    .arg(select.join(QLatin1Char(',')), Database::quoted(db, server ? plan.table : plan.sourceTable),
                         order))) {
        *error = q.lastError().text();
        return false;
    }
    sum->byte('T');
    sum->text(plan.table);
    sum->number(quint64(columns.size()));
    for (const QString &c : plan.targetColumns)
        sum->text(c.toLower());
    *rows = 0;
    while (q.next()) {
        sum->byte('R');
        for (int i = 0; i < columns.size(); ++i) {
            bool ok = false;
            const std::optional<QString> text = fieldText(q.value(i), plan.integer.at(i), &ok);
            if (!ok) {
                *error = QStringLiteral("مقدار «%1» در ستون %2 عدد صحيح نيست").arg(q.value(i).toString(), columns.at(i));
                return false;
            }
            if (text) {
                sum->byte('S');
                sum->text(*text);
            } else {
                sum->byte('N');
            }
        }
        ++*rows;
    }
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    sum->byte('E');
    sum->number(quint64(*rows));
    return true;
}

// Left to right inside a Persian line.
QString ltr(const QString &text)
{
    return PersianText::isolated(text);
}

QString codeList(const QStringList &codes)
{
    constexpr int Shown = 20;
    QStringList shown;
    for (int i = 0; i < codes.size() && i < Shown; ++i)
        shown << QStringLiteral("«%1»").arg(codes.at(i));
    QString list = shown.join(QStringLiteral("، "));
    if (codes.size() > Shown)
        list += QStringLiteral(" و %1 کد ديگر").arg(codes.size() - Shown);
    return list;
}

// The work on the server, inside the caller's transaction: refuses a server
// that holds examinees, copies, and compares what the server now holds with
// the file. Stops between tables and batches when the job asks it to.
bool moveInto(QSqlDatabase &server, const SourceFile &main, const SourceFile &settings, QVector<Plan> &plans,
              Progress &progress, Outcome *outcome)
{
    if (progress.stopped()) {
        cancelled(outcome);
        return false;
    }
    QString why;
    QSqlQuery q(server);
    // No seat may write these tables while they are checked, filled and
    // compared; readers go on. A seat in the middle of a long save is waited
    // for a while, not for ever.
    QStringList names;
    for (const Plan &p : std::as_const(plans))
        names << Database::quoted(server, p.table);
    if (!q.exec(QStringLiteral("SET LOCAL lock_timeout = '60s'"))
        || !q.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(QStringLiteral(", "))))) {
        fail(outcome, QStringLiteral("جدول هاي سرور براي انتقال در اختيار گرفته نشد (دستگاه ديگري در حال نوشتن است؟): %1")
                          .arg(q.lastError().text().trimmed()));
        return false;
    }
    for (Plan &p : plans) {
        if (!planTarget(server, &p, &why)) {
            fail(outcome, why);
            return false;
        }
        if (!p.byCode && !p.binned)
            continue;
        const qint64 held = countRows(server, p.table, &why);
        if (held != 0) {
            fail(outcome, held < 0 ? QStringLiteral("بانک اطلاعاتي سرور خوانده نشد: %1").arg(why)
                                   : QStringLiteral("بانک اطلاعاتي سرور %1 از قبل آزمودني دارد (جدول %2، %3 رکورد)؛ "
                                                    "انتقال فقط به سروري بدون آزمودني انجام مي شود و چيزي تغيير نکرد")
                                         .arg(ltr(outcome->server), p.table)
                                         .arg(held));
            return false;
        }
    }
    const QString undone = QStringLiteral("انتقال انجام نشد و چيزي روي سرور نماند: ");
    // The server's first statements and settings record give way to the clinic's own.
    for (const Plan &p : std::as_const(plans)) {
        if (p.byCode || p.binned)
            continue;
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(Database::quoted(server, p.table)))) {
            fail(outcome, undone + QStringLiteral("جدول %1 سرور خالي نشد: %2").arg(p.table, q.lastError().text().trimmed()));
            return false;
        }
    }
    q.finish();
    qint64 toCopy = 0;
    for (const Plan &p : std::as_const(plans)) {
        const SourceFile &file = p.inMainFile ? main : settings;
        const qint64 rows = countRows(file.db(), p.sourceTable, &why);
        if (rows < 0) {
            fail(outcome, undone + QStringLiteral("فايل %1 خوانده نشد: %2").arg(file.path(), why));
            return false;
        }
        toCopy += rows;
    }
    progress.start(toCopy);
    QVector<qint64> copied;
    for (const Plan &p : std::as_const(plans)) {
        if (progress.stopped()) {
            cancelled(outcome);
            return false;
        }
        const SourceFile &file = p.inMainFile ? main : settings;
        qint64 n = 0;
        if (!copyRows(file, server, p, progress, &n, &why)) {
            if (why.isEmpty())
                cancelled(outcome);
            else
                fail(outcome, undone + QStringLiteral("جدول %1 نوشته نشد: %2").arg(p.table, why));
            return false;
        }
        copied << n;
    }

    // Read back inside the transaction: what would be committed is what is compared.
    Sum fromFile, fromServer;
    outcome->counts.clear();
    for (int i = 0; i < plans.size(); ++i) {
        const Plan &p = plans.at(i);
        const SourceFile &file = p.inMainFile ? main : settings;
        qint64 fileRows = 0, serverRows = 0;
        if (!addToSum(file.db(), false, p, &fromFile, &fileRows, &why)) {
            fail(outcome, undone + QStringLiteral("فايل %1 براي مقايسه خوانده نشد: %2").arg(file.path(), why));
            return false;
        }
        if (!addToSum(server, true, p, &fromServer, &serverRows, &why)) {
            fail(outcome, undone + QStringLiteral("جدول %1 سرور براي مقايسه خوانده نشد: %2").arg(p.table, why));
            return false;
        }
        const qint64 fileCount = countRows(file.db(), p.sourceTable, &why);
        const qint64 serverCount = countRows(server, p.table, &why);
        if (fileRows != copied.at(i) || serverRows != copied.at(i) || fileCount != copied.at(i)
            || serverCount != copied.at(i)) {
            fail(outcome, undone + QStringLiteral("تعداد رکوردهاي جدول %1 روي سرور (%2) با فايل (%3) يکي نيست")
                                       .arg(p.table)
                                       .arg(serverCount)
                                       .arg(fileCount));
            return false;
        }
        outcome->counts.append({p.table, copied.at(i)});
    }
    if (fromFile.hex() != fromServer.hex()) {
        fail(outcome, undone + QStringLiteral("آنچه سرور نگه داشت با فايل ها يکي نيست (جمع کنترلي SHA-256 متفاوت است)"));
        return false;
    }
    // No code the clinic gave in its files is proposed again on the server.
    qint64 fileMark = 0;
    if (!findName(main.tables(), QStringLiteral("CodeMark")).isEmpty()) {
        QSqlQuery mark(main.db());
        if (!mark.exec(QStringLiteral("SELECT max(Highest) FROM CodeMark")) || !mark.next()) {
            fail(outcome, undone + QStringLiteral("فايل %1 خوانده نشد: %2").arg(main.path(), mark.lastError().text()));
            return false;
        }
        fileMark = mark.value(0).toLongLong();
    }
    if (!Database::raiseCodeMarkToCodes(server, &why) || !Database::raiseCodeMark(server, fileMark, &why)) {
        fail(outcome, undone + QStringLiteral("بالاترين کد داده شده روي سرور ثبت نشد: %1").arg(why));
        return false;
    }
    outcome->checksum = fromServer.hex();
    return true;
}

// The move's own connection to the server, opened and removed on the thread
// that runs the move (the database's shared connections belong to the GUI
// thread). While it is open it counts as a user of the database, so a
// restore waits for the move instead of putting the database aside under it.
class ServerConnection
{
public:
    ServerConnection() : m_own(QStringLiteral("servermove-server")) {}
    ~ServerConnection()
    {
        if (!m_held)
            return;
        m_own.close();   // a transaction still open is rolled back by the server
        Database::holdOnOtherThread(Database::mainPath(), -1);
    }
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    bool open(QString *error)
    {
        if (!m_own.openDatabase(Database::mainPath(), error)) {
            m_own.close();
            return false;
        }
        Database::holdOnOtherThread(Database::mainPath(), +1);
        m_held = true;
        return true;
    }
    QSqlDatabase db() const { return m_own.db(); }

private:
    Database::PrivateConnection m_own;
    bool m_held = false;
};

} // namespace

Outcome moveProgramFolder(BackgroundJob::Control *control)
{
    Outcome outcome;
    Progress progress(control);
    const DatabaseSettings::Choice choice = DatabaseSettings::current();
    if (!choice.problem.isEmpty()) {
        fail(&outcome, choice.problem);
        return outcome;
    }
    if (!choice.isServer()) {
        fail(&outcome, QStringLiteral("فايل %1 سرور PostgreSQL را انتخاب نکرده است (گروه [Database]، "
                                      "Engine=postgresql)؛ مقصدي براي انتقال نيست")
                           .arg(ProgramFolder::file(QStringLiteral("Velora-72.ini"))));
        return outcome;
    }
    outcome.server = DatabaseSettings::serverName(choice);

    // The folder's two files: the program now takes their paths for the
    // server, so they are opened here by hand.
    QString why;
    SourceFile main, settings;
    if (!main.open(Database::mainPath(), &why) || !settings.open(Database::settingsPath(), &why)) {
        fail(&outcome, why);
        return outcome;
    }
    QVector<Plan> plans;
    QStringList duplicates;
    for (const TableKind &kind : Tables) {
        if (kind.binned && findName(main.tables(), QLatin1String(kind.name)).isEmpty())
            continue; // a file of an earlier version: nothing in its bin
        Plan plan;
        if (!planSource(kind.inMainFile ? main : settings, kind, &plan, &why)) {
            fail(&outcome, why);
            return outcome;
        }
        QStringList codes;
        if (kind.byCode && !duplicateCodes(main, plan, &codes, &why)) {
            fail(&outcome, why);
            return outcome;
        }
        if (!codes.isEmpty())
            duplicates << QStringLiteral("جدول %1: %2").arg(plan.table, codeList(codes));
        plans << plan;
    }
    if (!duplicates.isEmpty()) {
        fail(&outcome, QStringLiteral("فايل %1 زير يک کد بيش از يک آزمودني يا پاسخ نامه دارد و سرور هر کد را يک بار "
                                      "نگه مي دارد؛ پيش از انتقال آنها را در برنامه جدا يا يکي کنيد. چيزي منتقل نشد. %2")
                           .arg(main.path(), duplicates.join(QStringLiteral("؛ "))));
        return outcome;
    }

    // The server as every seat reaches it, on a connection of the move's
    // own: connecting brings its schema (tables, first statements, settings
    // record) up to date.
    ServerConnection server;
    if (!server.open(&why)) {
        fail(&outcome, why);
        return outcome;
    }
    QSqlDatabase db = server.db();
    if (!db.transaction()) {
        fail(&outcome, QStringLiteral("تراکنش روي سرور %1 آغاز نشد: %2")
                           .arg(ltr(outcome.server), db.lastError().text().trimmed()));
        return outcome;
    }
    if (moveInto(db, main, settings, plans, progress, &outcome)) {
        // The server's trail starts with the move; the files keep their own.
        if (progress.stopped())
            cancelled(&outcome);
        else if (!AuditLog::recordOn(db, AuditLog::Action::ServerMove, QString(), main.path(), &why))
            fail(&outcome, why);
        else if (db.commit())
            outcome.ok = true;
        else
            fail(&outcome, QStringLiteral("انتقال روي سرور ثبت نشد: %1").arg(db.lastError().text().trimmed()));
    }
    // Any other way out rolls the transaction back.
    if (!outcome.ok)
        db.rollback();
    return outcome;
}

} // namespace ServerMove
