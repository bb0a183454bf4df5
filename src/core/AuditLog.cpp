#include "core/AuditLog.h"

#include "core/Csv.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "core/FileWrite.h"
#include "core/SharedConnection.h"

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QtDebug>

#ifdef Q_OS_WIN
#include <windows.h>
#include <lmcons.h>
#else
#include <pwd.h>
#include <unistd.h>
#include <vector>
#endif

namespace AuditLog {

namespace {

struct Known {
    Action action;
    const char *key;
    const char *title; // UTF-8
};

// The stored words never change once shipped: a trail written by this
// version must read the same in every later one.
const Known Actions[] = {
    {Action::Registration, "registration", "ثبت نام"},
    {Action::IdentityChange, "identity-change", "تغيير مشخصات"},
    {Action::AnswersSaved, "answers", "ذخيره پاسخ ها"},
    {Action::ScoringRun, "scoring", "نمره گذاري"},
    {Action::InterpretationSaved, "interpretation", "ذخيره تفسير"},
    {Action::ReportPrinted, "report-print", "چاپ گزارش"},
    {Action::ReportPdf, "report-pdf", "ذخيره گزارش PDF"},
    {Action::ReportDocx, "report-docx", "ذخيره گزارش Word"},
    {Action::Export, "export", "خروجي پژوهشي"},
    {Action::Deletion, "deletion", "حذف آزمودني"},
    {Action::BinRestore, "bin-restore", "بازگرداني از سطل بازيافت"},
    {Action::BinEmpty, "bin-empty", "خالي کردن سطل بازيافت"},
    {Action::Backup, "backup", "پشتيبان گيري"},
    {Action::Restore, "restore", "بازگرداني پشتيبان"},
    {Action::ServerMove, "server-move", "انتقال به سرور"},
    {Action::AnswersSetAside, "answers-set-aside", "کنار گذاشتن پاسخ نامه تکراري"},
    {Action::RemoteSession, "remote-session", "جلسه تبلت"},
};

const QString Table = QStringLiteral("AuditLog");

QString sqlIn(const QSqlDatabase &db, const QString &text)
{
    QString sql = text;
    for (const char *name : {"AuditLog", "Time", "Action", "Code", "Detail", "UserName", "Computer", "RecNo"})
        sql.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'),
                    Database::quoted(db, QLatin1String(name)));
    return sql;
}

bool insertRow(QSqlDatabase &db, const QString &action, const QString &code, const QString &detail, QString *why)
{
    QSqlQuery q(db);
    if (db.driverName() == QLatin1String("QPSQL")) {
        // The server writes its own time, the login and the key (its trigger
        // stamps them over whatever a seat sends).
        q.prepare(sqlIn(db, QStringLiteral("INSERT INTO {AuditLog} ({Action}, {Code}, {Detail}, {Computer}) "
                                           "VALUES (?, ?, ?, ?)")));
    } else {
        q.prepare(sqlIn(db, QStringLiteral("INSERT INTO {AuditLog} ({Time}, {Action}, {Code}, {Detail}, {UserName}, "
                                           "{Computer}) VALUES (?, ?, ?, ?, ?, ?)")));
        q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    }
    q.addBindValue(action);
    q.addBindValue(code);
    q.addBindValue(detail);
    if (db.driverName() != QLatin1String("QPSQL"))
        q.addBindValue(systemUser());
    q.addBindValue(QSysInfo::machineHostName());
    if (q.exec())
        return true;
    *why = q.lastError().text();
    return false;
}

} // namespace

QString key(Action action)
{
    for (const Known &k : Actions)
        if (k.action == action)
            return QLatin1String(k.key);
    return QString();
}

bool fromKey(const QString &key, Action *action)
{
    for (const Known &k : Actions)
        if (key == QLatin1String(k.key)) {
            *action = k.action;
            return true;
        }
    return false;
}

QString title(const QString &key)
{
    for (const Known &k : Actions)
        if (key == QLatin1String(k.key))
            return QString::fromUtf8(k.title);
    return key;
}

QVector<Action> actions()
{
    QVector<Action> all;
    for (const Known &k : Actions)
        all << k.action;
    return all;
}

// The account the program runs as, asked of the system itself. USER and
// LOGNAME are whatever the starting shell or a launcher set, and the home
// folder's name is no user at all ("home" where it was a bare /home); a log
// that names someone must name the one the system let in.
QString systemUser()
{
#ifdef Q_OS_WIN
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (GetUserNameW(name, &size) && size > 1)
        return QString::fromWCharArray(name, int(size - 1)); // size counts the closing zero
    return QStringLiteral("?");
#else
    const uid_t uid = geteuid();
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry{};
    passwd *found = nullptr;
    // The reentrant form: rows may be written from a worker thread.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    // An account without a name (a container's bare uid): the number is
    // still the truth, where any name would be a guess.
    return QStringLiteral("uid %1").arg(uid);
#endif
}

std::function<void(const QString &message)> &failureHandler()
{
    static std::function<void(const QString &message)> handler;
    return handler;
}

void setFailureHandler(std::function<void(const QString &)> handler)
{
    failureHandler() = std::move(handler);
}

QString failureMessage(Action action, const QString &code, const QString &why)
{
    const QString what = code.isEmpty() ? title(key(action))
                                        : QStringLiteral("%1 (کد %2)").arg(title(key(action)), code);
    return QStringLiteral("%1 انجام شد، اما در دفتر رويدادها ثبت نشد:\n%2").arg(what, why);
}

bool record(Action action, const QString &code, const QString &detail, QString *error)
{
    const QString path = Database::mainPath();
    QString why;
    const QString name = Database::acquire(path, &why);
    bool ok = false;
    bool inAction = false;
    if (!name.isEmpty()) {
        inAction = Database::inTransaction(name);
        // A connection to the server lost meanwhile is opened anew once;
        // within an action's transaction nothing is tried twice.
        ok = Database::retryIfLost(name, &why, [&](QSqlDatabase &db, QString *failed) {
            return insertRow(db, key(action), code, detail, failed);
        });
        Database::release(name);
    }
    if (ok)
        return true;
    if (error)
        *error = QStringLiteral("دفتر رويدادها نوشته نشد: %1").arg(why);
    if (!inAction) {
        const QString message = failureMessage(action, code, why);
        if (failureHandler())
            failureHandler()(message);
        else
            qWarning().noquote() << message;
    }
    return false;
}

bool recordOn(QSqlDatabase &db, Action action, const QString &code, const QString &detail, QString *error)
{
    QString why;
    if (insertRow(db, key(action), code, detail, &why))
        return true;
    if (error)
        *error = QStringLiteral("دفتر رويدادها نوشته نشد: %1").arg(why);
    return false;
}

bool recordIdentityWrite(bool newRecord, const QStringList &fields, const QString &code, QString *error)
{
    if (newRecord)
        return record(Action::Registration, code, QString(), error);
    QStringList identity, interpretation;
    for (const QString &f : fields) {
        if (f.compare(Database::rowVersion(), Qt::CaseInsensitive) == 0)
            continue;
        const bool text = f.compare(QLatin1String("TafF"), Qt::CaseInsensitive) == 0
                          || f.compare(QLatin1String("TafM"), Qt::CaseInsensitive) == 0
                          || f.compare(QLatin1String("Tafkoli"), Qt::CaseInsensitive) == 0;
        (text ? interpretation : identity) << Database::fieldTitle(f);
    }
    const QString separator = QStringLiteral("، ");
    if (!identity.isEmpty() && !record(Action::IdentityChange, code, identity.join(separator), error))
        return false;
    return interpretation.isEmpty() || record(Action::InterpretationSaved, code, interpretation.join(separator), error);
}

QString answersDetail(const QString &where, const DataSource *father, const DataSource *mother)
{
    auto answered = [](const DataSource *source) {
        int count = 0;
        if (source && source->hasCurrent())
            for (const QString &f : Database::answerFields())
                if (!source->field(f).trimmed().isEmpty())
                    ++count;
        return count;
    };
    return answersDetail(where, answered(father), answered(mother));
}

QString answersDetail(const QString &where, int fatherAnswered, int motherAnswered)
{
    return QStringLiteral("%1: پدر %2 سوال، مادر %3 سوال").arg(where).arg(fatherAnswered).arg(motherAnswered);
}

QString exportDetail(int examinees, const QString &file)
{
    return QStringLiteral("%1 آزمودني: %2").arg(examinees).arg(QDir::toNativeSeparators(file));
}

QString reportDetail(bool bothParents, bool withInterpretation)
{
    QString detail = bothParents ? QStringLiteral("نيمرخ پدر و مادر") : QStringLiteral("نيمرخ يک والد");
    if (withInterpretation)
        detail += QStringLiteral("، با تفسير");
    return detail;
}

bool read(const Filter &filter, QVector<Entry> *entries, QString *error)
{
    entries->clear();
    const QString path = Database::mainPath();
    QString why;
    const QString name = Database::acquire(path, &why);
    bool ok = false;
    if (!name.isEmpty()) {
        ok = Database::retryIfLost(name, &why, [&](QSqlDatabase &db, QString *failed) {
            QStringList where;
            QVariantList values;
            if (!filter.code.isEmpty()) {
                where << QStringLiteral("{Code} = ?");
                values << filter.code;
            }
            // Stored times are UTC; a day is the computer's own.
            if (filter.from.isValid()) {
                where << QStringLiteral("{Time} >= ?");
                values << filter.from.startOfDay().toUTC().toString(Qt::ISODateWithMs);
            }
            if (filter.to.isValid()) {
                where << QStringLiteral("{Time} < ?");
                values << filter.to.addDays(1).startOfDay().toUTC().toString(Qt::ISODateWithMs);
            }
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(sqlIn(db, QStringLiteral("SELECT {Time}, {Action}, {Code}, {Detail}, {UserName}, {Computer} "
                                               "FROM {AuditLog}%1 ORDER BY {RecNo}")
                                    .arg(where.isEmpty() ? QString()
                                                         : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")))));
            for (const QVariant &v : std::as_const(values))
                q.addBindValue(v);
            if (!q.exec()) {
                *failed = q.lastError().text();
                return false;
            }
            entries->clear();
            while (q.next())
                entries->append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                 q.value(3).toString(), q.value(4).toString(), q.value(5).toString()});
            return true;
        });
        Database::release(name);
    }
    if (!ok && error)
        *error = QStringLiteral("دفتر رويدادها خوانده نشد: %1").arg(why);
    return ok;
}

QString localTime(const QString &utc)
{
    const QDateTime t = QDateTime::fromString(utc, Qt::ISODateWithMs);
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : utc;
}

QByteArray csv(const QVector<Entry> &entries)
{
    QByteArray out = Csv::byteOrderMark();
    Csv::appendRow(out, {QStringLiteral("زمان (UTC)"), QStringLiteral("کار"), QStringLiteral("کد آزمودنی"),
                         QStringLiteral("جزئیات"), QStringLiteral("کاربر"), QStringLiteral("رایانه")});
    // A code or a detail may come from a restored or moved file.
    for (const Entry &e : entries) {
        QStringList cells = {e.time, title(e.action), e.code, e.detail, e.user, e.computer};
        for (QString &cell : cells)
            cell = Csv::safeText(cell);
        Csv::appendRow(out, cells);
    }
    return out;
}

} // namespace AuditLog
