#include "core/Backup.h"

#include "core/Database.h"
#include "core/FileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>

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

    const QFileInfo targetInfo(target);
    if (targetInfo.isDir())
        return fail(error, QStringLiteral("%1 يک پوشه است، نه يک فايل").arg(target));
    // Beside the target, so the last step is a rename on one disk. The
    // temporary file is made owner-only and removed on every way out but success.
    QTemporaryFile temporary(targetInfo.absolutePath() + QLatin1String("/.") + targetInfo.fileName()
                             + QLatin1String(".XXXXXX.part"));
    if (!temporary.open())
        return fail(error, QStringLiteral("فايل موقت در پوشه %1 ساخته نشد: %2")
                               .arg(targetInfo.absolutePath(), temporary.errorString()));
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    temporary.close();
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
    if (!renameOver(out.fileName(), target, &why))
        return fail(error, QStringLiteral("فايل %1 جايگزين نشد: %2").arg(target, why));
    temporary.setAutoRemove(false);
    FileWrite::makeOwnerOnly(target);
    return true;
}

namespace {

// A clinic on a server keeps no database file here: copying a file that
// happens to lie in the folder would back up, or restore, nothing of it.
// Its backups are the server administrator's (pg_dump, pg_restore).
bool refusedOnServer(const QString &database, QString *error)
{
    if (!Database::isOnServer(database))
        return false;
    fail(error, QStringLiteral("اطلاعات اين کلينيک روي سرور PostgreSQL نگه داشته مي شود. پشتيبان گيري و بازگرداني آن "
                               "کار مدير سرور است (با pg_dump و pg_restore) و از اين برنامه انجام نمي شود."));
    return true;
}

} // namespace

bool backupDatabase(const QString &database, const QString &target, const Between &between, QString *error)
{
    if (refusedOnServer(database, error))
        return false;
    if (!QFileInfo(database).isFile())
        return fail(error, QStringLiteral("فايل بانک اطلاعاتي پيدا نشد:\n%1").arg(database));
    if (QFileInfo(database).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return fail(error, QStringLiteral("نسخه پشتيبان نمي تواند روي خود بانک اطلاعاتي نوشته شود"));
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
