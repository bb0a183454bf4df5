// The settings panels of the main window: the settings panel itself, the
// theme panel, the clinic details panel, the clinic logo and the choice of
// printing it on reports.

#include "shell/Frm1.h"

#include "widgets/Controls.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FitText.h"
#include "core/BackupCrypt.h"
#include "core/ClinicSettings.h"
#include "core/DataSource.h"
#include "core/ProgramFolder.h"
#include "core/FileWrite.h"
#include "widgets/Binding.h"
#include "widgets/DesignFont.h"
#include "widgets/DigitKeyFilter.h"
#include "core/LenientNumber.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QBuffer>
#include <QDir>
#include <QStandardPaths>

namespace {

// What the logo is saved as, whatever it was loaded from. The file keeps its
// .jpg name; the program reads it back by its content. PNG keeps the picture
// exactly as chosen and is far smaller than a plain bitmap.
constexpr const char *LogoFormat = "png";

} // namespace

void Frm1::buildSettingsPanels()
{
    // What must stand from the start: the logo preview and check box (bound
    // to the settings record, read by reports) and the clinic details boxes
    // with their labels. The settings panel's buttons and the theme panel
    // are made the first time the settings panel opens.
    Twips::place(Picture2, 150, 150, 2850, 2220);
    Twips::place(Check1, 150, 2420, 2850, 390);
    connect(Command9, &QPushButton::clicked, this, &Frm1::openSettings);
    connect(Check1, &QCheckBox::toggled, this, &Frm1::logoCheckChanged);

    // Clinic details panel: one row of label and box per settings field.
    struct Row
    {
        QLineEdit *box;
        const char *labelName;
        QString label;
    };
    const Row rows[] = {
        {Text31, "NameLabel", QStringLiteral(":نام كلينيك ")},
        {Text30, "AdressLabel", QStringLiteral(" :آدرس")},
        {Text24, "T1Label", QStringLiteral(":ايميل")},
        {Text29, "T2Label", QStringLiteral(" :تلگرام")},
        {Text2, "T3Label", QStringLiteral(":اينستاگرام")},
        {Text14, "T4Label", QStringLiteral(" :سايت")},
        {Text27, "T5Label", QStringLiteral(":تويتر")},
        {Text28, "T6Label", QStringLiteral(" :تلفن")},
        {Text23, "WordLabel", QStringLiteral(" :كد آزمودني")},
    };
    int top = 150;
    for (const Row &row : rows) {
        QLabel *label = captionLabel(Frame9, row.labelName, row.label);
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        Twips::place(label, 5080, top, 1450, 390);
        Twips::place(row.box, 150, top, 4850, 390);
        AccessibleNames::label(label, row.box);
        if (row.box == Text23)
            WordLabel = label;
        top += 450;
    }
    for (QLineEdit *box : {Text31, Text30}) {
        box->setFont(captionFont());
        box->setAlignment(Qt::AlignCenter);
        box->setLayoutDirection(Qt::RightToLeft);
    }
    // Contact details are written in Latin letters.
    for (QLineEdit *box : {Text24, Text29, Text2, Text14, Text27, Text28}) {
        box->setFont(designFont(QStringLiteral("Arial"), 10, false));
        box->setLayoutDirection(Qt::LeftToRight);
    }
    Text23->setFont(captionFont());
    Text23->setLayoutDirection(Qt::RightToLeft);
    Text23->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    Command64 = captionButton(Frame9, "Command64", QStringLiteral("ذخيره "));
    Twips::place(Command64, 3500, top + 90, 1500, 495);
    Command7 = captionButton(Frame9, "Command7", QStringLiteral("انصراف"));
    Twips::place(Command7, 1850, top + 90, 1500, 495);

    // The word is relabelled everywhere as it is typed, before it is saved.
    connect(this, &Frm1::wordChanged, WordLabel, &QLabel::setText);
    connect(Command64, &QPushButton::clicked, this, &Frm1::saveClinicDetails);
    connect(Command7, &QPushButton::clicked, Frame9, &QWidget::hide);
}

void Frm1::ensureSettingsPanel()
{
    if (Command68)
        return;
    buildSettingsMenu();
    buildThemePanel();
}

void Frm1::buildSettingsMenu()
{
    // Settings panel: the way into the other settings, the logo and its use on
    // reports (on the highlight colour: see where Frame8 is made).
    Command68 = captionButton(Frame8, "Command68", QStringLiteral("تغيير تم برنامه"));
    Twips::place(Command68, 3240, 150, 1860, 495);
    Command67 = captionButton(Frame8, "Command67", QStringLiteral(" مشخصات کلينيک"));
    Twips::place(Command67, 3240, 720, 1860, 495);
    Cmndedit = captionButton(Frame8, "Cmndedit", QStringLiteral(" ويرايش سوالات"));
    Twips::place(Cmndedit, 3240, 1290, 1860, 495);
    Command65 = captionButton(Frame8, "Command65", QStringLiteral("انتخاب آرم کلينيک"));
    Twips::place(Command65, 3240, 1860, 1860, 495);
    Command69 = captionButton(Frame8, "Command69", QStringLiteral("خروج"));
    Twips::place(Command69, 3240, 2790, 1860, 495);
    Label1 = captionLabel(Frame8, "Label1", QStringLiteral("وضعيت نمايش آرم را مشخص نمائيد"));
    Label1->setFont(captionFont(10));
    Label1->setAlignment(Qt::AlignCenter);
    Twips::place(Label1, 150, 2840, 2850, 420);
    BackupPassphraseButton = captionButton(Frame8, "BackupPassphraseButton", QStringLiteral("رمز نسخه پشتيبان"));
    Twips::place(BackupPassphraseButton, 3240, 3360, 1860, 495);


    connect(Command68, &QPushButton::clicked, this, &Frm1::openThemePanel);
    connect(Command67, &QPushButton::clicked, this, &Frm1::openClinicDetails);
    connect(Cmndedit, &QPushButton::clicked, this, &Frm1::openQuestionEditor);
    connect(Command65, &QPushButton::clicked, this, &Frm1::chooseLogo);
    connect(Command69, &QPushButton::clicked, this, &Frm1::panelReset);
    connect(BackupPassphraseButton, &QPushButton::clicked, this, &Frm1::chooseBackupPassphrase);
}

void Frm1::buildThemePanel()
{
    // Theme panel.
    Txtthema = new QLineEdit(Frame6);
    Txtthema->setObjectName(QStringLiteral("Txtthema"));
    Txtthema->setFont(designFont(QStringLiteral("Arial"), 12));
    Txtthema->setAlignment(Qt::AlignCenter);
    Twips::place(Txtthema, 1245, 300, 1200, 450);
    DigitKeyFilter::install(Txtthema);
    AccessibleNames::name(Txtthema, QStringLiteral("شماره تم"));
    // The theme's name beside its number, so a clinic chooses by name.
    ThemeNameLabel = captionLabel(Frame6, "ThemeNameLabel");
    ThemeNameLabel->setFont(captionFont(10));
    ThemeNameLabel->setWordWrap(true);
    ThemeNameLabel->setAlignment(Qt::AlignCenter);
    Twips::place(ThemeNameLabel, 60, 240, 1140, 570);
    FitText::install(ThemeNameLabel);
    Comdtback = captionButton(Frame6, "Comdtback", QStringLiteral("قبلي"));
    Twips::place(Comdtback, 1950, 1000, 1400, 495);
    Comdtnext = captionButton(Frame6, "Comdtnext", QStringLiteral("بعدي"));
    Twips::place(Comdtnext, 340, 1000, 1400, 495);
    Command46 = captionButton(Frame6, "Command46", QStringLiteral("خروج"));
    Twips::place(Command46, 1245, 1680, 1200, 495);

    connect(Txtthema, &QLineEdit::textChanged, this, &Frm1::themeNumberChanged);
    connect(Comdtnext, &QPushButton::clicked, this,
            [this] { Txtthema->setText(numberText(leadingNumber(Txtthema->text()) + 1)); });
    connect(Comdtback, &QPushButton::clicked, this,
            [this] { Txtthema->setText(numberText(leadingNumber(Txtthema->text()) - 1)); });
    connect(Command46, &QPushButton::clicked, Frame6, &QWidget::hide);
}

void Frm1::openSettings()
{
    ensureSettingsPanel();
    panelReset();
    Twips::place(Frame8, 2880, 3510, 5250, 3960);
    Frame8->show();
    Frame8->raise();
    // The keyboard goes where the panel's work is, not back through the menu.
    Command68->setFocus(Qt::OtherFocusReason);
}

void Frm1::openThemePanel()
{
    openSettings();
    Twips::place(Frame6, 3015, 1080, 3690, 2415);
    Frame6->show();
    Frame6->raise();
    Txtthema->setText(QString::number(m_themeNumber));
    Txtthema->setFocus(Qt::OtherFocusReason);
    Txtthema->selectAll();
}

void Frm1::themeNumberChanged(const QString &text)
{
    // Each correction comes back here with the corrected text. An empty box
    // (its last digit deleted) reads as 0 and so becomes theme 1.
    const long long number = leadingNumber(text);
    if (number < Theme::First) {
        Txtthema->setText(QString::number(Theme::First));
        return;
    }
    if (number > Theme::Last) {
        Txtthema->setText(QString::number(Theme::Last));
        return;
    }
    changeTheme(int(number));
    const std::optional<Skin> skin = Skin::load(Theme::skinFile(int(number)));
    FitText::setText(ThemeNameLabel, QString::number(number) + QStringLiteral(" — ")
                                         + (skin ? skin->name : QString()));
}

void Frm1::openClinicDetails()
{
    openSettings();
    Twips::place(Frame9, 1635, 640, 6680, 4935);
    Frame9->show();
    Frame9->raise();
    Adodc1->refresh(); // drops edits that were never saved
    Text31->setFocus(Qt::OtherFocusReason);
}

void Frm1::saveClinicDetails()
{
    // On a failed write the panel stays open with what was typed, to try again.
    // Saved through the program's copy, so reports print the new details at once.
    if (!ClinicSettings::instance().commit(*Adodc1)) {
        reportWriteError(*Adodc1, this, QStringLiteral("مشخصات کلينيک"));
        return;
    }
    Adodc1->refresh();
    Adodc1->refresh();
    Frame9->hide();
}

void Frm1::chooseLogo()
{
    openSettings();

    // The pictures folder when the user has one, else the home folder. The
    // patterns are Latin text kept left to right inside the Persian caption.
    QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    const QString file = prompts().openFileName(this, QStringLiteral("انتخاب آرم کلينيک"),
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
            prompts().message(this,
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
    else if (!FileWrite::replaceOutput(logoFile(), encoded, &reason))
        reason = reason.isEmpty() ? QStringLiteral("?") : reason;
    else
        reason.clear();
    if (!reason.isEmpty()) {
        prompts().message(this, QStringLiteral("آرم کلينيک ذخيره نشد.\n") + logoFile() + QLatin1Char('\n') + reason,
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        loadLogo(); // the preview shows the logo that is still in place
        return;
    }
    loadLogo(); // the preview, stretched, and the home screen read the file back
    prompts().message(this, QStringLiteral(" لوگو ذخيره شد"), QStringLiteral("توجه"), Prompts::Icon::Information);
    // The reports print the logo only with the box below the picture ticked;
    // nothing near the button says so, so the choice is offered here.
    if (!Check1->isChecked()
        && prompts().question(this,
                              QStringLiteral("آرم فقط وقتي روي گزارش ها چاپ مي شود که گزينه «%1» روشن باشد.\n"
                                             "آيا آرم روي گزارش ها چاپ شود؟")
                                  .arg(QStringLiteral("آرم را نمايش مي دهد")),
                              QStringLiteral("آرم کلينيک")))
        Check1->setChecked(true);
}

void Frm1::logoCheckChanged(bool checked)
{
    Check1->setText(checked ? QStringLiteral("آرم را نمايش مي دهد") : QStringLiteral("آرم را نمايش نمي دهد"));
    // The box's own binding may run after this; the field must hold the new state before the commit.
    Adodc1->setField(QStringLiteral("Check1"), checked ? QStringLiteral("1") : QStringLiteral("0"));
    if (!ClinicSettings::instance().commit(*Adodc1))
        reportWriteError(*Adodc1, this, QStringLiteral("وضعيت نمايش آرم"));
}

void Frm1::chooseBackupPassphrase()
{
    const QString ini = ProgramFolder::file(QStringLiteral("Velora-72.ini"));
    const QString title = QStringLiteral("رمز نسخه پشتيبان");
    const bool had = BackupCrypt::hasClinicPassphrase(ini);
    if (had
        && !prompts().question(this, QStringLiteral("رمز نسخه پشتيبان کلينيک تعيين شده است. آيا مي خواهيد آن را تغيير دهيد "
                                                    "يا برداريد؟"),
                               title))
        return;
    bool accepted = false;
    QString typed = prompts().password(
        this,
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
            prompts().message(this, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
            return;
        }
        prompts().message(this, QStringLiteral("رمز نسخه پشتيبان کلينيک برداشته شد؛ پنجره پشتيبان گيري ديگر خودبه خود رمزگذاري نمي کند"),
                          title, Prompts::Icon::Information);
        return;
    }
    if (typed.size() < BackupCrypt::MinimumLength) {
        BackupCrypt::wipe(typed);
        prompts().message(this, QStringLiteral("رمز عبور بايد دست کم %1 نويسه باشد؛ رمز تغيير نکرد").arg(BackupCrypt::MinimumLength),
                          QStringLiteral("خطا"), Prompts::Icon::Warning);
        return;
    }
    QString again = prompts().password(this, QStringLiteral("رمز عبور را دوباره وارد کنيد"), title, &accepted);
    const bool same = accepted && again == typed;
    QByteArray passphrase = typed.toUtf8();
    BackupCrypt::wipe(typed);
    BackupCrypt::wipe(again);
    if (!same) {
        BackupCrypt::wipe(passphrase);
        if (accepted)
            prompts().message(this, QStringLiteral("دو رمز عبور يکي نيستند؛ رمز تغيير نکرد"), QStringLiteral("خطا"),
                              Prompts::Icon::Warning);
        return;
    }
    const bool saved = BackupCrypt::setClinicPassphrase(ini, passphrase, &error);
    BackupCrypt::wipe(passphrase);
    if (!saved) {
        prompts().message(this, QStringLiteral("رمز نسخه پشتيبان ذخيره نشد: ") + error, QStringLiteral("خطا"),
                          Prompts::Icon::Critical);
        return;
    }
    prompts().message(this,
                      QStringLiteral("رمز نسخه پشتيبان کلينيک ذخيره شد. آن را جاي امني يادداشت کنيد: نسخه هاي پشتيبان "
                                     "رمزگذاري شده بدون آن باز نمي شوند و برنامه خود رمز را نگه نمي دارد."),
                      title, Prompts::Icon::Information);
}
