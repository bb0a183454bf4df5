#include "core/Backup.h"
#include "core/Database.h"
#include "core/FileWrite.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4048) & 0xff);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Half-written copies are hidden files beside the target; none may be left.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

// A second database file with its own examinee, for restoring.
QString makeOtherMain(const QString &folder, const QString &code)
{
    const QString path = folder + QStringLiteral("/other.mdbB");
    QString error;
    if (!Database::createMain(path, &error))
        return QString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, 'x')"));
        q.addBindValue(code);
        q.exec();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return path;
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void copiesInChunksOf4048_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("chunks");
        QTest::newRow("empty") << qint64(0) << 0;
        QTest::newRow("one chunk") << qint64(4048) << 1;
        QTest::newRow("one byte more") << qint64(4049) << 2;
        QTest::newRow("several") << qint64(3 * 4048 + 5) << 4;
    }
    void copiesInChunksOf4048()
    {
        QFETCH(qint64, size);
        QFETCH(int, chunks);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source"));
        const QString target = dir.filePath(QStringLiteral("target.mdbB"));
        QVERIFY(writeFile(source, pattern(size)));
        QList<qint64> before; // where each chunk started
        QString error;
        QVERIFY2(Backup::copyFile(source, target,
                                  [&](qint64 done, qint64 total) {
                                      if (done < total)
                                          before << done;
                                      return true;
                                  },
                                  &error),
                 qPrintable(error));
        QCOMPARE(before.size(), chunks);
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(before.at(i), qint64(i) * 4048);
        QCOMPARE(readFile(target), pattern(size));
        QVERIFY(FileWrite::isOwnerOnly(target));
        QVERIFY(leftovers(dir.path()).isEmpty());
    }

    void failedCopyLeavesTheOldTargetWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("source shrinks half-way") << QStringLiteral("shrink");
        QTest::newRow("stopped half-way") << QStringLiteral("stop");
        QTest::newRow("copy is no database") << QStringLiteral("check");
    }
    void failedCopyLeavesTheOldTargetWhole()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source"));
        const QString target = dir.filePath(QStringLiteral("target.mdbB"));
        QVERIFY(writeFile(source, pattern(10 * 4048)));
        QVERIFY(writeFile(target, "the backup of last week"));
        int calls = 0;
        QString error;
        const bool ok = Backup::copyFile(
            source, target,
            [&](qint64, qint64) {
                if (++calls == 5) {
                    if (how == QLatin1String("shrink"))
                        QFile::resize(source, 4048);
                    if (how == QLatin1String("stop"))
                        return false;
                }
                return true;
            },
            &error, how == QLatin1String("check"));
        QVERIFY(!ok);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(target), QByteArray("the backup of last week"));
        QVERIFY(leftovers(dir.path()).isEmpty());
    }

    void backupIsOneMomentOfTheDatabase()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("7")));
        const QString target = folder.file(QStringLiteral("copy.mdbB"));
        // A writer that tries to commit during the copy must wait: the copy
        // holds a read transaction, so the file cannot change under it.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(folder.mainDb());
        writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(writer.open());
        bool writeRefused = false;
        bool tried = false;
        QString error;
        const bool ok = Backup::backupDatabase(folder.mainDb(), target,
                                               [&](qint64, qint64) {
                                                   if (!tried) {
                                                       tried = true;
                                                       QSqlQuery q(writer);
                                                       writeRefused = !q.exec(QStringLiteral(
                                                           "INSERT INTO IDE (Code) VALUES ('8')"));
                                                   }
                                                   return true;
                                               },
                                               &error);
        writer.close();
        writer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        QVERIFY2(ok, qPrintable(error));
        QVERIFY(tried);
        QVERIFY(writeRefused);
        QCOMPARE(readFile(target), readFile(folder.mainDb()));
        QVERIFY(Backup::isMainDatabase(target));
        QVERIFY(FileWrite::isOwnerOnly(target));
    }

    void restoreRefusesWhatIsNoMainDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << QStringLiteral("text");
        QTest::newRow("database of other tables") << QStringLiteral("tables");
        QTest::newRow("damaged database") << QStringLiteral("damaged");
        QTest::newRow("the database itself") << QStringLiteral("self");
    }
    void restoreRefusesWhatIsNoMainDatabase()
    {
        QFETCH(QString, kind);
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        const QByteArray before = readFile(folder.mainDb());
        QString chosen = folder.file(QStringLiteral("chosen.mdbB"));
        if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(chosen, "not a database at all\n"));
        } else if (kind == QLatin1String("tables")) {
            QVERIFY(QFile::copy(folder.settingsDb(), chosen)); // the settings file: table Theme only
        } else if (kind == QLatin1String("damaged")) {
            QByteArray bytes = before;
            for (int i = 1024 + 100; i < bytes.size(); i += 2)
                bytes[i] = char(0xA5);
            QVERIFY(writeFile(chosen, bytes));
        } else {
            chosen = folder.mainDb();
        }
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(chosen, folder.mainDb(), {}, &kept, &error),
                 Backup::RestoreResult::NotAMainDatabase);
        QVERIFY(!error.isEmpty());
        QVERIFY(kept.isEmpty());
        QCOMPARE(readFile(folder.mainDb()), before);
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*before-restore*")}, QDir::Files).size(), 0);
    }

    void restoreReplacesAndKeepsWhatItReplaced()
    {
        TestFolder folder;
        QVERIFY(folder.addIdentity(QStringLiteral("111")));
        const QByteArray before = readFile(folder.mainDb());
        const QString backup = makeOtherMain(folder.path(), QStringLiteral("222"));
        QVERIFY(!backup.isEmpty());

        // A window still holding the database: nothing is touched.
        const QString share = Database::acquire(folder.mainDb());
        QVERIFY(!share.isEmpty());
        QString kept, error;
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error),
                 Backup::RestoreResult::InUse);
        QCOMPARE(readFile(folder.mainDb()), before);
        Database::release(share);

        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, &kept, &error),
                 Backup::RestoreResult::Restored);
        QCOMPARE(readFile(folder.mainDb()), readFile(backup));
        QVERIFY(FileWrite::isOwnerOnly(folder.mainDb()));
        QCOMPARE(folder.scalar(QStringLiteral("SELECT Code FROM IDE")).toString(), QStringLiteral("222"));
        // The replaced database stays beside it, whole, under a dated name.
        QVERIFY(kept.startsWith(folder.file(QStringLiteral("Velstore-before-restore-"))));
        QVERIFY(kept.endsWith(QLatin1String(".skn")));
        QCOMPARE(readFile(kept), before);
        QVERIFY(FileWrite::isOwnerOnly(kept));
        QVERIFY(!QFile::exists(folder.mainDb() + QLatin1String(".restoring")));
        QVERIFY(leftovers(folder.path()).isEmpty());
    }

    // A clinic on a server: a database file left in the folder is not its
    // data, so neither backing it up nor restoring over it may pass for done.
    void serverClinicIsBackedUpByItsAdministrator()
    {
        TestFolder folder; // SQLite files made first, then the folder moves to a server
        QVERIFY(folder.addIdentity(QStringLiteral("1")));
        const QByteArray before = readFile(folder.mainDb());
        QSettings ini(folder.file(QStringLiteral("Velora-72.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Database/Engine"), QStringLiteral("postgresql"));
        ini.setValue(QStringLiteral("Database/Host"), QStringLiteral("db.clinic"));
        ini.setValue(QStringLiteral("Database/Name"), QStringLiteral("velora"));
        ini.setValue(QStringLiteral("Database/User"), QStringLiteral("room1"));
        ini.sync();
        const QString target = folder.file(QStringLiteral("copy.mdbB"));
        QString error;
        QVERIFY(!Backup::backupDatabase(folder.mainDb(), target, {}, &error));
        QVERIFY2(error.contains(QStringLiteral("کار مدير سرور است")), qPrintable(error));
        QVERIFY(!QFile::exists(target));

        QTemporaryDir other;
        const QString backup = other.filePath(QStringLiteral("old.mdbB"));
        QVERIFY(QFile::copy(folder.mainDb(), backup));
        error.clear();
        QCOMPARE(Backup::restoreDatabase(backup, folder.mainDb(), {}, nullptr, &error), Backup::RestoreResult::Failed);
        QVERIFY(error.contains(QStringLiteral("pg_restore")));
        QCOMPARE(readFile(folder.mainDb()), before);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
