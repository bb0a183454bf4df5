// Makes a main database of a large clinic for the benchmarks:
//   build/make_clinic <file> [examinees=100000] [megabytes=0]
// Every examinee has an identity record (names drawn from a small pool, one
// group of A to G), a mother record and a father record with all 72 answers.
// With megabytes given, the interpretation fields TafF and TafM carry text
// until the file reaches about that size, as years of saved interpretations do.
// The file is made by the program's own schema code, so it is exactly what
// the program makes; an existing file is never overwritten.
#include "Clinic.h"

#include "core/Database.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>

namespace {

// The names examinees are drawn from; an apostrophe in each list.
QStringList firstNames()
{
    return {"مريم", "علي", "زهرا", "محمد", "فاطمه", "حسين", "سارا", "رضا", "نرگس", "امير",
            "ليلا", "مهدي", "D'Arcy", "نازنين", "کاوه", "شيرين"};
}

QStringList lastNames()
{
    return {"احمدي", "رضايي", "کريمي", "محمدي", "حسيني", "O'Neil", "موسوي", "جعفري",
            "کاظمي", "رحيمي", "صادقي", "نوري"};
}

} // namespace

bool makeClinic(const QString &path, int examinees, qint64 megabytes, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!Database::createMain(path, error))
        return false;
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make_clinic"));
        db.setDatabaseName(path);
        if (!db.open())
            ok = fail(db.lastError().text());
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        db.transaction();

        const QStringList first = firstNames();
        const QStringList last = lastNames();
        // The interpretation text that pads each record to the wanted size.
        const qint64 perExaminee = megabytes > 0 ? megabytes * 1024 * 1024 / examinees : 0;
        const QString sentence = QStringLiteral("پدر در دوران کودکي آزمودني کمتر در دسترس بوده و نيازهاي عاطفي او را کمتر پاسخ داده است. ");
        QString padding;
        while (padding.toUtf8().size() < perExaminee / 2)
            padding += sentence;

        QSqlQuery ide(db), mother(db), father(db);
        ide.prepare(QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, \"Group\", \"Date\", "
                                   "\"Time\", TafF, TafM) VALUES (?, ?, ?, 'زن', '30', 'مجرد', 'ليسانس', ?, "
                                   "'1403/01/01', '10:00', ?, ?)"));
        QStringList columns{QStringLiteral("Code")}, marks{QStringLiteral("?")};
        for (int i = 1; i <= 72; ++i) {
            columns << QStringLiteral("\"%1\"").arg(i);
            marks << QStringLiteral("?");
        }
        const QString answers = QStringLiteral("INSERT INTO %1 (") + columns.join(QLatin1Char(','))
                                + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        mother.prepare(answers.arg(QStringLiteral("Answer")));
        father.prepare(answers.arg(QStringLiteral("psps")));

        QRandomGenerator random(72);
        for (int n = 1; ok && n <= examinees; ++n) {
            const QString code = QString::number(n);
            ide.addBindValue(code);
            ide.addBindValue(first.at(random.bounded(int(first.size()))));
            ide.addBindValue(last.at(random.bounded(int(last.size()))));
            ide.addBindValue(QString(QChar('A' + random.bounded(7))));
            ide.addBindValue(padding.isEmpty() ? QVariant() : QVariant(padding));
            ide.addBindValue(padding.isEmpty() ? QVariant() : QVariant(padding));
            if (!ide.exec()) {
                ok = fail(ide.lastError().text());
                break;
            }
            for (QSqlQuery *record : {&mother, &father}) {
                record->addBindValue(code);
                for (int i = 0; i < 72; ++i)
                    record->addBindValue(QString::number(1 + random.bounded(6)));
                if (!record->exec())
                    ok = fail(record->lastError().text());
            }
        }
        if (ok && !db.commit())
            ok = fail(db.lastError().text());
        q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        q.finish();
        ide.finish();
        mother.finish();
        father.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make_clinic"));
    return ok;
}

bool makeServerClinic(QSqlDatabase &db, int examinees, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // A text array literal of the server: each name in quotes, quotes doubled.
    const auto array = [](const QStringList &names) {
        QStringList quotedNames;
        for (QString name : names)
            quotedNames << QLatin1Char('\'') + name.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        return QStringLiteral("(ARRAY[%1]::text[])").arg(quotedNames.join(QLatin1Char(',')));
    };
    const QStringList first = firstNames(), last = lastNames();
    QStringList columns{QStringLiteral("code")}, values{QStringLiteral("n::text")};
    for (int i = 1; i <= 72; ++i) {
        columns << QStringLiteral("\"%1\"").arg(i);
        values << QStringLiteral("(1 + floor(random() * 6))::int::text");
    }
    const QString answers = QStringLiteral("INSERT INTO %1 (") + columns.join(QLatin1Char(','))
                            + QStringLiteral(") SELECT ") + values.join(QLatin1Char(','))
                            + QStringLiteral(" FROM generate_series(1, %2) AS n ORDER BY n");
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ide")) || !q.next())
        return fail(q.lastError().text());
    if (q.value(0).toInt() > 0)
        return fail(QStringLiteral("the database holds examinees already"));
    // One session, one seed: the same clinic every time.
    const QStringList steps = {
        QStringLiteral("SELECT setseed(0.72)"),
        QStringLiteral("INSERT INTO ide (code, fname, lname, jens, sen, taahol, tahsil, \"group\", \"date\", \"time\") "
                       "SELECT n::text, %1[1 + floor(random() * %2)::int], %3[1 + floor(random() * %4)::int], "
                       "'زن', '30', 'مجرد', 'ليسانس', chr(65 + floor(random() * 7)::int), '1403/01/01', '10:00' "
                       "FROM generate_series(1, %5) AS n ORDER BY n")
            .arg(array(first)).arg(first.size()).arg(array(last)).arg(last.size()).arg(examinees),
        answers.arg(QStringLiteral("answer")).arg(examinees),
        answers.arg(QStringLiteral("psps")).arg(examinees),
        // As a clinic's server keeps its tables after autovacuum has passed.
        QStringLiteral("VACUUM ANALYZE ide"),
        QStringLiteral("VACUUM ANALYZE answer"),
        QStringLiteral("VACUUM ANALYZE psps"),
    };
    for (const QString &sql : steps)
        if (!q.exec(sql))
            return fail(q.lastError().text());
    q.finish();
    return true;
}

bool makeServerClinicAt(const QString &host, int port, const QString &user, const QString &database, int examinees,
                        QString *error)
{
    const QString name = QStringLiteral("make_clinic");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(user);
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("sslmode=disable"));
        if (db.open())
            ok = makeServerClinic(db, examinees, error);
        else if (error)
            *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

#ifndef VELORA_CLINIC_NO_MAIN
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make_clinic <file> [examinees=100000] [megabytes=0]\n");
        return 2;
    }
    const int examinees = args.size() > 2 ? args.at(2).toInt() : 100000;
    const qint64 megabytes = args.size() > 3 ? args.at(3).toLongLong() : 0;
    QString error;
    if (!makeClinic(args.at(1), examinees, megabytes, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s: %d examinees\n", qPrintable(args.at(1)), examinees);
    return 0;
}
#endif
