#pragma once

#include <QString>
#include <QStringList>

// The two database files beside the program and what is in them.
namespace Database {

QString mainFileName();       // "Velstore.skn": examinees, answers, interpretations, items
QString settingsFileName();   // "Theme.adz": the clinic's settings record

QString mainPath();           // in the program folder
QString settingsPath();

// The hidden surrogate key every table carries, so a row can be updated or
// deleted exactly even when two rows hold the same examinee code.
QString hiddenKey();

// The 72 answer fields "1" ... "72".
QStringList answerFields();

// Creates a database file with its tables and first contents. Refuses to
// touch a file that already exists: examinees are never overwritten.
// The file is readable and writable by its owner only.
bool createMain(const QString &path, QString *error = nullptr);
bool createSettings(const QString &path, QString *error = nullptr);

// The 72 item statements the questionnaire ships with.
QStringList defaultQuestions();

// Opens a fresh connection to a database file under the given connection
// name, with the rollback journal and full synchronous writes, so that the
// file alone is always complete. Fails (with a Persian message naming the
// file) when the file does not exist or cannot be opened as a database.
bool connect(const QString &connectionName, const QString &path, QString *error);

} // namespace Database
