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

#include "platform/SystemFile.h"

#include <cerrno>

namespace FileWrite {

namespace {

// Where a path leads: links followed one by one (a link to a file not made
// yet leads to that name), then the folder resolved. A missing file is
// named by its resolved folder and its own name.
struct Place {
    QString path;         // absolute, without links, '/' between its parts
    QString folder;
    QString name;
    bool exists = false;
    SystemFile::Status st;
    SystemFile::Status folderSt;
    QString problem;      // why the place could not be found (the system's reason)
};

Place placeOf(const QString &path)
{
    Place p;
    QString current = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    for (int hops = 0;; ++hops) {
        const SystemFile::Status st = SystemFile::statusOf(current, false);
        if (!st.ok()) {
            const int code = SystemFile::lastErrorCode();
            if (code != ENOENT && code != 2 /* ERROR_FILE_NOT_FOUND */ && code != 3 /* ERROR_PATH_NOT_FOUND */) {
                p.problem = SystemFile::lastError();
                return p;
            }
            break;
        }
        if (st.kind != SystemFile::Kind::Link)
            break;
        if (hops == 40) {
            p.problem = qt_error_string(ELOOP);
            return p;
        }
        const QString target = SystemFile::linkTarget(current);
        if (target.isEmpty()) {
            p.problem = SystemFile::lastError();
            return p;
        }
        current = QDir::cleanPath(QDir::isAbsolutePath(target)
                                      ? target
                                      : current.left(current.lastIndexOf(QLatin1Char('/')) + 1) + target);
    }
    const int slash = current.lastIndexOf(QLatin1Char('/'));
    p.name = current.mid(slash + 1);
    const QString folder = slash <= 0 ? QStringLiteral("/")
                           : current.at(slash - 1) == QLatin1Char(':') ? current.left(slash + 1)  // "C:/"
                                                                        : current.left(slash);
    p.folder = SystemFile::resolvedFolder(folder);
    if (p.folder.isEmpty()) {
        p.problem = SystemFile::lastError();
        return p;
    }
    p.path = p.folder.endsWith(QLatin1Char('/')) ? p.folder + p.name : p.folder + QLatin1Char('/') + p.name;
    p.folderSt = SystemFile::statusOf(p.folder);
    if (!p.folderSt.ok()) {
        p.problem = SystemFile::lastError();
        return p;
    }
    p.st = SystemFile::statusOf(p.path);
    p.exists = p.st.ok();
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

bool sameFile(const SystemFile::Status &a, const SystemFile::Status &b)
{
    return a.ok() && b.ok() && a.id == b.id;
}

// Whether a file named name in the folder described by folderSt (existing
// as target, or not yet) is one of the program's own: the same file as one
// of them however it is reached (a linked folder, a hard link), or one of
// their names in the program's own folder. The refusal names it; empty when
// it may be written.
QString ownFileRefusal(const QString &typed, const SystemFile::Status &folderSt, const QString &name,
                       const SystemFile::Status *target)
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
    out.path = place.path;
    if (typedPath.endsWith(QLatin1Char('/')) || typedPath.endsWith(QLatin1Char('\\')) || place.name.isEmpty()
        || place.name == QLatin1String(".") || place.name == QLatin1String("..")
        || (place.exists && place.st.kind == SystemFile::Kind::Folder)) {
        out.refusal = QStringLiteral("%1 يک پوشه است، نه يک فايل؛ نام فايلي را براي نوشتن بدهيد.").arg(typed);
        return out;
    }
    if (place.exists && place.st.kind != SystemFile::Kind::Regular) {
        out.refusal = QStringLiteral("%1 فايل معمولي نيست (لوله، دستگاه يا سوکت است) و روي آن نوشته نمي شود.").arg(typed);
        return out;
    }
    out.refusal = ownFileRefusal(typed, place.folderSt, place.name, place.exists ? &place.st : nullptr);
    if (!out.ok())
        return out;
    if (place.exists) {
        out.exists = true;
        out.mode = place.st.mode;
        out.owner = place.st.owner;
        out.group = place.st.group;
    }
    return out;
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
    return open(typedTarget, QStringLiteral(".part"), true, error);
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
    Output out;
    if (output) {
        out = resolveOutput(typedTarget);
        if (!out.ok())
            return failed(error, out.refusal);
        place = placeOf(out.path);
    } else {
        place = placeOf(typedTarget);
    }
    if (!place.problem.isEmpty())
        return failed(error, QStringLiteral("مسير %1 پيدا نشد: %2").arg(typed, place.problem));
    m_target = place.path;
    m_name = place.name;
    // The folder is opened once, and only as the very folder that was
    // checked: a folder swapped for a link or for another folder meanwhile
    // is told and refused.
    if (!m_folder.open(place.folder, place.folderSt.id)) {
        const QString why = SystemFile::lastError();
        discard();
        return failed(error, QStringLiteral("پوشه %1 در ميان کار عوض شد و در آن چيزي نوشته نشد: %2")
                                 .arg(shown(place.folder), why));
    }
    // What a killed writer left in this folder goes before this one adds to it.
    if (output)
        removeLeftovers(place.folder);
    const QString prefix = QLatin1Char('.') + m_name + QLatin1Char('.') + writerTag();
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = prefix + (ending == QLatin1String(".part")
                                    ? QLatin1Char('.') + QString::fromLatin1(randomPart()) + ending
                                    : ending);
        // Made new, never through a link, owner-only, and locked: the sign
        // that its writer lives, which removeLeftovers respects on this
        // computer or, on a shared folder that passes locks on, another one.
        m_fd = m_folder.createNew(m_temporary);
        if (m_fd < 0 && (!SystemFile::alreadyExists(SystemFile::lastErrorCode()) || ending != QLatin1String(".part")))
            break;
    }
    if (m_fd < 0) {
        const QString why = SystemFile::lastError();
        m_temporary.clear();
        discard();
        return failed(error, QStringLiteral("فايل موقت در پوشه %1 ساخته نشد: %2").arg(shown(place.folder), why));
    }
    // An overwritten file keeps its mode and owner, given before a byte is
    // written, so the new file is never readable by anyone the old one was not.
    if (out.exists && !SystemFile::giveAccessOf(m_fd, place.path, place.st)) {
        const QString why = SystemFile::lastError();
        discard();
        return failed(error, why);
    }
    return true;
}

QString PendingFile::temporaryPath() const
{
    if (m_temporary.isEmpty())
        return QString();
    return QFileInfo(m_target).absolutePath() + QLatin1Char('/') + m_temporary;
}

bool PendingFile::write(const char *data, qint64 size, QString *why)
{
    if (m_fd >= 0 && SystemFile::writeAll(m_fd, data, size))
        return true;
    if (why)
        *why = m_fd < 0 ? qt_error_string(EBADF) : SystemFile::lastError();
    return false;
}

bool PendingFile::makeOwnerOnly()
{
    return m_fd >= 0 && SystemFile::makeOwnerOnly(m_fd);
}

bool PendingFile::sync(QString *why)
{
    if (m_fd >= 0 && SystemFile::syncFile(m_fd))
        return true;
    if (why)
        *why = m_fd < 0 ? qt_error_string(EBADF) : SystemFile::lastError();
    return false;
}

bool PendingFile::stillOurs() const
{
    return m_fd >= 0 && sameFile(SystemFile::statusOf(m_fd), m_folder.statusOf(m_temporary));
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
    const SystemFile::Status folderSt = m_folder.status();
    if (!folderSt.ok())
        return failed(error, SystemFile::lastError());
    const SystemFile::Status targetSt = m_folder.statusOf(m_name);
    if (targetSt.ok() && targetSt.kind != SystemFile::Kind::Regular)
        return failed(error, QStringLiteral("%1 در ميان کار به چيزي جز يک فايل معمولي تبديل شد؛ جايگزين نشد")
                                 .arg(shown(m_target)));
    // The program's own files, looked for again just before the rename: a
    // hard link made meanwhile is the same file under the target's name.
    const QString refusal = ownFileRefusal(shown(m_target), folderSt, m_name, targetSt.ok() ? &targetSt : nullptr);
    if (!refusal.isEmpty() && !m_temporary.endsWith(QLatin1String(".restoring")))
        return failed(error, refusal);
    if (!m_folder.rename(m_fd, m_temporary, m_name, true)) {
        // Windows refuses to replace a file another program holds open.
        if (SystemFile::isInUse(SystemFile::lastErrorCode()))
            return failed(error, QStringLiteral("%1 در برنامه ديگري باز است يا نوشتن روي آن اجازه داده نشد و جايگزين نشد؛ آن را ببنديد و دوباره امتحان کنيد")
                                     .arg(shown(m_target)));
        return failed(error, SystemFile::lastError());
    }
    m_committed = true;
    // The rename itself on the disk, so that a power cut keeps the new file.
    m_folder.sync();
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
    // Made only where no file is: never over another file.
    if (!m_folder.rename(m_fd, m_temporary, name, false)) {
        const int reason = SystemFile::lastErrorCode();
        if (exists)
            *exists = SystemFile::alreadyExists(reason);
        return failed(error, SystemFile::lastError());
    }
    m_committed = true;
    m_name = name;
    m_target = QFileInfo(m_target).absolutePath() + QLatin1Char('/') + name;
    m_folder.sync();
    discard();
    return true;
}

void PendingFile::discard()
{
    // Only the file this object made goes: whatever took its name meanwhile stays.
    if (!m_committed && m_fd >= 0 && !m_temporary.isEmpty() && stillOurs())
        m_folder.remove(m_fd, m_temporary);
    SystemFile::closeFile(m_fd);
    m_fd = -1;
    m_folder.close();
}

int unnamedFile(const QString &folder, QString *error)
{
    const int fd = SystemFile::temporaryFile(folder);
    if (fd < 0)
        failed(error, QStringLiteral("فايل موقت ساخته نشد: %1").arg(SystemFile::lastError()));
    return fd;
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
        const SystemFile::Status seen = SystemFile::statusOf(path, false);
        if (seen.kind != SystemFile::Kind::Regular)
            continue;
        const int fd = SystemFile::openForReading(path);
        if (fd < 0)
            continue;
        bool unlocked = sameFile(SystemFile::statusOf(fd), seen);
        // A writer, wherever it runs, holds the lock of its file (a file
        // SQLite keeps beside it goes by the lock of that file).
        const QString main = m.captured(4).isEmpty() ? path : path.chopped(m.captured(4).size());
        const int lockFd = main == path ? fd : SystemFile::openForReading(main);
        if (unlocked && lockFd >= 0)
            unlocked = SystemFile::tryLock(lockFd);
        if (lockFd != fd)
            SystemFile::closeFile(lockFd);
        bool gone = false;
        if (unlocked) {
            const qint64 pid = m.captured(2).toLongLong();
            const bool thisComputer = m.captured(1).toLatin1() == computerTag();
            // A process id means something only on the computer that gave it.
            if (thisComputer && pid > 0 && SystemFile::processGone(pid))
                gone = true;
            else if (QFileInfo(path).lastModified().toUTC() < dayAgo)
                gone = true;
        }
        // Removed only if the name still stands for the file looked at.
        if (gone && sameFile(SystemFile::statusOf(path, false), seen))
            QFile::remove(path);
        SystemFile::closeFile(fd);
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
    return SystemFile::makeOwnerOnly(path);
}

bool isOwnerOnly(const QString &path)
{
    return SystemFile::isOwnerOnly(path);
}

} // namespace FileWrite
