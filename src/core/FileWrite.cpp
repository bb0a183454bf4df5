#include "core/FileWrite.h"

#include "core/ProgramFolder.h"
#include "core/PersianText.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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
    p.exists = ::stat(p.path.constData(), &p.st) == 0;
    return p;
}

bool samePlace(const Place &a, const Place &b)
{
    if (a.exists && b.exists)
        return a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
    return a.path == b.path;
}

bool failed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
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
    for (const ProgramFolder::OwnFile &own : ProgramFolder::ownFiles()) {
        const Place theirs = placeOf(ProgramFolder::file(own.name));
        if (theirs.problem.isEmpty() && samePlace(place, theirs)) {
            out.refusal = QStringLiteral("%1 همان %2 (%3) است؛ برنامه روي فايل هاي خود چيزي نمي نويسد.")
                              .arg(typed, own.description, shown(own.name));
            return out;
        }
    }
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
    const Output out = resolveOutput(typedPath);
    if (!out.ok())
        return failed(error, out.refusal);
    const QByteArray target = QFile::encodeName(out.path);
    const QByteArray folder = target.left(target.lastIndexOf('/') + 1);
    QByteArray temporary = folder + '.' + target.mid(target.lastIndexOf('/') + 1) + ".XXXXXX";
    // Made owner-only (mkstemp's 0600), given the old file's mode and owner
    // before a byte is written, so the new file is never readable by
    // anyone the old one was not.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return failed(error, qt_error_string(errno));
    const auto give_up = [&](int why) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failed(error, qt_error_string(why));
    };
    if (out.exists) {
        if ((uid_t(out.owner) != ::geteuid() || gid_t(out.group) != ::getegid())
            && ::fchown(fd, uid_t(out.owner), gid_t(out.group)) != 0)
            return give_up(errno);
        if (::fchmod(fd, mode_t(out.mode)) != 0)
            return give_up(errno);
    }
    for (qint64 done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return give_up(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // A full disk may show only now, when the written pages meet the disk.
    if (::fsync(fd) != 0)
        return give_up(errno);
    if (::close(fd) != 0) {
        const int why = errno;
        ::unlink(temporary.constData());
        return failed(error, qt_error_string(why));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int why = errno;
        ::unlink(temporary.constData());
        return failed(error, qt_error_string(why));
    }
    // The rename itself on the disk, so that a power cut keeps the new file.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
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
