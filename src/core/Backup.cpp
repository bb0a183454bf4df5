#include "core/Backup.h"

#include "core/AuditLog.h"
#include "core/BackgroundJob.h"
#include "core/CodeMark.h"
#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/FileWrite.h"
#include "core/PersianText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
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
#include <sys/prctl.h>
#endif
#ifndef Q_OS_WIN
#include <csignal>
#endif

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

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
bool syncToDisk(QFile &file, QString *why = nullptr)
{
    if (!file.flush()) {
        if (why)
            *why = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    const bool ok = _commit(file.handle()) == 0;
#else
    const bool ok = ::fsync(file.handle()) == 0;
#endif
    if (!ok && why)
        *why = QString::fromLocal8Bit(std::strerror(errno));
    return ok;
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
        else // nothing written in the file's schema runs while it is looked at
            QSqlQuery(db).exec(QStringLiteral("PRAGMA trusted_schema=OFF"));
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

// Work the caller cannot follow byte by byte (a flush, a check): its between
// hears once that every byte is in and the rest is being finished, so its bar
// can show the copy busy, then the work runs. A caller with a window runs the
// whole backup off the window's thread (BackgroundJob).
template <typename Work>
void runFinishing(Work work, const Between &between, qint64 total)
{
    if (between)
        between(total, total);
    work();
}

// A path inside a Persian message, isolated so that it reads whole, left to right.
QString isolated(const QString &path)
{
    return PersianText::isolatedPath(path);
}

// Failures in the words of the work that failed, naming the user's file.
QString backupFailed(const QString &target, const QString &why)
{
    return QStringLiteral("پشتيبان گيري انجام نشد: %1\n%2").arg(why, isolated(target));
}

QString restoreFailed(const QString &database, const QString &why)
{
    return QStringLiteral("بازگرداني انجام نشد: %1\n%2").arg(why, isolated(database));
}

// The system's reason for a failed SQLite call, in the system's words where
// there is one ("No space left on device"), else SQLite's.
QString sqliteReason(sqlite3 *db, int rc)
{
    if ((rc & 0xff) == SQLITE_FULL)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    const int system = db ? sqlite3_system_errno(db) : 0;
    if (system != 0 && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN))
        return QString::fromLocal8Bit(std::strerror(system));
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// The files this program writes whole and alone (a backup copy, a restore
// being built) are written through SQLite's own file layer with one change:
// the pages SQLite writes one by one are gathered, a megabyte of the file
// at a time, and handed to the system in runs of up to 64 KB. A gigabyte is
// a quarter of a million pages, and a system call for each of them cost the
// copy more than the disk did. SQLite writes such a file almost in order
// (a record's overflow pages just before its own page), so nearly every
// megabyte leaves whole. A read of the gathered megabyte, and every size,
// truncation, flush or lock of the file, first writes out what is gathered,
// so SQLite always sees the file as it wrote it; a write that fails fails
// the statement that caused it, or the flush asked for before the file is
// closed (WrittenFile::flush).
//
// A file opened read-only through the same layer (the backup a restore
// reads, twice: for its rows and for the integrity check) is read 64 KB at
// a time for the same reason.
//
// A file written here is a plain rollback-journal file when done: the log mark of
// the header (bytes 18 and 19) is written as 1, which is all that
// "PRAGMA journal_mode=DELETE" changes in a file whose log is empty, so a
// copy of a database in write-ahead-log mode needs no second pass to
// become a file that is read alone.
namespace WrittenFile {

constexpr const char *VfsName = "velora-gathered";
constexpr int GatherBytes = 1024 * 1024;
// The smallest page: what is gathered is kept track of in these.
constexpr int Unit = 512;
// SQLite's unix layer writes at most 128 KB less one byte per call.
constexpr int PieceBytes = 64 * 1024;
constexpr int AheadBlocks = 128;
// The file control that writes out what is gathered, with its result.
constexpr int FlushOp = 0x56454c00;

struct File
{
    sqlite3_file base;
    sqlite3_file *real;
    char *gathered;
    sqlite3_int64 start;   // of the megabyte gathered, when holding
    bool holding;
    bool mainFile;
    int failed;            // the first failed write-out, returned from then on
    unsigned char present[GatherBytes / Unit];
    // A file opened read-only is read in blocks of 64 KB, the last ones
    // read kept here, each in the place its number gives it.
    char *ahead;
    sqlite3_int64 block[AheadBlocks];   // the block each place holds, -1: none
    sqlite3_int64 size;                 // of the file, -1: to be asked
};

sqlite3_vfs *systemVfs = nullptr;

sqlite3_file *real(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f)->real;
}

int writeOut(File *f)
{
    if (!f->holding)
        return f->failed;
    constexpr int units = GatherBytes / Unit;
    for (int u = 0; u < units && f->failed == SQLITE_OK;) {
        if (!f->present[u]) {
            ++u;
            continue;
        }
        int end = u;
        while (end < units && f->present[end] && (end - u) * Unit < PieceBytes)
            ++end;
        f->failed = f->real->pMethods->xWrite(f->real, f->gathered + u * Unit, (end - u) * Unit, f->start + u * Unit);
        u = end;
    }
    std::memset(f->present, 0, sizeof f->present);
    f->holding = false;
    return f->failed;
}

int writeOut(sqlite3_file *f)
{
    return writeOut(reinterpret_cast<File *>(f));
}

int closeFile(sqlite3_file *sf)
{
    File *f = reinterpret_cast<File *>(sf);
    const int written = writeOut(f);
    const int closed = f->real->pMethods->xClose(f->real);
    sqlite3_free(f->gathered);
    sqlite3_free(f->ahead);
    sqlite3_free(f->real);
    return written != SQLITE_OK ? written : closed;
}

// A read of a file opened read-only, served from the 64 KB block around
// it. SQLite reads a backup's pages table by table, the pages of a table
// mostly in the order of the file but among those of other tables and their
// interior pages, so the last blocks read are kept (8 MB, each block in the
// place its number gives it). Nobody writes the file while SQLite holds its
// lock, and what was read is dropped whenever the lock changes.
void dropReadAhead(File *f)
{
    if (!f->ahead)
        return;
    std::fill(std::begin(f->block), std::end(f->block), sqlite3_int64(-1));
    f->size = -1;
}

int readAhead(File *f, void *buffer, int amount, sqlite3_int64 offset)
{
    const sqlite3_int64 number = offset / PieceBytes;
    const sqlite3_int64 start = number * PieceBytes;
    if (offset + amount > start + PieceBytes)
        return f->real->pMethods->xRead(f->real, buffer, amount, offset);
    if (f->size < 0 && f->real->pMethods->xFileSize(f->real, &f->size) != SQLITE_OK) {
        f->size = -1;
        return f->real->pMethods->xRead(f->real, buffer, amount, offset);
    }
    const int place = int(number % AheadBlocks);
    char *held = f->ahead + sqlite3_int64(place) * PieceBytes;
    const int length = int(qBound(sqlite3_int64(0), f->size - start, sqlite3_int64(PieceBytes)));
    if (f->block[place] != number) {
        f->block[place] = -1;
        if (length > 0) {
            const int rc = f->real->pMethods->xRead(f->real, held, length, start);
            if (rc != SQLITE_OK)
                return rc == SQLITE_IOERR_SHORT_READ ? f->real->pMethods->xRead(f->real, buffer, amount, offset) : rc;
        }
        f->block[place] = number;
    }
    const int at = int(offset - start);
    const int have = qBound(0, length - at, amount);
    if (have > 0)
        std::memcpy(buffer, held + at, size_t(have));
    if (have < amount) {
        // Past the end of the file: what SQLite's own layer answers.
        std::memset(static_cast<char *>(buffer) + qMax(have, 0), 0, size_t(amount - qMax(have, 0)));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int read(sqlite3_file *sf, void *buffer, int amount, sqlite3_int64 offset)
{
    File *f = reinterpret_cast<File *>(sf);
    if (f->ahead)
        return readAhead(f, buffer, amount, offset);
    if (f->holding && offset < f->start + GatherBytes && offset + amount > f->start && writeOut(f) != SQLITE_OK)
        return f->failed;
    return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

int write(sqlite3_file *sf, const void *buffer, int amount, sqlite3_int64 offset)
{
    File *f = reinterpret_cast<File *>(sf);
    if (f->failed != SQLITE_OK)
        return f->failed;
    const sqlite3_int64 window = offset - offset % GatherBytes;
    const bool gathers = f->gathered && offset % Unit == 0 && amount % Unit == 0 && amount > 0
                         && offset + amount <= window + GatherBytes;
    if (f->holding && (!gathers || window != f->start) && writeOut(f) != SQLITE_OK)
        return f->failed;
    const bool header = f->mainFile && offset == 0 && amount >= 20;
    if (!gathers) {
        if (!header)
            return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
        QByteArray page(static_cast<const char *>(buffer), amount);
        page[18] = page[19] = 1;
        return f->real->pMethods->xWrite(f->real, page.constData(), amount, offset);
    }
    f->start = window;
    f->holding = true;
    const int at = int(offset - window);
    std::memcpy(f->gathered + at, buffer, size_t(amount));
    std::memset(f->present + at / Unit, 1, size_t(amount / Unit));
    if (header)
        f->gathered[18] = f->gathered[19] = 1;
    return SQLITE_OK;
}

int truncate(sqlite3_file *f, sqlite3_int64 size)
{
    const int rc = writeOut(f);
    return rc != SQLITE_OK ? rc : real(f)->pMethods->xTruncate(real(f), size);
}

int sync(sqlite3_file *f, int flags)
{
    const int rc = writeOut(f);
    return rc != SQLITE_OK ? rc : real(f)->pMethods->xSync(real(f), flags);
}

int fileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    const int rc = writeOut(f);
    return rc != SQLITE_OK ? rc : real(f)->pMethods->xFileSize(real(f), size);
}

int lock(sqlite3_file *f, int level)
{
    dropReadAhead(reinterpret_cast<File *>(f));
    return real(f)->pMethods->xLock(real(f), level);
}

int unlock(sqlite3_file *f, int level)
{
    dropReadAhead(reinterpret_cast<File *>(f));
    const int rc = writeOut(f);
    const int unlocked = real(f)->pMethods->xUnlock(real(f), level);
    return rc != SQLITE_OK ? rc : unlocked;
}

int checkReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}

int fileControl(sqlite3_file *f, int op, void *argument)
{
    const int rc = writeOut(f);
    if (op == FlushOp)
        return rc;
    return real(f)->pMethods->xFileControl(real(f), op, argument);
}

int sectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}

int deviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// The shared index of a file in write-ahead-log mode (a backup read) is
// the system layer's own.
int shmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}

int shmLock(sqlite3_file *f, int offset, int n, int flags)
{
    dropReadAhead(reinterpret_cast<File *>(f));
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}

void shmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}

int shmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

// Version 2: no memory mapping, so every read comes through here.
const sqlite3_io_methods methods = {2, closeFile, read, write, truncate, sync, fileSize, lock, unlock,
                                    checkReservedLock, fileControl, sectorSize, deviceCharacteristics,
                                    shmMap, shmLock, shmBarrier, shmUnmap, nullptr, nullptr};

int openFile(sqlite3_vfs *, const char *name, sqlite3_file *sf, int flags, int *outFlags)
{
    File *f = reinterpret_cast<File *>(sf);
    std::memset(f, 0, sizeof(File));
    f->real = static_cast<sqlite3_file *>(sqlite3_malloc(systemVfs->szOsFile));
    if (!f->real)
        return SQLITE_NOMEM;
    std::memset(f->real, 0, size_t(systemVfs->szOsFile));
    const int rc = systemVfs->xOpen(systemVfs, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes what it was given only when it got methods.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        sqlite3_free(f->real);
        f->real = nullptr;
        return rc;
    }
    f->mainFile = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    // Without memory for either, every read and write goes straight on.
    if (f->mainFile && (flags & SQLITE_OPEN_READONLY)) {
        f->ahead = static_cast<char *>(sqlite3_malloc(AheadBlocks * PieceBytes));
        dropReadAhead(f);
    }
    else
        f->gathered = static_cast<char *>(sqlite3_malloc(GatherBytes));
    f->base.pMethods = &methods;
    return SQLITE_OK;
}

const char *vfs()
{
    static sqlite3_vfs gathered;
    static std::once_flag registered;
    std::call_once(registered, [] {
        systemVfs = sqlite3_vfs_find(nullptr);
        gathered = *systemVfs;
        gathered.szOsFile = int(sizeof(File));
        gathered.zName = VfsName;
        gathered.pNext = nullptr;
        gathered.xOpen = openFile;
        sqlite3_vfs_register(&gathered, 0);
    });
    return VfsName;
}

// Writes out what is gathered for the connection's main file; SQLITE_OK or
// why it failed. Called before the file is closed, whose own errors SQLite
// does not report.
int flush(sqlite3 *db)
{
    return sqlite3_file_control(db, "main", FlushOp, nullptr);
}

} // namespace WrittenFile

// One SQLite connection of a worker thread, closed on every way out.
struct Connection
{
    sqlite3 *db = nullptr;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { close(); }
    int open(const QString &path, int flags, const char *vfs = nullptr)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, vfs);
        if (rc == SQLITE_OK)
            sqlite3_busy_timeout(db, 10000);
        return rc;
    }
    void close()
    {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
    int exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // The first column of every row, with the values bound to ?1, ?2, ...;
    // empty with *rc set when the statement failed.
    QStringList texts(const QString &sql, const QStringList &values, int *rc)
    {
        sqlite3_stmt *statement = nullptr;
        int result = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
        for (int i = 0; result == SQLITE_OK && i < values.size(); ++i) {
            const QByteArray value = values.at(i).toUtf8();
            result = sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
        QStringList found;
        while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
            found << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            result = SQLITE_OK;
        }
        if (result == SQLITE_DONE)
            result = SQLITE_OK;
        if (result != SQLITE_OK) {
            result = sqlite3_errcode(db);
            found.clear();
        }
        sqlite3_finalize(statement);
        *rc = result;
        return found;
    }
    // The first column of the first row, or "" when the statement failed.
    QString text(const QString &sql, int *rc = nullptr)
    {
        sqlite3_stmt *statement = nullptr;
        int result = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
        QString value;
        if (result == SQLITE_OK) {
            result = sqlite3_step(statement);
            if (result == SQLITE_ROW) {
                value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
                result = SQLITE_OK;
            } else if (result == SQLITE_DONE) {
                result = SQLITE_OK;
            }
        }
        if (result != SQLITE_OK)
            result = sqlite3_errcode(db);
        sqlite3_finalize(statement);
        if (rc)
            *rc = result;
        return value;
    }
};

// The SQLite files that go with a database file while it is written.
const QStringList &sideFileEndings()
{
    static const QStringList endings = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return endings;
}

void removeWithSideFiles(const QString &path)
{
    QFile::remove(path);
    for (const QString &ending : sideFileEndings())
        QFile::remove(path + ending);
}

bool processIsGone(qint64 pid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid);
    return false;
#else
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#endif
}

// The names this program writes a file under until it is trusted; each
// carries the process id of its writer, so that what a killed run left can
// be told from what a running one is writing.
QString temporaryBesideTemplate(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1String("/.") + info.fileName()
           + QStringLiteral(".%1.XXXXXX.part").arg(QCoreApplication::applicationPid());
}

QString stagedRestoreName(const QString &database)
{
    const QFileInfo info(database);
    return info.absolutePath() + QLatin1String("/.") + info.fileName()
           + QStringLiteral(".%1.restoring").arg(QCoreApplication::applicationPid());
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
    temporary->setFileTemplate(temporaryBesideTemplate(target));
    if (!temporary->open())
        return fail(error, QStringLiteral("فايل موقت در پوشه %1 ساخته نشد: %2")
                               .arg(isolated(targetInfo.absolutePath()), temporary->errorString()));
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

// What a copy reports while it runs, and whether it was stopped.
struct Work
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> stop{false};
    // Set by the copy, read once it has ended.
    bool ok = false;
    bool damaged = false;   // the file read is unsound, not the one written
    bool flush = true;      // false: a work copy, read once and removed, not sent to the disk
    QString why;

    // The caller's between, asked every few milliseconds by the one thread
    // that copies (a check running beside it only reads stop).
    Between between;
    QElapsedTimer sinceAsked;

    // Tells between how far the copy has come; true once it is to stop.
    bool stopAsked()
    {
        if (stop || !between || (sinceAsked.isValid() && sinceAsked.elapsed() < 4))
            return stop;
        sinceAsked.start();
        if (!between(done, total))
            stop = true;
        return stop;
    }
};

int stopRequested(void *work)
{
    return static_cast<Work *>(work)->stop ? 1 : 0;
}

// The progress handler of the thread that copies: it also tells between.
int copyStopRequested(void *work)
{
    return static_cast<Work *>(work)->stopAsked() ? 1 : 0;
}

// Copies the database's pages into target through SQLite's online backup,
// all from one read transaction: every page comes from one moment of the
// database, and with the write-ahead log a save of another window or
// program goes on meanwhile, however slowly target takes the pages. The
// copy is then made a plain file of its own (no log beside it).
void copyPages(const QString &database, const QString &target, Work &work)
{
    Connection source;
    int rc = source.open(database, SQLITE_OPEN_READWRITE);
    if (rc == SQLITE_OK) {
        // A file the program has not opened yet (new, or just restored) is
        // put into the log's mode first, so that this long read holds up no
        // writer either (a file on read-only media stays as it is). Closing
        // this connection last writes the log back and removes it.
        source.exec("PRAGMA journal_mode=WAL");
        rc = source.exec("BEGIN; SELECT count(*) FROM sqlite_master;");
    }
    if (rc != SQLITE_OK) {
        work.why = QStringLiteral("بانک اطلاعاتي %1 خوانده نشد: %2").arg(isolated(database), sqliteReason(source.db, rc));
        return;
    }
    const qint64 pageSize = source.text(QStringLiteral("PRAGMA page_size")).toLongLong();

    Connection copy;
    rc = copy.open(target, SQLITE_OPEN_READWRITE, WrittenFile::vfs());
    // The copy is a temporary file until it is checked: nothing to journal,
    // and one flush to the disk at the end instead of one per step.
    if (rc == SQLITE_OK)
        rc = copy.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    sqlite3_backup *backup = rc == SQLITE_OK ? sqlite3_backup_init(copy.db, "main", source.db, "main") : nullptr;
    if (!backup) {
        work.why = sqliteReason(copy.db, rc == SQLITE_OK ? sqlite3_errcode(copy.db) : rc);
        return;
    }
#ifdef Q_OS_LINUX
    // The disk is handed what is copied as the copy goes on, so the flush at
    // the end has little left: a flush of the whole file at once would hold
    // up the clinic's own saves, which wait for the same disk.
    const int descriptor = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
    qint64 sentToDisk = 0;
#endif
    do {
        if (work.stopAsked())
            break;
        rc = sqlite3_backup_step(backup, 1024);
        const qint64 pages = sqlite3_backup_pagecount(backup);
        work.total = pages * pageSize;
        work.done = (pages - sqlite3_backup_remaining(backup)) * pageSize;
#ifdef Q_OS_LINUX
        if (work.flush && descriptor >= 0 && work.done - sentToDisk >= 8 * 1024 * 1024) {
            ::sync_file_range(descriptor, sentToDisk, work.done - sentToDisk, SYNC_FILE_RANGE_WRITE);
            sentToDisk = work.done;
        }
#endif
    } while (rc == SQLITE_OK);
#ifdef Q_OS_LINUX
    if (descriptor >= 0)
        ::close(descriptor);
#endif
    sqlite3_backup_finish(backup);
    source.exec("ROLLBACK");
    source.close();
    if (work.stop)
        return;
    if (rc != SQLITE_DONE) {
        work.why = sqliteReason(copy.db, rc);
        return;
    }
    // The pages carry the database's mark of the write-ahead log; the copy
    // was written as a plain rollback-journal file (WrittenFile), to be
    // read alone.
    rc = WrittenFile::flush(copy.db);
    if (rc != SQLITE_OK) {
        work.why = sqliteReason(nullptr, rc);
        return;
    }
    copy.close();
    work.ok = true;
}

// Builds the database to restore: the program's own empty database at
// staged receives the rows of the backup's tables, column by column, the
// hidden key kept. Nothing else of the backup's schema is read, and the
// backup is opened read-only with its schema untrusted, so nothing written
// into it runs.
void copyRows(const QString &backup, const QString &staged, Work &work)
{
    Connection db;
    int rc = db.open(staged, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, WrittenFile::vfs());
    if (rc == SQLITE_OK) {
        sqlite3_progress_handler(db.db, 20000, copyStopRequested, &work);
        // A half-built file is removed, never used: no journal, and one
        // flush at the end.
        rc = db.exec("PRAGMA trusted_schema=OFF; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    }
    if (rc == SQLITE_OK) {
        // Read-only, so read ahead a megabyte at a time (WrittenFile).
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(backup).absoluteFilePath()).toEncoded()
                               + QByteArrayLiteral("?mode=ro");
        sqlite3_stmt *attach = nullptr;
        rc = sqlite3_prepare_v2(db.db, "ATTACH DATABASE ? AS backup", -1, &attach, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(attach, 1, uri.constData(), int(uri.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(attach) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.db);
        }
        sqlite3_finalize(attach);
    }
    // Every table the program made in the new database receives the
    // backup's rows where the backup has that table (the recycle bin too; a
    // backup of an earlier version has none, and the highest code given is
    // settled after the copy): the schema check let in only the program's
    // own tables and columns. The rows replace the
    // first contents (the questionnaire's items); the record of schema steps
    // stays the new database's own.
    QStringList tables;
    if (rc == SQLITE_OK)
        tables = db.texts(QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' "
                                         "AND name NOT LIKE 'sqlite%' AND name <> 'schema_version' ORDER BY rootpage"),
                          {}, &rc);
    if (rc == SQLITE_OK)
        rc = db.exec("BEGIN");
    auto quoted = [](QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    for (const QString &table : std::as_const(tables)) {
        if (rc != SQLITE_OK)
            break;
        const QString columnsOf = QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2)");
        const QStringList columns = db.texts(columnsOf, {table, QStringLiteral("main")}, &rc);
        const QStringList theirs = rc == SQLITE_OK ? db.texts(columnsOf, {table, QStringLiteral("backup")}, &rc) : QStringList();
        if (rc != SQLITE_OK)
            break;
        if (theirs.isEmpty())
            continue; // a table this program has and the backup's does not
        // The trail of who did what is the clinic's, not the backup's: the
        // replaced database's log is carried over after the copy.
        if (table == QLatin1String("AuditLog"))
            continue;
        const QString name = quoted(table);
        QString sql = QStringLiteral("DELETE FROM main.%1; ").arg(name);
        if (theirs == columns) {
            // Columns in the same order: SQLite copies the records and
            // their index entries whole, without taking them apart.
            sql += QStringLiteral("INSERT INTO main.%1 SELECT * FROM backup.%1").arg(name);
        } else {
            QStringList list;
            for (const QString &c : columns)
                list << quoted(c);
            sql += QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM backup.%1").arg(name, list.join(QLatin1Char(',')));
        }
        rc = db.exec(sql.toUtf8().constData());
    }
    if (rc == SQLITE_OK)
        rc = db.exec("COMMIT");
    if (work.stop)
        return;
    if (rc != SQLITE_OK) {
        const int primary = rc & 0xff;
        work.damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_CONSTRAINT
                       || primary == SQLITE_MISMATCH || primary == SQLITE_ERROR;
        work.why = sqliteReason(db.db, rc);
        return;
    }
    db.exec("DETACH DATABASE backup");
    rc = WrittenFile::flush(db.db);
    if (rc != SQLITE_OK) {
        work.why = sqliteReason(nullptr, rc);
        return;
    }
    db.close();
    QFile file(staged);
    if (!file.open(QIODevice::ReadWrite) || !syncToDisk(file)) {
        work.why = file.errorString();
        return;
    }
    work.ok = true;
}

// SQLite's integrity check of a file that is only read, its schema
// untrusted. Run beside copyRows: the rows and index entries the restore
// takes from the backup are whole, so the database SQLite builds of them is.
void checkWhole(const QString &file, Work &work, bool *ok, QString *why)
{
    Connection db;
    int rc = db.open(file, SQLITE_OPEN_READONLY, WrittenFile::vfs());
    if (rc == SQLITE_OK) {
        sqlite3_progress_handler(db.db, 20000, stopRequested, &work);
        rc = db.exec("PRAGMA trusted_schema=OFF");
    }
    const QString found = rc == SQLITE_OK ? db.text(QStringLiteral("PRAGMA integrity_check"), &rc) : QString();
    *ok = rc == SQLITE_OK && found == QLatin1String("ok");
    if (!*ok)
        *why = rc != SQLITE_OK ? sqliteReason(db.db, rc) : found;
}

} // namespace

void removeLeftovers(const QString &folder)
{
    // ".Velstore.skn.4242.restoring", ".x.mdbB.4242.Ab12Cd.part" and the
    // SQLite files beside them.
    static const QRegularExpression ours(
        QStringLiteral("^\\..+\\.(\\d+)\\.(restoring|[A-Za-z0-9]{6}\\.part)(-journal|-wal|-shm)?$"));
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = ours.match(name);
        if (m.hasMatch() && processIsGone(m.captured(1).toLongLong()))
            QFile::remove(dir.filePath(name));
    }
}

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

    // The copy goes chunk by chunk, between asked before each chunk; the
    // disk sees whole blocks of chunks, as a large file needs.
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
    runFinishing(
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
                          "%1")
        .arg(PersianText::isolated(QStringLiteral("pg_restore --clean --if-exists --single-transaction -d ") + name
                                   + QStringLiteral(" FILE")));
}

namespace {

QString &toolFolder()
{
    static QString folder;
    return folder;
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
#ifdef Q_OS_LINUX
    // The client program ends with this one: a killed backup leaves no
    // pg_dump writing on, to a file nobody will rename.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
#endif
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
                                       QStringLiteral("theme"), QStringLiteral("schema_version"),
                                       QStringLiteral("binide"), QStringLiteral("binpsps"),
                                       QStringLiteral("binanswer"), QStringLiteral("codemark")};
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
                                    QStringLiteral("--dbname=")
                                        + DatabaseSettings::connectionString(choice, QStringLiteral("Velora-72 backup"))},
                                   between, temporary.fileName());
    if (dumped.stopped)
        return fail(error, QStringLiteral("پشتيبان گيري متوقف شد"));
    if (!dumped.ran)
        return fail(error, QStringLiteral("برنامه %1 اجرا نشد: %2").arg(dump, dumped.startError));
    if (dumped.exitCode != 0)
        return fail(error, QStringLiteral("pg_dump از سرور %1 نسخه پشتيبان نگرفت:\n%2")
                               .arg(PersianText::isolated(DatabaseSettings::serverName(choice)),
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
    runFinishing([&] { synced = syncToDisk(out); }, between, 0);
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

QString &serverToolFolder()
{
    return toolFolder();
}

void setServerToolFolder(const QString &folder)
{
    toolFolder() = folder;
}

namespace {

// Set while backupWorkCopy runs on this thread: its copy is read once and
// removed, so it is checked but not flushed to the disk.
thread_local bool workCopy = false;

} // namespace

bool backupWorkCopy(const QString &database, const QString &target, const Between &between, QString *error)
{
    workCopy = true;
    const bool ok = backupDatabase(database, target, between, error);
    workCopy = false;
    return ok;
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
    // What a killed backup left beside its target goes before this one adds to it.
    removeLeftovers(QFileInfo(target).absolutePath());
    QTemporaryFile temporary;
    QString why;
    if (!prepareTemporaryBeside(target, &temporary, &why))
        return fail(error, backupFailed(target, why));
    const QString copy = temporary.fileName();
    Work work;
    work.flush = !workCopy;
    work.between = between;
    copyPages(database, copy, work);
    if (work.stop) {
        removeWithSideFiles(copy);
        return fail(error, QStringLiteral("پشتيبان گيري متوقف شد"));
    }
    if (!work.ok) {
        removeWithSideFiles(copy);
        return fail(error, backupFailed(target, work.why));
    }
    // The flush to the disk and the integrity check of what was written
    // read and write different things: they run side by side.
    QFile out(copy);
    if (!out.open(QIODevice::ReadWrite))
        return fail(error, backupFailed(target, out.errorString()));
    const bool flush = work.flush;
    bool synced = false;
    bool checked = false;
    QString syncError, checkError;
    runFinishing(
        [&] {
            std::thread check([&] { checked = checkDatabaseCopy(copy, &checkError); });
            synced = flush ? syncToDisk(out, &syncError) : true;
            check.join();
        },
        between, work.total);
    out.close();
    if (!synced)
        return fail(error, backupFailed(target, syncError));
    if (!checked)
        return fail(error, backupFailed(target, checkError));

    // An overwritten backup keeps its owner and mode; a new one is owner-only.
    const FileWrite::Output before = FileWrite::existing(target);
    if (!renameOver(copy, target, &why))
        return fail(error, backupFailed(target, why));
    temporary.setAutoRemove(false);
    FileWrite::keepModeAndOwner(target, before);
    return true;
}

namespace {

// Whether the file's schema is the program's own main database (see
// Database::foreignSchema), read without trusting anything written in it.
bool acceptableSchema(const QString &file, QString *error)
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
    const QString foreign = Database::foreignSchema(look.db(), true);
    if (!foreign.isEmpty())
        return fail(error, refused + QStringLiteral("(%1)").arg(foreign));
    QSqlQuery q(look.db());
    // A file a newer program has built further would lose what this one does not know.
    if (look.db().tables().contains(QStringLiteral("schema_version"), Qt::CaseInsensitive)
        && q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) && q.next()
        && q.value(0).toInt() > Database::schemaVersion())
        return fail(error, refused + QStringLiteral("(نسخه جديدتري از برنامه آن را ساخته است؛ برنامه را به روز کنيد)"));
    q.finish();
    return true;
}

// The reason a file could not be made in a folder: a full disk in the
// system's words.
QString folderReason(const QString &folder, const QString &why)
{
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.bytesAvailable() < 1024 * 1024)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    return why;
}

} // namespace

bool isMainDatabase(const QString &file, QString *error)
{
    if (!acceptableSchema(file, error))
        return false;
    Look look(file);
    QString why;
    if (!look.isOpen() || !look.integrityOk(&why))
        return fail(error, QStringLiteral("فايل انتخاب شده نسخه پشتيبان اين برنامه نيست و بازيابي نشد:\n%1\n"
                                          "(فايل آسيب ديده است: %2)")
                               .arg(file, look.isOpen() ? why : look.error()));
    return true;
}

QString keptName(const QString &database, const QDateTime &when, int copy)
{
    const QFileInfo info(database);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
           + QStringLiteral("-before-restore-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"))
           + (copy > 1 ? QStringLiteral("-%1").arg(copy) : QString())
           + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
}

RestoreResult releaseConnections(const QString &database, QString *error)
{
    // A window that still reads or writes the database would go on writing
    // into a file that is no longer the database: refuse while one is open.
    if (Database::users(database) > 0) {
        fail(error, QStringLiteral("بانک اطلاعاتي هنوز در پنجره ديگري از برنامه باز است"));
        return RestoreResult::InUse;
    }
    Database::closeAll();
    return RestoreResult::Restored;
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
    // Only the program's own tables are taken from the file, so only a
    // file that holds them, and nothing else, is accepted.
    if (!acceptableSchema(backup, error))
        return RestoreResult::NotAMainDatabase;
    // The program's own connections belong to the GUI thread: off it, the
    // caller released them there before handing the restore over.
    if (BackgroundJob::onGuiThread()) {
        const RestoreResult released = releaseConnections(database, error);
        if (released != RestoreResult::Restored)
            return released;
    }
    removeLeftovers(QFileInfo(database).absolutePath());

    // The database to put in place is built by the program itself, with
    // the backup's rows, beside the database, so that the last step is a
    // rename on one disk.
    const QString staged = stagedRestoreName(database);
    removeWithSideFiles(staged);
    QString why;
    if (!Database::createMain(staged, &why)) {
        removeWithSideFiles(staged);
        fail(error, restoreFailed(database, folderReason(QFileInfo(database).absolutePath(), why)));
        return RestoreResult::Failed;
    }
    Work work;
    work.total = QFileInfo(backup).size();
    bool whole = false;
    QString damage;
    // The restore's progress is the size of the database being built.
    work.between = [&](qint64, qint64 total) {
        return !between || between(qMin(QFileInfo(staged).size(), total), total);
    };
    // The integrity check of the backup runs beside the copy of its rows:
    // both only read it.
    std::thread check([&] { checkWhole(backup, work, &whole, &damage); });
    copyRows(backup, staged, work);
    check.join();
    if (work.ok && !whole) {
        work.ok = false;
        work.damaged = true;
        work.why = damage;
    }
    // No code given before, by the backup's clinic or since, is proposed again.
    if (work.ok && !work.stop && !CodeMark::carryInto(staged, {backup, database}, &work.why))
        work.ok = false;
    // An older file's second answer record under one code is put aside at the first open.
    if (work.ok && !work.stop && !Database::settleAnswerRecordsAtFirstOpen(staged, &work.why))
        work.ok = false;
    const bool finished = !work.stop;
    if (!finished || !work.ok) {
        removeWithSideFiles(staged);
        if (!finished) {
            fail(error, QStringLiteral("بازگرداني متوقف شد"));
            return RestoreResult::Failed;
        }
        if (work.damaged) {
            fail(error, QStringLiteral("فايل انتخاب شده نسخه پشتيبان اين برنامه نيست و بازيابي نشد:\n%1\n"
                                       "(فايل آسيب ديده است: %2)")
                            .arg(backup, work.why));
            return RestoreResult::NotAMainDatabase;
        }
        fail(error, restoreFailed(database, work.why));
        return RestoreResult::Failed;
    }

    // The trail of what was done to the records stays with the database in
    // use, not with the backup: whatever the backup held, nothing recorded
    // until now is lost by restoring it.
    if (QFileInfo::exists(database) && !AuditLog::carryOver(database, staged, &why)) {
        removeWithSideFiles(staged);
        fail(error, restoreFailed(database, why));
        return RestoreResult::Failed;
    }

    // The database is held for the swap: its log is written into the file
    // and removed (so no log of the old file is ever read into the new one),
    // and an exclusive lock keeps every other program out until the new
    // file bears the name. A program that still has it open refuses this.
    const bool exists = QFileInfo::exists(database);
    Connection holder;
    if (exists) {
        int rc = holder.open(database, SQLITE_OPEN_READWRITE);
        if (rc == SQLITE_OK)
            sqlite3_busy_timeout(holder.db, 2000);
        const QString mode = rc == SQLITE_OK ? holder.text(QStringLiteral("PRAGMA journal_mode=DELETE"), &rc) : QString();
        if (rc == SQLITE_OK && mode == QLatin1String("delete"))
            rc = holder.exec("BEGIN EXCLUSIVE");
        if (rc != SQLITE_OK || mode != QLatin1String("delete")) {
            const QString reason = sqliteReason(holder.db, rc);
            removeWithSideFiles(staged);
            if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
                fail(error, QStringLiteral("بانک اطلاعاتي در برنامه ديگري باز است؛ آن را ببنديد و دوباره امتحان کنيد"));
                return RestoreResult::InUse;
            }
            fail(error, restoreFailed(database, reason));
            return RestoreResult::Failed;
        }
        for (const QString &ending : sideFileEndings()) {
            if (ending != QLatin1String("-shm") && QFileInfo::exists(database + ending)) {
                removeWithSideFiles(staged);
                fail(error, QStringLiteral("بانک اطلاعاتي در حال نوشتن است؛ برنامه را ببنديد و دوباره امتحان کنيد"));
                return RestoreResult::InUse;
            }
        }
    }

    QString kept;
    if (exists) {
        const QDateTime now = QDateTime::currentDateTime();
        kept = keptName(database, now);
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = keptName(database, now, n);
        // A second name for the very same file: the old database survives
        // the rename below untouched, without copying its bytes.
        std::error_code ec;
        std::filesystem::create_hard_link(fsPath(database), fsPath(kept), ec);
        if (ec) {
            std::filesystem::copy_file(fsPath(database), fsPath(kept), ec);
            if (ec) {
                QFile::remove(kept);
                removeWithSideFiles(staged);
                fail(error, restoreFailed(database, QStringLiteral("نسخه اي از بانک اطلاعاتي فعلي نگه داشته نشد: %1")
                                                        .arg(QString::fromLocal8Bit(ec.message().c_str()))));
                return RestoreResult::Failed;
            }
        }
        FileWrite::makeOwnerOnly(kept);
    }
    if (!renameOver(staged, database, &why)) {
        removeWithSideFiles(staged);
        if (!kept.isEmpty())
            QFile::remove(kept);
        fail(error, restoreFailed(database, why));
        return RestoreResult::Failed;
    }
    holder.exec("ROLLBACK");
    holder.close();
    FileWrite::makeOwnerOnly(database);
    if (keptAs)
        *keptAs = kept;
    return RestoreResult::Restored;
}

QString temporaryNameTemplate(const QString &target)
{
    return temporaryBesideTemplate(target);
}

} // namespace Backup
