#include "core/Backup.h"

#include "core/AuditLog.h"
#include "core/BackgroundJob.h"
#include "core/CodeMark.h"
#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/FileWrite.h"
#include "core/PersianText.h"
#include "core/PrivateConnection.h"
#include "platform/ChildProcess.h"
#include "platform/SystemFile.h"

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

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <system_error>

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

// A private read-only connection to a database file for one look at it.
class Look
{
public:
    // path: a file's path, or a held file's URI (uri true).
    // Nothing written in the file's schema runs while it is looked at.
    explicit Look(const QString &path, bool uri = false) : m_own(QStringLiteral("backup"))
    {
        m_open = m_own.openFile(path,
                                QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                    + (uri ? QStringLiteral(";QSQLITE_OPEN_URI") : QString()),
                                &m_error, true);
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_own.db(); }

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
    Database::PrivateConnection m_own;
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
// A held file (below) has none: it is never in write-ahead-log mode.
bool hasShm(sqlite3_file *f)
{
    return real(f)->pMethods->iVersion >= 2 && real(f)->pMethods->xShmMap;
}

int shmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return hasShm(f) ? real(f)->pMethods->xShmMap(real(f), region, size, extend, out) : SQLITE_IOERR_SHMMAP;
}

int shmLock(sqlite3_file *f, int offset, int n, int flags)
{
    dropReadAhead(reinterpret_cast<File *>(f));
    return hasShm(f) ? real(f)->pMethods->xShmLock(real(f), offset, n, flags) : SQLITE_IOERR_SHMLOCK;
}

void shmBarrier(sqlite3_file *f)
{
    if (hasShm(f))
        real(f)->pMethods->xShmBarrier(real(f));
}

int shmUnmap(sqlite3_file *f, int deleteFlag)
{
    return hasShm(f) ? real(f)->pMethods->xShmUnmap(real(f), deleteFlag) : SQLITE_OK;
}

// Files held open by the program, read and written by SQLite through their
// descriptors under a name of their own ("/velora-held/7") instead of by
// path: the file written is then the file checked and renamed, whatever is
// done to its name meanwhile, and a file with no name at all (the opened
// copy of a sealed backup) can be read as a database. Nobody else writes
// such a file while SQLite has it, so it takes no locks; one opened
// read-only is declared immutable.
namespace Held {

constexpr char Prefix[] = "/velora-held/";

std::mutex mutex;
std::map<std::string, int> &files()
{
    static std::map<std::string, int> held;
    return held;
}

bool isHeldName(const char *name)
{
    return name && std::strncmp(name, Prefix, sizeof Prefix - 1) == 0;
}

int descriptorOf(const char *name)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = files().find(name);
    return found == files().end() ? -1 : found->second;
}

struct Io
{
    sqlite3_file base;
    int fd;
    bool readOnly;
};

int ioClose(sqlite3_file *f)
{
    SystemFile::closeFile(reinterpret_cast<Io *>(f)->fd);
    return SQLITE_OK;
}

int ioRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    char *to = static_cast<char *>(buffer);
    const qint64 got = SystemFile::readAt(reinterpret_cast<Io *>(f)->fd, to, amount, offset);
    if (got < 0)
        return SQLITE_IOERR_READ;
    if (got < amount) {
        std::memset(to + got, 0, size_t(amount - got));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int ioWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (SystemFile::writeAt(reinterpret_cast<Io *>(f)->fd, static_cast<const char *>(buffer), amount, offset))
        return SQLITE_OK;
    return SystemFile::isDiskFull(SystemFile::lastErrorCode()) ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

int ioTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return SystemFile::truncate(reinterpret_cast<Io *>(f)->fd, size) ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int ioSync(sqlite3_file *f, int)
{
    return SystemFile::syncFile(reinterpret_cast<Io *>(f)->fd) ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

int ioFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    const SystemFile::Status st = SystemFile::statusOf(reinterpret_cast<Io *>(f)->fd);
    if (!st.ok())
        return SQLITE_IOERR_FSTAT;
    *size = st.size;
    return SQLITE_OK;
}

int ioLock(sqlite3_file *, int) { return SQLITE_OK; }
int ioCheckReservedLock(sqlite3_file *, int *out)
{
    *out = 0;
    return SQLITE_OK;
}
int ioFileControl(sqlite3_file *, int, void *) { return SQLITE_NOTFOUND; }
int ioSectorSize(sqlite3_file *) { return 4096; }
int ioDeviceCharacteristics(sqlite3_file *f)
{
    return reinterpret_cast<Io *>(f)->readOnly ? SQLITE_IOCAP_IMMUTABLE : SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

const sqlite3_io_methods ioMethods = {1, ioClose, ioRead, ioWrite, ioTruncate, ioSync, ioFileSize, ioLock, ioLock,
                                      ioCheckReservedLock, ioFileControl, ioSectorSize, ioDeviceCharacteristics,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Opens the held file behind name into f (room for an Io), on a
// descriptor of its own.
int open(const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    const int held = descriptorOf(name);
    if (held < 0)
        return SQLITE_CANTOPEN;
    Io *io = reinterpret_cast<Io *>(f);
    io->fd = SystemFile::duplicate(held);
    if (io->fd < 0)
        return SQLITE_CANTOPEN;
    io->readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
    io->base.pMethods = &ioMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

} // namespace Held


// Version 2: no memory mapping, so every read comes through here.
const sqlite3_io_methods methods = {2, closeFile, read, write, truncate, sync, fileSize, lock, unlock,
                                    checkReservedLock, fileControl, sectorSize, deviceCharacteristics,
                                    shmMap, shmLock, shmBarrier, shmUnmap, nullptr, nullptr};

int realSize()
{
    return std::max(systemVfs->szOsFile, int(sizeof(Held::Io)));
}

int openFile(sqlite3_vfs *, const char *name, sqlite3_file *sf, int flags, int *outFlags)
{
    File *f = reinterpret_cast<File *>(sf);
    std::memset(f, 0, sizeof(File));
    f->real = static_cast<sqlite3_file *>(sqlite3_malloc(realSize()));
    if (!f->real)
        return SQLITE_NOMEM;
    std::memset(f->real, 0, size_t(realSize()));
    const int rc = Held::isHeldName(name) ? Held::open(name, f->real, flags, outFlags)
                                          : systemVfs->xOpen(systemVfs, name, f->real, flags, outFlags);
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
        // A held file's name is its own full name; it has no journal or
        // log beside it, and nothing of it is removed by name.
        gathered.xFullPathname = [](sqlite3_vfs *, const char *name, int size, char *out) {
            if (!Held::isHeldName(name))
                return systemVfs->xFullPathname(systemVfs, name, size, out);
            sqlite3_snprintf(size, out, "%s", name);
            return SQLITE_OK;
        };
        gathered.xAccess = [](sqlite3_vfs *, const char *name, int flags, int *out) {
            if (!Held::isHeldName(name))
                return systemVfs->xAccess(systemVfs, name, flags, out);
            *out = 0;
            return SQLITE_OK;
        };
        gathered.xDelete = [](sqlite3_vfs *, const char *name, int syncDir) {
            if (!Held::isHeldName(name))
                return systemVfs->xDelete(systemVfs, name, syncDir);
            return SQLITE_OK;
        };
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

// A descriptor SQLite may open for as long as this object lives, under
// name(); a URI that opens it through Qt's SQLite driver too.
class HeldName
{
public:
    explicit HeldName(int fd)
    {
        WrittenFile::vfs();
        static std::atomic<int> next{0};
        m_name = std::string(WrittenFile::Held::Prefix) + std::to_string(++next);
        std::lock_guard<std::mutex> lock(WrittenFile::Held::mutex);
        WrittenFile::Held::files()[m_name] = fd;
    }
    ~HeldName()
    {
        std::lock_guard<std::mutex> lock(WrittenFile::Held::mutex);
        WrittenFile::Held::files().erase(m_name);
    }
    HeldName(const HeldName &) = delete;
    HeldName &operator=(const HeldName &) = delete;
    QString name() const { return QString::fromStdString(m_name); }
    QString uri(bool readOnly) const
    {
        return QStringLiteral("file:%1?vfs=%2%3")
            .arg(name(), QLatin1String(WrittenFile::VfsName),
                 readOnly ? QStringLiteral("&mode=ro&immutable=1") : QString());
    }

private:
    std::string m_name;
};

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

// The copy's integrity check, and that it is this program's database with
// every row of the moment copied: an empty or foreign file passes SQLite's
// integrity check too.
bool checkDatabaseCopy(const QString &uri, const QMap<QString, qint64> &rows, QString *error)
{
    Look look(uri, true);
    QString why;
    if (!look.isOpen()) {
        why = look.error();
    } else if (look.integrityOk(&why)) {
        QSqlQuery q(look.db());
        q.setForwardOnly(true);
        if (!rows.contains(QStringLiteral("IDE")))
            why = QStringLiteral("جدول IDE در آن نيست");
        for (auto it = rows.cbegin(); why.isEmpty() && it != rows.cend(); ++it) {
            const QString table = QLatin1Char('"') + QString(it.key()).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                                  + QLatin1Char('"');
            if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) || !q.next())
                why = q.lastError().text();
            else if (q.value(0).toLongLong() != it.value())
                why = QStringLiteral("جدول %1 در نسخه %2 سطر دارد و در بانک اطلاعاتي %3")
                          .arg(it.key()).arg(q.value(0).toLongLong()).arg(it.value());
            q.finish();
        }
        if (why.isEmpty())
            return true;
    }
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
    int descriptor = -1;    // of the file written, for handing the disk what is copied
    QMap<QString, qint64> rows;   // of each table, at the moment copied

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
    // The disk is handed what is copied as the copy goes on, so the flush at
    // the end has little left: a flush of the whole file at once would hold
    // up the clinic's own saves, which wait for the same disk.
    const int descriptor = work.descriptor;
    qint64 sentToDisk = 0;
    do {
        if (work.stopAsked())
            break;
        rc = sqlite3_backup_step(backup, 1024);
        const qint64 pages = sqlite3_backup_pagecount(backup);
        work.total = pages * pageSize;
        work.done = (pages - sqlite3_backup_remaining(backup)) * pageSize;
        if (work.flush && descriptor >= 0 && work.done - sentToDisk >= 8 * 1024 * 1024) {
            SystemFile::startWriting(descriptor, sentToDisk, work.done - sentToDisk);
            sentToDisk = work.done;
        }
    } while (rc == SQLITE_OK);
    sqlite3_backup_finish(backup);
    // The rows of the moment copied, table by table, still in the same read
    // transaction: what the copy is checked against before it is trusted.
    if (rc == SQLITE_DONE && !work.stop) {
        int listed = SQLITE_OK;
        const QStringList tables = source.texts(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                               "AND name NOT LIKE 'sqlite%'"),
                                                {}, &listed);
        for (const QString &table : tables) {
            if (listed != SQLITE_OK)
                break;
            const QString count = source.text(QStringLiteral("SELECT count(*) FROM \"%1\"")
                                                  .arg(QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""))),
                                              &listed);
            work.rows.insert(table, count.toLongLong());
        }
        if (listed != SQLITE_OK) {
            source.exec("ROLLBACK");
            work.why = sqliteReason(source.db, listed);
            return;
        }
    }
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
void copyRows(const QString &backupUri, const QString &staged, Work &work)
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
        const QByteArray uri = backupUri.toUtf8();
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
    // Sent to the disk with the rest when the file is put in place.
    db.close();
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
    FileWrite::removeLeftovers(folder);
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
// output: a descriptor the program writes its standard output into (the
// dump, straight into the file that is renamed later), input: one it reads
// its standard input from, from the start; -1 for neither.
ToolRun runTool(const QString &program, const QStringList &arguments, const Between &between, int output = -1,
                int input = -1)
{
    ToolRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (output >= 0)
        process.setStandardOutputFile(QProcess::nullDevice());
    ChildProcess::prepare(process, output, input);
    process.start();
    if (!process.waitForStarted(30000)) {
        run.startError = process.errorString();
        process.kill();
        process.waitForFinished(5000);
        ChildProcess::finished(process);
        return run;
    }
    ChildProcess::started(process);
    run.ran = true;
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(between ? 15 : -1)) {
        if (process.state() == QProcess::NotRunning)
            break;
        const qint64 written = output >= 0 ? SystemFile::statusOf(output).size : 0;
        if (between && !between(written, 0)) {
            process.kill();
            process.waitForFinished(-1);
            ChildProcess::finished(process);
            run.stopped = true;
            return run;
        }
    }
    ChildProcess::finished(process);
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

    // The dump holds every record in the clear: owner-only, whatever the
    // file it replaces allowed.
    FileWrite::PendingFile out;
    QString why;
    if (!out.create(target, &why))
        return fail(error, backupFailed(target, why));
    if (!out.makeOwnerOnly())
        return fail(error, backupFailed(target, SystemFile::lastError()));

    const ToolRun dumped = runTool(dump,
                                   {QStringLiteral("-Fc"), QStringLiteral("--no-password"),
                                    QStringLiteral("--dbname=")
                                        + DatabaseSettings::connectionString(choice, QStringLiteral("Velora-72 backup"))},
                                   between, out.descriptor());
    if (dumped.stopped)
        return fail(error, QStringLiteral("پشتيبان گيري متوقف شد"));
    if (!dumped.ran)
        return fail(error, QStringLiteral("برنامه %1 اجرا نشد: %2").arg(dump, dumped.startError));
    if (dumped.exitCode != 0)
        return fail(error, QStringLiteral("pg_dump از سرور %1 نسخه پشتيبان نگرفت:\n%2")
                               .arg(PersianText::isolated(DatabaseSettings::serverName(choice)),
                                    toolWords(dumped)));

    // pg_restore reads back the very file written, from its descriptor.
    const ToolRun listed = runTool(restore, {QStringLiteral("--list")}, between, -1, out.descriptor());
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

    bool synced = false;
    runFinishing([&] { synced = out.sync(&why); }, between, 0);
    if (!synced || !out.commit(&why, false))
        return fail(error, backupFailed(target, why));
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

// Copies the database into the file held open as fd and checks what was
// written (SQLite's integrity check, and every table's rows against the
// moment copied). flush: sent to the disk too. The caller puts the file in
// place. target names the backup in messages.
bool copyInto(const QString &database, int fd, bool flush, const Between &between, const QString &target,
              QString *error)
{
    HeldName held(fd);
    Work work;
    work.flush = flush;
    work.between = between;
    work.descriptor = fd;
    copyPages(database, held.name(), work);
    if (work.stop)
        return fail(error, QStringLiteral("پشتيبان گيري متوقف شد"));
    if (!work.ok)
        return fail(error, backupFailed(target, work.why));
    // The flush to the disk and the check of what was written read and
    // write different things: they run side by side.
    bool synced = !flush;
    bool checked = false;
    QString syncError, checkError;
    runFinishing(
        [&] {
            std::thread check([&] { checked = checkDatabaseCopy(held.uri(true), work.rows, &checkError); });
            if (flush) {
                synced = SystemFile::syncFile(fd);
                if (!synced)
                    syncError = SystemFile::lastError();
            }
            check.join();
        },
        between, work.total);
    if (!synced)
        return fail(error, backupFailed(target, syncError));
    if (!checked)
        return fail(error, backupFailed(target, checkError));
    return true;
}

} // namespace

bool backupInto(const QString &database, int descriptor, const Between &between, QString *error)
{
    if (!QFileInfo(database).isFile())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(database));
    return copyInto(database, descriptor, false, between, database, error);
}

bool backupDatabase(const QString &database, const QString &target, const Between &between, QString *error)
{
    // The file the copy lands in as the file system sees it: never one of
    // the program's own, however the path reaches it.
    const FileWrite::Output output = FileWrite::resolveOutput(target);
    if (!output.ok())
        return fail(error, output.refusal);
    if (QFileInfo(database).absoluteFilePath() == QFileInfo(output.path).absoluteFilePath())
        return fail(error, QStringLiteral("نسخه پشتيبان نمي تواند روي خود بانک اطلاعاتي نوشته شود"));
    if (Database::isOnServer(database))
        return backupServer(output.path, between, error);
    if (!QFileInfo(database).isFile())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(database));
    // What a killed backup left beside its target goes before this one adds to it.
    removeLeftovers(QFileInfo(output.path).absolutePath());
    // The folder is held from here to the rename, the copy written into
    // the file made there and never opened again by name.
    FileWrite::PendingFile out;
    QString why;
    if (!out.create(output.path, &why))
        return fail(error, backupFailed(target, why));
    if (!copyInto(database, out.descriptor(), true, between, target, error))
        return false;
    if (!out.commit(&why, false))
        return fail(error, backupFailed(target, why));
    return true;
}

namespace {

// Whether the file's schema is the program's own main database (see
// Database::foreignSchema), read without trusting anything written in it.
// file: the held backup; shown names it in messages.
bool acceptableSchema(int fd, const HeldName &file, const QString &shown, QString *error)
{
    const QString refused = QStringLiteral("فايل انتخاب شده نسخه پشتيبان اين برنامه نيست و بازيابي نشد:\n%1\n").arg(shown);
    // Every SQLite file starts with these sixteen bytes; anything else is
    // refused before a database engine is even asked.
    char magic[16];
    if (SystemFile::readAt(fd, magic, sizeof magic, 0) != qint64(sizeof magic)
        || std::memcmp(magic, "SQLite format 3\0", 16) != 0)
        return fail(error, refused + QStringLiteral("(اين فايل بانک اطلاعاتي نيست)"));

    Look look(file.uri(true), true);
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

// A file chosen to be read (a backup), opened once: every check and the
// copy read this descriptor, so the file checked is the file restored.
int openToRead(const QString &file, QString *error)
{
    const int fd = SystemFile::openForReading(file);
    const QString why = fd < 0 ? SystemFile::lastError() : QString();
    if (fd < 0 || SystemFile::statusOf(fd).kind != SystemFile::Kind::Regular) {
        SystemFile::closeFile(fd);
        fail(error, QStringLiteral("فايل %1 باز نشد: %2").arg(isolated(file), fd < 0 ? why : QStringLiteral("فايل معمولي نيست")));
        return -1;
    }
    return fd;
}

struct Descriptor
{
    int fd;
    ~Descriptor() { SystemFile::closeFile(fd); }
};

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

bool isMainDatabase(int descriptor, const QString &shown, QString *error)
{
    HeldName held(descriptor);
    if (!acceptableSchema(descriptor, held, shown, error))
        return false;
    Look look(held.uri(true), true);
    QString why;
    if (!look.isOpen() || !look.integrityOk(&why))
        return fail(error, QStringLiteral("فايل انتخاب شده نسخه پشتيبان اين برنامه نيست و بازيابي نشد:\n%1\n"
                                          "(فايل آسيب ديده است: %2)")
                               .arg(shown, look.isOpen() ? why : look.error()));
    return true;
}

bool isMainDatabase(const QString &file, QString *error)
{
    const Descriptor in{openToRead(file, error)};
    return in.fd >= 0 && isMainDatabase(in.fd, file, error);
}

int examineeCount(const QString &file, QString *error)
{
    if (!QFileInfo(file).isFile()) {
        fail(error, QStringLiteral("فايل پيدا نشد: %1").arg(QDir::toNativeSeparators(file)));
        return -1;
    }
    const Look look(file);
    if (!look.isOpen()) {
        fail(error, look.error());
        return -1;
    }
    QSqlQuery q(look.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM IDE")) || !q.next()) {
        fail(error, q.lastError().text());
        return -1;
    }
    return q.value(0).toInt();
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

namespace {

// Carries the replaced database's log (read on from, the connection that
// holds it) into the database being built at staged, row by row, as far as
// it can be read. A damaged page ends the reading: what came before it is
// carried, and *note says in one line what was not. False only when the
// database being built could not take the rows.
bool carryLog(sqlite3 *from, const QString &staged, QString *note, QString *error)
{
    const QStringList columns = Database::fileColumns(QStringLiteral("AuditLog"));
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    const QString list = quoted.join(QLatin1Char(','));
    sqlite3_stmt *read = nullptr;
    int rc = from ? sqlite3_prepare_v2(from,
                                       QStringLiteral("SELECT %1 FROM \"AuditLog\" ORDER BY \"RecNo\"").arg(list).toUtf8().constData(),
                                       -1, &read, nullptr)
                  : SQLITE_NOTADB;
    if (rc != SQLITE_OK) {
        // A database without a log has nothing to carry; one that cannot
        // be read at all is said.
        const bool noLog = from && QString::fromUtf8(sqlite3_errmsg(from)).contains(QLatin1String("no such table"));
        if (!noLog && note)
            *note = QStringLiteral("دفتر رويدادهاي بانک اطلاعاتي پيشين خوانده نشد و منتقل نشد: %1")
                        .arg(from ? sqliteReason(from, rc) : QStringLiteral("فايل آسيب ديده است"));
        sqlite3_finalize(read);
        return true;
    }
    Connection into;
    rc = into.open(staged, SQLITE_OPEN_READWRITE, WrittenFile::vfs());
    if (rc == SQLITE_OK)
        rc = into.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt *write = nullptr;
    if (rc == SQLITE_OK) {
        QStringList marks;
        for (int i = 1; i <= columns.size(); ++i)
            marks << QStringLiteral("?%1").arg(i);
        rc = sqlite3_prepare_v2(into.db,
                                QStringLiteral("INSERT INTO \"AuditLog\" (%1) VALUES (%2)")
                                    .arg(list, marks.join(QLatin1Char(',')))
                                    .toUtf8()
                                    .constData(),
                                -1, &write, nullptr);
    }
    qint64 carried = 0;
    int readRc = SQLITE_OK;
    while (rc == SQLITE_OK && (readRc = sqlite3_step(read)) == SQLITE_ROW) {
        for (int i = 0; i < columns.size(); ++i)
            sqlite3_bind_value(write, i + 1, sqlite3_column_value(read, i));
        rc = sqlite3_step(write) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(into.db);
        sqlite3_reset(write);
        ++carried;
    }
    if (rc == SQLITE_OK && readRc != SQLITE_DONE && note)
        *note = QStringLiteral("از دفتر رويدادهاي بانک اطلاعاتي پيشين %1 سطر منتقل شد و بقيه خوانده نشد: %2")
                    .arg(carried)
                    .arg(sqliteReason(from, readRc));
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    if (rc == SQLITE_OK)
        rc = into.exec("COMMIT");
    if (rc == SQLITE_OK)
        rc = WrittenFile::flush(into.db);
    if (rc != SQLITE_OK)
        return fail(error, QStringLiteral("دفتر رويدادهاي بانک اطلاعاتي فعلي منتقل نشد: %1").arg(sqliteReason(into.db, rc)));
    into.close();
    return true;
}

bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR
           || primary == SQLITE_FORMAT;
}

} // namespace

RestoreResult restoreDatabase(const QString &backup, const QString &database, const Between &between,
                              QString *keptAs, QString *error, QString *notice)
{
    if (keptAs)
        keptAs->clear();
    const Descriptor in{openToRead(backup, error)};
    if (in.fd < 0)
        return RestoreResult::NotAMainDatabase;
    return restoreDatabase(in.fd, backup, database, between, keptAs, error, notice);
}

RestoreResult restoreDatabase(int backupDescriptor, const QString &backup, const QString &database,
                              const Between &between, QString *keptAs, QString *error, QString *notice)
{
    if (keptAs)
        keptAs->clear();
    if (notice)
        notice->clear();
    if (refusedOnServer(database, error))
        return RestoreResult::Failed;
    const SystemFile::Status databaseSt = SystemFile::statusOf(database);
    const bool exists = databaseSt.ok();
    const SystemFile::Status backupSt = SystemFile::statusOf(backupDescriptor);
    if (exists && backupSt.ok() && backupSt.id == databaseSt.id) {
        fail(error, QStringLiteral("فايل انتخاب شده خود بانک اطلاعاتي برنامه است"));
        return RestoreResult::NotAMainDatabase;
    }
    // Only the program's own tables are taken from the file, so only a
    // file that holds them, and nothing else, is accepted.
    const HeldName held(backupDescriptor);
    if (!acceptableSchema(backupDescriptor, held, backup, error))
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
    // the backup's rows, beside the database (in the folder held from here
    // to the rename), so that the last step is a rename on one disk.
    FileWrite::PendingFile staging;
    QString why;
    if (!staging.createForOwn(database, QStringLiteral(".restoring"), &why)) {
        fail(error, restoreFailed(database, folderReason(QFileInfo(database).absolutePath(), why)));
        return RestoreResult::Failed;
    }
    const QString staged = staging.temporaryPath();
    const auto removeStaged = [&] {
        for (const QString &ending : sideFileEndings())
            QFile::remove(staged + ending);
    };
    if (!Database::buildMainInto(staged, &why)) {
        removeStaged();
        fail(error, restoreFailed(database, folderReason(QFileInfo(database).absolutePath(), why)));
        return RestoreResult::Failed;
    }
    Work work;
    work.total = SystemFile::statusOf(backupDescriptor).size;
    bool whole = false;
    QString damage;
    // The restore's progress is the size of the database being built.
    work.between = [&](qint64, qint64 total) {
        return !between || between(qMin(QFileInfo(staged).size(), total), total);
    };
    // The integrity check of the backup runs beside the copy of its rows:
    // both only read it.
    std::thread check([&] { checkWhole(held.name(), work, &whole, &damage); });
    copyRows(held.uri(true), staged, work);
    check.join();
    if (work.ok && !whole) {
        work.ok = false;
        work.damaged = true;
        work.why = damage;
    }

    // No code given before, by the backup's clinic or since, is proposed
    // again: the backup's mark came with its rows; the replaced database's
    // is read here, unless that database cannot be read (below).
    QString markWhy;
    const bool markCarried = !work.ok || work.stop || !exists || CodeMark::carryInto(staged, {database}, &markWhy);

    // The database in place, held for the swap: its log is written into
    // the file and removed (so no log of the old file is ever read into the
    // new one), and an exclusive lock keeps every other program out until
    // the new file bears the name. A program that still has it open refuses
    // this. A database that cannot be read (damaged) is not held: it is kept
    // aside as it is, with whatever lies beside it.
    Connection holder;
    bool damaged = false;
    QString damagedWhy;
    if (work.ok && !work.stop && exists) {
        int rc = holder.open(database, SQLITE_OPEN_READWRITE);
        if (rc == SQLITE_OK)
            sqlite3_busy_timeout(holder.db, 2000);
        const QString mode = rc == SQLITE_OK ? holder.text(QStringLiteral("PRAGMA journal_mode=DELETE"), &rc) : QString();
        if (rc == SQLITE_OK && mode == QLatin1String("delete"))
            rc = holder.exec("BEGIN EXCLUSIVE");
        if (rc == SQLITE_OK && mode == QLatin1String("delete"))
            holder.text(QStringLiteral("SELECT count(*) FROM sqlite_master"), &rc);
        if (rc != SQLITE_OK || mode != QLatin1String("delete")) {
            const int primary = rc & 0xff;
            if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
                removeStaged();
                fail(error, QStringLiteral("بانک اطلاعاتي در برنامه ديگري باز است؛ آن را ببنديد و دوباره امتحان کنيد"));
                return RestoreResult::InUse;
            }
            if (!isDamage(rc)) {
                const QString reason = sqliteReason(holder.db, rc);
                removeStaged();
                fail(error, restoreFailed(database, reason));
                return RestoreResult::Failed;
            }
            damaged = true;
            damagedWhy = sqliteReason(holder.db, rc);
            holder.close();
        } else {
            for (const QString &ending : sideFileEndings()) {
                if (ending != QLatin1String("-shm") && QFileInfo::exists(database + ending)) {
                    removeStaged();
                    fail(error, QStringLiteral("بانک اطلاعاتي در حال نوشتن است؛ برنامه را ببنديد و دوباره امتحان کنيد"));
                    return RestoreResult::InUse;
                }
            }
        }
    }
    if (work.ok && !work.stop && !markCarried) {
        // A damaged database's mark cannot be read: the restored codes and
        // the backup's mark set it.
        if (!damaged || !CodeMark::carryInto(staged, {}, &markWhy)) {
            work.ok = false;
            work.why = markWhy;
        }
    }
    // An older file's second answer record under one code is put aside at the first open.
    if (work.ok && !work.stop && !Database::settleAnswerRecordsAtFirstOpen(staged, &work.why))
        work.ok = false;
    const bool finished = !work.stop;
    if (!finished || !work.ok) {
        removeStaged();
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
    // until now is lost by restoring it. Read while the database is held,
    // so that no row written by another command meanwhile is left behind.
    QString logNote;
    if (exists) {
        Connection damagedLook;
        sqlite3 *from = holder.db;
        if (damaged) {
            // What can still be read of a damaged file's log, read only.
            if (damagedLook.open(database, SQLITE_OPEN_READONLY) == SQLITE_OK)
                from = damagedLook.db;
        }
        if (!carryLog(from, staged, &logNote, &why)) {
            removeStaged();
            fail(error, restoreFailed(database, why));
            return RestoreResult::Failed;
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
                removeStaged();
                fail(error, restoreFailed(database, QStringLiteral("نسخه اي از بانک اطلاعاتي فعلي نگه داشته نشد: %1")
                                                        .arg(QString::fromLocal8Bit(ec.message().c_str()))));
                return RestoreResult::Failed;
            }
        }
        FileWrite::makeOwnerOnly(kept);
        // A damaged database's log and journal go with it: they may hold
        // what its file lacks, and beside the restored file they would be
        // read into it.
        if (damaged) {
            for (const QString &ending : sideFileEndings()) {
                if (!QFileInfo::exists(database + ending))
                    continue;
                if (ending == QLatin1String("-shm") ? !QFile::remove(database + ending)
                                                    : !QFile::rename(database + ending, kept + ending)) {
                    QFile::remove(kept);
                    removeStaged();
                    fail(error, restoreFailed(database, QStringLiteral("فايل %1 کنار گذاشته نشد")
                                                            .arg(isolated(database + ending))));
                    return RestoreResult::Failed;
                }
            }
        }
    }
    if (!staging.commit(&why)) {
        removeStaged();
        if (!kept.isEmpty())
            QFile::remove(kept);
        fail(error, restoreFailed(database, why));
        return RestoreResult::Failed;
    }
    holder.exec("ROLLBACK");
    holder.close();
    for (const QString &ending : sideFileEndings())
        QFile::remove(staged + ending);
    FileWrite::makeOwnerOnly(database);
    if (keptAs)
        *keptAs = kept;
    QStringList notes;
    if (damaged)
        notes << QStringLiteral("بانک اطلاعاتي پيشين آسيب ديده بود (%1) و همان گونه که بود کنار گذاشته شد.").arg(damagedWhy);
    if (!logNote.isEmpty())
        notes << logNote;
    if (notice)
        *notice = notes.join(QLatin1Char('\n'));
    return RestoreResult::Restored;
}


QString damage(const QString &database)
{
    if (Database::isOnServer(database) || !QFileInfo::exists(database))
        return QString();
    Connection db;
    int rc = db.open(database, SQLITE_OPEN_READONLY);
    if (rc == SQLITE_OK)
        db.text(QStringLiteral("SELECT count(*) FROM sqlite_master"), &rc);
    // The first page of each table of the records, where a damaged file
    // usually shows first.
    for (const char *table : {"IDE", "psps", "Answer"}) {
        if (rc != SQLITE_OK)
            break;
        db.text(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM \"%1\" LIMIT 1)").arg(QLatin1String(table)), &rc);
        if ((rc & 0xff) == SQLITE_ERROR)
            rc = SQLITE_OK; // a table an older file lacks is the schema steps' business, not damage
    }
    return rc == SQLITE_OK || !isDamage(rc) ? QString() : sqliteReason(db.db, rc);
}

QString damagedDatabaseText(const QString &database, const QString &why)
{
    return QStringLiteral("بانک اطلاعاتي برنامه آسيب ديده است و خوانده نمي شود:\n%1\n(%2)\n\n"
                          "آخرين نسخه پشتيبان را بازگردانيد: در پنجره برنامه هنگام شروع، يا با فرمان\n%3\n"
                          "فايل آسيب ديده پاک نمي شود و با نام تاريخ دار کنار همان پوشه نگه داشته مي شود.")
        .arg(isolated(database), why,
             PersianText::isolated(QStringLiteral("Velora-72 --restore FILE [--passphrase-file FILE]")));
}

} // namespace Backup
