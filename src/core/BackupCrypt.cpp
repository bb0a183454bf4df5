#include "core/BackupCrypt.h"

#include "core/Database.h"
#include "core/FileWrite.h"
#include "core/PersianText.h"
#include "platform/SystemFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <sodium.h>

#include <cerrno>
#include <cstring>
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

bool sealFile(int plain, FileWrite::PendingFile &out, Sealer &sealer, const Backup::Between &between, QString *error);

} // namespace

bool encryptFile(const QString &plain, const QString &target, const QByteArray &passphrase, Content content,
                 const Backup::Between &between, QString *error)
{
    const int fd = SystemFile::openForReading(plain);
    if (fd < 0)
        return fail(error, QStringLiteral("فايل %1 باز نشد: %2").arg(isolated(plain), SystemFile::lastError()));
    Sealer sealer;
    prepareSealer(sealer, passphrase, content);
    FileWrite::PendingFile out;
    QString why;
    const bool ok = !sealer.ready ? fail(error, sealer.error)
                    : !out.create(target, &why) ? fail(error, why)
                                                : sealFile(fd, out, sealer, between, error);
    SystemFile::closeFile(fd);
    return ok;
}

namespace {

// Seals what the descriptor plain holds into out, the temporary file made
// in the target's folder and held open from there to the rename.
bool sealFile(int plain, FileWrite::PendingFile &out, Sealer &sealer, const Backup::Between &between, QString *error)
{
    const SystemFile::Status st = SystemFile::statusOf(plain);
    if (!st.ok())
        return fail(error, QStringLiteral("نسخه موقت خوانده نشد: %1").arg(SystemFile::lastError()));
    const qint64 total = st.size;
    const QString target = out.target();
    QString why;
    const auto writeFailed = [&] {
        return fail(error, QStringLiteral("نوشتن فايل %1 ممکن نشد: %2").arg(isolated(target), why));
    };

    const quint32 chunkSize = DefaultChunkSize;
    const QByteArray &header = sealer.header;
    auto *h = reinterpret_cast<uchar *>(sealer.header.data());
    Key &key = sealer.key;
    Stream stream;
    crypto_secretstream_xchacha20poly1305_init_push(&stream.state, h + StreamHeaderOffset, key.bytes);
    const auto *ad = h;

    if (!out.write(header.constData(), header.size(), &why))
        return writeFailed();
    QByteArray plainChunk(int(chunkSize), Qt::Uninitialized);
    QByteArray sealed(int(chunkSize) + Overhead, Qt::Uninitialized);
    auto *sealedBytes = reinterpret_cast<uchar *>(sealed.data());
    const auto wipeChunk = [&] { sodium_memzero(plainChunk.data(), size_t(plainChunk.size())); };
    // First an empty chunk: opening it tells a wrong passphrase from a
    // damaged file before any of the backup is read.
    unsigned long long sealedLength = 0;
    crypto_secretstream_xchacha20poly1305_push(&stream.state, sealedBytes, &sealedLength, nullptr, 0, ad, BoundSize,
                                               crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    if (!out.write(sealed.constData(), qint64(sealedLength), &why))
        return writeFailed();

    qint64 position = 0;
    qint64 written = HeaderSize + qint64(sealedLength);
    // The disk is handed what is sealed as the sealing goes on, so the flush
    // at the end has little left to wait for.
    qint64 sentToDisk = 0;
    do {
        if (between && !between(position, total)) {
            wipeChunk();
            return fail(error, QStringLiteral("پشتيبان گيري متوقف شد"));
        }
        const qint64 length = qMin<qint64>(chunkSize, total - position);
        if (SystemFile::readAt(plain, plainChunk.data(), length, position) != length) {
            wipeChunk();
            return fail(error, QStringLiteral("خواندن نسخه موقت ممکن نشد: %1").arg(SystemFile::lastError()));
        }
        position += length;
        const bool last = position >= total;
        crypto_secretstream_xchacha20poly1305_push(
            &stream.state, sealedBytes, &sealedLength, reinterpret_cast<const uchar *>(plainChunk.constData()),
            quint64(length), ad, BoundSize,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        if (!out.write(sealed.constData(), qint64(sealedLength), &why)) {
            wipeChunk();
            return writeFailed();
        }
        written += qint64(sealedLength);
        if (written - sentToDisk >= 8 * 1024 * 1024) {
            SystemFile::startWriting(out.descriptor(), sentToDisk, written - sentToDisk);
            sentToDisk = written;
        }
    } while (position < total);
    wipeChunk();
    if (SystemFile::statusOf(plain).size != total)
        return fail(error, QStringLiteral("نسخه موقت در ميان رمزگذاري تغيير کرد"));
    if (between)
        between(total, total);
    if (!out.commit(&why))
        return fail(error, QStringLiteral("فايل %1 نوشته نشد: %2").arg(isolated(target), why));
    return true;
}

} // namespace

Opened decryptInto(const QString &encrypted, int plainOut, const QByteArray &passphrase,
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
    // On every way out but success what was opened so far is taken away
    // (the file has no name: it goes with its last descriptor).
    struct Emptier
    {
        int fd;
        bool keep = false;
        ~Emptier()
        {
            if (!keep)
                SystemFile::truncate(fd, 0);  // unnamed: it goes with its descriptor in any case
        }
    } emptier{plainOut};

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
    qint64 at = 0;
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
        if (!SystemFile::writeAt(plainOut, plainChunk.constData(), qint64(length), at)) {
            const QString reason = SystemFile::lastError();
            wipeChunk();
            fail(error, QStringLiteral("نوشتن نسخه موقت ممکن نشد: %1").arg(reason));
            return Opened::Failed;
        }
        at += qint64(length);
    }
    wipeChunk();
    emptier.keep = true;
    return Opened::Ok;
}

namespace {

// The plain copy a sealed backup is made from or opened into: a file with
// no name beside the database (or in the system's temporary folder), gone
// with the run that made it even when that run is killed.
struct UnnamedFile
{
    int fd = -1;
    UnnamedFile(const QString &folder, QString *error) : fd(FileWrite::unnamedFile(folder, error)) {}
    ~UnnamedFile()
    {
        if (fd >= 0) {
            SystemFile::truncate(fd, 0);  // it goes with the descriptor below in any case
            SystemFile::closeFile(fd);
        }
    }
    UnnamedFile(const UnnamedFile &) = delete;
    UnnamedFile &operator=(const UnnamedFile &) = delete;
};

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
    // What a killed backup left beside its target goes before this one adds to it.
    Backup::removeLeftovers(QFileInfo(output.path).absolutePath());
    // The target's folder is held from here to the rename: a folder
    // swapped meanwhile changes nothing.
    FileWrite::PendingFile out;
    QString why;
    if (!out.create(output.path, &why))
        return fail(error, why);
    // The plain copy stays beside the database, never on the backup's disk,
    // and has no name there.
    const UnnamedFile plain(QFileInfo(database).absolutePath(), &why);
    if (plain.fd < 0)
        return fail(error, why);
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
    QString copyError;
    const bool copied = Backup::backupInto(database, plain.fd, half(false), &copyError);
    deriving.join();
    if (!copied) {
        // The reason names the file the user chose, not the database.
        if (error)
            *error = copyError.replace(QDir::toNativeSeparators(database), QDir::toNativeSeparators(target));
        return false;
    }
    if (!sealer.ready)
        return fail(error, sealer.error);
    return sealFile(plain.fd, out, sealer, half(true), error);
}

Backup::RestoreResult restoreDatabase(const QString &backup, const QString &database, const QByteArray &passphrase,
                                      const Backup::Between &between, QString *keptAs, QString *error, QString *notice)
{
    if (keptAs)
        keptAs->clear();
    if (Database::isOnServer(database)) {
        fail(error, Backup::serverRestoreRefusal());
        return Backup::RestoreResult::Failed;
    }
    QString why;
    const UnnamedFile plain(QFileInfo(database).absolutePath(), &why);
    if (plain.fd < 0) {
        fail(error, why);
        return Backup::RestoreResult::Failed;
    }
    Content content = Content::MainDatabase;
    const Opened opened = decryptInto(backup, plain.fd, passphrase, between, &content, &why);
    if (opened != Opened::Ok || content != Content::MainDatabase) {
        if (opened == Opened::Ok)
            why = RefusedHeader;
        fail(error, QStringLiteral("بازيابي انجام نشد و اطلاعات فعلي دست نخورد:\n%1\n%2").arg(why, isolated(backup)));
        return opened == Opened::Failed ? Backup::RestoreResult::Failed : Backup::RestoreResult::NotAMainDatabase;
    }
    return Backup::restoreDatabase(plain.fd, backup, database, between, keptAs, error, notice);
}

bool verifyBackup(const QString &backup, const QByteArray &passphrase, const QString &workFolder, QString *error)
{
    if (!QFileInfo(backup).isFile())
        return fail(error, QStringLiteral("فايل %1 پيدا نشد").arg(isolated(backup)));
    if (!isEncrypted(backup))
        return Backup::isMainDatabase(backup, error);
    // The opened copy has no name: a killed check leaves no clinic's
    // records behind, wherever it was made.
    const UnnamedFile plain(workFolder, error);
    if (plain.fd < 0)
        return false;
    Content content = Content::MainDatabase;
    const Opened opened = decryptInto(backup, plain.fd, passphrase, {}, &content, error);
    if (opened != Opened::Ok)
        return false;
    if (content != Content::MainDatabase)
        return fail(error, RefusedHeader);
    return Backup::isMainDatabase(plain.fd, backup, error);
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
