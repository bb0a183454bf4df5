#include "platform/SystemFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <vector>
#else
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SystemFile {

namespace {

thread_local int t_code = 0;

QByteArray randomLetters(int count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray part(count, 'x');
    for (char &c : part)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return part;
}

// Where a temporary file is made: the folder asked for, then the system's
// temporary folder when that one cannot take it.
QStringList temporaryPlaces(const QString &folder)
{
    QStringList places = {folder};
    if (QDir::cleanPath(folder) != QDir::cleanPath(QDir::tempPath()))
        places << QDir::tempPath();
    return places;
}

} // namespace

int lastErrorCode()
{
    return t_code;
}

#ifdef Q_OS_WIN

// ---------------------------------------------------------------- Windows

namespace {

// Win32 calls report through GetLastError, the C runtime through errno;
// both are kept as Win32 codes so that one formatter speaks for them.
bool fromWin32()
{
    t_code = int(::GetLastError());
    return false;
}

bool fromErrno()
{
    t_code = errno == ENOSPC ? ERROR_DISK_FULL : errno == EACCES ? ERROR_ACCESS_DENIED
             : errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == EBADF ? ERROR_INVALID_HANDLE
                                                                         : ERROR_GEN_FAILURE;
    return false;
}

HANDLE handleOf(int fd)
{
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

Status statusOfHandle(HANDLE h)
{
    Status st;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) {
        fromWin32();
        return st;
    }
    st.id.volume = info.dwVolumeSerialNumber;
    st.id.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    st.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        st.kind = Kind::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        st.kind = Kind::Folder;
    else if (::GetFileType(h) == FILE_TYPE_DISK)
        st.kind = Kind::Regular;
    else
        st.kind = Kind::Other;
    st.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0400u : 0600u;
    return st;
}

// The current user's security identifier, for access lists of one.
std::vector<char> currentUserSid()
{
    std::vector<char> sid;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return sid;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
        sid.resize(::GetLengthSid(user));
        ::CopySid(DWORD(sid.size()), sid.data(), user);
    }
    ::CloseHandle(token);
    return sid;
}

bool ownerOnlyHandle(HANDLE h)
{
    std::vector<char> sid = currentUserSid();
    if (sid.empty())
        return fromWin32();
    const DWORD aclSize = DWORD(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
    std::vector<char> aclBuffer(aclSize);
    PACL acl = reinterpret_cast<PACL>(aclBuffer.data());
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION)
        || !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                    sid.data()))
        return fromWin32();
    // Protected: nothing the folder above grants flows into it.
    const DWORD result = ::SetSecurityInfo(h, SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, acl, nullptr);
    if (result != ERROR_SUCCESS) {
        t_code = int(result);
        return false;
    }
    return true;
}

// The byte the "writer lives" lock takes: far beyond any end, so that the
// lock (which Windows enforces) never stands in the way of a read or write.
constexpr DWORD LockOffsetHigh = 0x40000000;

int descriptorFor(HANDLE h, int flags)
{
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        fromErrno();
        ::CloseHandle(h);
    }
    return fd;
}

} // namespace

QString lastError()
{
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, DWORD(t_code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed()
                             : QStringLiteral("error %1").arg(t_code);
    if (text)
        ::LocalFree(text);
    return message;
}

bool isDiskFull(int code)
{
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

bool alreadyExists(int code)
{
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

QByteArray encoded(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

Status statusOf(const QString &path, bool followLinks)
{
    const HANDLE h = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                   nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fromWin32();
        return Status();
    }
    const Status st = statusOfHandle(h);
    ::CloseHandle(h);
    return st;
}

Status statusOf(int fd)
{
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        t_code = ERROR_INVALID_HANDLE;
        return Status();
    }
    return statusOfHandle(h);
}

QString resolvedFolder(const QString &path)
{
    const HANDLE h = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fromWin32();
        return QString();
    }
    wchar_t buffer[32768];
    const DWORD length = ::GetFinalPathNameByHandleW(h, buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
    if (length == 0 || length >= std::size(buffer))
        fromWin32();
    ::CloseHandle(h);
    if (length == 0 || length >= std::size(buffer))
        return QString();
    QString resolved = QString::fromWCharArray(buffer, int(length));
    if (resolved.startsWith(QLatin1String("\\\\?\\UNC\\")))
        resolved = QLatin1String("\\\\") + resolved.mid(8);
    else if (resolved.startsWith(QLatin1String("\\\\?\\")))
        resolved = resolved.mid(4);
    return QDir::fromNativeSeparators(resolved);
}

QString linkTarget(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : QString();
}

qint64 readAt(int fd, char *into, qint64 size, qint64 offset)
{
    const HANDLE h = handleOf(fd);
    qint64 got = 0;
    while (got < size) {
        OVERLAPPED at {};
        const quint64 where = quint64(offset + got);
        at.Offset = DWORD(where & 0xffffffffu);
        at.OffsetHigh = DWORD(where >> 32);
        DWORD n = 0;
        const DWORD want = DWORD(qMin<qint64>(size - got, 1 << 30));
        if (!::ReadFile(h, into + got, want, &n, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            fromWin32();
            return -1;
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

bool writeAt(int fd, const char *from, qint64 size, qint64 offset)
{
    const HANDLE h = handleOf(fd);
    qint64 done = 0;
    while (done < size) {
        OVERLAPPED at {};
        const quint64 where = quint64(offset + done);
        at.Offset = DWORD(where & 0xffffffffu);
        at.OffsetHigh = DWORD(where >> 32);
        DWORD n = 0;
        const DWORD want = DWORD(qMin<qint64>(size - done, 1 << 30));
        if (!::WriteFile(h, from + done, want, &n, &at))
            return fromWin32();
        if (n == 0) {
            t_code = ERROR_DISK_FULL;
            return false;
        }
        done += n;
    }
    return true;
}

bool writeAll(int fd, const char *from, qint64 size)
{
    const HANDLE h = handleOf(fd);
    qint64 done = 0;
    while (done < size) {
        DWORD n = 0;
        const DWORD want = DWORD(qMin<qint64>(size - done, 1 << 30));
        if (!::WriteFile(h, from + done, want, &n, nullptr))
            return fromWin32();
        if (n == 0) {
            t_code = ERROR_DISK_FULL;
            return false;
        }
        done += n;
    }
    return true;
}

bool truncate(int fd, qint64 size)
{
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = size;
    return ::SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end) || fromWin32();
}

bool syncFile(int fd)
{
    return ::FlushFileBuffers(handleOf(fd)) || fromWin32();
}

void startWriting(int, qint64, qint64)
{
}

int duplicate(int fd)
{
    const int copy = ::_dup(fd);
    if (copy < 0)
        fromErrno();
    return copy;
}

void closeFile(int fd)
{
    if (fd >= 0)
        ::_close(fd);
}

int openForReading(const QString &path)
{
    const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fromWin32();
        return -1;
    }
    return descriptorFor(h, _O_RDONLY);
}

bool tryLock(int fd)
{
    OVERLAPPED at {};
    at.OffsetHigh = LockOffsetHigh;
    return ::LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)
           || fromWin32();
}

bool processGone(qint64 pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

bool makeOwnerOnly(int fd, bool)
{
    return ownerOnlyHandle(handleOf(fd));
}

bool makeOwnerOnly(const QString &path)
{
    const HANDLE h = ::CreateFileW(wide(path).c_str(), WRITE_DAC | READ_CONTROL,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fromWin32();
    const bool ok = ownerOnlyHandle(h);
    ::CloseHandle(h);
    return ok;
}

bool isOwnerOnly(const QString &path)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = wide(path);
    if (::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    std::vector<char> user = currentUserSid();
    // No list at all lets everyone in.
    bool onlyOwner = acl != nullptr && !user.empty();
    for (DWORD i = 0; onlyOwner && i < acl->AceCount; ++i) {
        void *ace = nullptr;
        if (!::GetAce(acl, i, &ace)) {
            onlyOwner = false;
            break;
        }
        const auto *header = static_cast<ACE_HEADER *>(ace);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
            onlyOwner = ::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), user.data());
        }
    }
    ::LocalFree(descriptor);
    return onlyOwner;
}

bool giveAccessOf(int fd, const QString &existingPath, const Status &)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = wide(existingPath);
    DWORD result = ::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                           &acl, nullptr, &descriptor);
    if (result == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &control, &revision);
        const SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION
                                           | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
        result = ::SetSecurityInfo(handleOf(fd), SE_FILE_OBJECT, which, nullptr, nullptr, acl, nullptr);
        ::LocalFree(descriptor);
    }
    if (result != ERROR_SUCCESS) {
        t_code = int(result);
        return false;
    }
    return true;
}

bool isInUse(int code)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

bool HeldFolder::open(const QString &folder, const Identity &expected)
{
    close();
    // Without FILE_SHARE_DELETE: while it is held, nobody renames or
    // removes the folder, so its path keeps naming the folder checked.
    const HANDLE h = ::CreateFileW(wide(folder).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fromWin32();
    const Status st = statusOfHandle(h);
    if (st.kind != Kind::Folder || st.id != expected) {
        ::CloseHandle(h);
        t_code = ERROR_DIRECTORY;
        return false;
    }
    m_handle = h;
    m_path = folder;
    return true;
}

bool HeldFolder::isOpen() const
{
    return m_handle != nullptr;
}

void HeldFolder::close()
{
    if (m_handle)
        ::CloseHandle(m_handle);
    m_handle = nullptr;
    m_path.clear();
}

Identity HeldFolder::identity() const
{
    return status().id;
}

Status HeldFolder::status() const
{
    if (!m_handle) {
        t_code = ERROR_INVALID_HANDLE;
        return Status();
    }
    return statusOfHandle(m_handle);
}

int HeldFolder::createNew(const QString &name)
{
    if (!m_handle) {
        t_code = ERROR_INVALID_HANDLE;
        return -1;
    }
    // Shared for reading (a look at a leftover) and for deletion (the
    // rename at the end goes through this very handle).
    const HANDLE h = ::CreateFileW(wide(m_path + QLatin1Char('/') + name).c_str(),
                                   GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fromWin32();
        return -1;
    }
    if (!ownerOnlyHandle(h)) {
        const int code = t_code;
        FILE_DISPOSITION_INFO gone {TRUE};
        ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
        ::CloseHandle(h);
        t_code = code;
        return -1;
    }
    const int fd = descriptorFor(h, _O_RDWR);
    if (fd >= 0)
        tryLock(fd);
    return fd;
}

Status HeldFolder::statusOf(const QString &name) const
{
    return SystemFile::statusOf(m_path + QLatin1Char('/') + name, false);
}

bool HeldFolder::rename(int fd, const QString &, const QString &to, bool replace)
{
    // The rename goes through the handle: what is put in place is the very
    // file written, whatever happened to its temporary name.
    const std::wstring target = wide(m_path + QLatin1Char('/') + to);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
    return ::SetFileInformationByHandle(handleOf(fd), FileRenameInfo, info, DWORD(buffer.size())) || fromWin32();
}

bool HeldFolder::remove(int fd, const QString &)
{
    // Marked through its own handle: only this file goes, when it is closed.
    FILE_DISPOSITION_INFO gone {TRUE};
    return ::SetFileInformationByHandle(handleOf(fd), FileDispositionInfo, &gone, sizeof gone) || fromWin32();
}

void HeldFolder::sync()
{
    // Windows has no flush for a folder's entries; the file itself was
    // flushed before its rename.
}

int temporaryFile(const QString &folder)
{
    for (const QString &place : temporaryPlaces(folder)) {
        const QString name = place + QStringLiteral("/.velora-unnamed-") + QString::fromLatin1(randomLetters(8));
        // Deleted by the system when the last handle closes, a kill included.
        const HANDLE h = ::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                                       nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                       nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            fromWin32();
            continue;
        }
        ownerOnlyHandle(h);
        return descriptorFor(h, _O_RDWR);
    }
    return -1;
}

#else

// ---------------------------------------------------------------- Linux

namespace {

bool fromErrno()
{
    t_code = errno;
    return false;
}

Status statusFrom(const struct stat &st)
{
    Status s;
    s.kind = S_ISREG(st.st_mode) ? Kind::Regular : S_ISDIR(st.st_mode) ? Kind::Folder
             : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
    s.id.volume = quint64(st.st_dev);
    s.id.index = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mode = unsigned(st.st_mode & 07777);
    s.owner = unsigned(st.st_uid);
    s.group = unsigned(st.st_gid);
    return s;
}

} // namespace

QString lastError()
{
    return qt_error_string(t_code);
}

bool isDiskFull(int code)
{
    return code == ENOSPC || code == EDQUOT;
}

bool alreadyExists(int code)
{
    return code == EEXIST;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

Status statusOf(const QString &path, bool followLinks)
{
    struct stat st;
    const QByteArray name = encoded(path);
    if ((followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) {
        fromErrno();
        return Status();
    }
    return statusFrom(st);
}

Status statusOf(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        fromErrno();
        return Status();
    }
    return statusFrom(st);
}

QString resolvedFolder(const QString &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(encoded(path).constData(), resolved)) {
        fromErrno();
        return QString();
    }
    return QFile::decodeName(resolved);
}

QString linkTarget(const QString &path)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(encoded(path).constData(), target.data(), size_t(target.size()));
    if (length < 0) {
        fromErrno();
        return QString();
    }
    target.truncate(int(length));
    return QFile::decodeName(target);
}

qint64 readAt(int fd, char *into, qint64 size, qint64 offset)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fromErrno();
            return -1;
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

bool writeAt(int fd, const char *from, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, from + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            t_code = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool writeAll(int fd, const char *from, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, from + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            t_code = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool truncate(int fd, qint64 size)
{
    return ::ftruncate(fd, off_t(size)) == 0 || fromErrno();
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0 || fromErrno();
}

void startWriting(int fd, qint64 offset, qint64 length)
{
#ifdef Q_OS_LINUX
    ::sync_file_range(fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd) Q_UNUSED(offset) Q_UNUSED(length)
#endif
}

int duplicate(int fd)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        fromErrno();
    return copy;
}

void closeFile(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

int openForReading(const QString &path)
{
    // Without waiting: a pipe put in a file's place must not hold the program.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fromErrno();
    return fd;
}

bool tryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || fromErrno();
}

bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool makeOwnerOnly(int fd, bool folder)
{
    return ::fchmod(fd, folder ? 0700 : 0600) == 0 || fromErrno();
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

bool giveAccessOf(int fd, const QString &, const Status &before)
{
    // The owner first: a change of owner clears the set-id bits.
    if ((before.owner != unsigned(::geteuid()) || before.group != unsigned(::getegid()))
        && ::fchown(fd, uid_t(before.owner), gid_t(before.group)) != 0)
        return fromErrno();
    return ::fchmod(fd, mode_t(before.mode)) == 0 || fromErrno();
}

bool isInUse(int)
{
    return false;
}

bool HeldFolder::open(const QString &folder, const Identity &expected)
{
    close();
    // Only as the very folder that was checked: a last part swapped for a
    // link meanwhile is not followed, another folder is told by its identity.
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fromErrno();
    const Status st = SystemFile::statusOf(fd);
    if (st.kind != Kind::Folder || st.id != expected) {
        ::close(fd);
        t_code = ENOTDIR;
        return false;
    }
    m_fd = fd;
    m_path = folder;
    return true;
}

bool HeldFolder::isOpen() const
{
    return m_fd >= 0;
}

void HeldFolder::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

Identity HeldFolder::identity() const
{
    return status().id;
}

Status HeldFolder::status() const
{
    if (m_fd < 0) {
        t_code = EBADF;
        return Status();
    }
    return SystemFile::statusOf(m_fd);
}

int HeldFolder::createNew(const QString &name)
{
    const int fd = ::openat(m_fd, encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        fromErrno();
        return -1;
    }
    tryLock(fd);
    return fd;
}

Status HeldFolder::statusOf(const QString &name) const
{
    struct stat st;
    if (::fstatat(m_fd, encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fromErrno();
        return Status();
    }
    return statusFrom(st);
}

bool HeldFolder::rename(int, const QString &from, const QString &to, bool replace)
{
    const QByteArray source = encoded(from), target = encoded(to);
    if (replace)
        return ::renameat(m_fd, source.constData(), m_fd, target.constData()) == 0 || fromErrno();
    // A second name made only where none is, never over another file; then
    // the first name goes.
    if (::linkat(m_fd, source.constData(), m_fd, target.constData(), 0) != 0)
        return fromErrno();
    ::unlinkat(m_fd, source.constData(), 0);
    return true;
}

bool HeldFolder::remove(int fd, const QString &name)
{
    // Only the file behind fd: whatever took its name meanwhile stays.
    const Status mine = SystemFile::statusOf(fd);
    const Status there = statusOf(name);
    if (!mine.ok() || !there.ok() || mine.id != there.id)
        return false;
    return ::unlinkat(m_fd, encoded(name).constData(), 0) == 0 || fromErrno();
}

void HeldFolder::sync()
{
    if (m_fd >= 0)
        ::fsync(m_fd);
}

int temporaryFile(const QString &folder)
{
    for (const QString &place : temporaryPlaces(folder)) {
        const QByteArray where = encoded(place);
#ifdef O_TMPFILE
        const int fd = ::open(where.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
#endif
        // Where the file system has no nameless files: a name that is taken
        // away again at once, before a byte is written.
        const QByteArray name = where + "/.velora-unnamed-" + randomLetters(6);
        const int named = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (named >= 0) {
            ::unlink(name.constData());
            return named;
        }
        fromErrno();
    }
    return -1;
}

#endif

} // namespace SystemFile
