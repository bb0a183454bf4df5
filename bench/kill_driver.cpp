// The work the kill runs (bench/kill_runs.sh) interrupt with kill -9, done
// through the program's own core as the windows do it, and the program's
// own clean-up afterwards:
//
//   velora_kill_driver restore FOLDER BACKUP   restore BACKUP over FOLDER/Velstore.skn
//   velora_kill_driver answers FOLDER          commit an answer record every 20 ms,
//                                              printing "committed N" once each is committed
//   velora_kill_driver cleanup FOLDER...       what the next run removes of a killed one
#include "core/Backup.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("cleanup")) {
        for (const QString &folder : args.mid(2))
            Backup::removeLeftovers(folder);
        return 0;
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: velora_kill_driver restore FOLDER BACKUP | answers FOLDER | cleanup FOLDER...\n");
        return 2;
    }
    ProgramFolder::setPath(args.at(2));
    if (command == QLatin1String("restore")) {
        QString kept, error;
        const Backup::RestoreResult result = Backup::restoreDatabase(args.value(3), Database::mainPath(), {}, &kept, &error);
        if (result != Backup::RestoreResult::Restored) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("restored, kept %s\n", qPrintable(kept));
        return 0;
    }
    if (command == QLatin1String("answers")) {
        QString error;
        const QString seat = Database::acquire(Database::mainPath(), &error);
        if (seat.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QSqlDatabase db = Database::connection(seat);
        QStringList fields, marks;
        for (const QString &f : Database::answerFields()) {
            fields << QLatin1Char('"') + f + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Answer (Code, %1) VALUES (?, %2)").arg(fields.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (int n = 1;; ++n) {
            q.addBindValue(QStringLiteral("k%1").arg(n));
            for (int i = 0; i < fields.size(); ++i)
                q.addBindValue(QString::number(1 + (n + i) % 6));
            if (!q.exec()) {
                std::fprintf(stderr, "record %d refused: %s\n", n, qPrintable(q.lastError().text()));
                return 1;
            }
            std::printf("committed %d\n", n);
            std::fflush(stdout);
            QThread::msleep(20);
        }
    }
    std::fprintf(stderr, "unknown command %s\n", qPrintable(command));
    return 2;
}
