// Four seats keying answer sheets at once on one PostgreSQL server.
//
// A throwaway server of this machine (as the tests start one, but writing to
// disk as a clinic's server does: fsync on) holds a clinic of many examinees.
// Four processes, each a seat with its own program folder whose
// Velora-72.ini points at that server, open the answer sheet for four new
// examinees, wait at a barrier and are released together; each then keys all
// 144 digits (mother's 72, father's 72) through real key events, timing each
// key from the press until the digit is stored and the cursor stands in the
// next box. Every tenth digit and each panel's last one write the records,
// so the four seats commit into the same tables side by side.
//
// The parent gathers every key's time and reports the median and the worst
// over all keys of all four seats, then reads the server: every one of the
// 4 x 144 answers must be stored exactly as keyed, once. A seat that fails
// or is not done within a generous limit (a deadlock) fails the run.
// Targets: median key <= 2 ms, worst key <= 20 ms, no lost answer, no deadlock.
// The whole is repeated (rounds, new examinees each time); the figures are
// the medians over the rounds. Here the four seats and the server share this
// machine's processors, where a clinic gives each seat a computer of its own:
// a key that writes then also waits for a processor. Each round's line gives
// the worst key's own processor time, to tell the program's work from waiting.
//
//   bench_seats [--rounds N=5] [--clinic N=100000] [--seats N=4] [--pace MS=0] [--no-fsync] [--log]
//   --pace: milliseconds between two keys of a seat (0: as fast as it can);
//   --no-fsync: the tests' server, which does not wait for the disk;
//   --log: the server logs every statement, to <its data folder>/log/statements.log,
//   and the bench prints where that is and waits for Enter before ending.
#include "Clinic.h"
#include "core/DataSource.h"
#include "core/ProgramFolder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"
#include "administration/Frmpas2.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Four seats unless --seats says otherwise (one seat alone: the same sheet without the others).
int Seats = 4;
constexpr int Keys = 2 * Frmpas2::Items;

// The time this thread spent on a processor, in milliseconds: a key that
// took long on the clock but little here was waiting (for the server, the
// disk, or a processor taken by another program).
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The digit a seat keys for its k-th key (0-based): each seat a pattern of
// its own, so an answer stored under the wrong examinee shows.
int digitFor(int seat, int k)
{
    return (k + seat) % 6 + 1;
}

// True for a key that writes the records: every tenth digit of a panel and
// its last one (the count starts again after it).
bool writes(int k)
{
    const int item = k % Frmpas2::Items + 1;
    return item % 10 == 0 || item == Frmpas2::Items;
}

// --- One seat: a process of its own -----------------------------------------

int runSeat(int argc, char *argv[], const QString &folder, const QString &code, int seat, int paceMs)
{
    QApplication app(argc, argv);
    ScriptedPrompts *prompts = ScriptedPrompts::install();
    ProgramFolder::setPath(folder);

    Frmpas2 sheet;
    QString error;
    if (!sheet.load(&error)) {
        std::printf("error %s\n", qPrintable(error.simplified()));
        return 2;
    }
    sheet.show();
    if (!QTest::qWaitForWindowExposed(&sheet))
        return 2;
    sheet.Text4->setText(code);
    QTest::keyClick(sheet.Text4, Qt::Key_Return);
    if (!sheet.Frame1->isVisible()) {
        std::printf("error the examinee %s was not chosen: %s\n", qPrintable(code),
                    qPrintable(prompts->texts(QStringLiteral("message")).join(QLatin1Char(' ')).simplified()));
        return 2;
    }

    // The barrier: ready, then wait for the word to go.
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "go", 2) != 0)
        return 2;

    std::vector<double> times, cpu;
    int wrong = 0;
    for (int k = 0; k < Keys; ++k) {
        const auto parent = k < Frmpas2::Items ? Frmpas2::Mother : Frmpas2::Father;
        const int item = k % Frmpas2::Items + 1;
        if (item == 1) { // the clinician moves to the panel's first box
            sheet.entryBox(parent, 1)->setFocus();
            sheet.entryBox(parent, 1)->selectAll();
        }
        const int digit = digitFor(seat, k);
        QWidget *box = sheet.focusWidget();

        const double cpuBefore = cpuMs();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(box, Qt::Key(Qt::Key_0 + digit));
        times.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - cpuBefore);

        const QWidget *expectedFocus = sheet.entryBox(parent, std::min(item + 1, int(Frmpas2::Items)));
        if (box != sheet.entryBox(parent, item) || sheet.answer(parent, item) != QString::number(digit)
            || sheet.focusWidget() != expectedFocus)
            ++wrong;
        QCoreApplication::processEvents(); // the sheet paints between keys, untimed
        if (paceMs > 0)
            QThread::msleep(paceMs);
    }
    sheet.close(); // writes what is left (nothing: a panel's last digit writes both records)

    std::printf("times");
    for (double ms : times)
        std::printf(" %.4f", ms);
    std::printf("\ncpu");
    for (double ms : cpu)
        std::printf(" %.4f", ms);
    const QStringList messages = prompts->texts(QStringLiteral("message"));
    std::printf("\nresult %d %d\n", wrong, int(messages.size()));
    for (const QString &m : messages)
        std::printf("message %s\n", qPrintable(m.simplified()));
    std::fflush(stdout);
    return wrong == 0 && messages.isEmpty() ? 0 : 1;
}

// --- The parent ---------------------------------------------------------------

// A seat's program folder: the skins, the theme selection and the
// Velora-72.ini of the parent's folder, which point at the server.
bool laySeatFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to + QStringLiteral("/skin")))
        return false;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(from).relativeFilePath(file);
        if (relative.startsWith(QLatin1String("seat")))
            continue;
        QDir().mkpath(QFileInfo(to + QLatin1Char('/') + relative).absolutePath());
        if (!QFile::copy(file, to + QLatin1Char('/') + relative))
            return false;
    }
    return QFile::exists(to + QStringLiteral("/Velora-72.ini"));
}

struct Seat
{
    std::unique_ptr<QProcess> process;
    QString code;
    QByteArray output;
    bool ready = false;
    bool hung = false;
    std::vector<double> times;
    std::vector<double> cpu; // of each key, on the seat's processor time
    int wrong = -1;
    int messages = -1;
};

struct Round
{
    std::vector<double> times; // every key of every seat
    std::vector<double> writing; // the keys among them that wrote the records
    double worstMs = 0;
    double worstCpuMs = 0;       // the seat's processor time during the worst key
    int failed = 0;            // seats that ended badly or reported wrong keys
    int hung = 0;              // seats not done within the limit
    int lost = 0;              // answers not stored as keyed
    double wallMs = 0;         // from the release to the last seat's end
};

// Lines of a seat's output as they come.
bool readLines(Seat &seat)
{
    seat.output += seat.process->readAllStandardOutput();
    return seat.output.contains("ready\n");
}

int lostAnswers(const QString &database, const std::vector<Seat> &seats)
{
    int lost = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("seats_check"));
        db.setHostName(TestServer::host());
        db.setPort(TestServer::port());
        db.setUserName(TestServer::user());
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("sslmode=disable"));
        if (!db.open()) {
            std::fprintf(stderr, "bench_seats: %s\n", qPrintable(db.lastError().text()));
            return Seats * Keys;
        }
        for (int s = 0; s < Seats; ++s) {
            for (const auto &[table, first] : {std::pair{"answer", 0}, std::pair{"psps", Frmpas2::Items}}) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT * FROM %1 WHERE code = ?").arg(QLatin1String(table)));
                q.addBindValue(seats[s].code);
                if (!q.exec()) {
                    std::fprintf(stderr, "bench_seats: %s\n", qPrintable(q.lastError().text()));
                    lost += Frmpas2::Items;
                    continue;
                }
                int records = 0;
                int right = 0;
                while (q.next()) {
                    ++records;
                    for (int item = 1; item <= Frmpas2::Items; ++item)
                        if (q.value(QString::number(item)).toString() == QString::number(digitFor(s, first + item - 1)))
                            ++right;
                }
                // One record per examinee and parent, holding every answer as keyed.
                lost += records == 1 ? Frmpas2::Items - right : Frmpas2::Items;
                if (records != 1)
                    std::printf("  seat %d: %d %s records for examinee %s\n", s + 1, records, table,
                                qPrintable(seats[s].code));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seats_check"));
    return lost;
}

Round runRound(const QString &database, const QStringList &folders, const QStringList &codes, int paceMs)
{
    Round round;
    std::vector<Seat> seats(Seats);
    for (int s = 0; s < Seats; ++s) {
        Seat &seat = seats[s];
        seat.code = codes.at(s);
        seat.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("VELORA_TEST_ENGINE"));
        seat.process->setProcessEnvironment(env);
        seat.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        seat.process->start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--seat"), folders.at(s), seat.code, QString::number(s),
                             QString::number(paceMs)});
    }
    // Every seat stands ready with its examinee chosen before any is released.
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < 120000) {
        bool all = true;
        for (Seat &seat : seats) {
            if (!seat.ready) {
                seat.process->waitForReadyRead(20);
                seat.ready = readLines(seat);
            }
            all = all && seat.ready;
            if (!seat.ready && seat.process->state() == QProcess::NotRunning)
                waiting.invalidate();
        }
        if (all || !waiting.isValid())
            break;
    }
    bool allReady = true;
    for (const Seat &seat : seats)
        allReady = allReady && seat.ready;
    if (!allReady) {
        for (Seat &seat : seats) {
            seat.output += seat.process->readAllStandardOutput();
            if (!seat.ready)
                std::printf("  a seat did not get ready: %s\n", seat.output.trimmed().constData());
            seat.process->kill();
            seat.process->waitForFinished(5000);
        }
        round.failed = Seats;
        round.lost = Seats * Keys; // nothing was keyed
        return round;
    }

    QElapsedTimer wall;
    wall.start();
    for (Seat &seat : seats)
        seat.process->write("go\n");
    for (Seat &seat : seats)
        seat.process->waitForBytesWritten(1000);

    // A seat keys 144 digits in well under a second; one not done in a
    // minute is waiting for something that will not come.
    const qint64 limitMs = 60000 + qint64(paceMs) * Keys;
    for (Seat &seat : seats) {
        const qint64 left = std::max<qint64>(1, limitMs - wall.elapsed());
        if (!seat.process->waitForFinished(int(left))) {
            seat.hung = true;
            seat.process->kill();
            seat.process->waitForFinished(5000);
        }
        seat.output += seat.process->readAllStandardOutput();
    }
    round.wallMs = wall.nsecsElapsed() / 1e6;

    for (int s = 0; s < Seats; ++s) {
        Seat &seat = seats[s];
        for (const QByteArray &line : seat.output.split('\n')) {
            if (line.startsWith("times ")) {
                for (const QByteArray &v : line.mid(6).split(' '))
                    seat.times.push_back(v.toDouble());
            } else if (line.startsWith("cpu ")) {
                for (const QByteArray &v : line.mid(4).split(' '))
                    seat.cpu.push_back(v.toDouble());
            } else if (line.startsWith("result ")) {
                const QList<QByteArray> parts = line.split(' ');
                seat.wrong = parts.value(1).toInt();
                seat.messages = parts.value(2).toInt();
            } else if (line.startsWith("message ") || line.startsWith("error ")) {
                std::printf("  seat %d: %s\n", s + 1, line.constData());
            }
        }
        round.hung += seat.hung ? 1 : 0;
        const bool ok = !seat.hung && seat.process->exitStatus() == QProcess::NormalExit
                        && seat.process->exitCode() == 0 && seat.wrong == 0 && seat.messages == 0
                        && int(seat.times.size()) == Keys;
        round.failed += ok ? 0 : 1;
        round.times.insert(round.times.end(), seat.times.begin(), seat.times.end());
        for (size_t k = 0; k < seat.times.size(); ++k)
            if (writes(int(k)))
                round.writing.push_back(seat.times[k]);
        for (size_t k = 0; k < seat.times.size(); ++k) {
            if (seat.times[k] > round.worstMs) {
                round.worstMs = seat.times[k];
                round.worstCpuMs = k < seat.cpu.size() ? seat.cpu[k] : -1;
            }
        }
    }
    round.lost = lostAnswers(database, seats);
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 6 && std::strcmp(argv[1], "--seat") == 0)
        return runSeat(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       std::atoi(argv[4]), std::atoi(argv[5]));

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedPrompts::install();
    const QStringList args = app.arguments();
    const auto option = [&args](const char *name, int fallback) {
        const int i = int(args.indexOf(QLatin1String(name)));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int rounds = std::max(1, option("--rounds", 5));
    const int clinic = std::max(0, option("--clinic", 100000));
    const int paceMs = std::max(0, option("--pace", 0));
    Seats = std::max(1, option("--seats", 4));
    const bool fsync = !args.contains(QStringLiteral("--no-fsync"));

    // A clinic's server waits for the disk at each commit; the tests' does not.
    const bool showLog = args.contains(QStringLiteral("--log"));
    QStringList settings;
    if (fsync)
        settings << QStringLiteral("fsync=on");
    if (showLog)
        settings << QStringLiteral("logging_collector=on") << QStringLiteral("log_directory=log")
                 << QStringLiteral("log_filename=statements.log") << QStringLiteral("log_statement=all")
                 << QStringLiteral("log_line_prefix=%m [%p] ");
    TestServer::setSettings(settings);
    qputenv("VELORA_TEST_ENGINE", "postgresql");
    QString error;
    bool maySkip = false;
    if (!TestServer::start(&error, &maySkip)) {
        std::fprintf(stderr, "bench_seats: the PostgreSQL server did not start: %s\n", qPrintable(error));
        return 1;
    }
    TestFolder folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "bench_seats: the program folder on the server was not made\n");
        return 1;
    }
    QElapsedTimer made;
    made.start();
    if (clinic > 0
        && !makeServerClinicAt(TestServer::host(), TestServer::port(), TestServer::user(), folder.serverDatabase(),
                               clinic, &error)) {
        std::fprintf(stderr, "bench_seats: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("clinic of %d examinees made on the server in %.1f s (fsync %s)\n", clinic,
                made.elapsed() / 1000.0, fsync ? "on" : "off");

    QStringList folders;
    for (int s = 0; s < Seats; ++s) {
        const QString seatFolder = folder.file(QStringLiteral("seat%1").arg(s + 1));
        if (!laySeatFolder(folder.path(), seatFolder)) {
            std::fprintf(stderr, "bench_seats: the folder of seat %d was not made\n", s + 1);
            return 1;
        }
        folders << seatFolder;
    }

    std::vector<double> medians, worsts, walls;
    int failed = 0, hung = 0, lost = 0;
    for (int r = 0; r < rounds; ++r) {
        // Four examinees registered for this round, past the clinic's codes.
        QStringList codes;
        for (int s = 0; s < Seats; ++s) {
            codes << QString::number(clinic + r * Seats + s + 1);
            if (!folder.addIdentity(codes.last())) {
                std::fprintf(stderr, "bench_seats: examinee %s not registered\n", qPrintable(codes.last()));
                return 1;
            }
        }
        const Round round = runRound(folder.serverDatabase(), folders, codes, paceMs);
        const double med = median(round.times);
        const double worst = round.times.empty() ? -1 : *std::max_element(round.times.begin(), round.times.end());
        std::printf("round %d: %zu keys, median %.3f ms, worst %.3f ms (%.3f ms of it on the seat's processor); "
                    "the %zu that wrote: median %.3f ms; "
                    "all seats done in %.0f ms; %d seat(s) failed, %d hung, %d answer(s) lost\n",
                    r + 1, round.times.size(), med, worst, round.worstCpuMs, round.writing.size(), median(round.writing), round.wallMs,
                    round.failed, round.hung, round.lost);
        std::fflush(stdout);
        medians.push_back(med);
        worsts.push_back(worst);
        walls.push_back(round.wallMs);
        failed += round.failed;
        hung += round.hung;
        lost += round.lost;
    }

    // A round whose seats did not all key every digit has no figures to give.
    const bool complete = failed == 0 && hung == 0;
    const double med = median(medians), worst = median(worsts);
    std::printf("%d seat(s) on one PostgreSQL server, %d rounds of %d x %d keys (medians over the rounds%s)\n",
                Seats, rounds, Seats, Keys, paceMs > 0 ? qPrintable(QStringLiteral(", a key every %1 ms").arg(paceMs)) : "");
    std::printf("  per-key median %.3f ms, worst key %.3f ms (worst of all rounds %.3f ms), %d sheets in %.0f ms\n",
                med, worst, *std::max_element(worsts.begin(), worsts.end()), Seats, median(walls));
    std::printf("%s per-key median %.3f ms <= 2 ms\n", complete && med <= 2.0 ? "PASS" : "NOT MET", med);
    std::printf("%s worst key %.3f ms <= 20 ms\n", complete && worst <= 20.0 ? "PASS" : "NOT MET", worst);
    std::printf("%s no lost answer (%d of %d lost)\n", lost == 0 ? "PASS" : "NOT MET", lost, rounds * Seats * Keys);
    std::printf("%s no deadlock (%d seat(s) hung, %d failed)\n", hung == 0 ? "PASS" : "NOT MET", hung, failed);
    if (showLog) {
        std::printf("statement log: %s/log/statements.log (Enter ends)\n", qPrintable(TestServer::dataFolder()));
        std::fflush(stdout);
        std::getchar();
    }
    return failed == 0 && hung == 0 && lost == 0 ? 0 : 1;
}
