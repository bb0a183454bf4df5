#include "shell/SettingsPanel.h"

#include "core/BackupCrypt.h"
#include "core/ClinicSettings.h"
#include "core/DataSource.h"
#include "core/FileWrite.h"
#include "core/ProgramFolder.h"
#include "widgets/Binding.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>

namespace {

// What the logo is saved as, whatever it was loaded from. The file keeps its
// .jpg name; the program reads it back by its content. PNG keeps the picture
// exactly as chosen and is far smaller than a plain bitmap.
constexpr const char *LogoFormat = "png";

} // namespace

SettingsPanel::SettingsPanel(QWidget *parent) : Panel(parent, "Frame8", QRect(2880, 3510, 5250, 3960))
{
    // The panel stands on the theme's highlight colour; the theme's sheet
    // styles it and its texts by this property (palette() in a widget's sheet
    // reads the application's colours, not the theme's). Set before its
    // controls are made, so each is styled with it from the start. Its
    // height leaves a row beneath for the backup passphrase.
    setProperty("veloraAccent", true);

    Check1 = new QCheckBox(QStringLiteral("آرم را نمايش ندهد"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setFont(captionFont());
    Picture2 = captionLabel(this, "Picture2");
    Picture2->setFrameShape(QFrame::Box);
    Picture2->setAlignment(Qt::AlignCenter);
    Twips::place(Picture2, 150, 150, 2850, 2220);
    Twips::place(Check1, 150, 2420, 2850, 390);
    connect(Check1, &QCheckBox::toggled, this, &SettingsPanel::logoCheckChanged);
}

void SettingsPanel::bind(DataSource &settingsRecord)
{
    m_record = &settingsRecord;
    bindField(settingsRecord, Check1, QStringLiteral("Check1"));
}

void SettingsPanel::ensureBuilt()
{
    if (!Command68)
        build();
}

void SettingsPanel::build()
{
    Command68 = captionButton(this, "Command68", QStringLiteral("تغيير تم برنامه"));
    Twips::place(Command68, 3240, 150, 1860, 495);
    Command67 = captionButton(this, "Command67", QStringLiteral(" مشخصات کلينيک"));
    Twips::place(Command67, 3240, 720, 1860, 495);
    Cmndedit = captionButton(this, "Cmndedit", QStringLiteral(" ويرايش سوالات"));
    Twips::place(Cmndedit, 3240, 1290, 1860, 495);
    Command65 = captionButton(this, "Command65", QStringLiteral("انتخاب آرم کلينيک"));
    Twips::place(Command65, 3240, 1860, 1860, 495);
    Command69 = captionButton(this, "Command69", QStringLiteral("خروج"));
    Twips::place(Command69, 3240, 2790, 1860, 495);
    Label1 = captionLabel(this, "Label1", QStringLiteral("وضعيت نمايش آرم را مشخص نمائيد"));
    Label1->setFont(captionFont(10));
    Label1->setAlignment(Qt::AlignCenter);
    Twips::place(Label1, 150, 2840, 2850, 420);
    BackupPassphraseButton = captionButton(this, "BackupPassphraseButton", QStringLiteral("رمز نسخه پشتيبان"));
    Twips::place(BackupPassphraseButton, 3240, 3360, 1860, 495);
    CmdBackup = captionButton(this, "CmdBackup", QStringLiteral("پشتيبان گيري و بازيابي"));
    Twips::place(CmdBackup, 150, 3360, 2850, 495);

    connect(Command68, &QPushButton::clicked, this, &SettingsPanel::themeRequested);
    connect(Command67, &QPushButton::clicked, this, &SettingsPanel::detailsRequested);
    connect(Cmndedit, &QPushButton::clicked, this, &SettingsPanel::questionsRequested);
    connect(Command65, &QPushButton::clicked, this, &SettingsPanel::logoRequested);
    connect(Command69, &QPushButton::clicked, this, &SettingsPanel::closeRequested);
    connect(BackupPassphraseButton, &QPushButton::clicked, this, &SettingsPanel::chooseBackupPassphrase);
    connect(CmdBackup, &QPushButton::clicked, this, &SettingsPanel::backupRequested);
}

void SettingsPanel::open()
{
    ensureBuilt();
    showInPlace();
    // The keyboard goes where the panel's work is, not back through the menu.
    Command68->setFocus(Qt::OtherFocusReason);
}

void SettingsPanel::showLogo(const QPixmap &logo)
{
    if (logo.isNull())
        Picture2->clear();
    else
        Picture2->setPixmap(logo.scaled(Picture2->contentsRect().size(), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation));
}

void SettingsPanel::chooseLogo()
{
    // The pictures folder when the user has one, else the home folder. The
    // patterns are Latin text kept left to right inside the Persian caption.
    QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    const QString file = prompts().openFileName(window(), QStringLiteral("انتخاب آرم کلينيک"),
                                                QStringLiteral("تصوير ") + QChar(0x2066)
                                                    + QStringLiteral("(*.jpg *.jpeg *.png *.bmp *.gif)"),
                                                start);
    if (!file.isEmpty()) {
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            // Saying "saved" here would put back an earlier picture the user did not choose now.
            prompts().message(window(),
                              QStringLiteral("فايل انتخاب شده يک تصوير قابل خواندن نيست؛ آرم کلينيک تغيير نکرد.\n")
                                  + reader.errorString(),
                              QStringLiteral("توجه"), Prompts::Icon::Warning);
            return;
        }
        m_chosenLogo = picture;
        Picture2->setPixmap(QPixmap::fromImage(m_chosenLogo));
    }
    // Cancelling the dialog saves the picture chosen earlier in this run, if any.
    if (m_chosenLogo.isNull())
        return;

    // The whole picture is encoded first and the file replaced only once
    // every byte is on the disk: a full disk leaves the old logo as it was.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, LogoFormat);
    QString reason;
    if (!writer.write(m_chosenLogo))
        reason = writer.errorString();
    // The logo is the program's own file: written as the settings are.
    else if (!FileWrite::replace(ClinicSettings::logoFile(), encoded, &reason))
        reason = reason.isEmpty() ? QStringLiteral("?") : reason;
    else
        reason.clear();
    if (!reason.isEmpty()) {
        prompts().message(window(), QStringLiteral("آرم کلينيک ذخيره نشد.\n") + ClinicSettings::logoFile() + QLatin1Char('\n') + reason,
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        emit logoReplaced(); // the preview shows the logo that is still in place
        return;
    }
    emit logoReplaced(); // the preview, stretched, and the home screen read the file back
    prompts().message(window(), QStringLiteral(" لوگو ذخيره شد"), QStringLiteral("توجه"), Prompts::Icon::Information);
    // The reports print the logo only with the box below the picture ticked;
    // nothing near the button says so, so the choice is offered here.
    if (!Check1->isChecked()
        && prompts().question(window(),
                              QStringLiteral("آرم فقط وقتي روي گزارش ها چاپ مي شود که گزينه «%1» روشن باشد.\n"
                                             "آيا آرم روي گزارش ها چاپ شود؟")
                                  .arg(QStringLiteral("آرم را نمايش مي دهد")),
                              QStringLiteral("آرم کلينيک")))
        Check1->setChecked(true);
}

void SettingsPanel::logoCheckChanged(bool checked)
{
    Check1->setText(checked ? QStringLiteral("آرم را نمايش مي دهد") : QStringLiteral("آرم را نمايش نمي دهد"));
    // The box's own binding may run after this; the field must hold the new state before the commit.
    m_record->setField(QStringLiteral("Check1"), checked ? QStringLiteral("1") : QStringLiteral("0"));
    if (!ClinicSettings::instance().commit(*m_record))
        reportWriteError(*m_record, window(), QStringLiteral("وضعيت نمايش آرم"));
}

void SettingsPanel::chooseBackupPassphrase()
{
    const QString ini = ProgramFolder::file(QStringLiteral("Velora-72.ini"));
    const QString title = QStringLiteral("رمز نسخه پشتيبان");
    const bool had = BackupCrypt::hasClinicPassphrase(ini);
    if (had
        && !prompts().question(window(), QStringLiteral("رمز نسخه پشتيبان کلينيک تعيين شده است. آيا مي خواهيد آن را تغيير دهيد "
                                                    "يا برداريد؟"),
                               title))
        return;
    bool accepted = false;
    QString typed = prompts().password(
        window(),
        QStringLiteral("رمز عبوري که نسخه هاي پشتيبان کلينيک با آن رمزگذاري مي شوند (دست کم %1 نويسه)%2")
            .arg(BackupCrypt::MinimumLength)
            .arg(had ? QStringLiteral("؛ خالي بگذاريد تا رمز برداشته شود") : QString()),
        title, &accepted);
    if (!accepted)
        return;
    QString error;
    if (typed.isEmpty()) {
        if (!had)
            return;
        if (!BackupCrypt::removeClinicPassphrase(ini, &error)) {
            prompts().message(window(), error, QStringLiteral("خطا"), Prompts::Icon::Critical);
            return;
        }
        prompts().message(window(), QStringLiteral("رمز نسخه پشتيبان کلينيک برداشته شد؛ پنجره پشتيبان گيري ديگر خودبه خود رمزگذاري نمي کند"),
                          title, Prompts::Icon::Information);
        return;
    }
    if (typed.size() < BackupCrypt::MinimumLength) {
        BackupCrypt::wipe(typed);
        prompts().message(window(), QStringLiteral("رمز عبور بايد دست کم %1 نويسه باشد؛ رمز تغيير نکرد").arg(BackupCrypt::MinimumLength),
                          QStringLiteral("خطا"), Prompts::Icon::Warning);
        return;
    }
    QString again = prompts().password(window(), QStringLiteral("رمز عبور را دوباره وارد کنيد"), title, &accepted);
    const bool same = accepted && again == typed;
    QByteArray passphrase = typed.toUtf8();
    BackupCrypt::wipe(typed);
    BackupCrypt::wipe(again);
    if (!same) {
        BackupCrypt::wipe(passphrase);
        if (accepted)
            prompts().message(window(), QStringLiteral("دو رمز عبور يکي نيستند؛ رمز تغيير نکرد"), QStringLiteral("خطا"),
                              Prompts::Icon::Warning);
        return;
    }
    const bool saved = BackupCrypt::setClinicPassphrase(ini, passphrase, &error);
    BackupCrypt::wipe(passphrase);
    if (!saved) {
        prompts().message(window(), QStringLiteral("رمز نسخه پشتيبان ذخيره نشد: ") + error, QStringLiteral("خطا"),
                          Prompts::Icon::Critical);
        return;
    }
    prompts().message(window(),
                      QStringLiteral("رمز نسخه پشتيبان کلينيک ذخيره شد. آن را جاي امني يادداشت کنيد: نسخه هاي پشتيبان "
                                     "رمزگذاري شده بدون آن باز نمي شوند و برنامه خود رمز را نگه نمي دارد."),
                      title, Prompts::Icon::Information);
}
