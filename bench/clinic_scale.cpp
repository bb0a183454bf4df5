// A clinic's years of records: the program on a main database of 100,000
// examinees (each with identity, father and mother records) beside an empty
// one, measured in the same run.
//
// Targets: start-up within 1.5 times the empty-database start-up; every menu
// click and window opening within 100 ms; choosing an examinee by code and a
// scoring run within 50 ms.
#include "Clinic.h"
#include "StartupChild.h"
#include "scoringwindow/FrmkLID.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "administration/FrmTest.h"
#include "administration/Frmpas2.h"
#include "shell/RegistrationPanel.h"
#include "shell/SettingsPanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

constexpr int Examinees = 100000;

double medianOf(int runs, const std::function<void()> &step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Row
{
    QString what;
    double empty = 0;
    double clinic = 0;
    double target = 0;
};

// Times every step of the program a clinician meets, over one program folder.
QVector<Row> measure(const QString &folder, ScriptedPrompts *prompts, const QString &code)
{
    ProgramFolder::setPath(folder);
    QVector<Row> rows;
    const int runs = 15;
    Frm1 main;
    main.load(nullptr);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        std::fprintf(stderr, "clinic_scale: the main window was never shown; its timings are of a hidden window\n");
    auto add = [&](const QString &what, double target, const std::function<void()> &step) {
        rows.push_back({what, 0, medianOf(runs, step), target});
    };
    add(QStringLiteral("registration panel opened and cancelled"), 100, [&] {
        main.Command1->click();
        main.Frame10->Command10->click();
    });
    add(QStringLiteral("settings panel opened and closed"), 100, [&] {
        main.Command9->click();
        main.Frame8->Command69->click();
    });
    add(QStringLiteral("test window opened on an examinee"), 100, [&] {
        FrmTest window(&main);
        window.load(nullptr);
        window.prepare(code);
        window.show();
        QCoreApplication::processEvents();
    });
    add(QStringLiteral("answer sheet opened"), 100, [&] {
        Frmpas2 window(&main);
        window.load(nullptr);
        window.show();
        QCoreApplication::processEvents();
    });
    add(QStringLiteral("scoring window opened"), 100, [&] {
        auto *window = new FrmkLID;
        window->load(nullptr);
        window->show();
        QCoreApplication::processEvents();
        delete window;
    });
    {
        Frmpas2 sheet(&main);
        sheet.load(nullptr);
        sheet.show();
        add(QStringLiteral("answer sheet: examinee chosen by code"), 50, [&] {
            sheet.Text4->setText(code);
            sheet.Command3->click();
        });
    }
    {
        FrmkLID scoring;
        scoring.load(nullptr);
        scoring.show();
        add(QStringLiteral("scoring run"), 50, [&] {
            prompts->inputs.enqueue(code);
            scoring.Command1->click();
        });
    }
    main.setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc > 2)
        return StartupChild::run(argc, argv, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    TestFolder empty;
    TestFolder clinic;
    QElapsedTimer filling;
    filling.start();
    QString error;
    if (!empty.isValid() || !clinic.isValid() || !QFile::remove(clinic.mainDb())
        || !makeClinic(clinic.mainDb(), Examinees, 0, &error)) {
        out << "clinic benchmark: the databases could not be made " << error << "\n";
        return 1;
    }
    out << QStringLiteral("a clinic of %1 examinees made in %2 s (%3 MB)\n")
               .arg(Examinees)
               .arg(filling.elapsed() / 1000.0, 0, 'f', 1)
               .arg(QFileInfo(clinic.mainDb()).size() / 1e6, 0, 'f', 1);

    const QString self = QCoreApplication::applicationFilePath();
    const double startEmpty = StartupChild::medianMs(self, QStringLiteral("velora"), empty.path(), 11);
    const double startClinic = StartupChild::medianMs(self, QStringLiteral("velora"), clinic.path(), 11);
    const double ratio = startClinic / startEmpty;
    out << QStringLiteral("start-up (median of 11): empty %1 ms, %2 examinees %3 ms, ratio %4 (target <= 1.5): %5\n")
               .arg(startEmpty, 0, 'f', 1)
               .arg(Examinees)
               .arg(startClinic, 0, 'f', 1)
               .arg(ratio, 0, 'f', 2)
               .arg(ratio <= 1.5 ? QStringLiteral("PASS") : QStringLiteral("FAIL"));

    ScriptedPrompts *prompts = ScriptedPrompts::install();
    // The last examinee: a look-up that a full-table scan would pay most for.
    const QString code = QString::number(Examinees);
    // The empty folder has one examinee, so every window has someone to show.
    empty.addIdentity(code);
    empty.addAnswerRecord(QStringLiteral("psps"), code, QStringList(72, QStringLiteral("3")));
    empty.addAnswerRecord(QStringLiteral("Answer"), code, QStringList(72, QStringLiteral("4")));
    const QVector<Row> onEmpty = measure(empty.path(), prompts, code);
    const QVector<Row> onClinic = measure(clinic.path(), prompts, code);
    bool pass = ratio <= 1.5;
    for (int i = 0; i < onClinic.size(); ++i) {
        const Row &r = onClinic.at(i);
        const bool ok = r.clinic <= r.target;
        pass = pass && ok;
        out << QStringLiteral("%1: median %2 ms on one examinee, %3 ms on %4 (target <= %5 ms): %6\n")
                   .arg(r.what)
                   .arg(onEmpty.at(i).clinic, 0, 'f', 1)
                   .arg(r.clinic, 0, 'f', 1)
                   .arg(Examinees)
                   .arg(r.target, 0, 'f', 0)
                   .arg(ok ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    }
    out << (pass ? "clinic benchmark: every target met\n" : "clinic benchmark: a target was missed\n");
    return 0;
}
