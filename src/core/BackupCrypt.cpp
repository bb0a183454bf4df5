#include "core/BackupCrypt.h"

#include "core/Database.h"
#include "core/FileWrite.h"
#include "core/PersianText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <QtEndian>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace BackupCrypt {

const QByteArray Magic = QByteArrayLiteral("VLR72ENC");

namespace {

constexpr quint8 FormatVersion = 1;
// The part of the header every chunk carries as additional data: magic,
// version, content, algorithm, chunk size, cost and salt. The stream's own
// header after it is bound by the stream itself.
constexpr int BoundSize = 48;
constexpr int SaltOffset = 32;
constexpr int StreamHeaderOffset = 48;
static_assert(crypto_pwhash_SALTBYTES == 16, "the header keeps a 16-byte salt");
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == 24, "the header keeps a 24-byte stream header");
static_assert(StreamHeaderOffset + crypto_secretstream_xchacha20poly1305_HEADERBYTES == HeaderSize, "header size");
constexpr int Overhead = crypto_secretstream_xchacha20poly1305_ABYTES;

// Three passes over 64 MiB: well above the usual advice for passwords
// (19 MiB, two passes), a fraction of a second on a clinic's computer.
constexpr quint64 DefaultOps = 3;
constexpr quint64 DefaultMem = quint64(64) * 1024 * 1024;

// What a header may ask of a reader: a file is refused rather than allowed
// to make the program take gigabytes or minutes before it is even checked.
// Four times the program's own cost leaves room for a later, stronger
// default, while a crafted header costs at most 256 MiB and a second or so.
// The bound is the program's own cost, not what setCost chose for a run.
constexpr quint64 MaxOps = 4 * DefaultOps;
constexpr quint64 MaxMem = 4 * DefaultMem;
constexpr quint32 MinChunk = 1024;
constexpr quint32 MaxChunk = 16 * 1024 * 1024;

KdfCost &cost()
{
    static KdfCost c{DefaultOps, DefaultMem};
    return c;
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString isolated(const QString &path)
{
    return PersianText::isolatedPath(path);
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// The key of one file, wiped when it goes.
struct Key
{
    unsigned char bytes[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

struct Stream
{
    crypto_secretstream_xchacha20poly1305_state state;
    ~Stream() { sodium_memzero(&state, sizeof state); }
};

bool derive(Key &key, const QByteArray &passphrase, const unsigned char *salt, quint64 ops, quint64 mem)
{
    return crypto_pwhash(key.bytes, sizeof key.bytes, passphrase.constData(), quint64(passphrase.size()), salt,
                         ops, size_t(mem), crypto_pwhash_ALG_ARGON2ID13)
           == 0;
}

// Reads exactly n bytes unless the file ends first; the count read.
qint64 readFully(QFile &in, char *into, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const qint64 r = in.read(into + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

struct Header
{
    QByteArray bytes;
    Content content = Content::MainDatabase;
    quint32 chunkSize = 0;
    quint64 ops = 0;
    quint64 mem = 0;
};

// The header's fields, refused when this program cannot read them.
bool parseHeader(const QByteArray &bytes, Header *header)
{
    if (bytes.size() != HeaderSize || !bytes.startsWith(Magic))
        return false;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    if (b[8] != FormatVersion || (b[9] != quint8(Content::MainDatabase) && b[9] != quint8(Content::ServerDump))
        || b[10] != crypto_pwhash_ALG_ARGON2ID13 || b[11] != 0)
        return false;
    header->bytes = bytes;
    header->content = Content(b[9]);
    header->chunkSize = qFromLittleEndian<quint32>(b + 12);
    header->ops = qFromLittleEndian<quint64>(b + 16);
    header->mem = qFromLittleEndian<quint64>(b + 24);
    return header->chunkSize >= MinChunk && header->chunkSize <= MaxChunk && header->ops >= crypto_pwhash_OPSLIMIT_MIN
           && header->ops <= MaxOps && header->mem >= crypto_pwhash_MEMLIMIT_MIN && header->mem <= MaxMem;
}

const QString RefusedHeader = QStringLiteral("فايل نسخه پشتيبان رمزگذاري شده اين برنامه نيست يا سرآغاز آن آسيب ديده است");

} // namespace

KdfCost defaultCost()
{
    return cost();
}

void setCost(const KdfCost &c)
{
    cost() = c;
}

bool isEncrypted(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(Magic.size()) == Magic;
}

namespace {

// What sealing needs before the first byte: the header with its fresh salt
// and the key derived from it. Made apart from the sealing, so that an
// encrypted backup derives its key while the copy runs.
struct Sealer
{
    QByteArray header;
    Key key;
    QString error;
    bool ready = false;
};

void prepareSealer(Sealer &sealer, const QByteArray &passphrase, Content content)
{
    if (!sodiumReady()) {
        sealer.error = QStringLiteral("کتابخانه رمزنگاري آماده نشد");
        return;
    }
    if (passphrase.isEmpty()) {
        sealer.error = QStringLiteral("رمز عبور خالي است");
        return;
    }
    const KdfCost c = cost();
    sealer.header = QByteArray(HeaderSize, '\0');
    auto *h = reinterpret_cast<uchar *>(sealer.header.data());
    std::memcpy(h, Magic.constData(), size_t(Magic.size()));
    h[8] = FormatVersion;
    h[9] = quint8(content);
    h[10] = crypto_pwhash_ALG_ARGON2ID13;
    h[11] = 0;
    qToLittleEndian<quint32>(DefaultChunkSize, h + 12);
    qToLittleEndian<quint64>(c.ops, h + 16);
    qToLittleEndian<quint64>(c.mem, h + 24);
    randombytes_buf(h + SaltOffset, crypto_pwhash_SALTBYTES);
    if (!derive(sealer.key, passphrase, h + SaltOffset, c.ops, c.mem)) {
        sealer.error = QStringLiteral("کليد از رمز عبور ساخته نشد (حافظه کافي نيست)");
        return;
    }
    sealer.ready = true;
}

bool sealFile(const QString &plain, const QString &target, Sealer &sealer, const Backup::Between &between,
              QString *error);

} // namespace

bool encryptFile(const QString &plain, const QString &target, const QByteArray &passphrase, Content content,
                 const Backup::Between &between, QString *error)
{
    Sealer sealer;
    prepareSealer(sealer, passphrase, content);
    if (!sealer.ready)
        return fail(error, sealer.error);
    return sealFile(plain, target, sealer, between, error);
}

namespace {

bool sealFile(const QString &plain, const QString &target, Sealer &sealer, const Backup::Between &between,
              QString *error)
{
    QFile in(plain);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(error, QStringLiteral("فايل %1 باز نشد: %2").arg(isolated(plain), in.errorString()));
    const qint64 total = in.size();

    QTemporaryFile temporary(Backup::temporaryNameTemplate(target));
    if (!temporary.open())
        return fail(error, QStringLiteral("فايل موقت در پوشه %1 ساخته نشد: %2")
                               .arg(isolated(QFileInfo(target).absolutePath()), temporary.errorString()));
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto writeFailed = [&] {
        return fail(error, QStringLiteral("نوشتن فايل %1 ممکن نشد: %2").arg(isolated(target), temporary.errorString()));
    };

    const quint32 chunkSize = DefaultChunkSize;
    const QByteArray &header = sealer.header;
    auto *h = reinterpret_cast<uchar *>(sealer.header.data());
    Key &key = sealer.key;
    Stream stream;
    crypto_secretstream_xchacha20poly1305_init_push(&stream.state, h + StreamHeaderOffset, key.bytes);
    const auto *ad = h;

    if (temporary.write(header) != header.size())
        return writeFailed();
    QByteArray plainChunk(int(chunkSize), Qt::Uninitialized);
    QByteArray sealed(int(chunkSize) + Overhead, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(sealed.data());
    // First an empty chunk: opening it tells a wrong passphrase from a
    // damaged file before any of the backup is read.
    unsigned long long sealedLength = 0;
    crypto_secretstream_xchacha20poly1305_push(&stream.state, out, &sealedLength, nullptr, 0, ad, BoundSize,
                                               crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    if (temporary.write(sealed.constData(), qint64(sealedLength)) != qint64(sealedLength))
        return writeFailed();

    qint64 position = 0;
#ifdef Q_OS_LINUX
    // The disk is handed what is sealed as the sealing goes on, so the flush
    // at the end has little left to wait for.
    qint64 sentToDisk = 0;
#endif
    do {
        if (between && !between(position, total)) {
            sodium_memzero(plainChunk.data(), size_t(plainChunk.size()));
            return fail(error, QStringLiteral("پشتيبان گيري متوقف شد"));
        }
        const qint64 length = qMin<qint64>(chunkSize, total - position);
        if (readFully(in, plainChunk.data(), length) != length) {
            sodium_memzero(plainChunk.data(), size_t(plainChunk.size()));
            return fail(error, QStringLiteral("خواندن فايل %1 ممکن نشد: %2").arg(isolated(plain), in.errorString()));
        }
        position += length;
        const bool last = position >= total;
        crypto_secretstream_xchacha20poly1305_push(
            &stream.state, out, &sealedLength, reinterpret_cast<const uchar *>(plainChunk.constData()),
            quint64(length), ad, BoundSize,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        if (temporary.write(sealed.constData(), qint64(sealedLength)) != qint64(sealedLength)) {
            sodium_memzero(plainChunk.data(), size_t(plainChunk.size()));
            return writeFailed();
        }
#ifdef Q_OS_LINUX
        const qint64 written = temporary.pos();
        if (written - sentToDisk >= 8 * 1024 * 1024) {
            ::sync_file_range(temporary.handle(), sentToDisk, written - sentToDisk, SYNC_FILE_RANGE_WRITE);
            sentToDisk = written;
        }
#endif
    } while (position < total);
    sodium_memzero(plainChunk.data(), size_t(plainChunk.size()));
    if (in.size() != total)
        return fail(error, QStringLiteral("فايل %1 در ميان رمزگذاري تغيير کرد").arg(isolated(plain)));
    if (between)
        between(total, total);
    if (!syncToDisk(temporary))
        return writeFailed();
    temporary.close();

    const FileWrite::Output before = FileWrite::existing(target);
    std::error_code ec;
    std::filesystem::rename(fsPath(temporary.fileName()), fsPath(target), ec);
    if (ec)
        return fail(error, QStringLiteral("فايل %1 جايگزين نشد: %2")
                               .arg(isolated(target), QString::fromLocal8Bit(ec.message().c_str())));
    temporary.setAutoRemove(false);
    FileWrite::keepModeAndOwner(target, before);
#ifndef Q_OS_WIN
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
#endif
    return true;
}

} // namespace

Opened decryptFile(const QString &encrypted, const QString &plainOut, const QByteArray &passphrase,
                   const Backup::Between &between, Content *content, QString *error)
{
    if (!sodiumReady()) {
        fail(error, QStringLiteral("کتابخانه رمزنگاري آماده نشد"));
        return Opened::Failed;
    }
    QFile in(encrypted);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fail(error, QStringLiteral("فايل %1 باز نشد: %2").arg(isolated(encrypted), in.errorString()));
        return Opened::Failed;
    }
    const qint64 total = in.size();
    Header header;
    if (!parseHeader(in.read(HeaderSize), &header)) {
        fail(error, RefusedHeader);
        return Opened::NotEncrypted;
    }
    if (content)
        *content = header.content;

    QFile out(plainOut);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(error, QStringLiteral("فايل موقت %1 ساخته نشد: %2").arg(isolated(plainOut), out.errorString()));
        return Opened::Failed;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // On every way out but success the half-opened backup goes.
    struct Remover
    {
        QFile &file;
        bool keep = false;
        ~Remover()
        {
            if (!keep) {
                file.close();
                file.remove();
            }
        }
    } remover{out};

    const auto *h = reinterpret_cast<const uchar *>(header.bytes.constData());
    Key key;
    if (!derive(key, passphrase, h + SaltOffset, header.ops, header.mem)) {
        fail(error, QStringLiteral("کليد از رمز عبور ساخته نشد (حافظه کافي نيست)"));
        return Opened::Failed;
    }
    Stream stream;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&stream.state, h + StreamHeaderOffset, key.bytes) != 0) {
        fail(error, RefusedHeader);
        return Opened::NotEncrypted;
    }

    const qint64 sealedChunk = qint64(header.chunkSize) + Overhead;
    QByteArray sealed(int(sealedChunk), Qt::Uninitialized);
    QByteArray plainChunk(int(header.chunkSize), Qt::Uninitialized);
    auto *plainBytes = reinterpret_cast<uchar *>(plainChunk.data());
    const auto *sealedBytes = reinterpret_cast<const uchar *>(sealed.constData());
    const auto wipeChunk = [&] { sodium_memzero(plainChunk.data(), size_t(plainChunk.size())); };
    const QString damaged = QStringLiteral("نسخه پشتيبان آسيب ديده است (بخشي از آن تغيير کرده، جابجا شده، بريده شده "
                                           "يا به آن افزوده شده است)");

    unsigned long long length = 0;
    unsigned char tag = 0;
    // The empty first chunk: the passphrase's check.
    if (readFully(in, sealed.data(), Overhead) != Overhead
        || crypto_secretstream_xchacha20poly1305_pull(&stream.state, plainBytes, &length, &tag, sealedBytes, Overhead,
                                                      h, BoundSize)
               != 0
        || length != 0 || tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
        fail(error, QStringLiteral("رمز عبور نادرست است (يا سرآغاز فايل آسيب ديده است)"));
        return Opened::WrongPassphrase;
    }
    bool finished = false;
    while (!finished) {
        if (between && !between(in.pos(), total)) {
            wipeChunk();
            fail(error, QStringLiteral("کار متوقف شد"));
            return Opened::Failed;
        }
        const qint64 got = readFully(in, sealed.data(), sealedChunk);
        if (got < 0) {
            fail(error, QStringLiteral("خواندن فايل %1 ممکن نشد: %2").arg(isolated(encrypted), in.errorString()));
            return Opened::Failed;
        }
        if (got < Overhead
            || crypto_secretstream_xchacha20poly1305_pull(&stream.state, plainBytes, &length, &tag, sealedBytes,
                                                          quint64(got), h, BoundSize)
                   != 0) {
            wipeChunk();
            fail(error, damaged);
            return Opened::Damaged;
        }
        finished = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        // A chunk shorter than the rest is the last one, and nothing follows the last.
        if ((!finished && (got != sealedChunk || tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE))
            || (finished && !in.atEnd())) {
            wipeChunk();
            fail(error, damaged);
            return Opened::Damaged;
        }
        if (out.write(plainChunk.constData(), qint64(length)) != qint64(length)) {
            wipeChunk();
            fail(error, QStringLiteral("نوشتن فايل موقت %1 ممکن نشد: %2").arg(isolated(plainOut), out.errorString()));
            return Opened::Failed;
        }
    }
    wipeChunk();
    if (!out.flush()) {
        fail(error, QStringLiteral("نوشتن فايل موقت %1 ممکن نشد: %2").arg(isolated(plainOut), out.errorString()));
        return Opened::Failed;
    }
    out.close();
    remover.keep = true;
    return Opened::Ok;
}

namespace {

// A file of the program's own temporary name beside path, owner-only, for
// the plain copy; removed when the object goes.
bool makeWorkFile(const QString &besideThis, QTemporaryFile *file, QString *error)
{
    file->setFileTemplate(Backup::temporaryNameTemplate(besideThis));
    if (!file->open())
        return fail(error, QStringLiteral("فايل موقت در پوشه %1 ساخته نشد: %2")
                               .arg(isolated(QFileInfo(besideThis).absolutePath()), file->errorString()));
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file->close();
    return true;
}

} // namespace

bool backupDatabase(const QString &database, const QString &target, const QByteArray &passphrase,
                    const Backup::Between &between, QString *error)
{
    if (Database::isOnServer(database))
        return fail(error, QStringLiteral("نسخه پشتيبان کلينيک روي سرور PostgreSQL رمزگذاري نمي شود: مدير سرور آن را با "
                                          "pg_restore بازمي گرداند، که فايل رمزگذاري شده را نمي خواند"));
    const FileWrite::Output output = FileWrite::resolveOutput(target);
    if (!output.ok())
        return fail(error, output.refusal);
    if (QFileInfo(database).absoluteFilePath() == QFileInfo(output.path).absoluteFilePath())
        return fail(error, QStringLiteral("نسخه پشتيبان نمي تواند روي خود بانک اطلاعاتي نوشته شود"));
    if (QFileInfo(output.path).isDir())
        return fail(error, QStringLiteral("%1 يک پوشه است، نه يک فايل").arg(target));
    // What a killed backup left beside its target goes before this one adds to it.
    Backup::removeLeftovers(QFileInfo(output.path).absolutePath());
    // The plain copy stays beside the database, never on the backup's disk.
    QTemporaryFile plain;
    if (!makeWorkFile(database, &plain, error))
        return false;
    // Two halves of one bar: the copy, then the sealing.
    const auto half = [&between](bool second) -> Backup::Between {
        if (!between)
            return {};
        return [&between, second](qint64 done, qint64 total) {
            if (total <= 0)
                return between(done, total);
            return between(second ? total + done : done, 2 * total);
        };
    };
    // The key is derived (a fraction of a second of memory-hard work) while
    // the copy runs.
    Sealer sealer;
    std::thread deriving([&] { prepareSealer(sealer, passphrase, Content::MainDatabase); });
    const bool copied = Backup::backupWorkCopy(database, plain.fileName(), half(false), error);
    deriving.join();
    if (!copied) {
        // The reason names the file the user chose, not the temporary one.
        if (error)
            error->replace(QDir::toNativeSeparators(plain.fileName()), QDir::toNativeSeparators(target));
        return false;
    }
    if (!sealer.ready)
        return fail(error, sealer.error);
    return sealFile(plain.fileName(), output.path, sealer, half(true), error);
}

Backup::RestoreResult restoreDatabase(const QString &backup, const QString &database, const QByteArray &passphrase,
                                      const Backup::Between &between, QString *keptAs, QString *error)
{
    if (keptAs)
        keptAs->clear();
    if (Database::isOnServer(database)) {
        fail(error, Backup::serverRestoreRefusal());
        return Backup::RestoreResult::Failed;
    }
    QTemporaryFile plain;
    if (!makeWorkFile(database, &plain, error))
        return Backup::RestoreResult::Failed;
    Content content = Content::MainDatabase;
    QString why;
    const Opened opened = decryptFile(backup, plain.fileName(), passphrase, between, &content, &why);
    if (opened != Opened::Ok || content != Content::MainDatabase) {
        if (opened == Opened::Ok)
            why = RefusedHeader;
        fail(error, QStringLiteral("بازيابي انجام نشد و اطلاعات فعلي دست نخورد:\n%1\n%2").arg(why, isolated(backup)));
        return opened == Opened::Failed ? Backup::RestoreResult::Failed : Backup::RestoreResult::NotAMainDatabase;
    }
    const Backup::RestoreResult result = Backup::restoreDatabase(plain.fileName(), database, between, keptAs, error);
    // The reasons name the file the user chose, not the temporary one.
    if (error)
        error->replace(plain.fileName(), backup);
    return result;
}

bool verifyBackup(const QString &backup, const QByteArray &passphrase, const QString &workFolder, QString *error)
{
    if (!QFileInfo(backup).isFile())
        return fail(error, QStringLiteral("فايل %1 پيدا نشد").arg(isolated(backup)));
    if (!isEncrypted(backup)) {
        const bool whole = Backup::isMainDatabase(backup, error);
        return whole;
    }
    QTemporaryFile plain;
    if (!makeWorkFile(QDir(workFolder).filePath(QFileInfo(backup).fileName()), &plain, error))
        return false;
    Content content = Content::MainDatabase;
    const Opened opened = decryptFile(backup, plain.fileName(), passphrase, {}, &content, error);
    if (opened != Opened::Ok)
        return false;
    if (content != Content::MainDatabase)
        return fail(error, RefusedHeader);
    const bool whole = Backup::isMainDatabase(plain.fileName(), error);
    if (!whole && error)
        error->replace(plain.fileName(), backup);
    return whole;
}

QString clinicHash(const QString &iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    return ini.value(QStringLiteral("Backup/PassphraseHash")).toString();
}

bool hasClinicPassphrase(const QString &iniFile)
{
    return !clinicHash(iniFile).isEmpty();
}

namespace {

bool writeHash(const QString &iniFile, const QString &hash, QString *error)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    if (hash.isEmpty())
        ini.remove(QStringLiteral("Backup/PassphraseHash"));
    else
        ini.setValue(QStringLiteral("Backup/PassphraseHash"), hash);
    ini.sync();
    if (ini.status() != QSettings::NoError || clinicHash(iniFile) != hash)
        return fail(error, QStringLiteral("فايل تنظيمات %1 نوشته نشد").arg(isolated(iniFile)));
    FileWrite::makeOwnerOnly(iniFile);
    return true;
}

} // namespace

bool setClinicPassphrase(const QString &iniFile, const QByteArray &passphrase, QString *error)
{
    if (!sodiumReady())
        return fail(error, QStringLiteral("کتابخانه رمزنگاري آماده نشد"));
    if (passphrase.isEmpty())
        return fail(error, QStringLiteral("رمز عبور خالي است"));
    char hash[crypto_pwhash_STRBYTES];
    const KdfCost c = cost();
    if (crypto_pwhash_str(hash, passphrase.constData(), quint64(passphrase.size()), c.ops, size_t(c.mem)) != 0)
        return fail(error, QStringLiteral("کليد از رمز عبور ساخته نشد (حافظه کافي نيست)"));
    return writeHash(iniFile, QString::fromLatin1(hash), error);
}

bool removeClinicPassphrase(const QString &iniFile, QString *error)
{
    return writeHash(iniFile, QString(), error);
}

bool matchesClinicPassphrase(const QString &iniFile, const QByteArray &passphrase)
{
    const QByteArray hash = clinicHash(iniFile).toLatin1();
    return sodiumReady() && !hash.isEmpty() && hash.size() < int(crypto_pwhash_STRBYTES)
           && crypto_pwhash_str_verify(hash.constData(), passphrase.constData(), quint64(passphrase.size())) == 0;
}

bool readPassphraseFile(const QString &file, QByteArray *passphrase, QString *error)
{
    passphrase->clear();
    // An empty name would be taken for the working folder, and refused for
    // its permissions: a reason that says nothing of the mistake.
    if (file.isEmpty())
        return fail(error, QStringLiteral("نام فايل رمز عبور داده نشده است"));
    const QString notAFile = QStringLiteral("%1 يک فايل معمولي نيست و به عنوان فايل رمز عبور به کار نمي رود")
                                 .arg(isolated(file));
#ifdef Q_OS_WIN
    if (!QFileInfo(file).isFile())
        return fail(error, notAFile);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("فايل رمز عبور %1 خوانده نشد: %2").arg(isolated(file), f.errorString()));
#else
    // Opened without waiting and looked at through what was opened: a FIFO
    // would hold the program until someone wrote to it, a device would never
    // end, and a name checked before the open may be another file after it.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(error, QStringLiteral("فايل رمز عبور %1 خوانده نشد: %2")
                               .arg(isolated(file), QString::fromLocal8Bit(std::strerror(errno))));
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        const int why = errno;
        ::close(fd);
        return fail(error, QStringLiteral("فايل رمز عبور %1 خوانده نشد: %2")
                               .arg(isolated(file), QString::fromLocal8Bit(std::strerror(why))));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(error, notAFile);
    }
    if ((status.st_mode & 077) != 0) {
        ::close(fd);
        return fail(error, QStringLiteral("فايل رمز عبور %1 را گروه يا ديگران هم مي توانند بخوانند و به کار نمي رود؛ "
                                          "آن را فقط براي صاحبش خواندني کنيد (chmod 600)")
                               .arg(isolated(file)));
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, QStringLiteral("فايل رمز عبور %1 خوانده نشد: %2").arg(isolated(file), f.errorString()));
    }
#endif
    *passphrase = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        wipe(*passphrase);
        return fail(error, QStringLiteral("فايل رمز عبور %1 خوانده نشد: %2").arg(isolated(file), f.errorString()));
    }
    if (passphrase->endsWith('\n'))
        passphrase->chop(1);
    if (passphrase->endsWith('\r'))
        passphrase->chop(1);
    if (passphrase->isEmpty())
        return fail(error, QStringLiteral("فايل رمز عبور %1 خالي است").arg(isolated(file)));
    return true;
}

void wipe(QByteArray &secret)
{
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), size_t(secret.size()));
    secret.clear();
}

void wipe(QString &secret)
{
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

} // namespace BackupCrypt
