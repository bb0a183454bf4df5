#include "backup/Frmbackup.h"

#include "core/AuditLog.h"
#include "core/BackgroundJob.h"
#include "core/Backup.h"
#include "core/BackupCrypt.h"
#include "core/Database.h"
#include "core/FileWrite.h"
#include "core/PersianDate.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "core/Version.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/SingleWindow.h"
#include "widgets/Twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTime>
#include <QTimer>

#include <memory>

namespace {

bool onServer()
{
    return Database::isOnServer(Database::mainPath());
}

// The dialogs' filter: description "Database Backup ", pattern "*.mdbB";
// for a clinic on a server, PostgreSQL's dumps.
QString backupFilter()
{
    return onServer() ? QStringLiteral("PostgreSQL dump (*.dump)") : QStringLiteral("Database Backup (*.mdbB)");
}

// The stop button's caption while a backup runs, and the window's own.
const QString StopCaption = QStringLiteral("توقف");
const QString CloseCaption = QStringLiteral("خروج");

// What a backup's work hands back to the window.
struct BackupDone
{
    bool ok = false;
    QString error;
};

struct RestoreDone
{
    Backup::RestoreResult result = Backup::RestoreResult::Failed;
    QString kept;
    QString notice;   // what the restore could not carry over from a damaged database
    QString error;
};

// The passphrase travels to the worker in one place of its own, wiped there
// once used, so that no copy of it outlives the work.
using SharedSecret = std::shared_ptr<QByteArray>;

SharedSecret takeSecret(QByteArray *passphrase)
{
    auto secret = std::make_shared<QByteArray>(*passphrase);
    BackupCrypt::wipe(*passphrase);
    return secret;
}

} // namespace

Frmbackup::Frmbackup(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frmbackup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Back up ...  Reastor"));
    setFont(captionFont());
    // The designed 3000 twips and a row beneath for the kind of backup.
    Twips::fixWindowSize(this, 8655, 3540);

    Label1 = captionLabel(this, "Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setLayoutDirection(Qt::LeftToRight);
    Twips::place(Label1, 6600, 120, 1920, 390);
    Label2 = captionLabel(this, "Label2");
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setLayoutDirection(Qt::LeftToRight);
    Twips::place(Label2, 4560, 120, 1920, 390);
    Label3 = captionLabel(this, "Label3");
    Label3->hide();

    const QFont latin = designFont(QStringLiteral("Tahoma"), 10);
    VisualButtonEx2 = captionButton(this, "VisualButtonEx2", QStringLiteral("BACKUP"));
    VisualButtonEx2->setFont(latin);
    Twips::place(VisualButtonEx2, 6720, 660, 1800, 510);
    b1 = captionButton(this, "b1", QStringLiteral("---"));
    b1->setFont(latin);
    Twips::place(b1, 6060, 660, 570, 510);
    Text1 = captionBox(this, "Text1");
    Text1->setFont(designFont(QStringLiteral("Tahoma"), 9, false));
    Twips::place(Text1, 180, 675, 5790, 480);

    VisualButtonEx3 = captionButton(this, "VisualButtonEx3", QStringLiteral("REASTOR"));
    VisualButtonEx3->setFont(latin);
    Twips::place(VisualButtonEx3, 6720, 1320, 1800, 510);
    b2 = captionButton(this, "b2", QStringLiteral("---"));
    b2->setFont(latin);
    Twips::place(b2, 6060, 1320, 570, 510);
    Text2 = captionBox(this, "Text2");
    Text2->setFont(designFont(QStringLiteral("Tahoma"), 9, false));
    Twips::place(Text2, 180, 1335, 5790, 480);
    // The buttons beside the path boxes say "BACKUP" and "REASTOR"; a screen
    // reader says what each box is for.
    AccessibleNames::name(Text1, QStringLiteral("فايل نسخه پشتيبان"));
    AccessibleNames::name(Text2, QStringLiteral("نسخه پشتيبان براي بازگرداني"));

    Command3 = captionButton(this, "Command3", QStringLiteral("راهنما"));
    Twips::place(Command3, 6720, 2100, 1800, 555);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setLayoutDirection(Qt::RightToLeft);
    Twips::place(ProgressBar1, 2160, 2220, 3810, 330);
    ProgressBar1->hide();
    Command1 = captionButton(this, "Command1", CloseCaption);
    Twips::place(Command1, 180, 2100, 1800, 555);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setProperty("veloraPanel", true);
    Frame1->setFrameShape(QFrame::StyledPanel);
    Frame1->setAutoFillBackground(true);
    Twips::place(Frame1, 720, 0, 5535, 2835);
    Text4 = new QPlainTextEdit(Frame1);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setReadOnly(true);
    Text4->setTabChangesFocus(true);
    Text4->setFont(captionFont(11, false));
    Text4->setPlainText(helpText());
    Twips::place(Text4, 90, 90, 5355, 2130);
    AccessibleNames::name(Text4, QStringLiteral("راهنما"));
    Command2 = captionButton(Frame1, "Command2", QStringLiteral("خروج"));
    Twips::place(Command2, 2040, 2265, 1455, 480);
    Frame1->hide();

    // The row beneath: a panel, so that the theme gives its check box and
    // label colours that read on it.
    FrameKind = new QFrame(this);
    FrameKind->setObjectName(QStringLiteral("FrameKind"));
    FrameKind->setProperty("veloraPanel", true);
    FrameKind->setFrameShape(QFrame::StyledPanel);
    Twips::place(FrameKind, 120, 2730, 8415, 660);
    CheckEncrypt = new QCheckBox(QStringLiteral("رمزگذاري با رمز عبور"), FrameKind);
    CheckEncrypt->setObjectName(QStringLiteral("CheckEncrypt"));
    CheckEncrypt->setFont(captionFont(10));
    CheckEncrypt->setLayoutDirection(Qt::RightToLeft);
    Twips::place(CheckEncrypt, 5940, 90, 2400, 480);
    LabelKind = captionLabel(FrameKind, "LabelKind");
    LabelKind->setFont(captionFont(10, false));
    LabelKind->setTextFormat(Qt::PlainText);
    LabelKind->setWordWrap(true);
    LabelKind->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Twips::place(LabelKind, 60, 45, 5820, 570);
    connect(CheckEncrypt, &QCheckBox::toggled, this, &Frmbackup::showKind);

    m_job = new BackgroundJob(this);
    m_job->setObjectName(QStringLiteral("BackupJob"));
    connect(m_job, &BackgroundJob::progress, this, &Frmbackup::showProgress);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Frmbackup::showClock);

    connect(b1, &QPushButton::clicked, this, &Frmbackup::chooseTarget);
    connect(b2, &QPushButton::clicked, this, &Frmbackup::chooseBackup);
    connect(VisualButtonEx2, &QPushButton::clicked, this, &Frmbackup::backup);
    connect(VisualButtonEx3, &QPushButton::clicked, this, &Frmbackup::restore);
    connect(Command3, &QPushButton::clicked, this, [this] {
        Frame1->show();
        Frame1->raise();
    });
    connect(Command2, &QPushButton::clicked, Frame1, &QWidget::hide);
    connect(Command1, &QPushButton::clicked, this, [this] {
        // While a backup runs the button stops it; otherwise it closes.
        if (m_copying)
            m_job->cancel();
        else
            close();
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, Command1, &QPushButton::click);
}

QString Frmbackup::helpText()
{
    if (onServer()) {
        const QStringList lines = {
            QStringLiteral("اين قسمت از برنامه جهت پشتيبان گيري از اطلاعات آزمودني ها است."),
            QString(),
            QStringLiteral("اطلاعات اين کلينيک روي سرور PostgreSQL نگه داشته مي شود. نسخه پشتيبان آن را برنامه pg_dump "
                           "(از بسته postgresql-client) در يک لحظه از همه اطلاعات سرور مي گيرد، حتي وقتي رايانه هاي ديگر کار مي کنند."),
            QString(),
            QStringLiteral("تهيه نسخه پشتيبان: روي دکمه کنار BACKUP کليک کنيد، محل ذخيره را انتخاب کرده و دکمه Save را بزنيد. "
                           "سپس روي BACKUP کليک کنيد. با دکمه توقف مي توان کار را نيمه کاره رها کرد. "
                           "وقتي کار تمام شد پيام «نسخه پشتيبان تهيه گرديد» نمايش داده مي شود."),
            QStringLiteral("فايل نسخه پشتيبان با پسوند .dump يک نسخه پشتيبان PostgreSQL در قالب custom است و با برنامه "
                           "pg_restore بازگردانده مي شود."),
            QString(),
            QStringLiteral("بازيابي اطلاعات: بازيابي، اطلاعات همه رايانه هاي کلينيک را يک جا جايگزين مي کند و از اين پنجره "
                           "انجام نمي شود. مدير سرور آن را وقتي هيچ رايانه اي با برنامه کار نمي کند با pg_restore انجام مي دهد."),
            QString(),
            QStringLiteral("موفق و پيروز باشيد"),
        };
        return lines.join(QLatin1Char('\n'));
    }
    const QStringList lines = {
        QStringLiteral("اين قسمت از برنامه جهت پشتيبان گيري و بازيابي اطلاعات آزمودني ها است."),
        QString(),
        QStringLiteral("تهيه نسخه پشتيبان: روي دکمه کنار BACKUP کليک کنيد، محل ذخيره نسخه پشتيبان را انتخاب کرده و دکمه Save را بزنيد. "
                       "سپس روي BACKUP کليک کنيد. وقتي کار تمام شد پيام «نسخه پشتيبان تهيه گرديد» نمايش داده مي شود."),
        QString(),
        QStringLiteral("با گزينه «رمزگذاري با رمز عبور» نسخه پشتيبان رمزگذاري مي شود و فقط با همان رمز عبور بازيابي مي شود؛ "
                       "رمز عبور را جاي امني نگه داريد، بدون آن نسخه پشتيبان باز نمي شود. رمز نسخه پشتيبان کلينيک در تنظيمات تعيين مي شود."),
        QStringLiteral("هر چند وقت يک بار از اطلاعات خود نسخه پشتيبان تهيه کنيد."),
        QStringLiteral("پيش از نصب دوباره ويندوز، نسخه پشتيبان را روي درايوي غير از درايوي که ويندوز روي آن نصب مي شود نگه داريد."),
        QString(),
        QStringLiteral("بازيابي اطلاعات: روي دکمه کنار RESTORE کليک کنيد، آخرين نسخه پشتيبان را انتخاب کرده و دکمه Open را بزنيد. "
                       "سپس روي RESTORE کليک کنيد و به پرسش برنامه پاسخ Yes بدهيد. وقتي کار تمام شد پيام «بازيابي اطلاعات انجام شد» نمايش داده مي شود."),
        QStringLiteral("بانک اطلاعاتي پيش از بازيابي، با نامي که تاريخ و ساعت بازيابي را دارد، کنار برنامه نگه داشته مي شود."),
        QString(),
        QStringLiteral("موفق و پيروز باشيد"),
    };
    return lines.join(QLatin1Char('\n'));
}

bool Frmbackup::load(QString *error)
{
    if (!Theme::applyCurrent(this, error))
        return false;
    Twips::move(this, 6340, 2765);
    showClock();
    Label1->setText(PersianDate::text(QDate::currentDate(), 4));
    Label3->setText(Label1->text());
    Twips::place(Frame1, 720, 0, 5535, 2835);
    Frame1->hide();
    // Sealed by default once the clinic has chosen a backup passphrase. A
    // server's dump is read by pg_restore, which cannot open a sealed file.
    if (onServer()) {
        CheckEncrypt->setChecked(false);
        CheckEncrypt->setEnabled(false);
    } else {
        CheckEncrypt->setChecked(BackupCrypt::hasClinicPassphrase(ProgramFolder::file(QStringLiteral("Velora-72.ini"))));
    }
    showKind();
    Timer1->start();
    return true;
}

Frmbackup *Frmbackup::open(bool endsProgram)
{
    auto *window = loadedOrReported<Frmbackup>(nullptr);
    if (!window) {
        if (endsProgram)
            ProgramEnd::request();
        return nullptr;
    }
    window->setEndsProgram(endsProgram);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void Frmbackup::showKind()
{
    if (onServer())
        LabelKind->setText(QStringLiteral("نسخه پشتيبان سرور (pg_dump) رمزگذاري نمي شود؛ آن را جاي امني نگه داريد"));
    else if (CheckEncrypt->isChecked())
        LabelKind->setText(QStringLiteral("نسخه پشتيبان رمزگذاري مي شود و بدون رمز عبور آن باز نمي شود"));
    else
        LabelKind->setText(QStringLiteral("نسخه پشتيبان بدون رمز است: هر کس فايل را داشته باشد اطلاعات را مي خواند"));
}

bool Frmbackup::askBackupPassphrase(QByteArray *passphrase)
{
    const QString ini = ProgramFolder::file(QStringLiteral("Velora-72.ini"));
    bool accepted = false;
    QString typed;
    if (BackupCrypt::hasClinicPassphrase(ini)) {
        typed = prompts().password(this, QStringLiteral("رمز نسخه پشتيبان کلينيک را وارد کنيد"), Version::title(),
                                   &accepted);
        *passphrase = typed.toUtf8();
        BackupCrypt::wipe(typed);
        if (!accepted)
            return false;
        if (!BackupCrypt::matchesClinicPassphrase(ini, *passphrase)) {
            BackupCrypt::wipe(*passphrase);
            prompts().message(this, QStringLiteral("رمز عبور با رمز نسخه پشتيبان کلينيک (در تنظيمات) يکي نيست؛ نسخه پشتيبان تهيه نشد"),
                              QStringLiteral("خطا"), Prompts::Icon::Warning);
            return false;
        }
        return true;
    }
    // Without the clinic's passphrase to check against, a typing mistake is
    // caught by typing it twice: a backup sealed with a mistake opens never.
    typed = prompts().password(this,
                               QStringLiteral("رمز عبوري براي اين نسخه پشتيبان وارد کنيد (دست کم %1 نويسه). "
                                              "بدون آن نسخه پشتيبان باز نمي شود؛ آن را جاي امني يادداشت کنيد.")
                                   .arg(BackupCrypt::MinimumLength),
                               Version::title(), &accepted);
    if (!accepted)
        return false;
    if (typed.size() < BackupCrypt::MinimumLength) {
        BackupCrypt::wipe(typed);
        prompts().message(this, QStringLiteral("رمز عبور بايد دست کم %1 نويسه باشد؛ نسخه پشتيبان تهيه نشد").arg(BackupCrypt::MinimumLength),
                          QStringLiteral("خطا"), Prompts::Icon::Warning);
        return false;
    }
    QString again = prompts().password(this, QStringLiteral("رمز عبور را دوباره وارد کنيد"), Version::title(), &accepted);
    const bool same = accepted && again == typed;
    *passphrase = typed.toUtf8();
    BackupCrypt::wipe(typed);
    BackupCrypt::wipe(again);
    if (!accepted) {
        BackupCrypt::wipe(*passphrase);
        return false;
    }
    if (!same) {
        BackupCrypt::wipe(*passphrase);
        prompts().message(this, QStringLiteral("دو رمز عبور يکي نيستند؛ نسخه پشتيبان تهيه نشد"), QStringLiteral("خطا"),
                          Prompts::Icon::Warning);
        return false;
    }
    return true;
}

void Frmbackup::showClock()
{
    Label2->setText(QTime::currentTime().toString(QStringLiteral("h.mm")));
}

QString Frmbackup::backupFolder()
{
    return ProgramFolder::file(QStringLiteral("Back"));
}

QString Frmbackup::defaultBackupName() const
{
    return QStringLiteral("Velora") + QStringLiteral("در تاريخ") + Label3->text() + QStringLiteral(" ساعت)")
           + Label2->text() + QStringLiteral(")") + QLatin1Char('.') + Backup::backupSuffix(Database::mainPath());
}

void Frmbackup::chooseTarget()
{
    QString error;
    if (!FileWrite::makeFolder(backupFolder(), &error)) {
        prompts().message(this, error, QStringLiteral("Error"), Prompts::Icon::Warning);
        return;
    }
    QString chosen = prompts().saveFileName(this, QStringLiteral("Back up"), backupFilter(),
                                            QDir(backupFolder()).filePath(defaultBackupName()));
    if (chosen.isEmpty())
        return;
    // A name typed without its ending gets it, or the open dialog's filter
    // would hide the backup when it is needed.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + Backup::backupSuffix(Database::mainPath());
    Text1->setText(QDir::toNativeSeparators(chosen));
}

void Frmbackup::chooseBackup()
{
    QString error;
    if (!FileWrite::makeFolder(backupFolder(), &error)) {
        prompts().message(this, error, QStringLiteral("Error"), Prompts::Icon::Warning);
        return;
    }
    // The open dialog starts in the backup folder, as the save dialog does:
    // an open dialog given no folder starts in the working folder.
    const QString working = QDir::currentPath();
    QDir::setCurrent(backupFolder());
    const QString chosen = prompts().openFileName(this, QStringLiteral("Reastor"), backupFilter());
    QDir::setCurrent(working);
    if (!chosen.isEmpty())
        Text2->setText(QDir::toNativeSeparators(chosen));
}

void Frmbackup::setCopying(bool copying)
{
    m_copying = copying;
    for (QWidget *control : {static_cast<QWidget *>(b1), static_cast<QWidget *>(b2),
                             static_cast<QWidget *>(VisualButtonEx2), static_cast<QWidget *>(VisualButtonEx3),
                             static_cast<QWidget *>(Command1), static_cast<QWidget *>(Command3),
                             static_cast<QWidget *>(Text1), static_cast<QWidget *>(Text2)})
        control->setEnabled(!copying);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(copying);
    if (copying)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void Frmbackup::showProgress(qint64 done, qint64 total)
{
    if (done >= total || total <= 0) {
        // Every byte is copied and the copy is being flushed and checked,
        // or pg_dump writes a length no one knows beforehand: the bar
        // shows the window is busy.
        if (ProgressBar1->maximum() != 0)
            ProgressBar1->setRange(0, 0);
        return;
    }
    if (ProgressBar1->maximum() != 1000)
        ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(int(done * 1000 / total));
}

void Frmbackup::copyFailed(const QString &error)
{
    prompts().message(this, QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + QLatin1Char('\n') + error,
                      Version::title(), Prompts::Icon::Critical);
}

void Frmbackup::backup()
{
    if (m_copying)
        return;
    const QString target = QDir::fromNativeSeparators(Text1->text());
    if (target.isEmpty()) {
        prompts().message(this, QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد"), QStringLiteral("خطا"),
                          Prompts::Icon::Warning);
        return;
    }
    // Refused before the question whether to replace it: the answer would
    // not matter.
    const FileWrite::Output output = FileWrite::resolveOutput(target);
    if (!output.ok()) {
        copyFailed(output.refusal);
        return;
    }
    if (QFileInfo::exists(target)
        && !prompts().question(this,
                               QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟"),
                               Version::title())) {
        prompts().message(this, QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"), Version::title(),
                          Prompts::Icon::Information);
        return;
    }
    const bool sealed = CheckEncrypt->isChecked() && !onServer();
    QByteArray passphrase;
    if (sealed && !askBackupPassphrase(&passphrase)) {
        prompts().message(this, QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"), Version::title(),
                          Prompts::Icon::Information);
        return;
    }
    setCopying(true);
    // The exit button stops the backup meanwhile: nothing is left of it.
    Command1->setText(StopCaption);
    Command1->setEnabled(true);
    const QString database = Database::mainPath();
    const SharedSecret secret = takeSecret(&passphrase);
    m_job->start<BackupDone>(
        [database, target, sealed, secret](BackgroundJob::Control &control) {
            const Backup::Between between = [&control](qint64 done, qint64 total) { return control.report(done, total); };
            BackupDone done;
            done.ok = sealed ? BackupCrypt::backupDatabase(database, target, *secret, between, &done.error)
                             : Backup::backupDatabase(database, target, between, &done.error);
            BackupCrypt::wipe(*secret);
            return done;
        },
        [this, target, sealed](const BackupDone &done) { backupEnded(done.ok, done.error, target, sealed); });
}

void Frmbackup::backupEnded(bool ok, const QString &error, const QString &target, bool sealed)
{
    setCopying(false);
    Command1->setText(CloseCaption);
    if (!ok) {
        copyFailed(error);
        return;
    }
    AuditLog::record(AuditLog::Action::Backup, QString(), QDir::toNativeSeparators(target));
    QString text = QStringLiteral("نسخه پشتيبان تهيه گرديد");
    if (sealed)
        text += QStringLiteral("\n\nاين نسخه پشتيبان رمزگذاري شده است و فقط با رمز عبور آن بازيابي مي شود.");
    if (onServer())
        text += QStringLiteral("\n\nاين فايل نسخه پشتيبان PostgreSQL در قالب custom است؛ مدير سرور آن را با pg_restore "
                               "بازمي گرداند.");
    prompts().message(this, text, Version::title());
    close();
}

void Frmbackup::restore()
{
    if (m_copying)
        return;
    // A seat does not put a backup in place of what every seat stores.
    if (onServer()) {
        prompts().message(this, Backup::serverRestoreRefusal(), QStringLiteral("خطا"), Prompts::Icon::Warning);
        return;
    }
    const QString backup = QDir::fromNativeSeparators(Text2->text());
    if (backup.isEmpty()) {
        prompts().message(this, QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد"), QStringLiteral("خطا"),
                          Prompts::Icon::Warning);
        return;
    }
    // What the restore replaces, read before anything is touched; Enter
    // answers No. A sealed backup is counted only once opened.
    const bool sealedBackup = BackupCrypt::isEncrypted(backup);
    const int now = Backup::examineeCount(Database::mainPath());
    const int inBackup = sealedBackup ? -1 : Backup::examineeCount(backup);
    if (!prompts().question(this, restoreQuestion(now, inBackup, sealedBackup, QFileInfo(backup).lastModified()),
                            Version::title(),
                            Prompts::Icon::Question, true)) {
        prompts().message(this, QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), Version::title());
        return;
    }
    // A sealed backup is known by its first bytes and opened with its passphrase.
    QByteArray passphrase;
    const bool sealed = sealedBackup;
    if (sealed) {
        bool accepted = false;
        QString typed = prompts().password(this, QStringLiteral("اين نسخه پشتيبان رمزگذاري شده است؛ رمز عبور آن را وارد کنيد"),
                                           Version::title(), &accepted);
        passphrase = typed.toUtf8();
        BackupCrypt::wipe(typed);
        if (!accepted) {
            prompts().message(this, QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), Version::title());
            return;
        }
    }
    // The program's own connections are let go here, on their thread; the
    // copy runs on the job's.
    const QString database = Database::mainPath();
    QString error;
    const Backup::RestoreResult released = Backup::releaseConnections(database, &error);
    if (released != Backup::RestoreResult::Restored) {
        BackupCrypt::wipe(passphrase);
        showRestoreRefusal(released, error);
        return;
    }
    setCopying(true);
    const SharedSecret secret = takeSecret(&passphrase);
    m_job->start<RestoreDone>(
        [database, backup, sealed, secret](BackgroundJob::Control &control) {
            const Backup::Between between = [&control](qint64 done, qint64 total) { return control.report(done, total); };
            RestoreDone done;
            done.result = sealed ? BackupCrypt::restoreDatabase(backup, database, *secret, between, &done.kept, &done.error,
                                                                &done.notice)
                                 : Backup::restoreDatabase(backup, database, between, &done.kept, &done.error, &done.notice);
            BackupCrypt::wipe(*secret);
            return done;
        },
        [this, backup](const RestoreDone &done) { restoreEnded(done.result, done.error, backup, done.kept, done.notice); });
}

QString Frmbackup::restoreQuestion(int examineesNow, int examineesInBackup, bool sealed, const QDateTime &written)
{
    const QString count = QStringLiteral("%1 آزمودني");
    const QString unread = QStringLiteral("تعداد آزمودني ها خوانده نشد");
    const QString now = examineesNow >= 0 ? count.arg(examineesNow) : unread;
    const QString backup = sealed ? QStringLiteral("رمزگذاري شده؛ تعداد آزمودني ها پس از باز شدن آن معلوم مي شود")
                                  : examineesInBackup >= 0 ? count.arg(examineesInBackup) : unread;
    const QString date = written.isValid() ? PersianDate::text(written.date(), 0) + QStringLiteral("  ساعت ")
                                                 + written.time().toString(QStringLiteral("HH:mm"))
                                           : QStringLiteral("نامعلوم");
    return QStringLiteral("با بازيابي، اطلاعات کنوني (%1) کنار گذاشته مي شود و اطلاعات نسخه پشتيبان (%2) به جاي آن "
                          "مي نشيند.\nتاريخ نسخه پشتيبان: %3\n\nآيا ميخواهيد اطلاعات را بازيابي کنيد؟")
        .arg(now, backup, date);
}

void Frmbackup::restoreEnded(Backup::RestoreResult result, const QString &error, const QString &backup,
                             const QString &kept, const QString &notice)
{
    setCopying(false);
    if (result != Backup::RestoreResult::Restored) {
        showRestoreRefusal(result, error);
        return;
    }
    AuditLog::record(AuditLog::Action::Restore, QString(), QDir::toNativeSeparators(backup));
    QString text = QStringLiteral("بازيابي اطلاعات انجام شد");
    // Where the replaced database went: a wrong restore is undone by
    // putting that file back under the database's name.
    if (!kept.isEmpty())
        text += QStringLiteral("\n\nبانک اطلاعاتي پيشين با اين نام نگه داشته شد:\n") + QDir::toNativeSeparators(kept);
    if (!notice.isEmpty())
        text += QStringLiteral("\n\n") + notice;
    prompts().message(this, text, Version::title());
    close();
}

void Frmbackup::showRestoreRefusal(Backup::RestoreResult result, const QString &error)
{
    switch (result) {
    case Backup::RestoreResult::Restored:
        return;
    case Backup::RestoreResult::NotAMainDatabase:
        prompts().message(this, error, QStringLiteral("خطا"), Prompts::Icon::Warning);
        return;
    case Backup::RestoreResult::InUse:
        prompts().message(this, error + QLatin1Char('\n') + QStringLiteral("تمامي فرم ها را ببندبد به جز فرم اصلي و اين پنجره"),
                          QStringLiteral("خطا"), Prompts::Icon::Warning);
        return;
    case Backup::RestoreResult::Failed:
        // The restore's own words: what failed is bringing the backup back,
        // not making one.
        prompts().message(this, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
}

void Frmbackup::closeEvent(QCloseEvent *event)
{
    // A copy in progress finishes first (a backup may be stopped with its
    // button): the program must not end with a backup or a database half
    // written. Should the window go anyway, its job stops the copy and waits
    // for it.
    if (m_copying) {
        event->ignore();
        return;
    }
    Timer1->stop();
    event->accept();
    if (m_endsProgram)
        ProgramEnd::request();
}
