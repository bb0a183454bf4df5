/*
 * Fills a SQLite main database with count made-up examinees in one transaction, over a connection
 * opened under a unique name and removed before returning. Each code gets an IDE row, plus a psps
 * row and an Answer row built from one INSERT template whose columns come from
 * Database::answerFields(). Returns true only when every insert and the commit succeeded.
 */
#pragma once

#include "core/Database.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>

// Fills a program folder's main database with a clinic of many examinees:
// each has an identity record, a father record and a mother record with all
// 72 answers, as years of use leave them. Codes run 1..count.
inline bool fillClinic(const QString &mainDb, int count)
{
    // A fresh UUID in the name keeps this from replacing a connection the caller already holds.
    const QString name = QStringLiteral("fill_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(mainDb);
        if (db.open()) {
            QSqlQuery q(db);
            // No fsync and a single commit avoid a disk sync per row.
            q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            db.transaction();
            QSqlQuery ide(db);
            ide.prepare(QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, \"Group\", "
                                       "\"Date\", \"Time\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            QStringList columns{QStringLiteral("Code")};
            QStringList marks{QStringLiteral("?")};
            for (const QString &f : Database::answerFields()) {
                columns << QStringLiteral("\"%1\"").arg(f);
                marks << QStringLiteral("?");
            }
            // %1 stays open so one column list serves both tables, filled in below as psps and
            // Answer.
            const QString insert = QStringLiteral("INSERT INTO %1 (") + columns.join(QLatin1Char(','))
                                   + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
            QSqlQuery father(db), mother(db);
            father.prepare(insert.arg(QStringLiteral("psps")));
            mother.prepare(insert.arg(QStringLiteral("Answer")));
            const QStringList first = {QStringLiteral("علي"), QStringLiteral("مريم"), QStringLiteral("رضا"),
                                       QStringLiteral("زهرا")};
            const QStringList last = {QStringLiteral("رضايي"), QStringLiteral("احمدي"), QStringLiteral("کريمي")};
            ok = true;
            // ok ends the loop at the first failed insert.
            for (int i = 1; ok && i <= count; ++i) {
                const QString code = QString::number(i);
                ide.bindValue(0, code);
                // Names cycle through the pools: code 5 gets first name 5 % 4 = 1 and surname 5 %
                // 3 = 2.
                ide.bindValue(1, first.at(i % first.size()));
                ide.bindValue(2, last.at(i % last.size()));
                ide.bindValue(3, i % 2 ? QStringLiteral("مرد") : QStringLiteral("زن"));
                ide.bindValue(4, QString::number(18 + i % 50));
                ide.bindValue(5, QStringLiteral("مجرد"));
                ide.bindValue(6, QStringLiteral("کارشناسي"));
                // Groups run A..G; code 5 gets 'A' + 5 = F.
                ide.bindValue(7, QString(QChar(u'A' + i % 7)));
                ide.bindValue(8, QStringLiteral("1403/01/01"));
                ide.bindValue(9, QStringLiteral("10:00"));
                ok = ide.exec();
                for (QSqlQuery *record : {&father, &mother}) {
                    record->bindValue(0, code);
                    for (int item = 1; item <= 72; ++item)
                        record->bindValue(item, QString::number((i + item) % 6 + 1));
                    ok = ok && record->exec();
                }
            }
            ok = ok && db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
