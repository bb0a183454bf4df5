#pragma once

#include <QString>

// A main database of a large clinic, made with the program's own schema:
// every examinee has an identity record, a mother record and a father record
// with all 72 answers; with megabytes > 0 the interpretation fields carry
// text until the file is about that large. Refuses an existing file.
bool makeClinic(const QString &path, int examinees, qint64 megabytes, QString *error = nullptr);
