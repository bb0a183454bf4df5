#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test: both database files with their first
// contents, the 48 skins and the theme selection (theme 1). The program
// folder points at it for as long as the object lives.
class TestFolder
{
public:
    TestFolder();
    ~TestFolder();

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QString mainDb() const;
    QString settingsDb() const;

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
    // One answer field of the first record of a code ("" for NULL, "<none>" without record).
    QString answer(const QString &table, const QString &code, int item) const;

private:
    bool execIn(const QString &path, const QString &sql, const QVariantList &values) const;
    QVariant scalarIn(const QString &path, const QString &sql, const QVariantList &values) const;

    QTemporaryDir m_dir;
    bool m_valid = false;
};
