#include "core/Database.h"

#include "core/AuditLog.h"
#include "core/DatabaseSettings.h"
#include "core/PersianText.h"
#include "core/Examinees.h"
#include "core/PrivateConnection.h"
#include "core/ProgramFolder.h"
#include "core/Questionnaire.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <iterator>

namespace Database {

namespace {

const QString ServerDriver = QStringLiteral("QPSQL");

bool isServer(const QSqlDatabase &db)
{
    return db.driverName() == ServerDriver;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Whether a failed write or open ran out of room: SQLite says so itself
// (SQLITE_FULL, "database or disk is full", which a driver's own message may
// carry only in its text), or an I/O error came where the file's disk has
// next to nothing left.
bool outOfRoom(const QSqlError &e, const QString &file)
{
    // Qt's SQLite driver gives SQLite's extended result code: the primary
    // one is its low byte.
    const int code = e.nativeErrorCode().toInt() & 0xff;
    if (code == 13 || e.databaseText().contains(QLatin1String("database or disk is full")))
        return true;
    if (file.isEmpty() || (code != 10 && code != 14)) // SQLITE_IOERR, SQLITE_CANTOPEN
        return false;
    const QStorageInfo disk(QFileInfo(file).absolutePath());
    return disk.isValid() && disk.bytesAvailable() < 1024 * 1024;
}

// Creates the empty file first, owner-only, so SQLite (and its -wal and -shm
// files, which take the file's permissions) never exposes client data to others.
bool createEmptyPrivateFile(const QString &path, QString *error)
{
    if (QFileInfo::exists(path))
        return fail(error, QStringLiteral("فايل %1 از قبل وجود دارد و بازنويسي نمي شود").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(error, QStringLiteral("فايل %1 ساخته نشد: %2").arg(path, file.errorString()));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

using Filler = bool (*)(QSqlDatabase &, QString *);

// Which of the program's two databases a schema step belongs to. On SQLite
// each is its own file with its own record of steps; the server holds both.
enum Part { MainPart = 1, SettingsPart = 2, BothParts = MainPart | SettingsPart };

bool migrate(QSqlDatabase &db, int parts, QString *error);

// intoEmptyFile: the file exists already, empty and owner-only, made by a
// caller that holds it (a restore's database being built).
bool createWith(const QString &path, QString *error, int part, bool intoEmptyFile = false)
{
    if (intoEmptyFile ? QFileInfo(path).size() != 0 : !createEmptyPrivateFile(path, error))
        return intoEmptyFile ? fail(error, QStringLiteral("فايل %1 خالي نيست").arg(path)) : false;
    bool ok = false;
    {
        PrivateConnection own(QStringLiteral("create"));
        QString connectError;
        if (!own.openDatabase(path, &connectError)) {
            fail(error, connectError);
        } else {
            QSqlDatabase db = own.db();
            ok = migrate(db, part, error);
            // A new file leaves here as one plain file, without a log beside
            // it: the package ships it, and a restore renames it into place.
            // The next connection turns the log on again.
            if (ok) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")))
                    ok = fail(error, q.lastError().text());
            }
        }
    }
    if (!ok)
        QFile::remove(path); // a half-made file would pass for a good one at the next start
    return ok;
}

bool exec(QSqlQuery &query, const QString &sql, QString *error)
{
    if (query.exec(sql))
        return true;
    return fail(error, query.lastError().text());
}

// The tables an examinee's code ties together. Every window finds an
// examinee by code; without an index each look-up reads the whole table.
const char *const CodeTables[] = {"IDE", "psps", "Answer"};

QString codeIndexName(const QString &table)
{
    return table + QStringLiteral("_Code");
}

bool createCodeIndexes(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    for (const char *table : CodeTables) {
        const QString t = QLatin1String(table);
        if (!exec(q, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                         .arg(quoted(db, codeIndexName(t)), quoted(db, t), quoted(db, QStringLiteral("Code"))),
                  error))
            return false;
    }
    return true;
}

// A main database made by an earlier version has no code indexes: they are
// added the first time it is opened. Only when a table lacks its index is
// anything written, and a file that cannot be written to (read-only media)
// is simply used without them.
void addMissingCodeIndexes(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type IN ('table', 'index')")))
        return;
    QStringList tables, indexes;
    while (q.next()) {
        tables << q.value(0).toString();
        indexes << q.value(1).toString();
    }
    q.finish();
    bool missing = false;
    for (const char *table : CodeTables) {
        const QString t = QLatin1String(table);
        if (tables.contains(t) && !indexes.contains(codeIndexName(t)))
            missing = true;
    }
    if (!missing || !tables.contains(QStringLiteral("IDE")))
        return;
    QString ignored;
    createCodeIndexes(db, &ignored);
}

bool configure(QSqlDatabase &db, QString *why, bool *full = nullptr)
{
    QSqlQuery q(db);
    // Write-ahead logging: a reader (a backup, an export) never holds up a
    // save, and a save never waits for a reader. Full synchronous writes keep
    // every commit on the disk once it is reported. Reading the schema proves
    // the file really is a database, not just any file. A file on read-only
    // media cannot change its mode and is read as it is.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.finish();
    const bool ok = q.exec(QStringLiteral("PRAGMA synchronous=FULL"))
                    && q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!ok && why)
        *why = q.lastError().text();
    if (!ok && full)
        *full = outOfRoom(q.lastError(), db.databaseName());
    q.finish();
    return ok;
}

bool createTable(QSqlDatabase &db, const QString &table, const QStringList &textFields,
                 const QStringList &integerFields, QString *error)
{
    // SQLite numbers an INTEGER PRIMARY KEY itself; the server's own way is
    // an identity column.
    QStringList columns{quoted(db, hiddenKey())
                        + (isServer(db) ? QStringLiteral(" BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                        : QStringLiteral(" INTEGER PRIMARY KEY"))};
    for (const QString &f : textFields)
        columns << quoted(db, f) + QStringLiteral(" TEXT");
    for (const QString &f : integerFields)
        columns << quoted(db, f) + QStringLiteral(" INTEGER");
    QSqlQuery q(db);
    return exec(q, QStringLiteral("CREATE TABLE %1 (%2)")
                       .arg(quoted(db, table), columns.join(QStringLiteral(", "))),
                error);
}

// The identity record's columns come from the one list of its fields.
QStringList identityFields(int upToStep = -1)
{
    return Examinees::fieldNames(upToStep);
}

// A schema step that brings identity fields: their columns, in the
// examinees' table and in the recycle bin's, for the fields of the list
// that name the step. A step is written as
//   {9, MainPart, false, [](QSqlDatabase &db, QString *e) { return addIdentityFields(db, 9, e); }},
[[maybe_unused]] bool addIdentityFields(QSqlDatabase &db, int step, QString *error)
{
    QSqlQuery q(db);
    for (const Examinees::Field &f : Examinees::fields()) {
        if (f.step != step)
            continue;
        for (const QString &table : {QStringLiteral("IDE"), QStringLiteral("BinIDE")})
            if (!exec(q, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(quoted(db, table), quoted(db, f.name)),
                      error))
                return false;
    }
    return true;
}

const QStringList &auditLogFields()
{
    static const QStringList fields = {
        QStringLiteral("Time"),     QStringLiteral("Action"),   QStringLiteral("Code"),
        QStringLiteral("Detail"),   QStringLiteral("UserName"), QStringLiteral("Computer"),
    };
    return fields;
}

const QStringList &settingsFields()
{
    static const QStringList fields = {
        QStringLiteral("Name"), QStringLiteral("Adress"), QStringLiteral("T1"), QStringLiteral("T2"),
        QStringLiteral("T3"),   QStringLiteral("T4"),     QStringLiteral("T5"), QStringLiteral("T6"),
        QStringLiteral("T11"),
    };
    return fields;
}

bool fillMain(QSqlDatabase &db, QString *error)
{
    const QStringList answers = QStringList{QStringLiteral("Code")} + answerFields();
    if (!createTable(db, QStringLiteral("IDE"), identityFields(1), {}, error)
        || !createTable(db, QStringLiteral("psps"), answers, {}, error)
        || !createTable(db, QStringLiteral("Answer"), answers, {}, error)
        || !createTable(db, QStringLiteral("QU"), {QStringLiteral("ID"), QStringLiteral("QUS")}, {}, error))
        return false;

    if (!createCodeIndexes(db, error))
        return false;

    const QStringList questions = defaultQuestions();
    if (questions.size() != Questionnaire::ItemCount)
        return fail(error, QStringLiteral("متن سوالات پرسشنامه کامل نيست"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO QU (ID, QUS) VALUES (?, ?)"));
    for (int i = 0; i < questions.size(); ++i) {
        insert.addBindValue(QString::number(i + 1));
        insert.addBindValue(questions.at(i));
        if (!insert.exec())
            return fail(error, insert.lastError().text());
    }
    return true;
}

bool fillSettings(QSqlDatabase &db, QString *error)
{
    if (!createTable(db, QStringLiteral("Theme"), settingsFields(), {QStringLiteral("Check1")}, error))
        return false;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO Theme (Name, Adress, T11, Check1) VALUES (?, ?, ?, 0)"));
    insert.addBindValue(QStringLiteral("کلينيک روانشناسي"));
    // No address until the clinic gives one: the settings box shows what to
    // write there, and a report prints nothing in its place.
    insert.addBindValue(QString());
    insert.addBindValue(QStringLiteral("کد آزمودني"));
    if (!insert.exec())
        return fail(error, insert.lastError().text());
    return true;
}

// On a server several seats register at once, so the database itself keeps
// the examinee code unique. SQLite files keep the program's own check only:
// files made by earlier versions may hold two examinees under one code, and
// a constraint could not be added to them without losing one.
bool uniqueCodes(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    return exec(q, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 UNIQUE (%3)")
                       .arg(quoted(db, QStringLiteral("IDE")), quoted(db, QStringLiteral("IDE_Code_unique")),
                            quoted(db, QStringLiteral("Code"))),
                error);
}

// Seats edit the same records: a version kept with each record the seats
// edit lets a save find out that another seat changed the record after this
// one read it, instead of writing over that change (see DataSource::update).
bool addRowVersion(QSqlDatabase &db, const QStringList &tables, QString *error)
{
    QSqlQuery q(db);
    for (const QString &t : tables)
        if (!exec(q, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BIGINT NOT NULL DEFAULT 0")
                         .arg(quoted(db, t), quoted(db, rowVersion())),
                  error))
            return false;
    return true;
}

bool rowVersionsMain(QSqlDatabase &db, QString *error)
{
    return addRowVersion(db, {QStringLiteral("IDE"), QStringLiteral("QU")}, error);
}

bool rowVersionSettings(QSqlDatabase &db, QString *error)
{
    return addRowVersion(db, {QStringLiteral("Theme")}, error);
}

// Two seats opening the answer sheet or the test for one examinee at once
// would each add an answer record: the second one's answers would then lie
// in a record no window reads. One record per code, kept by the database.
bool uniqueAnswerCodes(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    for (const QString &t : {QStringLiteral("psps"), QStringLiteral("Answer")})
        if (!exec(q, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 UNIQUE (%3)")
                         .arg(quoted(db, t), quoted(db, t + QStringLiteral("_Code_unique")),
                              quoted(db, QStringLiteral("Code"))),
                  error))
            return false;
    return true;
}

// Deleting an examinee moves his or her records into a recycle bin, so a
// deletion by mistake can be taken back; the bin tables keep every column of
// the rows they hold. CodeMark keeps the highest examinee code ever given, so
// that a deleted code (in the bin or emptied out of it) is never proposed to
// the next examinee: a report printed under that code would otherwise read
// as the newcomer's.
bool createBinTable(QSqlDatabase &db, const QString &table, const QStringList &fields, bool withDeleted,
                    QString *error)
{
    QStringList text{QStringLiteral("Entry")};
    if (withDeleted)
        text << QStringLiteral("Deleted");
    if (!createTable(db, table, text, {}, error))
        return false;
    QSqlQuery q(db);
    QStringList columns{quoted(db, QStringLiteral("OriginalKey")) + QStringLiteral(" BIGINT")};
    for (const QString &f : fields)
        columns << quoted(db, f) + QStringLiteral(" TEXT");
    for (const QString &c : columns)
        if (!exec(q, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(db, table), c), error))
            return false;
    return true;
}

bool recycleBin(QSqlDatabase &db, QString *error)
{
    const QStringList answers = QStringList{QStringLiteral("Code")} + answerFields();
    if (!createBinTable(db, QStringLiteral("BinIDE"), identityFields(7), true, error)
        || !createBinTable(db, QStringLiteral("Binpsps"), answers, false, error)
        || !createBinTable(db, QStringLiteral("BinAnswer"), answers, false, error))
        return false;
    QSqlQuery q(db);
    // The server's examinees carry a row version: the bin keeps it with them.
    if (isServer(db)
        && !exec(q, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BIGINT NOT NULL DEFAULT 0")
                        .arg(quoted(db, QStringLiteral("BinIDE")), quoted(db, rowVersion())),
                 error))
        return false;
    for (const QString &t : {QStringLiteral("Binpsps"), QStringLiteral("BinAnswer")})
        if (!exec(q, QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                         .arg(quoted(db, t + QStringLiteral("_Entry")), quoted(db, t), quoted(db, QStringLiteral("Entry"))),
                  error))
            return false;
    if (!exec(q, QStringLiteral("CREATE TABLE %1 (%2 %3, %4 BIGINT NOT NULL)")
                     .arg(quoted(db, QStringLiteral("CodeMark")), quoted(db, hiddenKey()),
                          isServer(db) ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                       : QStringLiteral("INTEGER PRIMARY KEY"),
                          quoted(db, QStringLiteral("Highest"))),
              error)
        || !exec(q, QStringLiteral("INSERT INTO %1 (%2) VALUES (0)")
                        .arg(quoted(db, QStringLiteral("CodeMark")), quoted(db, QStringLiteral("Highest"))),
                 error))
        return false;
    // A database made by an earlier version starts from its highest code.
    return raiseCodeMarkToCodes(db, error);
}

// The bodies of the log's two server functions, as the steps create them
// and as each start finds them again (auditLogGuardProblems).
const char *const AppendOnlyBody =
    " BEGIN RAISE EXCEPTION 'the audit log of Velora-72 only takes new rows' USING ERRCODE = '42501'; END ";
const char *const StampBody =
    " BEGIN NEW.recno := nextval(pg_get_serial_sequence(format('%I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME), 'recno')); "
    "NEW.\"time\" := to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'); "
    "NEW.username := session_user::text; RETURN NEW; END ";

// Who did what to whose record. The program only adds rows; on a server the
// seats share the table, so the server itself refuses to change or remove a
// row (a statement trigger, which holds for the table's owner too). The
// defaults fill in the time and the login; since step 10 a row trigger
// writes them (and the key) whatever the seat sent.
bool createAuditLog(QSqlDatabase &db, QString *error)
{
    if (!createTable(db, QStringLiteral("AuditLog"), auditLogFields(), {}, error))
        return false;
    if (!isServer(db))
        return true;
    const QString table = quoted(db, QStringLiteral("AuditLog"));
    QSqlQuery q(db);
    return exec(q, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT "
                                  "to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
                       .arg(table, quoted(db, QStringLiteral("Time"))),
                error)
           && exec(q, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT session_user::text")
                          .arg(table, quoted(db, QStringLiteral("UserName"))),
                   error)
           && exec(q, QStringLiteral("CREATE FUNCTION velora_auditlog_append_only() RETURNS trigger LANGUAGE plpgsql "
                                     "AS $$%1$$")
                          .arg(QLatin1String(AppendOnlyBody)),
                   error)
           && exec(q, QStringLiteral("CREATE TRIGGER velora_auditlog_append_only BEFORE UPDATE OR DELETE OR TRUNCATE "
                                     "ON %1 FOR EACH STATEMENT EXECUTE FUNCTION velora_auditlog_append_only()")
                          .arg(table),
                   error);
}

bool hasTable(const QStringList &tables, const QString &name)
{
    for (const QString &t : tables)
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The records an earlier version could leave twice under one code, and the
// code mark a crafted or damaged file could leave unusable, settled once.
// Of two answer records holding one code every road reads the first (the
// lowest hidden key): deleting moved only that one to the bin, so the other
// stayed live, kept the bin from giving the examinee back and was read as a
// newcomer's answers under that code. The others go, every column kept, into
// KeptAnswers, which nothing reads but a backup, with a log row per code.
// The mark becomes one whole number at least as high as every code held.
// A server keeps one answer record per code itself (step 6) and its mark is
// one BIGINT row: nothing to settle there.
bool settleRecords(QSqlDatabase &db, QString *error)
{
    if (isServer(db))
        return true;
    QSqlQuery q(db);
    if (!hasTable(db.tables(), QStringLiteral("KeptAnswers"))) {
        QStringList columns{quoted(db, hiddenKey()) + QStringLiteral(" INTEGER PRIMARY KEY")};
        for (const QString &c : fileColumns(QStringLiteral("KeptAnswers")).mid(1))
            columns << quoted(db, c) + (c == QLatin1String("OriginalKey") ? QStringLiteral(" BIGINT") : QStringLiteral(" TEXT"));
        if (!exec(q, QStringLiteral("CREATE TABLE %1 (%2)")
                         .arg(quoted(db, QStringLiteral("KeptAnswers")), columns.join(QStringLiteral(", "))),
                  error))
            return false;
    }
    const QString when = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QStringList answers;
    for (const QString &f : answerFields())
        answers << quoted(db, f);
    const QString key = quoted(db, hiddenKey());
    const QString code = quoted(db, QStringLiteral("Code"));
    for (const QString &t : {QStringLiteral("psps"), QStringLiteral("Answer")}) {
        const QString table = quoted(db, t);
        // Every row but the first of its code.
        const QString later = QStringLiteral("%1 IS NOT NULL AND %2 > (SELECT min(f.%2) FROM %3 f WHERE f.%1 = %3.%1)")
                                  .arg(code, key, table);
        QVector<QPair<QString, int>> codes;
        if (!exec(q, QStringLiteral("SELECT %1, count(*) FROM %2 WHERE %3 GROUP BY %1 ORDER BY min(%4)")
                         .arg(code, table, later, key),
                  error))
            return false;
        while (q.next())
            codes.append({q.value(0).toString(), q.value(1).toInt()});
        q.finish();
        if (codes.isEmpty())
            continue;
        q.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) SELECT ?, ?, %7, %5, %6 FROM %8 WHERE %9 ORDER BY %7")
                      .arg(quoted(db, QStringLiteral("KeptAnswers")), quoted(db, QStringLiteral("Kept")),
                           quoted(db, QStringLiteral("FromTable")), quoted(db, QStringLiteral("OriginalKey")), code,
                           answers.join(QStringLiteral(", ")), key, table, later));
        q.addBindValue(when);
        q.addBindValue(t);
        if (!q.exec())
            return fail(error, q.lastError().text());
        if (!exec(q, QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, later), error))
            return false;
        const QString record = t == QLatin1String("psps") ? QStringLiteral("پاسخ هاي پدر") : QStringLiteral("پاسخ هاي مادر");
        for (const auto &[c, n] : std::as_const(codes))
            if (!AuditLog::recordOn(db, AuditLog::Action::AnswersSetAside, c,
                                    QStringLiteral("%1: %2 رکورد ديگر با همين کد در جدول KeptAnswers نگه داشته شد؛ "
                                                   "رکورد اول همان است که برنامه مي خواند")
                                        .arg(record)
                                        .arg(n),
                                    error))
                return false;
    }
    return settleCodeMark(db, error);
}

// The step settleRecords is, taken again after a restore.
constexpr int SettleStep = 9;

// A seat with nothing but INSERT on the log could otherwise write any login
// and any time into a row, and a row it gave a key ahead of the table's
// sequence would later collide with the key of a real action, failing every
// registration, deletion and answer save that writes its row in the
// action's transaction. So the server stamps every new row itself: the key
// from the sequence, the time from its own clock, the login of the session.
// The function runs as its owner (the seats need no right on the sequence)
// with a fixed search path. A server of an earlier version may already hold
// rows planted ahead of the sequence: the sequence is moved past them.
// pg_restore of a whole dump loads the rows before it makes the triggers,
// so a restored trail keeps its own times, logins and keys.
bool stampAuditLog(QSqlDatabase &db, QString *error)
{
    const QString table = quoted(db, QStringLiteral("AuditLog"));
    const QString key = quoted(db, hiddenKey());
    QSqlQuery q(db);
    return exec(q, QStringLiteral("CREATE FUNCTION velora_auditlog_stamp() RETURNS trigger LANGUAGE plpgsql "
                                  "SECURITY DEFINER SET search_path = pg_catalog AS $$%1$$")
                       .arg(QLatin1String(StampBody)),
                error)
           && exec(q, QStringLiteral("CREATE TRIGGER velora_auditlog_stamp BEFORE INSERT ON %1 "
                                     "FOR EACH ROW EXECUTE FUNCTION velora_auditlog_stamp()")
                          .arg(table),
                   error)
           && exec(q, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'recno'), "
                                     "coalesce((SELECT max(%2) FROM %1), 0) + 1, false)")
                          .arg(table, key),
                   error);
}

struct Migration
{
    int version;
    Part part;
    bool serverOnly;
    Filler apply;
};

// Every step ever taken, in order. A step is never changed once shipped: a
// later change of the schema is a new step.
const Migration Migrations[] = {
    {1, MainPart, false, fillMain},        // examinees, answers, item statements
    {2, SettingsPart, false, fillSettings}, // the clinic's settings record
    {3, MainPart, true, uniqueCodes},       // one examinee per code
    {4, MainPart, true, rowVersionsMain},   // versions of the examinees and statements
    {5, SettingsPart, true, rowVersionSettings}, // version of the settings record
    {6, MainPart, true, uniqueAnswerCodes}, // one answer record per code and parent
    {7, MainPart, false, recycleBin},       // the recycle bin and the highest code given
    {8, MainPart, false, createAuditLog},   // who did what to whose record
    {SettleStep, MainPart, false, settleRecords}, // one answer record per code, one sane code mark
    {10, MainPart, true, stampAuditLog},    // the server stamps the log's rows itself
};

QString versionTable()
{
    return QStringLiteral("schema_version");
}

// Brings the database's schema up to date: runs, in one transaction, every
// step of its parts it has not recorded. Files made before steps were
// recorded hold the first step's tables without a record of it: that step
// counts as taken, and nothing is written when no other is missing.
bool migrate(QSqlDatabase &db, int parts, QString *error)
{
    const bool server = isServer(db);
    if (!db.transaction())
        return fail(error, db.lastError().text());
    QSqlQuery q(db);
    bool ok = true;
    // Seats starting together on an empty server: one builds, the others
    // wait and then find it built.
    if (server)
        ok = exec(q, QStringLiteral("SELECT pg_advisory_xact_lock(7272)"), error);
    QList<int> done;
    const QStringList tables = db.tables();
    const bool recorded = hasTable(tables, versionTable());
    if (ok && recorded) {
        ok = exec(q, QStringLiteral("SELECT %1 FROM %2").arg(quoted(db, QStringLiteral("version")),
                                                                 quoted(db, versionTable())),
                  error);
        while (ok && q.next())
            done << q.value(0).toInt();
    } else if (ok) {
        if ((parts & MainPart) && hasTable(tables, QStringLiteral("IDE")))
            done << 1;
        if ((parts & SettingsPart) && hasTable(tables, QStringLiteral("Theme")))
            done << 2;
    }
    // A database a newer program has built further is left alone: this one
    // would not know what its steps changed.
    const int newest = done.isEmpty() ? 0 : *std::max_element(done.cbegin(), done.cend());
    if (ok && newest > schemaVersion()) {
        db.rollback();
        return fail(error, QStringLiteral("ساختار اين بانک اطلاعاتي (مرحله %1) را نسخه جديدتري از برنامه ساخته است و "
                                          "اين نسخه (تا مرحله %2) آن را نمي شناسد؛ برنامه را به روز کنيد")
                               .arg(newest)
                               .arg(schemaVersion()));
    }
    QList<const Migration *> pending;
    for (const Migration &m : Migrations)
        if ((parts & m.part) && (server || !m.serverOnly) && !done.contains(m.version))
            pending << &m;
    if (ok && pending.isEmpty())
        return db.commit() || fail(error, db.lastError().text());
    // Where the seats hold only grants, only the owner's login may take a new
    // version's steps: a seat's start says so rather than quote the server's
    // refusal of the first statement.
    if (ok && server && recorded) {
        ok = exec(q, QStringLiteral("SELECT pg_catalog.pg_has_role(c.relowner, 'USAGE'), current_user "
                                    "FROM pg_catalog.pg_class c WHERE c.oid = to_regclass('%1')")
                         .arg(quoted(db, versionTable())),
                  error);
        if (ok && q.next() && !q.value(0).toBool()) {
            const QString login = q.value(1).toString();
            QStringList steps;
            for (const Migration *m : std::as_const(pending))
                steps << QString::number(m->version);
            q.finish();
            db.rollback();
            return fail(error, QStringLiteral("ساختار بانک اطلاعاتي بايد براي اين نسخه به روز شود (مرحله %1)، اما ورود "
                                              "%2 مالک جدول هاي آن نيست و اجازه اين کار را ندارد. برنامه را يک بار با "
                                              "ورود مالک بانک اطلاعاتي باز کنيد تا ساختار به روز شود؛ پس از آن اين "
                                              "صندلي هم کار مي کند.")
                                   .arg(steps.join(QStringLiteral("، ")), login));
        }
        q.finish();
    }

    if (ok && !recorded) {
        ok = exec(q, QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT)")
                         .arg(quoted(db, versionTable()), quoted(db, QStringLiteral("version")),
                              quoted(db, QStringLiteral("applied"))),
                  error);
    }
    // Steps taken before records were kept are recorded with the new ones.
    QList<int> toRecord = recorded ? QList<int>() : done;
    for (const Migration *m : std::as_const(pending)) {
        if (!ok)
            break;
        ok = m->apply(db, error);
        toRecord << m->version;
    }
    q.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                  .arg(quoted(db, versionTable()), quoted(db, QStringLiteral("version")),
                       quoted(db, QStringLiteral("applied"))));
    for (int v : std::as_const(toRecord)) {
        if (!ok)
            break;
        q.addBindValue(v);
        q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        ok = q.exec();
        if (!ok)
            fail(error, q.lastError().text());
    }
    q.finish();
    if (ok && db.commit())
        return true;
    if (ok)
        fail(error, db.lastError().text());
    db.rollback();
    return false;
}

// A main database file made by an earlier version is brought up to date the
// first time it is opened (its recycle bin, highest code, audit log and one
// answer record per code). A file that
// cannot be written to (read-only media) is used as it is.
void addMissingSteps(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return;
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    q.finish();
    if (!tables.contains(QStringLiteral("IDE")))
        return;
    // Files of earlier versions lack the later steps: the recycle bin with
    // the code mark, the audit log, one answer record per code (a restore
    // leaves that step to be taken again). One small read tells whether any
    // is missing.
    QStringList fileSteps;
    for (const Migration &m : Migrations)
        if ((m.part & MainPart) && !m.serverOnly)
            fileSteps << QString::number(m.version);
    if (tables.contains(QStringLiteral("schema_version"))
        && q.exec(QStringLiteral("SELECT count(DISTINCT version) FROM schema_version WHERE version IN (%1)")
                      .arg(fileSteps.join(QLatin1Char(','))))
        && q.next() && q.value(0).toInt() == fileSteps.size())
        return;
    q.finish();
    QString ignored;
    migrate(db, MainPart, &ignored);
}

// A main file made by an earlier version has no log: it is added the first
// time the file is opened, as a recorded schema step. A file that cannot be
// written (read-only media) is used without it; writing a row then fails
// and says so.
// The server a path stands for: the program folder's two database files,
// when the clinic's choice is a server (or a choice that cannot be used,
// which must then refuse rather than open local files).
bool serverFor(const QString &path, DatabaseSettings::Choice *choice)
{
    const QFileInfo info(path);
    if (info.fileName() != mainFileName() && info.fileName() != settingsFileName())
        return false;
    if (ProgramFolder::path().isEmpty()
        || QDir(info.absolutePath()).absolutePath() != QDir(ProgramFolder::path()).absolutePath())
        return false;
    *choice = DatabaseSettings::current();
    return choice->isServer() || !choice->problem.isEmpty();
}

// The server's address, isolated so that it reads whole inside a Persian line.
QString shownServer(const DatabaseSettings::Choice &c)
{
    return PersianText::isolated(DatabaseSettings::serverName(c));
}

// The log's guard on a server: the two triggers of the program on the table
// (append-only, stamp), enabled, unchanged, and nothing else there that
// could rewrite or swallow a row. The login that owns the tables (the seats'
// own in the simple setup) can disable, drop or replace any of them; the
// start refuses such a server instead of putting the triggers back itself,
// since a missing guard means someone owning the tables took it away, and
// the rows written meanwhile are no longer vouched for: the clinic's
// administrator should look before work goes on. What is wrong and how to
// repair it, one line each; "" when the guard is whole.
QString auditLogGuardProblems(QSqlDatabase &db)
{
    struct Guard {
        const char *name;
        int type;          // pg_trigger.tgtype: row 1, before 2, insert 4, delete 8, update 16, truncate 32
        const char *body;
        const char *config;
        bool found = false;
    };
    Guard guards[] = {
        {"velora_auditlog_append_only", 2 | 8 | 16 | 32, AppendOnlyBody, ""},
        {"velora_auditlog_stamp", 1 | 2 | 4, StampBody, "search_path=pg_catalog"},
    };
    const QString table = quoted(db, QStringLiteral("AuditLog"));
    const QString shownTable = QStringLiteral("auditlog");
    const QString readme = QStringLiteral("«Log of who did what» در README");
    QStringList lines;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT t.tgname, t.tgenabled, t.tgtype, t.tgqual IS NULL AND t.tgattr::text = '', l.lanname, p.prosrc, "
        "coalesce(array_to_string(p.proconfig, ','), '') FROM pg_catalog.pg_trigger t "
        "JOIN pg_catalog.pg_proc p ON p.oid = t.tgfoid JOIN pg_catalog.pg_language l ON l.oid = p.prolang "
        "WHERE t.tgrelid = to_regclass(?) AND NOT t.tgisinternal ORDER BY t.tgname"));
    q.addBindValue(table);
    if (!q.exec())
        return QStringLiteral("خواندن trigger هاي جدول %1 ممکن نشد: %2").arg(shownTable, q.lastError().text());
    while (q.next()) {
        const QString name = q.value(0).toString();
        Guard *guard = nullptr;
        for (Guard &g : guards)
            if (name == QLatin1String(g.name))
                guard = &g;
        if (!guard) {
            lines << QStringLiteral("trigger ناشناخته %1 روي جدول %2 هست؛ مالک بانک اطلاعاتي آن را بردارد: "
                                    "DROP TRIGGER %1 ON %2;")
                         .arg(name, shownTable);
            continue;
        }
        guard->found = true;
        const QString enabled = q.value(1).toString();
        if (q.value(2).toInt() != guard->type || !q.value(3).toBool() || q.value(4).toString() != QLatin1String("plpgsql")
            || q.value(5).toString().simplified() != QString::fromUtf8(guard->body).simplified()
            || q.value(6).toString() != QLatin1String(guard->config))
            lines << QStringLiteral("trigger %1 يا تابع آن تغيير داده شده است؛ مالک بانک اطلاعاتي آن را با "
                                    "دستورهاي بخش %2 دوباره بسازد")
                         .arg(name, readme);
        else if (enabled != QLatin1String("O") && enabled != QLatin1String("A"))
            lines << QStringLiteral("trigger %1 روي جدول %2 غيرفعال شده است؛ مالک بانک اطلاعاتي آن را فعال کند: "
                                    "ALTER TABLE %2 ENABLE TRIGGER %1;")
                         .arg(name, shownTable);
    }
    q.finish();
    for (const Guard &g : guards)
        if (!g.found)
            lines << QStringLiteral("trigger %1 روي جدول %2 نيست (پاک شده است)؛ مالک بانک اطلاعاتي آن را با "
                                    "دستورهاي بخش %3 دوباره بسازد")
                         .arg(QLatin1String(g.name), shownTable, readme);
    q.prepare(QStringLiteral("SELECT rulename FROM pg_catalog.pg_rewrite WHERE ev_class = to_regclass(?) ORDER BY rulename"));
    q.addBindValue(table);
    if (!q.exec())
        return QStringLiteral("خواندن قاعده هاي جدول %1 ممکن نشد: %2").arg(shownTable, q.lastError().text());
    while (q.next())
        lines << QStringLiteral("قاعده (rule) ناشناخته %1 روي جدول %2 هست؛ مالک بانک اطلاعاتي آن را بردارد: "
                                "DROP RULE %1 ON %2;")
                     .arg(q.value(0).toString(), shownTable);
    return lines.join(QLatin1Char('\n'));
}

bool connectServer(const QString &connectionName, const DatabaseSettings::Choice &c, QString *error)
{
    if (!c.problem.isEmpty())
        return fail(error, c.problem);
    if (!QSqlDatabase::isDriverAvailable(ServerDriver))
        return fail(error, QStringLiteral("راه انداز PostgreSQL براي Qt (بسته libqt6sql6-psql) نصب نيست"));
    QSqlDatabase db = QSqlDatabase::addDatabase(ServerDriver, connectionName);
    db.setHostName(c.host);
    db.setPort(c.port);
    db.setDatabaseName(c.name);
    db.setUserName(c.user);
    // No password here: libpq reads it from the user's password file.
    db.setConnectOptions(DatabaseSettings::connectionOptions(c, QStringLiteral("Velora-72")).join(QLatin1Char(';')));
    if (!db.open())
        return fail(error, QStringLiteral("اتصال به سرور بانک اطلاعاتي %1 برقرار نشد:\n%2")
                               .arg(shownServer(c), db.lastError().text().trimmed()));
    QString why;
    if (!migrate(db, BothParts, &why)) {
        db.close();
        return fail(error, QStringLiteral("ساختار بانک اطلاعاتي روي سرور %1 ساخته يا به روز نشد:\n%2")
                               .arg(shownServer(c), why));
    }
    const QString unguarded = auditLogGuardProblems(db);
    if (!unguarded.isEmpty()) {
        db.close();
        return fail(error, QStringLiteral("دفتر رويدادهاي سرور %1 ديگر در برابر تغيير محافظت نمي شود و برنامه با آن "
                                          "کار نمي کند:\n%2\nرديف هايي که از آن پس نوشته شده اند را با آخرين نسخه "
                                          "پشتيبان مقايسه کنيد.")
                               .arg(shownServer(c), unguarded));
    }
    return true;
}

} // namespace

QString quoted(const QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(isServer(db) ? name.toLower() : name, QSqlDriver::FieldName);
}

QString returningKey(const QSqlDatabase &db)
{
    // The server's driver cannot tell the key of a row it inserted.
    return isServer(db) ? QStringLiteral(" RETURNING ") + quoted(db, hiddenKey()) : QString();
}

qint64 insertedKey(QSqlQuery &query)
{
    if (query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL) {
        const qint64 key = query.next() ? query.value(0).toLongLong() : -1;
        query.finish();
        return key;
    }
    return query.lastInsertId().toLongLong();
}

bool isDuplicate(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String("23505"); // the server's unique_violation
}

QString diskFullText(const QString &path)
{
    return QStringLiteral("ديسک محل بانک اطلاعاتي پر است و چيزي ذخيره نشد؛ جايي روي ديسک خالي کنيد و دوباره "
                          "امتحان کنيد:\n%1")
        .arg(path);
}

QString errorText(const QSqlError &error, const QString &path)
{
    return outOfRoom(error, path) ? diskFullText(path) : error.text();
}

bool isOnServer(const QString &path)
{
    DatabaseSettings::Choice choice;
    return serverFor(path, &choice) && choice.isServer();
}

int schemaVersion()
{
    return Migrations[std::size(Migrations) - 1].version;
}

QStringList fileColumns(const QString &table)
{
    const QString key = hiddenKey();
    if (table == QLatin1String("IDE"))
        return QStringList{key} + identityFields();
    if (table == QLatin1String("psps") || table == QLatin1String("Answer"))
        return QStringList{key, QStringLiteral("Code")} + answerFields();
    if (table == QLatin1String("QU"))
        return {key, QStringLiteral("ID"), QStringLiteral("QUS")};
    if (table == QLatin1String("Theme"))
        return QStringList{key} + settingsFields() + QStringList{QStringLiteral("Check1")};
    if (table == versionTable())
        return {QStringLiteral("version"), QStringLiteral("applied")};
    if (table == QLatin1String("BinIDE"))
        return QStringList{key, QStringLiteral("Entry"), QStringLiteral("Deleted"), QStringLiteral("OriginalKey")}
               + identityFields();
    if (table == QLatin1String("Binpsps") || table == QLatin1String("BinAnswer"))
        return QStringList{key, QStringLiteral("Entry"), QStringLiteral("OriginalKey"), QStringLiteral("Code")}
               + answerFields();
    if (table == QLatin1String("CodeMark"))
        return {key, QStringLiteral("Highest")};
    if (table == QLatin1String("AuditLog"))
        return QStringList{key} + auditLogFields();
    if (table == QLatin1String("KeptAnswers"))
        return QStringList{key, QStringLiteral("Kept"), QStringLiteral("FromTable"), QStringLiteral("OriginalKey"),
                           QStringLiteral("Code")}
               + answerFields();
    return {};
}

QString foreignSchema(const QSqlDatabase &db, bool mainFile)
{
    const QStringList tables = mainFile ? QStringList{QStringLiteral("IDE"), QStringLiteral("psps"),
                                                      QStringLiteral("Answer"), QStringLiteral("QU")}
                                        : QStringList{QStringLiteral("Theme")};
    // A file of an earlier version has no bin and no mark; a later one has all of them.
    const QStringList laterTables = mainFile ? binTables() + QStringList{QStringLiteral("CodeMark")} : QStringList();
    QStringList indexes;
    if (mainFile) {
        for (const char *table : CodeTables)
            indexes << codeIndexName(QLatin1String(table));
        indexes << QStringLiteral("Binpsps_Entry") << QStringLiteral("BinAnswer_Entry");
    }
    auto known = [](const QStringList &names, const QString &name) {
        for (const QString &n : names)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return n;
        return QString();
    };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, coalesce(sql, '') FROM sqlite_master")))
        return q.lastError().text();
    QStringList found, problems;
    while (q.next()) {
        const QString type = q.value(0).toString();
        const QString name = q.value(1).toString();
        const QString sql = q.value(2).toString();
        if (type == QLatin1String("table")) {
            // The statistics SQLite's ANALYZE keeps guide its choice of
            // indexes only; a tool may have run it on a copy. Nothing reads
            // or copies them.
            if (name == QLatin1String("sqlite_stat1") || name == QLatin1String("sqlite_stat4"))
                continue;
            // The log and the answer records kept aside are the main file's
            // own, but files of earlier versions lack them.
            const QString table = known(tables + laterTables + QStringList{versionTable()}
                                            + (mainFile ? QStringList{QStringLiteral("AuditLog"), QStringLiteral("KeptAnswers")}
                                                        : QStringList()),
                                        name);
            if (table.isEmpty())
                problems << QStringLiteral("جدول ناشناخته %1").arg(name);
            else if (sql.trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
                problems << QStringLiteral("جدول %1 جدول مجازي است").arg(name);
            else
                found << table;
        } else if (type == QLatin1String("index")) {
            if (known(indexes, name).isEmpty())
                problems << QStringLiteral("نمايه (index) ناشناخته %1").arg(name);
        } else if (type == QLatin1String("trigger")) {
            problems << QStringLiteral("trigger به نام %1").arg(name);
        } else if (type == QLatin1String("view")) {
            problems << QStringLiteral("view به نام %1").arg(name);
        } else {
            problems << QStringLiteral("%1 به نام %2").arg(type, name);
        }
    }
    q.finish();
    for (const QString &table : tables)
        if (!found.contains(table))
            problems << QStringLiteral("جدول %1 در آن نيست").arg(table);
    bool anyLater = false;
    for (const QString &table : laterTables)
        anyLater = anyLater || found.contains(table);
    for (const QString &table : laterTables)
        if (anyLater && !found.contains(table))
            problems << QStringLiteral("جدول %1 در آن نيست").arg(table);
    // The mark is one whole number no code can pass: no row leaves none,
    // a text or a fraction would compare above every number for good, and
    // a number past the longest code would stop every proposal.
    if (found.contains(QStringLiteral("CodeMark"))) {
        if (!q.exec(QStringLiteral("SELECT count(*), count(CASE WHEN typeof(Highest) = 'integer' AND Highest BETWEEN 0 "
                                   "AND %1 THEN 1 END) FROM CodeMark")
                        .arg(HighestCode))
            || !q.next())
            return q.lastError().text();
        if (q.value(0).toLongLong() != 1 || q.value(1).toLongLong() != 1)
            problems << QStringLiteral("جدول CodeMark بالاترين کد داده شده را به صورت يک عدد درست ندارد");
        q.finish();
    }
    for (const QString &table : std::as_const(found)) {
        // Every column, hidden and computed ones too, must be one of ours.
        if (!q.exec(QStringLiteral("PRAGMA table_xinfo(%1)").arg(quoted(db, table))))
            return q.lastError().text();
        const QStringList wanted = fileColumns(table);
        QStringList columns, unknown;
        while (q.next()) {
            const QString column = known(wanted, q.value(1).toString());
            if (column.isEmpty() || q.value(6).toInt() != 0)
                unknown << q.value(1).toString();
            else
                columns << column;
        }
        q.finish();
        QStringList missing;
        for (const QString &c : wanted)
            if (!columns.contains(c))
                missing << c;
        if (!missing.isEmpty())
            problems << QStringLiteral("جدول %1 ستون %2 را ندارد").arg(table, missing.join(QStringLiteral("، ")));
        if (!unknown.isEmpty())
            problems << QStringLiteral("جدول %1 ستون ناشناخته %2 دارد").arg(table, unknown.join(QStringLiteral("، ")));
    }
    return problems.join(QStringLiteral("؛ "));
}

QString mainFileName() { return QStringLiteral("Velstore.skn"); }
QString settingsFileName() { return QStringLiteral("Theme.adz"); }
QString mainPath() { return ProgramFolder::file(mainFileName()); }
QString settingsPath() { return ProgramFolder::file(settingsFileName()); }
QString hiddenKey() { return QStringLiteral("RecNo"); }
QString rowVersion() { return QStringLiteral("RowVersion"); }

QString fieldTitle(const QString &field)
{
    const QString identity = Examinees::title(field);
    if (!identity.isEmpty())
        return identity;
    static const QHash<QString, QString> titles = {
        {QStringLiteral("id"), QStringLiteral("شماره سوال")},
        {QStringLiteral("qus"), QStringLiteral("متن سوال")},
        {QStringLiteral("name"), QStringLiteral("نام کلينيک")},
        {QStringLiteral("adress"), QStringLiteral("نشاني")},
        {QStringLiteral("t1"), QStringLiteral("ايميل")},
        {QStringLiteral("t2"), QStringLiteral("تلگرام")},
        {QStringLiteral("t3"), QStringLiteral("اينستاگرام")},
        {QStringLiteral("t4"), QStringLiteral("سايت")},
        {QStringLiteral("t5"), QStringLiteral("تويتر")},
        {QStringLiteral("t6"), QStringLiteral("تلفن")},
        {QStringLiteral("t11"), QStringLiteral("واژه کد آزمودني")},
        {QStringLiteral("check1"), QStringLiteral("نمايش لوگو در گزارش")},
    };
    const QString title = titles.value(field.toLower());
    if (!title.isEmpty())
        return title;
    bool number = false;
    const int item = field.toInt(&number);
    if (number && item >= 1 && item <= Questionnaire::ItemCount)
        return QStringLiteral("پاسخ سوال %1").arg(item);
    return field;
}

const QStringList &answerFields()
{
    static const QStringList fields = [] {
        QStringList names;
        for (int i = 1; i <= Questionnaire::ItemCount; ++i)
            names << QString::number(i);
        return names;
    }();
    return fields;
}

QStringList defaultQuestions()
{
    QFile file(QStringLiteral(":/velora/questions.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

namespace {

bool createOnServer(const QString &path, QString *error)
{
    const QString name = acquire(path, error); // connecting brings the schema up to date
    if (name.isEmpty())
        return false;
    release(name);
    return true;
}

} // namespace

bool createMain(const QString &path, QString *error)
{
    DatabaseSettings::Choice choice;
    if (serverFor(path, &choice))
        return createOnServer(path, error);
    return createWith(path, error, MainPart);
}

bool buildMainInto(const QString &path, QString *error)
{
    return createWith(path, error, MainPart, true);
}

bool createSettings(const QString &path, QString *error)
{
    DatabaseSettings::Choice choice;
    if (serverFor(path, &choice))
        return createOnServer(path, error);
    return createWith(path, error, SettingsPart);
}

bool connect(const QString &connectionName, const QString &path, QString *error)
{
    DatabaseSettings::Choice choice;
    if (serverFor(path, &choice))
        return connectServer(connectionName, choice, error);
    const QFileInfo info(path);
    if (!info.exists())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(path));
    if (!info.isFile() || !info.isReadable())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي قابل خواندن نيست:\n%1").arg(path));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2")
                               .arg(path, db.lastError().text()));
    QString why;
    bool full = false;
    if (!configure(db, &why, &full)) {
        db.close();
        return fail(error, full ? diskFullText(path)
                                : QStringLiteral("فايل بانک اطلاعاتي خراب است يا قابل خواندن نيست:\n%1\n%2").arg(path, why));
    }
    addMissingCodeIndexes(db);
    addMissingSteps(db);
    return true;
}

// --- Shared connections ---------------------------------------------------

namespace {

// The registries below and the connections they name belong to the GUI
// thread: they are not locked, and Qt lets only the thread that opened a
// connection use it. A worker opens a connection of its own (as
// ExamineeListReader::readNamesInBackground does). Checked in every build, since a
// connection shared across threads fails only now and then.
void guiThreadOnly()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        qFatal("Database: the shared connections were used off the GUI thread");
}

struct Share
{
    QString path;
    bool server = false;
    int users = 0;
};

QHash<QString, Share> &shares()
{
    guiThreadOnly();
    static QHash<QString, Share> registry;
    return registry;
}

// Transactions open on each connection, for nesting guards as savepoints.
QHash<QString, int> &transactionDepth()
{
    guiThreadOnly();
    static QHash<QString, int> depth;
    return depth;
}

// What to take back on a rollback, per connection, in the order registered.
QHash<QString, QVector<std::function<void()>>> &undoSteps()
{
    guiThreadOnly();
    static QHash<QString, QVector<std::function<void()>>> steps;
    return steps;
}

// Runs (latest first) and forgets the undo steps registered after the mark.
void undoSince(const QString &connection, int mark)
{
    auto &steps = undoSteps()[connection];
    while (steps.size() > mark) {
        const std::function<void()> undo = steps.takeLast();
        undo();
    }
}

// Both files of a clinic on a server share one connection to it, so that
// one transaction covers them as it covers the data sources of one file.
QString connectionNameFor(const QString &path)
{
    DatabaseSettings::Choice choice;
    if (serverFor(path, &choice) && choice.problem.isEmpty()) {
        const QByteArray key = QStringLiteral("%1\n%2\n%3\n%4")
                                   .arg(choice.host).arg(choice.port).arg(choice.name, choice.user).toUtf8();
        return QStringLiteral("velora_server_")
               + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    }
    const QByteArray key = QFileInfo(path).absoluteFilePath().toUtf8();
    return QStringLiteral("velora_")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

} // namespace

QString acquire(const QString &path, QString *error)
{
    const QString name = connectionNameFor(path);
    Share &share = shares()[name];
    if (share.users == 0) {
        if (QSqlDatabase::contains(name))
            QSqlDatabase::removeDatabase(name);
        QString why;
        if (!connect(name, path, &why)) {
            if (QSqlDatabase::contains(name))
                QSqlDatabase::removeDatabase(name);
            shares().remove(name);
            fail(error, why);
            return QString();
        }
        share.path = path;
        share.server = isServer(QSqlDatabase::database(name, false));
    }
    ++share.users;
    return name;
}

void release(const QString &connectionName)
{
    auto it = shares().find(connectionName);
    if (it == shares().end())
        return;
    if (--it->users > 0)
        return;
    shares().erase(it);
    transactionDepth().remove(connectionName);
    undoSteps().remove(connectionName);
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QSqlDatabase connection(const QString &connectionName, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isOpen())
        return db;
    const Share share = shares().value(connectionName);
    const QString path = share.path;
    if (!db.isValid() || path.isEmpty()) {
        fail(error, QStringLiteral("اتصال به بانک اطلاعاتي برقرار نيست"));
        return db;
    }
    QString why;
    if (share.server) {
        if (!db.open())
            fail(error, QStringLiteral("اتصال به سرور بانک اطلاعاتي برقرار نشد:\n%1").arg(db.lastError().text().trimmed()));
    } else if (!QFileInfo::exists(path)) {
        fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(path));
    } else if (!db.open()) {
        fail(error, QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2").arg(path, db.lastError().text()));
    } else if (bool full = false; !configure(db, &why, &full)) {
        db.close();
        fail(error, full ? diskFullText(path)
                         : QStringLiteral("فايل بانک اطلاعاتي خراب است يا قابل خواندن نيست:\n%1\n%2").arg(path, why));
    }
    return db;
}

bool reconnectIfLost(const QString &connectionName)
{
    const Share share = shares().value(connectionName);
    // Inside a transaction nothing is taken back silently: the guard fails
    // and the action is reported; the next one finds the connection renewed.
    if (!share.server || transactionDepth().value(connectionName) > 0)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid())
        return false;
    // The driver may already have marked a broken connection closed.
    if (db.isOpen()) {
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT 1")))
            return false; // the connection is alive: the failure was the query's own
        probe.finish();
        db.close();
    }
    QString ignored;
    return connection(connectionName, &ignored).isOpen();
}

namespace {
QMutex &otherThreadLock()
{
    static QMutex lock;
    return lock;
}
QHash<QString, int> &otherThreadHolds()
{
    static QHash<QString, int> holds;
    return holds;
}
QString holdKey(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}
} // namespace

void holdOnOtherThread(const QString &path, int delta)
{
    QMutexLocker lock(&otherThreadLock());
    int &held = otherThreadHolds()[holdKey(path)];
    held = qMax(0, held + delta);
}

int users(const QString &path)
{
    int elsewhere = 0;
    {
        QMutexLocker lock(&otherThreadLock());
        elsewhere = otherThreadHolds().value(holdKey(path));
    }
    return shares().value(connectionNameFor(path)).users + elsewhere;
}

void closeAll()
{
    for (auto it = shares().cbegin(); it != shares().cend(); ++it) {
        QSqlDatabase db = QSqlDatabase::database(it.key(), false);
        db.close();
    }
    transactionDepth().clear();
    undoSteps().clear();
}

bool inTransaction(const QString &connectionName)
{
    return transactionDepth().value(connectionName) > 0;
}

void onRollback(const QString &connectionName, std::function<void()> undo)
{
    if (inTransaction(connectionName))
        undoSteps()[connectionName].push_back(std::move(undo));
}

namespace {

// One query on a file's shared connection, opened for the question only
// when nobody holds it.
template <typename Body>
bool ask(const QString &path, bool *ok, QString *error, Body body)
{
    QString why;
    const QString name = acquire(path, &why);
    bool answered = false;
    bool answer = false;
    if (!name.isEmpty()) {
        // A server connection lost meanwhile is opened anew and asked once more.
        for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
            if (attempt > 0 && !reconnectIfLost(name))
                break;
            QSqlDatabase db = connection(name, &why);
            if (db.isOpen()) {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                answered = body(db, q) && q.next();
                if (answered)
                    answer = q.value(0).toBool();
                else if (attempt == 0)
                    why = q.lastError().text();
                q.finish();
            }
        }
        release(name); // the last holder closes the connection: nothing of it may be alive here
    }
    if (ok)
        *ok = answered;
    if (!answered && error) {
        // On a server the folder's file name would mislead: the server is named.
        DatabaseSettings::Choice choice;
        const QString where = serverFor(path, &choice) && choice.isServer() ? shownServer(choice) : path;
        *error = QStringLiteral("خواندن بانک اطلاعاتي ممکن نشد:\n%1\n%2").arg(where, why);
    }
    return answer;
}

} // namespace

bool hasRecords(const QString &path, const QString &table, bool *ok, QString *error)
{
    return ask(path, ok, error, [&](QSqlDatabase &db, QSqlQuery &q) {
        return q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(quoted(db, table)));
    });
}

bool codeExists(const QString &path, const QString &table, const QString &code, bool *ok, QString *error)
{
    return ask(path, ok, error, [&](QSqlDatabase &db, QSqlQuery &q) {
        q.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 = ?)")
                      .arg(quoted(db, table), quoted(db, QStringLiteral("Code"))));
        q.addBindValue(code);
        return q.exec();
    });
}

// --- Transactions -----------------------------------------------------------

Transaction::Transaction(const QString &path)
{
    m_connection = acquire(path, &m_error);
    if (m_connection.isEmpty())
        return;
    QSqlDatabase db = connection(m_connection, &m_error);
    if (!db.isOpen())
        return;
    int &depth = transactionDepth()[m_connection];
    m_undoMark = int(undoSteps().value(m_connection).size());
    if (depth == 0) {
        m_active = db.transaction();
        // Nothing is written yet: a server connection lost meanwhile is
        // opened anew and the transaction begun on it.
        if (!m_active && reconnectIfLost(m_connection)) {
            db = connection(m_connection, &m_error);
            m_active = db.isOpen() && db.transaction();
        }
    } else {
        m_savepoint = QStringLiteral("velora_%1").arg(depth);
        QSqlQuery q(db);
        m_active = q.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
        if (!m_active)
            m_error = q.lastError().text();
    }
    if (m_active)
        ++depth;
    else if (m_error.isEmpty())
        m_error = errorText(db.lastError(), shares().value(m_connection).path);
}

Transaction::~Transaction()
{
    rollback();
    if (!m_connection.isEmpty())
        release(m_connection);
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    bool ok;
    const QString path = shares().value(m_connection).path;
    if (m_savepoint.isEmpty()) {
        ok = db.commit();
        if (!ok)
            m_error = errorText(db.lastError(), path);
    } else {
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("RELEASE ") + m_savepoint);
        if (!ok)
            m_error = errorText(q.lastError(), path);
    }
    if (!ok) {
        rollback();
        return false;
    }
    m_active = false;
    if (--transactionDepth()[m_connection] == 0)
        undoSteps().remove(m_connection); // stored for good: nothing to take back
    return true;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    --transactionDepth()[m_connection];
    undoSince(m_connection, m_undoMark);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return;
    if (m_savepoint.isEmpty()) {
        db.rollback();
    } else {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
        q.exec(QStringLiteral("RELEASE ") + m_savepoint);
    }
}

const QStringList &binTables()
{
    static const QStringList tables = {QStringLiteral("BinIDE"), QStringLiteral("Binpsps"), QStringLiteral("BinAnswer")};
    return tables;
}

QString codeNumberSql(const QSqlDatabase &db, const QString &column)
{
    // The number a code stands for is that of its leading digits: SQLite's
    // cast reads exactly that prefix (and stops at the largest integer), the
    // server's is cut out first (NULL without digits).
    if (isServer(db))
        return QStringLiteral("substring(%1 from '^[0-9]+')::numeric").arg(column);
    return QStringLiteral("CAST(%1 AS INTEGER)").arg(column);
}

bool raiseCodeMark(QSqlDatabase &db, qint64 number, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = %3(%2, ?)")
                  .arg(quoted(db, QStringLiteral("CodeMark")), quoted(db, QStringLiteral("Highest")),
                       isServer(db) ? QStringLiteral("GREATEST") : QStringLiteral("max")));
    q.addBindValue(qBound<qint64>(0, number, HighestCode));
    if (!q.exec())
        return fail(error, q.lastError().text());
    return true;
}

bool settleCodeMark(QSqlDatabase &db, QString *error)
{
    const QString mark = quoted(db, QStringLiteral("CodeMark"));
    const QString highest = quoted(db, QStringLiteral("Highest"));
    const QString sane = (isServer(db) ? QStringLiteral("%1 BETWEEN 0 AND %2")
                                       : QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN 0 AND %2"))
                             .arg(highest)
                             .arg(HighestCode);
    QSqlQuery q(db);
    if (!exec(q, QStringLiteral("SELECT count(*), count(CASE WHEN %1 THEN 1 END), coalesce(max(CASE WHEN %1 THEN %2 END), 0) "
                                "FROM %3")
                     .arg(sane, highest, mark),
              error)
        || !q.next())
        return fail(error, q.lastError().text());
    const qint64 rows = q.value(0).toLongLong();
    const qint64 saneRows = q.value(1).toLongLong();
    const qint64 kept = q.value(2).toLongLong();
    q.finish();
    if (rows != 1 || saneRows != 1) {
        // What cannot be read as a number tells nothing; the codes held do.
        if (!exec(q, QStringLiteral("DELETE FROM %1").arg(mark), error))
            return false;
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(mark, highest));
        q.addBindValue(kept);
        if (!q.exec())
            return fail(error, q.lastError().text());
    }
    return raiseCodeMarkToCodes(db, error);
}

bool settleAnswerRecordsAtFirstOpen(const QString &file, QString *error)
{
    PrivateConnection own(QStringLiteral("settle"));
    QString why;
    if (!own.openFile(file, QString(), &why, true))
        return fail(error, why);
    QSqlQuery q(own.db());
    bool ok = true;
    bool twice = false;
    for (const char *table : {"psps", "Answer"}) {
        ok = ok && q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\" WHERE Code IS NOT NULL "
                                         "GROUP BY Code HAVING count(*) > 1)")
                              .arg(QLatin1String(table)))
             && q.next();
        twice = twice || (ok && q.value(0).toBool());
        q.finish();
    }
    if (ok && twice)
        ok = q.exec(QStringLiteral("DELETE FROM schema_version WHERE version = %1").arg(SettleStep));
    if (!ok)
        fail(error, q.lastError().text());
    return ok;
}

bool raiseCodeMarkToCodes(QSqlDatabase &db, QString *error)
{
    QStringList parts;
    for (const QString &t : QStringList{QStringLiteral("IDE"), QStringLiteral("psps"), QStringLiteral("Answer")}
                                + binTables())
        parts << QStringLiteral("SELECT %1 AS n FROM %2")
                     .arg(codeNumberSql(db, quoted(db, QStringLiteral("Code"))), quoted(db, t));
    QSqlQuery q(db);
    // Codes longer than any the program gives count as the longest.
    if (!exec(q, QStringLiteral("SELECT %1(coalesce(max(n), 0), %2) FROM (%3) codes")
                     .arg(isServer(db) ? QStringLiteral("LEAST") : QStringLiteral("min"))
                     .arg(HighestCode)
                     .arg(parts.join(QStringLiteral(" UNION ALL "))),
              error)
        || !q.next())
        return fail(error, q.lastError().text());
    const qint64 highest = q.value(0).toLongLong();
    q.finish();
    return raiseCodeMark(db, highest, error);
}

} // namespace Database
