#include "core/Examinees.h"

#include "core/AuditLog.h"
#include "core/CodeMark.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "core/Digits.h"
#include "core/PrivateConnection.h"
#include "core/RecycleBin.h"
#include "core/ServerSnapshot.h"
#include "core/SharedConnection.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace Examinees {

namespace {

const QString Code = QStringLiteral("Code");
const QString IdentityTable = QStringLiteral("IDE");

QString q(const QSqlDatabase &db, const QString &name)
{
    return Database::quoted(db, name);
}

bool isServer(const QSqlDatabase &db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

// The field's name as the list spells it; "" for no identity field.
QString listName(const QString &anyCase)
{
    for (const Field &f : fields())
        if (f.name.compare(anyCase, Qt::CaseInsensitive) == 0)
            return f.name;
    return QString();
}

// What a registration may not leave empty, in the order the panel reads,
// with what the clinician is told.
struct Required
{
    const char *field;
    const char *notice;   // UTF-8
};
const Required RequiredFields[] = {
    {"Code", "کد آزمودني را وارد کنيد"},
    {"FName", "نام آزمودني را وارد کنيد"},
    {"LName", "نام خانوادگي آزمودني را وارد کنيد"},
    {"Jens", "جنسيت آزمودني را مشخص کنيد"},
    {"Sen", "سن آزمودني را وارد کنيد"},
    {"Taahol", "وضعيت تاهل آزمودني را مشخص کنيد"},
    {"Group", "گروه را مشخص کنيد"},
    {"Tahsil", "ميزان تحصيلات آزمودني را وارد کنيد"},
};

QString writeError(const QString &table, const QString &why)
{
    return QStringLiteral("نوشتن در جدول %1 ممکن نشد: %2").arg(table, why.trimmed());
}

QString readError(const QString &why)
{
    return QStringLiteral("بانک اطلاعاتي خوانده نشد: %1").arg(why.trimmed());
}

// The identity record of the first row whose column (the code, or the
// hidden key) holds the value, read on the connection given; false with
// *why when the read failed.
bool readIdentity(QSqlDatabase &db, const QString &column, const QVariant &value, Examinee *e, bool *found,
                  QString *why)
{
    const bool versioned = isServer(db);
    QStringList columns{q(db, Database::hiddenKey())};
    if (versioned)
        columns << q(db, Database::rowVersion());
    const QStringList names = fieldNames();
    for (const QString &f : names)
        columns << q(db, f);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4 LIMIT 1")
                      .arg(columns.join(QStringLiteral(", ")), q(db, IdentityTable), q(db, column),
                           q(db, Database::hiddenKey())));
    query.addBindValue(value);
    if (!query.exec()) {
        *why = query.lastError().text();
        return false;
    }
    *found = query.next();
    if (*found) {
        *e = Examinee();
        e->key = query.value(0).toLongLong();
        const int first = versioned ? 2 : 1;
        if (versioned)
            e->version = query.value(1).toLongLong();
        for (int i = 0; i < names.size(); ++i)
            e->set(names.at(i), query.value(first + i).toString());
    }
    query.finish();
    return true;
}

// The first answer record of the code in the table; nullopt without one.
bool readAnswers(QSqlDatabase &db, const QString &table, const QString &code, std::optional<QStringList> *answers,
                 QString *why)
{
    QStringList columns;
    for (const QString &f : Database::answerFields())
        columns << q(db, f);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4 LIMIT 1")
                      .arg(columns.join(QStringLiteral(", ")), q(db, table), q(db, Code), q(db, Database::hiddenKey())));
    query.addBindValue(code);
    if (!query.exec()) {
        *why = query.lastError().text();
        return false;
    }
    answers->reset();
    if (query.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values << query.value(i).toString();
        *answers = values;
    }
    query.finish();
    return true;
}

// Runs the reads of body at one moment of the database, writing nothing: on
// a file a read-only connection of its own inside a read transaction (the
// shared connection would bring an old file's schema up to date first), on
// the server a read-only snapshot of the shared connection.
template <typename Body>
bool readOnly(const QString &path, QString *why, Body body)
{
    if (Database::isOnServer(path)) {
        const ServerSnapshot snapshot(path);
        if (!snapshot.isActive()) {
            *why = snapshot.error();
            return false;
        }
        QSqlDatabase db = snapshot.database();
        return body(db, why);
    }
    if (!QFileInfo(path).isFile()) {
        *why = QStringLiteral("فايل %1 پيدا نشد").arg(path);
        return false;
    }
    Database::PrivateConnection own(QStringLiteral("examinees"));
    if (!own.openFile(path, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"), why))
        return false;
    QSqlDatabase db = own.db();
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN"))) {
        *why = begin.lastError().text();
        return false;
    }
    begin.finish();
    const bool ok = body(db, why);
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return ok;
}

// Inserts a row of the fields given (empty ones stay NULL). *duplicate
// tells a code the server already holds.
bool insertRow(QSqlDatabase &db, const QString &table, const QStringList &names, const QStringList &values,
               bool *duplicate, QString *why)
{
    QSqlQuery query(db);
    QStringList columns, marks;
    QVariantList bound;
    for (int i = 0; i < names.size(); ++i) {
        if (values.at(i).isEmpty())
            continue;
        columns << q(db, names.at(i));
        marks << QStringLiteral("?");
        bound << values.at(i);
    }
    query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(q(db, table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (const QVariant &v : std::as_const(bound))
        query.addBindValue(v);
    if (query.exec())
        return true;
    *duplicate = Database::isDuplicate(query.lastError());
    *why = writeError(table, Database::errorText(query.lastError(), db.databaseName()));
    return false;
}

} // namespace

// --- The identity fields ----------------------------------------------------

const QVector<Field> &fields()
{
    static const QVector<Field> list = {
        {QStringLiteral("Code"), QStringLiteral("کد"), 1, QStringLiteral("code"), 0},
        {QStringLiteral("FName"), QStringLiteral("نام"), 1, QStringLiteral("fname"), 1},
        {QStringLiteral("LName"), QStringLiteral("نام خانوادگي"), 1, QStringLiteral("lname"), 2},
        {QStringLiteral("Jens"), QStringLiteral("جنسيت"), 1, QStringLiteral("sex"), 4},
        {QStringLiteral("Sen"), QStringLiteral("سن"), 1, QStringLiteral("age"), 5},
        {QStringLiteral("Taahol"), QStringLiteral("وضعيت تاهل"), 1, QStringLiteral("marital"), 6},
        {QStringLiteral("Tahsil"), QStringLiteral("تحصيلات"), 1, QStringLiteral("education"), 7},
        {QStringLiteral("Group"), QStringLiteral("گروه"), 1, QStringLiteral("group"), 3},
        {QStringLiteral("Date"), QStringLiteral("تاريخ"), 1, QStringLiteral("test_date_jalali"), 8},
        {QStringLiteral("Time"), QStringLiteral("ساعت"), 1, QString(), -1},
        {QStringLiteral("TafF"), QStringLiteral("تفسير نيمرخ پدر"), 1, QString(), -1},
        {QStringLiteral("TafM"), QStringLiteral("تفسير نيمرخ مادر"), 1, QString(), -1},
        {QStringLiteral("Tafkoli"), QStringLiteral("تفسير کلي"), 1, QString(), -1},
    };
    return list;
}

QStringList fieldNames(int upToStep)
{
    QStringList names;
    for (const Field &f : fields())
        if (upToStep < 0 || f.step <= upToStep)
            names << f.name;
    return names;
}

QString title(const QString &field)
{
    for (const Field &f : fields())
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return f.title;
    return QString();
}

QVector<Field> exportedFields()
{
    QVector<Field> exported;
    for (const Field &f : fields())
        if (f.exportColumn >= 0)
            exported << f;
    std::sort(exported.begin(), exported.end(),
              [](const Field &a, const Field &b) { return a.exportColumn < b.exportColumn; });
    return exported;
}

// --- One examinee -------------------------------------------------------------

QString Examinee::value(const QString &field) const
{
    if (field.compare(Code, Qt::CaseInsensitive) == 0)
        return code;
    const QString name = listName(field);
    return values.value(name.isEmpty() ? field : name);
}

void Examinee::set(const QString &field, const QString &value)
{
    if (field.compare(Code, Qt::CaseInsensitive) == 0) {
        code = value;
        return;
    }
    const QString name = listName(field);
    values.insert(name.isEmpty() ? field : name, value);
}

ExamineeIdentity Examinee::identity() const
{
    return {code,
            value(QStringLiteral("FName")),
            value(QStringLiteral("LName")),
            value(QStringLiteral("Jens")),
            value(QStringLiteral("Sen")),
            value(QStringLiteral("Taahol")),
            value(QStringLiteral("Tahsil")),
            value(QStringLiteral("Date"))};
}

// --- Proposing a code and registering -------------------------------------------

bool proposeCode(const QString &path, QString *proposal, QString *error)
{
    // One more than the highest code ever given or than the last stored
    // record's, moved on past any code that is taken: a code whose examinee
    // was deleted is never offered again. A proposal longer than a code may
    // be is not made at all, and the clinician types one.
    QString why;
    if (CodeMark::propose(path, proposal, &why))
        return true;
    proposal->clear();
    if (error)
        *error = QStringLiteral("کد آزمودني بعدي پيشنهاد نشد؛ کد را خودتان وارد کنيد.\n%1").arg(why);
    return false;
}

Registration registerExaminee(const QString &path, const Examinee &examinee)
{
    using Outcome = Registration::Outcome;
    Registration r;
    // A pasted code may carry blanks or Persian digits; the identity record
    // and the mother record must hold the very same code or the examinee is
    // found only by half.
    r.code = Digits::examineeCode(examinee.code);
    const auto refuse = [&r](const QString &field, const QString &message) {
        r.outcome = Outcome::Refused;
        r.field = field;
        r.message = message;
        return r;
    };
    for (const Required &required : RequiredFields) {
        const QString field = QLatin1String(required.field);
        const QString value = field == Code ? r.code : examinee.value(field);
        if (value.isEmpty())
            return refuse(field, QString::fromUtf8(required.notice));
    }
    if (r.code.size() > Digits::MaxCodeLength)
        return refuse(Code, QStringLiteral("کد آزمودني حداکثر %1 رقم دارد").arg(Digits::MaxCodeLength));

    bool read = false;
    QString why;
    const bool taken = Database::codeExists(path, IdentityTable, r.code, &read, &why);
    if (!read) {
        // Without the check a taken code could be registered twice.
        r.outcome = Outcome::Failed;
        r.message = QStringLiteral("بررسي تکراري نبودن کد ممکن نشد و آزمودني ثبت نشد.\n%1").arg(why);
        return r;
    }
    // The new record stays with the caller: change the code and save again.
    if (taken)
        return refuse(QString(), QStringLiteral("فردديگري با اين کد ثبت شده"));
    // A deleted examinee may yet come back from the recycle bin under his code.
    if (Database::codeExists(path, QStringLiteral("BinIDE"), r.code, &read, &why) || !read)
        return refuse(Code, read ? QStringLiteral("اين کد از آن آزمودني حذف شده اي است که در سطل بازيافت است؛ "
                                                  "کد ديگري وارد کنيد")
                                 : why);
    // Nor is a code given before, whose examinee was deleted and emptied
    // out of the bin (or restored away): a report or an answer sheet marked
    // with it would be taken for the newcomer's. The log knows every code
    // given since it was kept; the mark knows the highest. On a server the
    // mark also counts proposals a seat took and left unused, so it cannot
    // tell a given code there.
    bool given = Database::codeExists(path, QStringLiteral("AuditLog"), r.code, &read, &why);
    if (read && !given && !Database::isOnServer(path)) {
        qint64 mark = 0;
        read = CodeMark::highest(path, &mark, &why);
        given = read && mark > 0 && CodeMark::number(r.code) == mark;
    }
    if (!read) {
        r.outcome = Outcome::Failed;
        r.message = QStringLiteral("بررسي تکراري نبودن کد ممکن نشد و آزمودني ثبت نشد.\n%1").arg(why);
        return r;
    }
    if (given)
        return refuse(Code, QStringLiteral("اين کد پيش از اين به آزمودني ديگري داده شده است و دوباره داده "
                                           "نمي شود؛ کد ديگري وارد کنيد"));

    // A registration is stored whole or not at all, and a failure is said
    // aloud: the clinician must never believe in an examinee who is not
    // there. Both records go in one transaction; on any failure it is rolled
    // back and no mother record is left.
    const QString what = QStringLiteral("ثبت نام آزمودني با کد ") + r.code;
    const auto failed = [&r, &what](const QString &reason, bool typedStays) {
        r.outcome = Outcome::Failed;
        r.message = typedStays ? QStringLiteral("%1 ذخيره نشد.\n%2\nاطلاعات وارد شده روي صفحه باقي مانده است؛ "
                                                "دوباره امتحان کنيد.")
                                     .arg(what, reason)
                               : QStringLiteral("%1 ذخيره نشد.\n%2").arg(what, reason);
        return r;
    };
    bool takenMeanwhile = false;
    {
        Database::Transaction transaction(path);
        if (!transaction.isActive())
            return failed(transaction.error(), false);
        // The code counts as given with the registration, never without it.
        if (!CodeMark::raise(path, r.code, &why))
            return failed(why, false);
        QStringList names, values;
        for (const Field &f : fields()) {
            names << f.name;
            values << (f.name == Code ? r.code : examinee.value(f.name));
        }
        if (!Database::onSharedConnection(path, false, &why, [&](QSqlDatabase &db, QString *error) {
                // On a shared server another seat may have registered the
                // code since it was checked: the database refuses the second one.
                return insertRow(db, IdentityTable, names, values, &takenMeanwhile, error);
            })) {
            if (!takenMeanwhile)
                return failed(why, true);
        } else if (!AuditLog::recordIdentityWrite(true, {}, r.code, &why)) {
            return failed(writeError(IdentityTable, why), true);
        } else {
            bool duplicate = false;
            if (!Database::onSharedConnection(path, false, &why, [&](QSqlDatabase &db, QString *error) {
                    return insertRow(db, QStringLiteral("Answer"), {Code}, {r.code}, &duplicate, error);
                }))
                return failed(why, true);
            if (!transaction.commit())
                return failed(transaction.error(), false);
            r.outcome = Outcome::Done;
            return r;
        }
    }

    // Everything typed stays; only the code moves on to a free one.
    r.outcome = Outcome::TakenMeanwhile;
    QString notProposed;
    proposeCode(path, &r.proposal, &notProposed);
    r.message = QStringLiteral("کد %1 همين حالا در دستگاه ديگري ثبت شد.\nکد آزاد بعدي (%2) پيشنهاد شد؛ "
                               "براي ثبت آزمودني دوباره ذخيره کنيد.")
                    .arg(r.code, r.proposal);
    if (!notProposed.isEmpty())
        r.message += QLatin1Char('\n') + notProposed;
    return r;
}

// --- Reading, changing, removing --------------------------------------------------

Found read(const QString &path, const QString &code, Examinee *examinee, QString *error)
{
    bool found = false;
    QString why;
    if (!readOnly(path, &why, [&](QSqlDatabase &db, QString *fault) {
            return readIdentity(db, Code, code, examinee, &found, fault);
        })) {
        if (error)
            *error = readError(why);
        return Found::Failed;
    }
    if (!found && error)
        *error = QStringLiteral("فردي با اين کد وجود ندارد");
    return found ? Found::Yes : Found::No;
}

Found readWhole(const QString &path, const QString &code, Whole *whole, QString *error)
{
    bool found = false;
    QString why;
    // The identity and both answer records of one moment.
    if (!readOnly(path, &why, [&](QSqlDatabase &db, QString *fault) {
            if (!readIdentity(db, Code, code, &whole->examinee, &found, fault))
                return false;
            return !found
                   || (readAnswers(db, QStringLiteral("psps"), code, &whole->father, fault)
                       && readAnswers(db, QStringLiteral("Answer"), code, &whole->mother, fault));
        })) {
        if (error)
            *error = readError(why);
        return Found::Failed;
    }
    if (!found && error)
        *error = QStringLiteral("فردي با اين کد وجود ندارد");
    return found ? Found::Yes : Found::No;
}

Changed change(const QString &path, Examinee *examinee, const Examinee &edited, QString *error)
{
    const auto fail = [error](Changed how, const QString &why) {
        if (error)
            *error = why;
        return how;
    };
    if (examinee->key < 0)
        return fail(Changed::Gone, QStringLiteral("اين رکورد ديگر در جدول %1 وجود ندارد").arg(IdentityTable));
    // The code ties the identity record to the answer records and reports.
    if (Digits::examineeCode(edited.code) != examinee->code)
        return fail(Changed::Failed, QStringLiteral("کد آزمودني %1 تغيير نمي کند").arg(examinee->code));
    QStringList changed;
    for (const Field &f : fields())
        if (f.name != Code && edited.value(f.name) != examinee->value(f.name))
            changed << f.name;
    if (changed.isEmpty())
        return Changed::Done;

    const QString what = QStringLiteral("مشخصات آزمودني با کد %1").arg(examinee->code);
    Database::Transaction transaction(path);
    if (!transaction.isActive())
        return fail(Changed::Failed, QStringLiteral("%1 ذخيره نشد.\n%2").arg(what, transaction.error()));
    Changed outcome = Changed::Failed;
    bool versioned = false;
    QString why;
    const bool written = Database::onSharedConnection(path, false, &why, [&](QSqlDatabase &db, QString *fault) {
        versioned = isServer(db);
        QStringList sets;
        for (const QString &f : std::as_const(changed))
            sets << q(db, f) + QStringLiteral(" = ?");
        QString where = q(db, Database::hiddenKey()) + QStringLiteral(" = ?");
        if (versioned) {
            // Written only over the version read, and the version raised:
            // a seat that read the record before this save finds its own
            // save refused instead of undoing this one.
            sets << QStringLiteral("%1 = %1 + 1").arg(q(db, Database::rowVersion()));
            where += QStringLiteral(" AND %1 = ?").arg(q(db, Database::rowVersion()));
        }
        QSqlQuery query(db);
        query.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(q(db, IdentityTable), sets.join(QStringLiteral(", ")), where));
        for (const QString &f : std::as_const(changed)) {
            const QString value = edited.value(f);
            query.addBindValue(value.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value));
        }
        query.addBindValue(examinee->key);
        if (versioned)
            query.addBindValue(examinee->version);
        if (!query.exec()) {
            *fault = writeError(IdentityTable, query.lastError().text());
            return false;
        }
        if (query.numRowsAffected() > 0)
            return true;
        query.finish();
        // Nothing written: the record is gone, or another seat saved it.
        Examinee now;
        bool found = false;
        if (!readIdentity(db, Database::hiddenKey(), examinee->key, &now, &found, fault))
            return false;
        if (!found) {
            outcome = Changed::Gone;
            *fault = QStringLiteral("اين رکورد ديگر در جدول %1 وجود ندارد").arg(IdentityTable);
            return false;
        }
        QStringList theirs;
        for (const Field &f : fields())
            if (now.value(f.name) != examinee->value(f.name))
                theirs << f.title;
        outcome = Changed::SavedMeanwhile;
        *fault = savedMeanwhileMessage(what, theirs);
        return false;
    });
    if (!written)
        return fail(outcome, outcome == Changed::Failed ? QStringLiteral("%1 ذخيره نشد.\n%2").arg(what, why) : why);
    if (!AuditLog::recordIdentityWrite(false, changed, examinee->code, &why))
        return fail(Changed::Failed, QStringLiteral("%1 ذخيره نشد.\n%2").arg(what, writeError(IdentityTable, why)));
    if (!transaction.commit())
        return fail(Changed::Failed, QStringLiteral("%1 ذخيره نشد.\n%2").arg(what, transaction.error()));
    const qint64 key = examinee->key;
    const qint64 version = examinee->version + (versioned ? 1 : 0);
    *examinee = edited;
    examinee->code = Digits::examineeCode(edited.code);
    examinee->key = key;
    examinee->version = version;
    return Changed::Done;
}

bool remove(const QString &path, const QString &code, QString *error)
{
    // The identity record and both answer records move to the bin together
    // or not at all, with the deletion's row in the log (see RecycleBin::moveToBin).
    QString why;
    if (RecycleBin::moveToBin(path, code, &why))
        return true;
    if (error)
        *error = QStringLiteral("آزمودني با کد %1 حذف نشد و همه اطلاعات او دست نخورده ماند.\n%2").arg(code, why);
    return false;
}

} // namespace Examinees
