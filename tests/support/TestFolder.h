#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test: both database files with their first
// contents, the 48 skins and the theme selection (theme 1). The program
// folder points at it for as long as the object lives.
class TestFolder
{
public:
    // In the system's temporary folder, or in the folder given.
    explicit TestFolder(const QString &parentFolder = QString());
    ~TestFolder();

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QString mainDb() const;
    QString settingsDb() const;
    // In a run on the test server (TestServer::wanted()): the folder's
    // Velora-72.ini points at a database of its own there, and both files
    // stand for it. "" in a run on SQLite files.
    QString serverDatabase() const { return m_serverDb; }

    // Direct SQL on the main database through a connection of its own, to
    // arrange fixtures and to see what a window committed.
    bool exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    // The same on the settings database.
    bool execSettings(const QString &sql, const QVariantList &values = {}) const;
    QVariant settingsScalar(const QString &sql, const QVariantList &values = {}) const;
    // Convenience fixtures.
    bool addIdentity(const QString &code, const QString &first = QStringLiteral("علي"),
                     const QString &last = QStringLiteral("رضايي")) const;
    bool addAnswerRecord(const QString &table, const QString &code, const QStringList &answers = {}) const;
    // Makes every INSERT (or the event given: UPDATE, DELETE) on a table of
    // the main database fail with the message given, and takes that back;
    // written in the engine's own words.
    bool refuse(const QString &table, const QString &event = QStringLiteral("INSERT"),
                const QString &message = QStringLiteral("disk is full")) const;
    bool allow(const QString &table) const;
    // Switches the tablet page on in the folder's ini, over plain HTTP on the
    // loopback and a free port: for tests and benches that answer it from
    // this computer.
    void enableRemotePage() const;
    // One answer field of the first record of a code ("" for NULL, "<none>" without record).
    QString answer(const QString &table, const QString &code, int item) const;

private:
    bool execIn(const QString &path, const QString &sql, const QVariantList &values) const;
    QVariant scalarIn(const QString &path, const QString &sql, const QVariantList &values) const;
    QString serverDatabaseFor(const QString &path) const;

    QTemporaryDir m_dir;
    QString m_serverDb;
    bool m_valid = false;
};

// A tiny disk of its own (a tmpfs mounted for the test) that a test can fill,
// to see what the program does when the disk is full. Mounting needs root;
// when it is not possible, isMounted() is false and the test skips.
class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes = 1024);
    ~SmallDisk();
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_mountPoint.path(); }
    // Takes up every free byte.
    bool fill();

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
};
