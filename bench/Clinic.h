#pragma once

#include <QString>

// A main database of a large clinic, made with the program's own schema:
// every examinee has an identity record, a mother record and a father record
// with all 72 answers; with megabytes > 0 the interpretation fields carry
// text until the file is about that large. Refuses an existing file.
bool makeClinic(const QString &path, int examinees, qint64 megabytes, QString *error = nullptr);

class QSqlDatabase;

// The same clinic on a server database whose schema the program has built
// (Database::createMain on a folder kept on the server), through an open
// connection to it: the server makes the rows itself from the same pools of
// names and the same spread of groups and answers, in a few statements, so
// that 100,000 examinees take seconds rather than minutes of round trips.
// Refuses a database that holds examinees already; no interpretation text.
bool makeServerClinic(QSqlDatabase &db, int examinees, QString *error = nullptr);

// The same through a connection of its own to a server on this computer
// (no TLS), for the benchmarks' own throwaway server.
bool makeServerClinicAt(const QString &host, int port, const QString &user, const QString &database, int examinees,
                        QString *error = nullptr);
