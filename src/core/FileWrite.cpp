#include "core/FileWrite.h"

#include "core/ProgramFolder.h"
#include "core/PersianText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileWrite {

namespace {

// Where a path leads: links followed one by one (a link to a file not made
// yet leads to that name), then the folder resolved. A missing file is
// named by its resolved folder and its own name.
struct Place {
    QByteArray path;      // encoded, absolute, without links
    QByteArray folder;
    QByteArray name;
    bool exists = false;
    struct stat st {};
    struct stat folderSt {};
    QString problem;      // why the place could not be found (the system's reason)
};

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

Place placeOf(const QString &path)
{
    Place p;
    QByteArray current = QFile::encodeName(QDir::current().absoluteFilePath(path));
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0) {
            if (errno != ENOENT) {
                p.problem = qt_error_string(errno);
                return p;
            }
            break;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (hops == 40) {
            p.problem = qt_error_string(ELOOP);
            return p;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (length < 0) {
            p.problem = qt_error_string(errno);
            return p;
        }
        target.truncate(int(length));
        current = target.startsWith('/') ? target : joined(current.left(current.lastIndexOf('/') + 1), target);
    }
    while (current.size() > 1 && current.endsWith('/'))
        current.chop(1);
    const int slash = current.lastIndexOf('/');
    p.name = current.mid(slash + 1);
    const QByteArray folder = slash <= 0 ? QByteArray("/") : current.left(slash);
    char resolved[PATH_MAX];
    if (!::realpath(folder.constData(), resolved)) {
        p.problem = qt_error_string(errno);
        return p;
    }
    p.folder = resolved;
    p.path = joined(p.folder, p.name);
    if (::stat(p.folder.constData(), &p.folderSt) != 0) {
        p.problem = qt_error_string(errno);
        return p;
    }
    p.exists = ::stat(p.path.constData(), &p.st) == 0;
    return p;
}

bool failed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}


QList<QString> &protectedForRun()
{
    static QList<QString> files;
    return files;
}

QMutex &protectedMutex()
{
    static QMutex mutex;
    return mutex;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a file named name in the folder described by folderSt (existing
// as target, or not yet) is one of the program's own: the same file as one
// of them however it is reached (a linked folder, a hard link), or one of
// their names in the program's own folder. The refusal names it; empty when
// it may be written.
QString ownFileRefusal(const QString &typed, const struct stat &folderSt, const QByteArray &name,
                       const struct stat *target)
{
    QList<ProgramFolder::OwnFile> own = ProgramFolder::ownFiles();
    {
        QMutexLocker lock(&protectedMutex());
        for (const QString &secret : std::as_const(protectedForRun()))
            own.append({secret, QStringLiteral("فايل رمز عبور همين اجرا")});
    }
    const QDir folder(ProgramFolder::path());
    for (const ProgramFolder::OwnFile &file : std::as_const(own)) {
        const QString path = folder.filePath(file.name);
        const Place theirs = placeOf(path);
        if (!theirs.problem.isEmpty())
            continue;
        const bool same = (target && theirs.exists && sameFile(*target, theirs.st))
                          || (sameFile(folderSt, theirs.folderSt) && name == theirs.name);
        if (same)
            return QStringLiteral("%1 همان %2 (%3) است؛ برنامه روي فايل هاي خود چيزي نمي نويسد.")
                .arg(typed, file.description, shown(file.name));
    }
    return QString();
}

// Who writes a temporary file, for its name: the computer (a short digest
// of its name) and the process.
QByteArray computerTag()
{
    static const QByteArray tag =
        QCryptographicHash::hash(QSysInfo::machineHostName().toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return tag;
}

QByteArray randomPart()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray part(6, 'x');
    for (char &c : part)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return part;
}

bool writeAll(int fd, const char *data, qint64 size, int *why)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

QString shown(const QString &path)
{
    return PersianText::isolatedPath(path);
}

Output resolveOutput(const QString &typedPath)
{
    Output out;
    const QString typed = shown(typedPath);
    // A name the file system would be given differently from what was
    // typed (text that is not valid in a file name): written under another
    // name, it would be lost to whoever looks for it.
    if (typedPath.isEmpty() || typedPath.contains(QChar(0))
        || QFile::decodeName(QFile::encodeName(typedPath)) != typedPath
        || typedPath.contains(QChar::ReplacementCharacter)) {
        out.refusal = QStringLiteral("نام فايل %1 را نمي توان همان گونه که داده شده نوشت؛ نام ديگري انتخاب کنيد.").arg(typed);
        return out;
    }
    const Place place = placeOf(typedPath);
    if (!place.problem.isEmpty()) {
        out.refusal = QStringLiteral("مسير %1 پيدا نشد: %2").arg(typed, place.problem);
        return out;
    }
    out.path = QFile::decodeName(place.path);
    if (typedPath.endsWith(QLatin1Char('/')) || place.name.isEmpty() || place.name == "." || place.name == ".."
        || (place.exists && S_ISDIR(place.st.st_mode))) {
        out.refusal = QStringLiteral("%1 يک پوشه است، نه يک فايل؛ نام فايلي را براي نوشتن بدهيد.").arg(typed);
        return out;
    }
    if (place.exists && !S_ISREG(place.st.st_mode)) {
        out.refusal = QStringLiteral("%1 فايل معمولي نيست (لوله، دستگاه يا سوکت است) و روي آن نوشته نمي شود.").arg(typed);
        return out;
    }
    out.refusal = ownFileRefusal(typed, place.folderSt, place.name, place.exists ? &place.st : nullptr);
    if (!out.ok())
        return out;
    if (place.exists) {
        out.exists = true;
        out.mode = unsigned(place.st.st_mode & 07777);
        out.owner = unsigned(place.st.st_uid);
        out.group = unsigned(place.st.st_gid);
    }
    return out;
}

Output existing(const QString &path)
{
    Output out;
    out.path = path;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        out.exists = true;
        out.mode = unsigned(st.st_mode & 07777);
        out.owner = unsigned(st.st_uid);
        out.group = unsigned(st.st_gid);
    }
    return out;
}

bool keepModeAndOwner(const QString &path, const Output &before)
{
    if (!before.exists)
        return makeOwnerOnly(path);
    const QByteArray name = QFile::encodeName(path);
    bool ok = true;
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && (st.st_uid != before.owner || st.st_gid != before.group))
        ok = ::chown(name.constData(), before.owner, before.group) == 0;
    // After the owner: a change of owner clears the set-id bits.
    return ::chmod(name.constData(), mode_t(before.mode)) == 0 && ok;
}

bool replaceOutput(const QString &typedPath, const QByteArray &content, QString *error)
{
    PendingFile file;
    if (!file.create(typedPath, error))
        return false;
    QString why;
    if (!file.write(content.constData(), content.size(), &why))
        return failed(error, why);
    return file.commit(error);
}

QString writerTag()
{
    return QString::fromLatin1(computerTag()) + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
}

PendingFile::~PendingFile()
{
    discard();
}

bool PendingFile::create(const QString &typedTarget, QString *error)
{
    return open(typedTarget, QByteArrayLiteral(".part"), true, error);
}

bool PendingFile::createForOwn(const QString &target, const QString &ending, QString *error)
{
    return open(target, ending, false, error);
}

bool PendingFile::open(const QString &typedTarget, const QString &ending, bool output, QString *error)
{
    discard();
    m_committed = false;
    const QString typed = shown(typedTarget);
    Place place;
    unsigned mode = 0, owner = 0, group = 0;
    bool exists = false;
    if (output) {
        const Output out = resolveOutput(typedTarget);
        if (!out.ok())
            return failed(error, out.refusal);
        place = placeOf(out.path);
        exists = out.exists;
        mode = out.mode;
        owner = out.owner;
        group = out.group;
    } else {
        place = placeOf(typedTarget);
    }
    if (!place.problem.isEmpty())
        return failed(error, QStringLiteral("مسير %1 پيدا نشد: %2").arg(typed, place.problem));
    m_target = QFile::decodeName(place.path);
    m_name = place.name;
    // The folder is opened once, and only as the very folder that was
    // checked: a last part swapped for a link meanwhile is not followed, and
    // another folder put in its place is told by its identity.
    m_folder = ::open(place.folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat folderNow;
    if (m_folder < 0 || ::fstat(m_folder, &folderNow) != 0 || !sameFile(folderNow, place.folderSt)) {
        const int why = m_folder < 0 ? errno : 0;
        discard();
        return failed(error, QStringLiteral("پوشه %1 در ميان کار عوض شد و در آن چيزي نوشته نشد%2")
                                 .arg(shown(QFile::decodeName(place.folder)),
                                      why ? QStringLiteral(": ") + qt_error_string(why) : QString()));
    }
    // What a killed writer left in this folder goes before this one adds to it.
    if (output)
        removeLeftovers(QFile::decodeName(place.folder));
    const QByteArray prefix = '.' + m_name + '.' + computerTag() + '-'
                              + QByteArray::number(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = prefix + (ending == QLatin1String(".part") ? '.' + randomPart() + ".part" : ending.toUtf8());
        m_fd = ::openat(m_folder, m_temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0 && (errno != EEXIST || ending != QLatin1String(".part")))
            break;
    }
    if (m_fd < 0) {
        const int why = errno;
        m_temporary.clear();
        discard();
        return failed(error, QStringLiteral("فايل موقت در پوشه %1 ساخته نشد: %2")
                                 .arg(shown(QFile::decodeName(place.folder)), qt_error_string(why)));
    }
    // The sign that its writer lives: removeLeftovers leaves a file alone
    // while anyone holds this lock, on this computer or, on a shared folder
    // that passes locks on, another one.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    // An overwritten file keeps its mode and owner, given before a byte is
    // written, so the new file is never readable by anyone the old one was not.
    if (exists) {
        if (((uid_t(owner) != ::geteuid() || gid_t(group) != ::getegid())
             && ::fchown(m_fd, uid_t(owner), gid_t(group)) != 0)
            || ::fchmod(m_fd, mode_t(mode)) != 0) {
            const int why = errno;
            discard();
            return failed(error, qt_error_string(why));
        }
    }
    return true;
}

QString PendingFile::temporaryPath() const
{
    if (m_temporary.isEmpty())
        return QString();
    return QFileInfo(m_target).absolutePath() + QLatin1Char('/') + QFile::decodeName(m_temporary);
}

bool PendingFile::write(const char *data, qint64 size, QString *why)
{
    int reason = 0;
    if (m_fd < 0 || !writeAll(m_fd, data, size, &reason)) {
        if (why)
            *why = qt_error_string(m_fd < 0 ? EBADF : reason);
        return false;
    }
    return true;
}

bool PendingFile::makeOwnerOnly()
{
    return m_fd >= 0 && ::fchmod(m_fd, 0600) == 0;
}

bool PendingFile::sync(QString *why)
{
    if (m_fd >= 0 && ::fsync(m_fd) == 0)
        return true;
    if (why)
        *why = qt_error_string(m_fd < 0 ? EBADF : errno);
    return false;
}

bool PendingFile::stillOurs() const
{
    struct stat mine, there;
    return m_fd >= 0 && ::fstat(m_fd, &mine) == 0
           && ::fstatat(m_folder, m_temporary.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, there);
}

bool PendingFile::commit(QString *error, bool syncFirst)
{
    if (m_fd < 0)
        return failed(error, qt_error_string(EBADF));
    QString why;
    // A full disk may show only now, when the written pages meet the disk.
    if (syncFirst && !sync(&why))
        return failed(error, why);
    // What is renamed is the file written: a temporary file removed or
    // replaced meanwhile (by hand, by another computer's program) is never
    // put in place of the target.
    if (!stillOurs())
        return failed(error, QStringLiteral("فايل موقت %1 در ميان کار پاک يا عوض شد؛ چيزي جايگزين نشد")
                                 .arg(shown(temporaryPath())));
    struct stat folderSt, targetSt;
    if (::fstat(m_folder, &folderSt) != 0)
        return failed(error, qt_error_string(errno));
    const bool targetExists = ::fstatat(m_folder, m_name.constData(), &targetSt, AT_SYMLINK_NOFOLLOW) == 0;
    if (targetExists && !S_ISREG(targetSt.st_mode))
        return failed(error, QStringLiteral("%1 در ميان کار به چيزي جز يک فايل معمولي تبديل شد؛ جايگزين نشد")
                                 .arg(shown(m_target)));
    // The program's own files, looked for again just before the rename: a
    // hard link made meanwhile is the same file under the target's name.
    const QString refusal = ownFileRefusal(shown(m_target), folderSt, m_name, targetExists ? &targetSt : nullptr);
    if (!refusal.isEmpty() && !m_temporary.endsWith(".restoring"))
        return failed(error, refusal);
    if (::renameat(m_folder, m_temporary.constData(), m_folder, m_name.constData()) != 0)
        return failed(error, qt_error_string(errno));
    m_committed = true;
    // The rename itself on the disk, so that a power cut keeps the new file.
    ::fsync(m_folder);
    discard();
    return true;
}

bool PendingFile::commitAsNew(const QString &name, QString *error, bool *exists)
{
    if (exists)
        *exists = false;
    if (m_fd < 0)
        return failed(error, qt_error_string(EBADF));
    QString why;
    if (!sync(&why))
        return failed(error, why);
    if (!stillOurs())
        return failed(error, QStringLiteral("فايل موقت %1 در ميان کار پاک يا عوض شد").arg(shown(temporaryPath())));
    const QByteArray encoded = QFile::encodeName(name);
    // A second name for the file, made only where none is: never over
    // another file. Then the temporary name goes.
    if (::linkat(m_folder, m_temporary.constData(), m_folder, encoded.constData(), 0) != 0) {
        const int reason = errno;
        if (exists)
            *exists = reason == EEXIST;
        return failed(error, qt_error_string(reason));
    }
    ::unlinkat(m_folder, m_temporary.constData(), 0);
    m_committed = true;
    m_name = encoded;
    m_target = QFileInfo(m_target).absolutePath() + QLatin1Char('/') + name;
    ::fsync(m_folder);
    discard();
    return true;
}

void PendingFile::discard()
{
    // Only the file this object made goes: whatever took its name meanwhile stays.
    if (!m_committed && m_fd >= 0 && !m_temporary.isEmpty() && stillOurs())
        ::unlinkat(m_folder, m_temporary.constData(), 0);
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folder >= 0)
        ::close(m_folder);
    m_fd = -1;
    m_folder = -1;
}

int unnamedFile(const QString &folder, QString *error)
{
    QStringList places = {folder};
    if (QDir::cleanPath(folder) != QDir::cleanPath(QDir::tempPath()))
        places << QDir::tempPath();
    int why = 0;
    for (const QString &place : std::as_const(places)) {
        const QByteArray encoded = QFile::encodeName(place);
#ifdef O_TMPFILE
        int fd = ::open(encoded.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
#endif
        // Where the file system has no nameless files: a name that is taken
        // away again at once, before a byte is written.
        QByteArray name = encoded + "/.velora-unnamed-" + randomPart();
        int fd2 = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd2 >= 0) {
            ::unlink(name.constData());
            return fd2;
        }
        why = errno;
    }
    failed(error, QStringLiteral("فايل موقت ساخته نشد: %1").arg(qt_error_string(why)));
    return -1;
}

void protectForThisRun(const QString &path)
{
    QMutexLocker lock(&protectedMutex());
    const QString absolute = QDir::current().absoluteFilePath(path);
    if (!protectedForRun().contains(absolute))
        protectedForRun().append(absolute);
}

void removeLeftovers(const QString &folder)
{
    // ".Velstore.skn.a1b2c3d4-4242.restoring", ".x.mdbB.a1b2c3d4-4242.Ab12Cd.part"
    // and the SQLite files beside them; and the names without a computer
    // that earlier versions wrote.
    static const QRegularExpression ours(QStringLiteral(
        "^\\..+\\.(?:([0-9a-f]{8})-)?(\\d+)\\.(restoring|[A-Za-z0-9]{6}\\.part)(-journal|-wal|-shm)?$"));
    const QDir dir(folder);
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = ours.match(name);
        if (!m.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        bool unlocked = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // A writer, wherever it runs, holds the lock of its file (a file
        // SQLite keeps beside it goes by the lock of that file).
        const QString main = m.captured(4).isEmpty() ? path : path.chopped(m.captured(4).size());
        const int lockFd = main == path ? fd : ::open(QFile::encodeName(main).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (unlocked && lockFd >= 0)
            unlocked = ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
        if (lockFd >= 0 && lockFd != fd)
            ::close(lockFd);
        bool gone = false;
        if (unlocked) {
            const qint64 pid = m.captured(2).toLongLong();
            const bool thisComputer = m.captured(1).toLatin1() == computerTag();
            // A process id means something only on the computer that gave it.
            if (thisComputer && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                gone = true;
            else if (QFileInfo(path).lastModified().toUTC() < dayAgo)
                gone = true;
        }
        if (gone) {
            struct stat there;
            // Removed only if the name still stands for the file looked at.
            if (::lstat(encoded.constData(), &there) == 0 && sameFile(st, there))
                ::unlink(encoded.constData());
        }
        ::close(fd);
    }
}

bool replace(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    // Written straight to its temporary file: nothing half-written can ever
    // stand under the real name.
    file.setDirectWriteFallback(false);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(content) == content.size();
    // commit() flushes, syncs to the disk and renames; any failure on the way
    // (a full disk shows up here at the latest) leaves the old file as it was.
    ok = ok && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    makeOwnerOnly(path);
    return true;
}

bool makeFolder(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Which levels are missing: those are ours to make private.
    QStringList made;
    for (QString level = clean; !level.isEmpty() && !QFileInfo::exists(level);
         level = QFileInfo(level).path()) {
        made.prepend(level);
        if (QFileInfo(level).path() == level)
            break;
    }
    if (!QDir().mkpath(clean) || !QFileInfo(clean).isDir()) {
        if (error)
            *error = QStringLiteral("پوشه %1 ساخته نشد").arg(clean);
        return false;
    }
    for (const QString &level : std::as_const(made))
        makeOwnerOnly(level);
    return true;
}

bool makeOwnerOnly(const QString &path)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo(path).isDir())
        permissions |= QFileDevice::ExeOwner;
    return QFile::setPermissions(path, permissions);
}

bool isOwnerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther;
    return QFileInfo::exists(path) && !(QFileInfo(path).permissions() & others);
}

} // namespace FileWrite
