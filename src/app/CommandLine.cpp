#include "app/CommandLine.h"

#include "core/AuditLog.h"
#include "core/BackgroundJob.h"
#include "core/BackupCrypt.h"
#include "core/ClinicSettings.h"
#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/Digits.h"
#include "core/Examinees.h"
#include "core/FileWrite.h"
#include "core/ProfileReportData.h"
#include "core/ProgramFolder.h"
#include "core/ServerMove.h"
#include "core/Version.h"
#include "fonts.h"
#include "reports/ProfilePainter.h"
#include "reports/ProfileReport.h"
#include "reports/ProfileWindowParts.h"
#include "scoring/ResearchExport.h"
#include "scoring/ScoringKey.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <optional>

namespace CommandLine {

namespace {

void say(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// One line on standard error, whatever line breaks the reason holds.
int fail(int status, QString reason)
{
    reason.replace(QStringLiteral("\r\n"), QStringLiteral(" - "));
    reason.replace(QLatin1Char('\n'), QStringLiteral(" - "));
    say(stderr, QStringLiteral("Velora-72: ") + reason.simplified() + QLatin1Char('\n'));
    return status;
}

struct Arguments {
    QString command;                 // "--backup", "--export-csv", ...
    QStringList positional;
    QHash<QString, QString> values;  // "--group" -> "A"
    QSet<QString> flags;             // "--with-interpretation"
    QString error;
    QSet<QString> unfaithful;        // arguments whose bytes are not what they decode to
};

// Options taking a value and flags, per command.
Arguments parse(const QStringList &args)
{
    Arguments a;
    a.command = args.value(0);
    QStringList valued, flags;
    if (a.command == QLatin1String("--export-csv") || a.command == QLatin1String("--export-sav"))
        valued = {QStringLiteral("--group")};
    else if (a.command == QLatin1String("--audit-log"))
        valued = {QStringLiteral("--since")};
    else if (a.command == QLatin1String("--backup") || a.command == QLatin1String("--verify-backup")
             || a.command == QLatin1String("--restore"))
        valued = {QStringLiteral("--passphrase-file")};
    else if (a.command == QLatin1String("--report-pdf")) {
        valued = {QStringLiteral("--parent")};
        flags = {QStringLiteral("--with-interpretation")};
    }
    for (int i = 1; i < args.size(); ++i) {
        QString arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            a.positional << arg;
            continue;
        }
        QString value;
        const int equals = arg.indexOf(QLatin1Char('='));
        const bool inline_ = equals > 0;
        if (inline_) {
            value = arg.mid(equals + 1);
            arg = arg.left(equals);
        }
        if (valued.contains(arg)) {
            if (!inline_) {
                if (i + 1 >= args.size()) {
                    a.error = QStringLiteral("گزينه %1 مقدار مي خواهد (%1 needs a value)").arg(arg);
                    return a;
                }
                value = args.at(++i);
            }
            // "--passphrase-file=" would name the working folder; an option
            // given twice would let the later one win unseen (a scheduler's
            // line with an old passphrase file at its end seals with that).
            if (value.isEmpty()) {
                a.error = QStringLiteral("گزينه %1 مقدار مي خواهد (%1 needs a value)").arg(arg);
                return a;
            }
            if (a.values.contains(arg)) {
                a.error = QStringLiteral("گزينه %1 دو بار آمده است؛ يک بار بدهيد (%1 given twice)").arg(arg);
                return a;
            }
            a.values.insert(arg, value);
        } else if (flags.contains(arg) && !inline_) {
            a.flags.insert(arg);
        } else {
            a.error = QStringLiteral("گزينه ناشناخته: %1 (unknown option; see --help)").arg(args.at(i));
            return a;
        }
    }
    return a;
}

QString absolute(const QString &path) { return QDir::current().absoluteFilePath(path); }

// A file the command writes, as the user named it: refused when its bytes
// do not come back from the text they were read as (a name that is not
// UTF-8 would be written under another name), or when it is no file to
// write (FileWrite::resolveOutput).
bool outputTarget(const Arguments &a, const QString &typed, QString *target, QString *error)
{
    if (a.unfaithful.contains(typed)) {
        *error = QStringLiteral("نام فايل %1 را نمي توان همان گونه که داده شده نوشت؛ نام ديگري انتخاب کنيد.")
                     .arg(FileWrite::shown(typed));
        return false;
    }
    *target = absolute(typed);
    const FileWrite::Output output = FileWrite::resolveOutput(*target);
    if (!output.ok()) {
        *error = output.refusal;
        return false;
    }
    return true;
}

// The end of a command whose work is done: its row in the log. A row that
// could not be written fails the command (status 1, the reason on standard
// error), though its file was written: a scheduler must hear of a gap in
// the trail.
int logged(AuditLog::Action action, const QString &code, const QString &detail)
{
    QString error;
    AuditLog::setFailureHandler([&error](const QString &message) { error = message; });
    const bool ok = AuditLog::record(action, code, detail);
    AuditLog::setFailureHandler({});
    return ok ? int(Done) : fail(Failed, error);
}

bool positionals(const Arguments &a, int count, const QString &usage, QString *error)
{
    if (a.positional.size() == count)
        return true;
    *error = QStringLiteral("استفاده: %1 (usage)").arg(usage);
    return false;
}

// The program folder as the window program finds it; an installed copy's
// folder is made ready first.
bool programFolderReady(QString *error, bool databaseMayBeMissing = false)
{
    QString why;
    if (!ProgramFolder::prepare(&why)) {
        *error = QStringLiteral("پوشه اطلاعات برنامه آماده نشد: %1").arg(why);
        return false;
    }
    // A [Database] group the window program would refuse to start with:
    // refused here too, rather than read a file that lies in the folder.
    const DatabaseSettings::Choice choice = DatabaseSettings::current();
    if (!choice.problem.isEmpty()) {
        *error = choice.problem;
        return false;
    }
    // A clinic on a server is reached when the command reads it.
    if (!choice.isServer() && !databaseMayBeMissing && !QFileInfo(Database::mainPath()).isFile()) {
        *error = QStringLiteral("فايل بانک اطلاعاتي پيدا نشد: %1").arg(Database::mainPath());
        return false;
    }
    // A damaged database is said as such, with the way out, before any
    // command reads a part of it.
    if (!databaseMayBeMissing) {
        const QString why = Backup::damage(Database::mainPath());
        if (!why.isEmpty()) {
            *error = Backup::damagedDatabaseText(Database::mainPath(), why);
            return false;
        }
    }
    return true;
}

// The passphrase of --passphrase-file; an empty array when none was given.
// False (with the reason) when the file is refused.
bool passphraseOf(const Arguments &a, QByteArray *passphrase, QString *error)
{
    const QString file = a.values.value(QStringLiteral("--passphrase-file"));
    if (!a.values.contains(QStringLiteral("--passphrase-file")))
        return true;
    return BackupCrypt::readPassphraseFile(absolute(file), passphrase, error);
}

int backup(const Arguments &a)
{
    QString error;
    if (!positionals(a, 1, QStringLiteral("Velora-72 --backup FILE [--passphrase-file FILE]"), &error))
        return fail(Misused, error);
    QCoreApplication::setApplicationName(QStringLiteral("Velora-72"));
    if (!programFolderReady(&error))
        return fail(Failed, error);
    QString target;
    if (!outputTarget(a, a.positional.first(), &target, &error))
        return fail(Failed, error);
    QByteArray passphrase;
    if (!passphraseOf(a, &passphrase, &error))
        return fail(Failed, error);
    if (passphrase.isEmpty()) {
        if (!backupMainDatabase(target, &error))
            return fail(Failed, error);
        return logged(AuditLog::Action::Backup, QString(), QDir::toNativeSeparators(target));
    }
    // The backup window's rule, counted as it counts: in characters.
    QString typed = QString::fromUtf8(passphrase);
    const bool tooShort = typed.size() < BackupCrypt::MinimumLength;
    BackupCrypt::wipe(typed);
    if (tooShort) {
        BackupCrypt::wipe(passphrase);
        return fail(Failed, QStringLiteral("رمز عبور فايل بايد دست کم %1 نويسه باشد، همان قاعده پنجره پشتيبان گيري؛ "
                                           "نسخه پشتيبان تهيه نشد (the passphrase needs at least %1 characters)")
                                .arg(BackupCrypt::MinimumLength));
    }
    // With a clinic passphrase set, a file holding another one is a mistake
    // (an old file, the wrong file): the backup would open with neither.
    const QString ini = ProgramFolder::file(QStringLiteral("Velora-72.ini"));
    if (BackupCrypt::hasClinicPassphrase(ini) && !BackupCrypt::matchesClinicPassphrase(ini, passphrase)) {
        BackupCrypt::wipe(passphrase);
        return fail(Failed, QStringLiteral("رمز عبور فايل با رمز نسخه پشتيبان کلينيک (در تنظيمات) يکي نيست؛ نسخه "
                                           "پشتيبان تهيه نشد"));
    }
    const bool ok = BackupCrypt::backupDatabase(Database::mainPath(), target, passphrase, {}, &error);
    BackupCrypt::wipe(passphrase);
    if (!ok)
        return fail(Failed, error);
    return logged(AuditLog::Action::Backup, QString(), QDir::toNativeSeparators(target) + QStringLiteral(" (رمزگذاري شده)"));
}

// Whether a backup would restore, without restoring it: opened when it is
// encrypted, then SQLite's integrity check and the restore's schema check.
int verifyBackup(const Arguments &a)
{
    QString error;
    if (!positionals(a, 1, QStringLiteral("Velora-72 --verify-backup FILE [--passphrase-file FILE]"), &error))
        return fail(Misused, error);
    const QString backup = absolute(a.positional.first());
    if (!QFileInfo(backup).isFile())
        return fail(Failed, QStringLiteral("فايل نسخه پشتيبان پيدا نشد: %1").arg(FileWrite::shown(backup)));
    QByteArray passphrase;
    if (BackupCrypt::isEncrypted(backup) && !a.values.contains(QStringLiteral("--passphrase-file")))
        return fail(Misused, QStringLiteral("اين نسخه پشتيبان رمزگذاري شده است؛ --passphrase-file FILE لازم است "
                                            "(an encrypted backup needs --passphrase-file)"));
    if (!passphraseOf(a, &passphrase, &error))
        return fail(Failed, error);
    // The opened copy is written where the program keeps its own
    // temporary files (removed after a kill); without a program folder,
    // in the system's temporary folder.
    QString work = ProgramFolder::path();
    if (work.isEmpty() || !QFileInfo(work).isDir() || !QFileInfo(work).isWritable())
        work = QDir::tempPath();
    const bool whole = BackupCrypt::verifyBackup(backup, passphrase, work, &error);
    BackupCrypt::wipe(passphrase);
    if (!whole)
        return fail(Failed, error);
    say(stdout, QStringLiteral("نسخه پشتيبان سالم است (the backup is whole): %1\n").arg(FileWrite::shown(backup)));
    return Done;
}

// Puts a backup (sealed or plain) in place of the main database, as the
// backup window's restore does; the replaced database stays beside it.
int restore(const Arguments &a)
{
    QString error;
    if (!positionals(a, 1, QStringLiteral("Velora-72 --restore FILE [--passphrase-file FILE]"), &error))
        return fail(Misused, error);
    const QString backup = absolute(a.positional.first());
    if (!QFileInfo(backup).isFile())
        return fail(Failed, QStringLiteral("فايل نسخه پشتيبان پيدا نشد: %1").arg(FileWrite::shown(backup)));
    const bool sealed = BackupCrypt::isEncrypted(backup);
    if (sealed && !a.values.contains(QStringLiteral("--passphrase-file")))
        return fail(Misused, QStringLiteral("اين نسخه پشتيبان رمزگذاري شده است؛ --passphrase-file FILE لازم است "
                                            "(an encrypted backup needs --passphrase-file)"));
    // A restore is what brings back a database that is missing or damaged:
    // it does not need one in place.
    if (!programFolderReady(&error, true))
        return fail(Failed, error);
    if (Database::isOnServer(Database::mainPath()))
        return fail(Failed, Backup::serverRestoreRefusal());
    QByteArray passphrase;
    if (!passphraseOf(a, &passphrase, &error))
        return fail(Failed, error);
    QString kept, notice;
    const Backup::RestoreResult result =
        sealed ? BackupCrypt::restoreDatabase(backup, Database::mainPath(), passphrase, {}, &kept, &error, &notice)
               : Backup::restoreDatabase(backup, Database::mainPath(), {}, &kept, &error, &notice);
    BackupCrypt::wipe(passphrase);
    if (result != Backup::RestoreResult::Restored)
        return fail(Failed, error);
    QString report = QStringLiteral("بازيابي اطلاعات انجام شد (restored)\n");
    if (!kept.isEmpty())
        report += QStringLiteral("بانک اطلاعاتي پيشين (the replaced database): %1\n").arg(kept);
    if (!notice.isEmpty())
        report += notice + QLatin1Char('\n');
    say(stdout, report);
    return logged(AuditLog::Action::Restore, QString(), QDir::toNativeSeparators(backup));
}

// Moves the clinic's two SQLite files to the server its ini now chooses.
// The folder is taken as it is: preparing an installed copy's folder would
// put the shipped empty database where the clinic's file is missing, and
// the move would then carry an empty clinic instead of refusing. Nor does it
// go through programFolderReady, which refuses a server folder.
// The move runs as the program's other long work does, on a BackgroundJob,
// while the application's event loop waits for it.
int migrateToPostgresql(const Arguments &a)
{
    QString error;
    if (!positionals(a, 0, QStringLiteral("Velora-72 --migrate-to-postgresql"), &error))
        return fail(Misused, error);
    ServerMove::Outcome outcome;
    BackgroundJob job;
    job.start<ServerMove::Outcome>([](BackgroundJob::Control &control) { return ServerMove::moveProgramFolder(&control); },
                                   [&outcome](const ServerMove::Outcome &result) {
                                       outcome = result;
                                       QCoreApplication::exit(0);
                                   });
    QCoreApplication::exec();
    if (!outcome.ok)
        return fail(Failed, outcome.error);
    // One line of prose, then a line per table and the checksum, tab
    // separated, for the clinic's records and for scripts.
    QString report = QStringLiteral("انتقال به سرور PostgreSQL %1 انجام شد (moved to the server)\n").arg(outcome.server);
    for (const ServerMove::TableCount &c : outcome.counts)
        report += QStringLiteral("%1\t%2\n").arg(c.table).arg(c.rows);
    report += QStringLiteral("SHA-256\t%1\n").arg(outcome.checksum);
    say(stdout, report);
    return Done;
}

// --export-csv and --export-sav: the same examinees, as CSV or as SPSS data.
int exportCsv(const Arguments &a)
{
    QString error;
    const bool sav = a.command == QLatin1String("--export-sav");
    if (!positionals(a, 1, QStringLiteral("Velora-72 %1 FILE [--group A..G]").arg(a.command), &error))
        return fail(Misused, error);
    ExaminationFilter filter;
    if (a.values.contains(QStringLiteral("--group"))) {
        const QString group = a.values.value(QStringLiteral("--group")).trimmed().toUpper();
        if (group.size() != 1 || group.at(0) < u'A' || group.at(0) > u'G')
            return fail(Misused, QStringLiteral("گروه بايد يکي از A تا G باشد (the group is one of A..G)"));
        filter = {QStringLiteral("Group"), group};
    }
    if (!programFolderReady(&error))
        return fail(Failed, error);
    QString target;
    if (!outputTarget(a, a.positional.first(), &target, &error))
        return fail(Failed, error);
    ResearchExport::Options options;
    if (ClinicSettings::instance().reload())
        options.codeHead = ClinicSettings::instance().record().word;
    const ResearchExport::Outcome outcome =
        sav ? ResearchExport::exportSav(Database::mainPath(), filter, target, {}, options)
            : ResearchExport::exportCsv(Database::mainPath(), filter, target, {}, options);
    if (!outcome.ok)
        return fail(Failed, outcome.error);
    return logged(AuditLog::Action::Export, QString(), AuditLog::exportDetail(outcome.examinees, target));
}

// --audit-log: the log of who did what, as CSV, from a day on.
int auditLog(const Arguments &a)
{
    QString error;
    if (!positionals(a, 1, QStringLiteral("Velora-72 --audit-log FILE [--since YYYY-MM-DD]"), &error))
        return fail(Misused, error);
    AuditLog::Filter filter;
    if (a.values.contains(QStringLiteral("--since"))) {
        // A Gregorian day: a Persian date typed here would read as a day
        // fourteen centuries ago and quietly select everything.
        const QString since = a.values.value(QStringLiteral("--since")).trimmed();
        if (QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(since).hasMatch())
            filter.from = QDate::fromString(since, Qt::ISODate);
        if (!filter.from.isValid() || filter.from.year() < 1900)
            return fail(Misused, QStringLiteral("تاريخ --since بايد به صورت YYYY-MM-DD باشد (--since takes YYYY-MM-DD)"));
    }
    if (!programFolderReady(&error))
        return fail(Failed, error);
    QString target;
    if (!outputTarget(a, a.positional.first(), &target, &error))
        return fail(Failed, error);
    QVector<AuditLog::Entry> entries;
    if (!AuditLog::read(filter, &entries, &error))
        return fail(Failed, error);
    if (!FileWrite::replaceOutput(target, AuditLog::csv(entries), &error))
        return fail(Failed, QStringLiteral("دفتر رويدادها در فايل %1 نوشته نشد: %2").arg(FileWrite::shown(target), error));
    return Done;
}

// One examinee's records for the report, read at one moment of the
// database and without writing to it.
struct Examinee {
    ExamineeIdentity identity;
    QString fatherText, motherText;           // TafF, TafM
    std::optional<QStringList> father, mother;  // no record: nullopt
};

bool readExaminee(const QString &code, Examinee *e, QString *error)
{
    Examinees::Whole whole;
    switch (Examinees::readWhole(Database::mainPath(), code, &whole, error)) {
    case Examinees::Found::Failed:
        return false;
    case Examinees::Found::No:
        *error = QStringLiteral("فردي با اين کد وجود ندارد: %1").arg(code);
        return false;
    case Examinees::Found::Yes:
        break;
    }
    e->identity = whole.examinee.identity();
    e->fatherText = whole.examinee.value(QStringLiteral("TafF"));
    e->motherText = whole.examinee.value(QStringLiteral("TafM"));
    e->father = whole.father;
    e->mother = whole.mother;
    return true;
}

Questionnaire::ScaleScores scoresOf(const ParentResult &r)
{
    Questionnaire::ScaleScores s;
    for (int scale = 1; scale <= Questionnaire::ScaleCount; ++scale)
        s[scale - 1] = r.score[scale];
    return s;
}

int reportPdf(const Arguments &a, int argc, char *argv[])
{
    QString error;
    if (!positionals(a, 2,
                     QStringLiteral("Velora-72 --report-pdf CODE FILE [--parent father|mother|both] "
                                    "[--with-interpretation]"),
                     &error))
        return fail(Misused, error);
    const QString parent = a.values.value(QStringLiteral("--parent"), QStringLiteral("father"));
    if (parent != QLatin1String("father") && parent != QLatin1String("mother") && parent != QLatin1String("both"))
        return fail(Misused, QStringLiteral("--parent بايد father يا mother يا both باشد (father, mother or both)"));
    const bool withText = a.flags.contains(QStringLiteral("--with-interpretation"));
    if (withText && parent == QLatin1String("both"))
        return fail(Misused, QStringLiteral("گزارش پدر و مادر تفسير ندارد (the father-and-mother report has no "
                                            "interpretation)"));
    const QString code = Digits::examineeCode(a.positional.at(0));
    if (code.isEmpty())
        return fail(Misused, QStringLiteral("کد آزمودني خالي است (empty examinee code)"));

    // Painting text needs the font machinery of a GUI application; the
    // offscreen platform gives it without a display, chosen here so that
    // nobody has to set QT_QPA_PLATFORM for a scheduled job.
    static int guiArgc = 3;
    static char platformOption[] = "-platform";
    static char platformName[] = "offscreen";
    static char *guiArgv[] = {argv[0], platformOption, platformName, nullptr};
    Q_UNUSED(argc);
    QGuiApplication app(guiArgc, guiArgv);
    QGuiApplication::setApplicationName(QStringLiteral("Velora-72"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    if (!Fonts::install())
        return fail(Failed, QStringLiteral("قلم فارسي برنامه بارگذاري نشد"));
    if (!programFolderReady(&error))
        return fail(Failed, error);
    // Refused before the report is made rather than after.
    QString target;
    if (!outputTarget(a, a.positional.at(1), &target, &error))
        return fail(Failed, error);

    Examinee e;
    if (!readExaminee(code, &e, &error))
        return fail(Failed, error);
    // One command, one reading of the settings: the copy is read afresh.
    if (!ClinicSettings::instance().reload(&error))
        return fail(Failed, QStringLiteral("مشخصات کلينيک خوانده نشد: %1").arg(error));
    const ClinicRecord clinic = ClinicSettings::instance().record();

    ProfileReport report;
    const bool mother = parent == QLatin1String("mother");
    if (parent == QLatin1String("both")) {
        if (!e.father || !e.mother)
            return fail(Failed, QStringLiteral("پاسخ هاي %1 آزمودني %2 ثبت نشده است")
                                    .arg(e.father ? QStringLiteral("مادر") : QStringLiteral("پدر"), code));
        const ParentResult f = ScoringKey::score(*e.father);
        const ParentResult m = ScoringKey::score(*e.mother);
        const CoupleProfileValues values{scoresOf(f), scoresOf(m), f.unansweredCount, m.unansweredCount, QString(),
                                         f.unansweredInScale, m.unansweredInScale};
        report.data = ProfileReportData::fill(clinic, e.identity,
                                              QStringLiteral("پدر %1، مادر %2").arg(f.unansweredCount, m.unansweredCount),
                                              ProfileReportData::PrintMode::WithoutInterpretation, QString());
        report.data.bothParentsCounted = true;
        report.data.parent = ProfileReportData::parentOf(true, true);
        report.data.incompleteScales = QStringList{ProfileWindowParts::incompleteScalesLine(true, f.unansweredInScale),
                                                   ProfileWindowParts::incompleteScalesLine(false, m.unansweredInScale)}
                                           .join(QLatin1Char('\n')).trimmed();
        report.chartSize = QSizeF(ProfilePainter::CoupleWidth, ProfilePainter::CoupleHeight);
        report.drawChart = [values](QPainter &p) { ProfilePainter::paintCouple(p, values, ProfileParts{false, true, true}); };
    } else {
        const std::optional<QStringList> &answers = mother ? e.mother : e.father;
        if (!answers)
            return fail(Failed, QStringLiteral("پاسخ هاي %1 آزمودني %2 ثبت نشده است")
                                    .arg(mother ? QStringLiteral("مادر") : QStringLiteral("پدر"), code));
        const QString saved = mother ? e.motherText : e.fatherText;
        if (withText && saved.trimmed().isEmpty())
            return fail(Failed, QStringLiteral("تفسير %1 آزمودني %2 ذخيره نشده است")
                                    .arg(mother ? QStringLiteral("مادر") : QStringLiteral("پدر"), code));
        const ParentResult r = ScoringKey::score(*answers);
        const SingleProfileValues values{scoresOf(r), r.total, r.unansweredCount, QString(), r.unansweredInScale};
        report.data = ProfileReportData::fill(clinic, e.identity, r.unansweredCount,
                                              withText ? ProfileReportData::PrintMode::WithInterpretation
                                                       : ProfileReportData::PrintMode::WithoutInterpretation,
                                              saved);
        report.data.incompleteScales = ProfileWindowParts::incompleteScalesLine(!mother, r.unansweredInScale);
        report.data.parent = ProfileReportData::parentOf(!mother, mother);
        report.chartSize = QSizeF(ProfilePainter::SingleWidth, ProfilePainter::SingleHeight);
        report.drawChart = [values](QPainter &p) { ProfilePainter::paintSingle(p, values, ProfileParts{false, false, true}); };
    }
    if (report.data.logo) {
        // The logo keeps its .jpg name whatever it holds; read it by its content.
        QImageReader reader(ClinicSettings::logoFile());
        reader.setDecideFormatFromContent(true);
        report.logo = reader.read();
    }
    const QByteArray pdf = report.pdf();
    if (pdf.isEmpty())
        return fail(Failed, QStringLiteral("گزارش ساخته نشد"));
    if (!FileWrite::replaceOutput(target, pdf, &error))
        return fail(Failed, QStringLiteral("گزارش PDF در فايل %1 نوشته نشد: %2").arg(FileWrite::shown(target), error));
    return logged(AuditLog::Action::ReportPdf, code,
                  AuditLog::reportDetail(report.data.bothParentsCounted, !report.data.interpretation.isEmpty()));
}

} // namespace

bool wanted(int argc, char *argv[])
{
    return argc > 1 && qstrncmp(argv[1], "--", 2) == 0;
}

QString help()
{
    return QStringLiteral(
        "Velora-72 %1\n"
        "\n"
        "استفاده بدون پنجره (براي کارهاي زمان بندي شده):\n"
        "  Velora-72 --backup FILE [--passphrase-file FILE]\n"
        "      نسخه پشتيبان سالم و کامل از بانک اطلاعاتي در FILE؛ براي کلينيک روي سرور PostgreSQL با pg_dump در\n"
        "      قالب custom (بسته postgresql-client)، که مدير سرور با pg_restore بازمي گرداند. با --passphrase-file\n"
        "      نسخه پشتيبان با رمز عبوري که در آن فايل است رمزگذاري مي شود (دست کم %2 نويسه؛ فايل معمولي، فقط براي\n"
        "      صاحبش خواندني: chmod 600)\n"
        "  Velora-72 --verify-backup FILE [--passphrase-file FILE]\n"
        "      بررسي سلامت نسخه پشتيبان (رمزگذاري شده يا نه) بدون بازيابي آن\n"
        "  Velora-72 --restore FILE [--passphrase-file FILE]\n"
        "      بازيابي نسخه پشتيبان به جاي بانک اطلاعاتي (وقتي برنامه با پنجره باز نيست)؛ بانک پيشين کنار آن مي ماند\n"
        "  Velora-72 --export-csv FILE [--group G]\n"
        "      خروجي پژوهشي آزمودني ها (همه، يا گروه G از A تا G) و خلاصه گروه ها در FILE-summary\n"
        "  Velora-72 --export-sav FILE [--group G]\n"
        "      همان آزمودني ها و نمره ها به صورت فايل SPSS (.sav) با برچسب ها، براي SPSS، R و jamovi\n"
        "  Velora-72 --report-pdf CODE FILE [--parent father|mother|both] [--with-interpretation]\n"
        "      گزارش يک صفحه اي آزمودني CODE به صورت PDF (پيش فرض: پدر)، با تفسير ذخيره شده در صورت خواستن\n"
        "  Velora-72 --audit-log FILE [--since YYYY-MM-DD]\n"
        "      دفتر رويدادها (چه کسي، کي، روي کدام رايانه، با پرونده کدام آزمودني چه کرد) به صورت CSV،\n"
        "      همه يا از روز داده شده به بعد\n"
        "  Velora-72 --migrate-to-postgresql\n"
        "      انتقال آزمودني ها، پاسخ ها، تفسيرها، متن سوالات و تنظيمات از فايل هاي Velstore.skn و Theme.adz\n"
        "      پوشه برنامه به سرور PostgreSQL که Velora-72.ini انتخاب کرده است (سرور بايد آزمودني نداشته باشد)؛\n"
        "      همه در يک تراکنش و پس از مقايسه با فايل ها؛ تعداد رکوردها و جمع کنترلي SHA-256 چاپ مي شود\n"
        "  Velora-72 --help      همين راهنما\n"
        "  Velora-72 --version   شماره نسخه\n"
        "بدون گزينه، برنامه با پنجره اجرا مي شود. پايان موفق: 0؛ خطا: 1 و دليل در يک سطر؛ گزينه نادرست: 2.\n"
        "\n"
        "Command-line use (for scheduled work), no window and no display needed:\n"
        "  Velora-72 --backup FILE [--passphrase-file FILE]\n"
        "      a consistent, checked backup of the main database written atomically to FILE; for a\n"
        "      clinic on a PostgreSQL server a pg_dump custom-format dump (package postgresql-client),\n"
        "      which the server administrator restores with pg_restore. With --passphrase-file the\n"
        "      backup is encrypted with the passphrase in that file (at least %2 characters; a regular\n"
        "      file readable by its owner only)\n"
        "  Velora-72 --verify-backup FILE [--passphrase-file FILE]\n"
        "      checks that a backup (encrypted or not) is whole and would restore, without restoring it\n"
        "  Velora-72 --restore FILE [--passphrase-file FILE]\n"
        "      puts a backup in place of the main database (with the window program closed); the\n"
        "      replaced database stays beside it\n"
        "  Velora-72 --export-csv FILE [--group G]\n"
        "      the research export (all examinees, or group G, one of A..G) and the group summary\n"
        "      beside it as FILE-summary.csv\n"
        "  Velora-72 --export-sav FILE [--group G]\n"
        "      the same examinees and scores as a labelled SPSS data file (.sav) for SPSS, R and jamovi\n"
        "  Velora-72 --report-pdf CODE FILE [--parent father|mother|both] [--with-interpretation]\n"
        "      the one-page profile report of examinee CODE as PDF (father by default), with the\n"
        "      saved interpretation if asked\n"
        "  Velora-72 --audit-log FILE [--since YYYY-MM-DD]\n"
        "      the audit log (who did what to whose record, when and on which computer) as CSV,\n"
        "      all of it or from the given day on\n"
        "  Velora-72 --migrate-to-postgresql\n"
        "      moves the examinees, answers, interpretations, item statements and settings from the\n"
        "      program folder's Velstore.skn and Theme.adz to the PostgreSQL server Velora-72.ini\n"
        "      chooses (a server without examinees), in one transaction checked against the files;\n"
        "      prints the rows per table and a SHA-256 checksum\n"
        "  Velora-72 --help      this help\n"
        "  Velora-72 --version   the version\n"
        "Without options the window program starts. Exit status 0 on success; 1 with a one-line\n"
        "reason on standard error when the work failed; 2 when the command line was wrong.\n")
        .arg(Version::number())
        .arg(BackupCrypt::MinimumLength);
}

int run(int argc, char *argv[])
{
    // Standard error carries one line, the program's own reason: Qt's
    // remarks about the session (no XDG_RUNTIME_DIR under cron, and the
    // like) are not for the scheduler's mail or the journal.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            say(stderr, QStringLiteral("Velora-72: ") + message.simplified() + QLatin1Char('\n'));
    });
    QStringList args;
    QSet<QString> unfaithful;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
        if (QFile::encodeName(args.last()) != QByteArray(argv[i]))
            unfaithful.insert(args.last());
    }
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        say(stdout, help());
        return Done;
    }
    if (command == QLatin1String("--version")) {
        say(stdout, QStringLiteral("Velora-72 %1\n").arg(Version::number()));
        return Done;
    }
    Arguments a = parse(args);
    a.unfaithful = unfaithful;
    const bool known = command == QLatin1String("--backup") || command == QLatin1String("--export-csv")
                       || command == QLatin1String("--verify-backup") || command == QLatin1String("--restore")
                       || command == QLatin1String("--export-sav")
                       || command == QLatin1String("--report-pdf") || command == QLatin1String("--audit-log")
                       || command == QLatin1String("--migrate-to-postgresql");
    if (!known)
        return fail(Misused, QStringLiteral("گزينه ناشناخته: %1 (unknown option; see --help)").arg(command));
    if (!a.error.isEmpty())
        return fail(Misused, a.error);
    // The file a passphrase is read from is, for this run, one of the
    // program's own: no output of the run may land on it.
    if (a.values.contains(QStringLiteral("--passphrase-file")))
        FileWrite::protectForThisRun(absolute(a.values.value(QStringLiteral("--passphrase-file"))));
    if (command == QLatin1String("--report-pdf"))
        return reportPdf(a, argc, argv);
    // None of the others draws anything: no GUI at all.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velora-72"));
    if (command == QLatin1String("--migrate-to-postgresql"))
        return migrateToPostgresql(a);
    if (command == QLatin1String("--audit-log"))
        return auditLog(a);
    if (command == QLatin1String("--verify-backup"))
        return verifyBackup(a);
    if (command == QLatin1String("--restore"))
        return restore(a);
    return command == QLatin1String("--backup") ? backup(a) : exportCsv(a);
}

} // namespace CommandLine
