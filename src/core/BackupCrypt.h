#pragma once

#include "core/Backup.h"

#include <QByteArray>
#include <QString>

// Backups sealed with a passphrase. A backup carried on a USB stick or left
// in a cloud folder holds every examinee's answers: sealed, it is of no use
// to whoever finds it without the passphrase, and any byte changed, cut,
// moved or added to it is refused instead of restored.
//
// The file: a 72-byte header, then the backup in chunks of libsodium's
// secret stream (XChaCha20-Poly1305), the key derived from the passphrase
// with Argon2id. The README's "Encrypted backups" section describes every
// byte, so that another program can read it.
//
// The sealing wraps the ordinary backup and restore of Backup.h: the plain
// copy lives only in a file with no name beside the database (gone with the
// run, even a killed one), never beside the sealed file on the stick.
namespace BackupCrypt {

// "VLR72ENC": the first eight bytes of every sealed backup.
extern const QByteArray Magic;
constexpr int HeaderSize = 72;
constexpr quint32 DefaultChunkSize = 64 * 1024;

enum class Content : quint8 {
    MainDatabase = 1,  // an SQLite main database, as the backup window makes it
    ServerDump = 2,    // pg_dump's custom format (reserved: not made yet)
};

// Argon2id's cost, written into each file's header and read back from it.
struct KdfCost
{
    quint64 ops;
    quint64 mem;  // bytes
};
KdfCost defaultCost();
// Tests make many files: they may choose a cheaper cost. The file records
// what it was made with, so a reader needs no setting.
void setCost(const KdfCost &cost);

// Whether the file begins with the magic (an unreadable file: false).
bool isEncrypted(const QString &file);

// Seals plain into target through a temporary file beside target, flushed
// and renamed over it only when whole; an earlier target keeps its mode and
// owner, a new one is owner-only. False with a Persian reason.
bool encryptFile(const QString &plain, const QString &target, const QByteArray &passphrase, Content content,
                 const Backup::Between &between, QString *error = nullptr);

enum class Opened {
    Ok,
    WrongPassphrase,  // the first chunk did not open: another passphrase (or a changed header)
    Damaged,          // a later chunk changed, cut, reordered or bytes appended
    NotEncrypted,     // no magic, or a header this program cannot read
    Failed,           // reading or writing failed (disk)
};

// Opens a sealed file into plainOut, a file the caller holds open (and
// that has no name: an opened backup is never left behind). On every
// failure what was written is taken away again.
Opened decryptInto(const QString &encrypted, int plainOut, const QByteArray &passphrase,
                   const Backup::Between &between, Content *content = nullptr, QString *error = nullptr);

// The ordinary backup of the main database, sealed. For a clinic on a
// server it is refused (pg_restore could not read a sealed dump).
bool backupDatabase(const QString &database, const QString &target, const QByteArray &passphrase,
                    const Backup::Between &between, QString *error = nullptr);

// Opens a sealed backup into a file with no name beside the database and
// restores that (Backup::restoreDatabase). A wrong
// passphrase or a damaged file is NotAMainDatabase, nothing touched.
Backup::RestoreResult restoreDatabase(const QString &backup, const QString &database, const QByteArray &passphrase,
                                      const Backup::Between &between, QString *keptAs = nullptr,
                                      QString *error = nullptr, QString *notice = nullptr);

// Whether a backup (sealed or plain) would restore: opened when sealed,
// into a file with no name in workFolder, then SQLite's integrity check and
// the schema check the restore makes. Nothing is restored. False with a
// Persian reason.
bool verifyBackup(const QString &backup, const QByteArray &passphrase, const QString &workFolder,
                  QString *error = nullptr);

// The clinic's backup passphrase, kept in Velora-72.ini ([Backup]
// PassphraseHash) only as an Argon2id hash (crypto_pwhash_str): enough to
// tell a typing mistake before a backup is sealed with it, never enough to
// open one.
QString clinicHash(const QString &iniFile);
bool hasClinicPassphrase(const QString &iniFile);
bool setClinicPassphrase(const QString &iniFile, const QByteArray &passphrase, QString *error = nullptr);
bool removeClinicPassphrase(const QString &iniFile, QString *error = nullptr);
bool matchesClinicPassphrase(const QString &iniFile, const QByteArray &passphrase);

// Reads a passphrase file for the command line: refused when the name is
// empty, when it is no regular file (a FIFO, a device or a folder: nothing
// waits on one), when the group or others may read it (it would be a
// passphrase shared with the machine), and when it is empty. One line ending
// at its end is not part of it.
bool readPassphraseFile(const QString &file, QByteArray *passphrase, QString *error);

// Overwrites the bytes (sodium_memzero) and empties the array.
void wipe(QByteArray &secret);
void wipe(QString &secret);

// The shortest passphrase a backup is sealed with, in characters: the one
// rule of the backup window, the settings and `--backup --passphrase-file`.
// Opening takes any passphrase, so a backup sealed before the rule opens.
constexpr int MinimumLength = 8;

} // namespace BackupCrypt
