#include "core/Backup.h"

#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/FileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace Backup {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Everything written so far reaches the disk before the file is trusted.
bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// A rename is on the disk only once its folder is.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Replaces target by source in one step: whoever opens target sees either
// the old file or the new one, never a mixture or nothing.
bool renameOver(const QString &source, const QString &target, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(source), fsPath(target), ec);
    if (ec)
        return fail(error, QString::fromLocal8Bit(ec.message().c_str()));
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

// A private read-only connection to a database file for one look at it.
class Look
{
public:
    explicit Look(const QString &path)
        : m_name(QStringLiteral("backup_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        m_open = db.open();
        if (!m_open)
            m_error = db.lastError().text();
    }
    ~Look()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // SQLite's own integrity check: "ok" or the damage it found.
    bool integrityOk(QString *why) const
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        // Read through the file's mapping: the check reads every page once.
        q.exec(QStringLiteral("PRAGMA mmap_size=4294967296"));
        if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
            *why = q.lastError().text();
            return false;
        }
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        if (found == QStringList{QStringLiteral("ok")})
            return true;
        *why = found.mid(0, 5).join(QLatin1Char('\n'));
        return false;
    }

private:
    QString m_name;
    QString m_error;
    bool m_open = false;
};

// Runs the work on a thread of its own while the caller's window keeps
// running its events: the flush and the check of a large copy take seconds.
template <typename Work>
void runBeside(Work work, const Between &between, qint64 total)
{
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        work();
        finished = true;
    });
    while (!finished) {
        if (between)
            between(total, total);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
}

// The file a backup is written into before it is trusted: hidden, beside the
// target, so that the last step is a rename on one disk, and owner-only
// before a byte is written (pg_dump keeps the file it is given, with its
// permissions). Removed on every way out but success.
bool prepareTemporaryBeside(const QString &target, QTemporaryFile *temporary, QString *error)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir())
        return fail(error, QStringLiteral("%1 يک پوشه است، نه يک فايل").arg(target));
    temporary->setFileTemplate(targetInfo.absolutePath() + QLatin1String("/.") + targetInfo.fileName()
                               + QLatin1String(".XXXXXX.part"));
    if (!temporary->open())
        return fail(error, QStringLiteral("فايل موقت در پوشه %1 ساخته نشد: %2")
                               .arg(targetInfo.absolutePath(), temporary->errorString()));
    temporary->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    temporary->close();
    return true;
}

bool checkDatabaseCopy(const QString &path, QString *error)
{
    Look look(path);
    QString why;
    if (!look.isOpen())
        why = look.error();
    else if (look.integrityOk(&why))
        return true;
    return fail(error, QStringLiteral("نسخه تهيه شده سالم نيست:\n%1").arg(why));
}

} // namespace

bool copyFile(const QString &source, const QString &target, const Between &between, QString *error,
              bool checkDatabase)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(error, QStringLiteral("فايل %1 باز نشد: %2").arg(source, in.errorString()));
    const qint64 total = in.size();

    QTemporaryFile temporary;
    if (!prepareTemporaryBeside(target, &temporary, error))
        return false;
    QFile out(temporary.fileName());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(error, QStringLiteral("نوشتن فايل %1 ممکن نشد: %2").arg(target, out.errorString()));

    // The copy goes chunk by chunk, the caller's events handled before each
    // chunk; the disk sees whole blocks of chunks, as a large file needs.
    constexpr qint64 ChunksPerBlock = 256;
    QByteArray block;
    block.resize(int(ChunkSize * ChunksPerBlock));
    qint64 position = 0;
    qint64 sentToDisk = 0;
    while (position < total) {
        const qint64 blockLength = qMin(qint64(block.size()), total - position);
        qint64 got = 0;
        while (got < blockLength) {
            const qint64 n = in.read(block.data() + got, blockLength - got);
            if (n <= 0)
                return fail(error, n < 0 ? QStringLiteral("خواندن فايل %1 ممکن نشد: %2").arg(source, in.errorString())
                                         : QStringLiteral("فايل %1 در ميان کپي کوتاه تر شد").arg(source));
            got += n;
        }
        for (qint64 chunk = 0; chunk < blockLength; chunk += ChunkSize) {
            if (between && !between(position + chunk, total))
                return fail(error, QStringLiteral("کپي فايل متوقف شد"));
        }
        if (out.write(block.constData(), blockLength) != blockLength)
            return fail(error, QStringLiteral("نوشتن فايل %1 ممکن نشد: %2").arg(target, out.errorString()));
        position += blockLength;
#ifdef Q_OS_LINUX
        // Let the disk start on what is written while the copy goes on, so
        // the flush at the end has little left to wait for.
        if (position - sentToDisk >= 16 * 1024 * 1024) {
            ::sync_file_range(out.handle(), sentToDisk, position - sentToDisk, SYNC_FILE_RANGE_WRITE);
            sentToDisk = position;
        }
#endif
    }
    Q_UNUSED(sentToDisk);
    if (between)
        between(total, total);
    const qint64 written = QFileInfo(out.fileName()).size();
    if (written != total || in.size() != total)
        return fail(error, QStringLiteral("اندازه نسخه تهيه شده (%1 بايت) با فايل اصلي (%2 بايت) يکي نيست")
                               .arg(written).arg(total));
    // The flush to the disk and the integrity check of what was written
    // read and write different things: they run side by side.
    bool synced = false;
    bool checked = !checkDatabase;
    QString checkError;
    runBeside(
        [&] {
            std::thread check;
            if (checkDatabase)
                check = std::thread([&] { checked = checkDatabaseCopy(out.fileName(), &checkError); });
            synced = syncToDisk(out);
            if (check.joinable())
                check.join();
        },
        between, total);
    if (!synced)
        return fail(error, QStringLiteral("نوشتن فايل %1 ممکن نشد: %2").arg(target, out.errorString()));
    out.close();
    if (!checked)
        return fail(error, checkError);

    QString why;
    const FileWrite::Output before = FileWrite::existing(target);
    if (!renameOver(out.fileName(), target, &why))
        return fail(error, QStringLiteral("فايل %1 جايگزين نشد: %2").arg(target, why));
    temporary.setAutoRemove(false);
    FileWrite::keepModeAndOwner(target, before);
    return true;
}

QString backupSuffix(const QString &database)
{
    return Database::isOnServer(database) ? QStringLiteral("dump") : QStringLiteral("mdbB");
}

QString serverRestoreRefusal()
{
    QString name = DatabaseSettings::current().name;
    if (name.isEmpty())
        name = QStringLiteral("velora");
    return QStringLiteral("اطلاعات اين کلينيک روي سرور PostgreSQL نگه داشته مي شود و از اين برنامه بازيابي نمي شود: "
                          "بازيابي يک نسخه پشتيبان اطلاعات همه رايانه هاي کلينيک را يک جا جايگزين مي کند، پس کار مدير "
                          "سرور است و وقتي انجام مي شود که هيچ رايانه اي با برنامه کار نمي کند، مثلاً با:\n"
                          "\u2066pg_restore --clean --if-exists --single-transaction -d %1 FILE\u2069")
        .arg(name);
}

namespace {

QString &toolFolder()
{
    static QString folder;
    return folder;
}

// A value in libpq's connection string, quoted so that a space or a quote
// in it stays part of the value.
QString connectionValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QStringLiteral("'") + quoted + QStringLiteral("'");
}

// The server as the program reaches it (Database.cpp's connection): the
// same host, port, database, login and TLS checks. No password: pg_dump
// reads libpq's password file as the program does.
QString connectionString(const DatabaseSettings::Choice &c)
{
    QStringList parts{QStringLiteral("host=") + connectionValue(c.host),
                      QStringLiteral("port=") + QString::number(c.port),
                      QStringLiteral("dbname=") + connectionValue(c.name),
                      QStringLiteral("user=") + connectionValue(c.user),
                      QStringLiteral("sslmode=") + connectionValue(c.sslMode),
                      QStringLiteral("connect_timeout=10"),
                      QStringLiteral("application_name=") + connectionValue(QStringLiteral("Velora-72 backup"))};
    if (!c.sslRootCert.isEmpty())
        parts << QStringLiteral("sslrootcert=") + connectionValue(c.sslRootCert);
    return parts.join(QLatin1Char(' '));
}

struct ToolRun
{
    bool ran = false;
    bool stopped = false;
    int exitCode = -1;   // -1 also when the program crashed or was killed
    QByteArray out;
    QByteArray err;
    QString startError;
};

// Runs a client program, its arguments handed over as they are (no shell
// reads them), with nothing to read on its input: a question for a
// password would end it instead of waiting. between is called every few
// milliseconds with the size of the file growing; false kills the program.
ToolRun runTool(const QString &program, const QStringList &arguments, const Between &between,
                const QString &growing = QString())
{
    ToolRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(30000)) {
        run.startError = process.errorString();
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.ran = true;
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(between ? 15 : -1)) {
        if (process.state() == QProcess::NotRunning)
            break;
        const qint64 written = growing.isEmpty() ? 0 : QFileInfo(growing).size();
        if (between && !between(written, 0)) {
            process.kill();
            process.waitForFinished(-1);
            run.stopped = true;
            return run;
        }
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// What a client program said on its standard error, its last lines when
// it said much.
QString toolWords(const ToolRun &run)
{
    QString words = QString::fromLocal8Bit(run.err).trimmed();
    if (words.isEmpty())
        words = run.exitCode < 0 ? QStringLiteral("(برنامه ناتمام پايان يافت)") : QStringLiteral("(پيامي نداد)");
    if (words.size() > 1500)
        words = QStringLiteral("...") + words.right(1500);
    return words;
}

// The tables every clinic's server database holds, as the server names
// them; a dump missing one of them would restore an incomplete clinic.
const QStringList &serverTables()
{
    static const QStringList tables = {QStringLiteral("ide"),   QStringLiteral("psps"),
                                       QStringLiteral("answer"), QStringLiteral("qu"),
                                       QStringLiteral("theme"), QStringLiteral("schema_version")};
    return tables;
}

// The server's database is shared by every seat and may be written by any
// of them while the backup runs: pg_dump reads it in one snapshot of its
// own, and what it wrote is trusted only once pg_restore has read it back.
bool backupServer(const QString &target, const Between &between, QString *error)
{
    const DatabaseSettings::Choice choice = DatabaseSettings::current();
    if (!choice.problem.isEmpty())
        return fail(error, choice.problem);
    const QString dump = serverTool(QStringLiteral("pg_dump"));
    const QString restore = serverTool(QStringLiteral("pg_restore"));
    if (dump.isEmpty() || restore.isEmpty())
        return fail(error, QStringLiteral("برنامه %1 پيدا نشد. براي پشتيبان گيري از سرور PostgreSQL بايد بسته "
                                          "postgresql-client روي اين رايانه نصب شود.")
                               .arg(dump.isEmpty() ? QStringLiteral("pg_dump") : QStringLiteral("pg_restore")));

    QTemporaryFile temporary;
    if (!prepareTemporaryBeside(target, &temporary, error))
        return false;

    const ToolRun dumped = runTool(dump,
                                   {QStringLiteral("-Fc"), QStringLiteral("--no-password"),
                                    QStringLiteral("--file=") + temporary.fileName(),
                                    QStringLiteral("--dbname=") + connectionString(choice)},
                                   between, temporary.fileName());
    if (dumped.stopped)
        return fail(error, QStringLiteral("پشتيبان گيري متوقف شد"));
    if (!dumped.ran)
        return fail(error, QStringLiteral("برنامه %1 اجرا نشد: %2").arg(dump, dumped.startError));
    if (dumped.exitCode != 0)
        return fail(error, QStringLiteral("pg_dump از سرور %1 نسخه پشتيبان نگرفت:\n%2")
                               .arg(QStringLiteral("\u2066%1:%2/%3\u2069").arg(choice.host).arg(choice.port).arg(choice.name),
                                    toolWords(dumped)));

    const ToolRun listed = runTool(restore, {QStringLiteral("--list"), temporary.fileName()}, between);
    if (listed.stopped)
        return fail(error, QStringLiteral("پشتيبان گيري متوقف شد"));
    if (!listed.ran)
        return fail(error, QStringLiteral("برنامه %1 اجرا نشد: %2").arg(restore, listed.startError));
    if (listed.exitCode != 0)
        return fail(error, QStringLiteral("نسخه تهيه شده سالم نيست؛ pg_restore آن را نخواند:\n%1").arg(toolWords(listed)));
    // "3371; 0 16390 TABLE DATA public ide velora": one line per table's rows.
    static const QRegularExpression tableData(QStringLiteral("^\\d+; \\d+ \\d+ TABLE DATA \\S+ (\\S+) "),
                                              QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = tableData.globalMatch(QString::fromUtf8(listed.out)); it.hasNext();)
        found << it.next().captured(1);
    QStringList missing;
    for (const QString &table : serverTables())
        if (!found.contains(table))
            missing << table;
    if (!missing.isEmpty())
        return fail(error, QStringLiteral("نسخه تهيه شده کامل نيست؛ جدول هاي %1 در آن نيست")
                               .arg(missing.join(QStringLiteral("، "))));

    QFile out(temporary.fileName());
    if (!out.open(QIODevice::ReadWrite))
        return fail(error, QStringLiteral("نوشتن فايل %1 ممکن نشد: %2").arg(target, out.errorString()));
    bool synced = false;
    runBeside([&] { synced = syncToDisk(out); }, between, 0);
    if (!synced)
        return fail(error, QStringLiteral("نوشتن فايل %1 ممکن نشد: %2").arg(target, out.errorString()));
    out.close();

    QString why;
    if (!renameOver(temporary.fileName(), target, &why))
        return fail(error, QStringLiteral("فايل %1 جايگزين نشد: %2").arg(target, why));
    temporary.setAutoRemove(false);
    FileWrite::makeOwnerOnly(target);
    return true;
}

// Restoring replaces what every seat stored, so it is not done from a seat.
bool refusedOnServer(const QString &database, QString *error)
{
    if (!Database::isOnServer(database))
        return false;
    fail(error, serverRestoreRefusal());
    return true;
}

} // namespace

QString serverTool(const QString &name)
{
    if (!toolFolder().isEmpty()) {
        const QString path = QDir(toolFolder()).filePath(name);
        return QFileInfo(path).isExecutable() ? path : QString();
    }
    // Debian keeps one folder per installed version; the newest can dump
    // every older server. Its /usr/bin/pg_dump chooses a version as well.
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toDouble() > b.toDouble(); });
    for (const QString &version : std::as_const(found)) {
        const QString path = versions.filePath(version + QStringLiteral("/bin/") + name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStandardPaths::findExecutable(name);
}

void setServerToolFolder(const QString &folder)
{
    toolFolder() = folder;
}

bool backupDatabase(const QString &database, const QString &target, const Between &between, QString *error)
{
    // The file the copy lands in as the file system sees it: never one of
    // the program's own, however the path reaches it.
    const FileWrite::Output output = FileWrite::resolveOutput(target);
    if (!output.ok())
        return fail(error, output.refusal);
    if (output.path != target)
        return backupDatabase(database, output.path, between, error);
    if (QFileInfo(database).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return fail(error, QStringLiteral("نسخه پشتيبان نمي تواند روي خود بانک اطلاعاتي نوشته شود"));
    if (Database::isOnServer(database))
        return backupServer(target, between, error);
    if (!QFileInfo(database).isFile())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(database));
    // A read transaction with its shared lock taken: a writer can no longer
    // commit into the file until the copy is done, so the copy is one moment
    // of the database, not a mixture of before and after.
    Look look(database);
    if (!look.isOpen())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي باز نشد:\n%1\n%2").arg(database, look.error()));
    QSqlDatabase db = look.db();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN")) || !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))
        || !q.next())
        return fail(error, QStringLiteral("بانک اطلاعاتي براي پشتيبان گيري قفل نشد:\n%1").arg(q.lastError().text()));
    q.finish();
    const bool ok = copyFile(database, target, between, error, true);
    q.exec(QStringLiteral("ROLLBACK"));
    return ok;
}

bool isMainDatabase(const QString &file, QString *error)
{
    const QString refused = QStringLiteral("فايل انتخاب شده نسخه پشتيبان اين برنامه نيست و بازيابي نشد:\n%1\n").arg(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("فايل %1 باز نشد: %2").arg(file, f.errorString()));
    // Every SQLite file starts with these sixteen bytes; anything else is
    // refused before a database engine is even asked.
    if (f.read(16) != QByteArray("SQLite format 3\0", 16))
        return fail(error, refused + QStringLiteral("(اين فايل بانک اطلاعاتي نيست)"));
    f.close();

    Look look(file);
    if (!look.isOpen())
        return fail(error, refused + look.error());
    QSqlQuery q(look.db());
    if (!q.exec(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table'")))
        return fail(error, refused + q.lastError().text());
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    q.finish();
    QStringList missing;
    for (const char *table : {"IDE", "psps", "Answer", "QU"})
        if (!tables.contains(QString::fromLatin1(table).toLower()))
            missing << QLatin1String(table);
    if (!missing.isEmpty())
        return fail(error, refused + QStringLiteral("(جدول هاي %1 در آن نيست)").arg(missing.join(QStringLiteral("، "))));
    QString why;
    if (!look.integrityOk(&why))
        return fail(error, refused + QStringLiteral("(فايل آسيب ديده است: %1)").arg(why));
    return true;
}

QString keptName(const QString &database, const QDateTime &when)
{
    const QFileInfo info(database);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
           + QStringLiteral("-before-restore-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"))
           + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
}

RestoreResult restoreDatabase(const QString &backup, const QString &database, const Between &between,
                              QString *keptAs, QString *error)
{
    if (keptAs)
        keptAs->clear();
    if (refusedOnServer(database, error))
        return RestoreResult::Failed;
    if (QFileInfo(backup).absoluteFilePath() == QFileInfo(database).absoluteFilePath()) {
        fail(error, QStringLiteral("فايل انتخاب شده خود بانک اطلاعاتي برنامه است"));
        return RestoreResult::NotAMainDatabase;
    }
    {
        // Anything but an SQLite file is refused at once, before any copying.
        QFile f(backup);
        if (!f.open(QIODevice::ReadOnly) || f.read(16) != QByteArray("SQLite format 3\0", 16)) {
            isMainDatabase(backup, error);
            return RestoreResult::NotAMainDatabase;
        }
    }
    // A window that still reads or writes the database would go on writing
    // into a file that is no longer the database: refuse while one is open.
    if (Database::users(database) > 0) {
        fail(error, QStringLiteral("بانک اطلاعاتي هنوز در پنجره ديگري از برنامه باز است"));
        return RestoreResult::InUse;
    }
    Database::closeAll();

    const bool exists = QFileInfo::exists(database);
    // An unfinished write of an earlier run (its journal beside the file)
    // would be rolled back into whatever file then bears the name: let
    // SQLite finish it on the old file now.
    if (exists && QFileInfo::exists(database + QLatin1String("-journal"))) {
        QString ignored;
        const QString name = Database::acquire(database, &ignored);
        if (!name.isEmpty())
            Database::release(name);
        if (QFileInfo::exists(database + QLatin1String("-journal"))) {
            fail(error, QStringLiteral("بانک اطلاعاتي در حال نوشتن است؛ برنامه را ببنديد و دوباره امتحان کنيد"));
            return RestoreResult::Failed;
        }
    }

    // The chosen file is checked while it is copied beside the database:
    // the copy is only a temporary file until the check has passed.
    const QString staged = database + QLatin1String(".restoring");
    bool acceptable = false;
    QString refusal;
    std::thread check([&] { acceptable = isMainDatabase(backup, &refusal); });
    QString why;
    const bool copied = copyFile(backup, staged, between, &why);
    runBeside([&] { check.join(); }, between, QFileInfo(backup).size());
    if (!acceptable) {
        QFile::remove(staged);
        fail(error, refusal);
        return RestoreResult::NotAMainDatabase;
    }
    if (!copied) {
        QFile::remove(staged);
        fail(error, why);
        return RestoreResult::Failed;
    }

    QString kept;
    if (exists) {
        const QDateTime now = QDateTime::currentDateTime();
        kept = keptName(database, now);
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = keptName(database, now).replace(QLatin1String(".skn"), QStringLiteral("-%1.skn").arg(n));
        // A second name for the very same file: the old database survives
        // the rename below untouched, without copying its bytes.
        std::error_code ec;
        std::filesystem::create_hard_link(fsPath(database), fsPath(kept), ec);
        if (ec) {
            std::filesystem::copy_file(fsPath(database), fsPath(kept), ec);
            if (ec) {
                QFile::remove(kept);
                QFile::remove(staged);
                fail(error, QStringLiteral("نسخه اي از بانک اطلاعاتي فعلي نگه داشته نشد و بازيابي انجام نشد: %1")
                                .arg(QString::fromLocal8Bit(ec.message().c_str())));
                return RestoreResult::Failed;
            }
        }
        FileWrite::makeOwnerOnly(kept);
    }
    if (!renameOver(staged, database, &why)) {
        QFile::remove(staged);
        if (!kept.isEmpty())
            QFile::remove(kept);
        fail(error, QStringLiteral("بانک اطلاعاتي جايگزين نشد: %1").arg(why));
        return RestoreResult::Failed;
    }
    FileWrite::makeOwnerOnly(database);
    if (keptAs)
        *keptAs = kept;
    return RestoreResult::Restored;
}

} // namespace Backup
