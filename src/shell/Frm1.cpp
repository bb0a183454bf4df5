#include "shell/Frm1.h"

#include "app/WindowOpeners.h"
#include "shell/ClinicDetailsPanel.h"
#include "shell/QuestionEditorPanel.h"
#include "shell/RegistrationPanel.h"
#include "shell/SettingsPanel.h"
#include "shell/ThemePanel.h"

#include "widgets/Controls.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FitText.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "widgets/DesignFont.h"
#include "core/ProgramFolder.h"
#include "widgets/Prompts.h"
#include "widgets/SingleWindow.h"
#include "widgets/Twips.h"
#include "core/AppLinks.h"
#include "core/ClinicSettings.h"
#include "widgets/Theme.h"
#include "core/Version.h"
#include "core/PersianText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Opens a web address with the desktop's default handler. A machine without
// a web browser is told so, with the address to open elsewhere; an address
// that is not a web address is never handed to the desktop.
void openLink(QWidget *owner, const QUrl &address)
{
    if (!AppLinks::isWebAddress(address))
        return;
    if (Frm1::linkOpener()(address))
        return;
    prompts().message(owner,
                      QStringLiteral("مرورگر وبي براي باز کردن اين نشاني پيدا نشد. نشاني را در مرورگري در رايانه يا "
                                     "گوشي ديگري باز کنيد:\n")
                          + PersianText::isolated(address.toString()),
                      QStringLiteral("توجه"), Prompts::Icon::Information);
}

} // namespace

std::function<bool(const QUrl &)> &Frm1::linkOpener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &address) {
        return QDesktopServices::openUrl(address);
    };
    return opener;
}

Frm1 *Frm1::instance()
{
    return SingleWindow<Frm1>::instance();
}

Frm1 *Frm1::showMain()
{
    if (Frm1 *window = instance()) {
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    auto *window = loadedOrReported<Frm1>(nullptr);
    if (!window)
        return nullptr;
    window->show();
    return window;
}

Frm1::Frm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm1"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Velora-72"));
    setFont(captionFont());
    Twips::fixWindowSize(this, 11055, 8520);
    setMouseTracking(true);
    installEventFilter(this);

    // The theme is given before the controls exist, so each control takes
    // its look once, when it is first shown, instead of being styled and
    // then restyled by a sheet set over a finished window.
    m_theme = Theme::readSelection(&m_themeError);
    if (m_theme)
        Theme::apply(this, *m_theme);

    buildHome();
    buildMenu();
    buildPanels();

    // The keyboard starts in the menu, the window's reason to be; the link
    // buttons and the panels follow it.
    const QList<QWidget *> order = {Command1, Command2, Command3, Command4, CmdPasokh, Command11, Command9,
                                    Command5, Command12, Cmdupdate, Command6, CmdHelp, Cmandkanal, Command19};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    Command1->setFocus(Qt::OtherFocusReason);

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setSingleShot(true);
    Timer3->setInterval(10000);
    connect(Timer3, &QTimer::timeout, this, [this] {
        Timer3->stop();
        if (windowOpeners().startupCheck)
            windowOpeners().startupCheck(*this);
    });
}

Frm1::~Frm1()
{
    if (instance() == this)
        SingleWindow<Frm1>::set(nullptr);
}

bool Frm1::isCovered(const QWidget *widget) const
{
    if (!widget || widget == this)
        return false;
    const QRect area(widget->mapTo(this, QPoint(0, 0)), widget->size());
    // Only a panel stacked above the control hides it: a panel opened over
    // another one leaves the one below covered, not the other way round.
    const QWidget *own = widget;
    while (own->parentWidget() && own->parentWidget() != this)
        own = own->parentWidget();
    const qsizetype ownPlace = children().indexOf(const_cast<QWidget *>(own));
    const QFrame *const panels[] = {Frame10, Frame8, Frame9, Frame6, Frame1};
    for (const QFrame *panel : panels) {
        if (panel && panel->isVisible() && panel != widget && !panel->isAncestorOf(widget)
            && children().indexOf(const_cast<QFrame *>(panel)) > ownPlace && panel->geometry().intersects(area))
            return true;
    }
    return false;
}

bool Frm1::focusNextPrevChild(bool next)
{
    // Step on until the focus lands on something in sight; the chain is
    // finite, so a bound keeps a window whose every control is covered safe.
    for (int step = 0; step < 256; ++step) {
        if (!QWidget::focusNextPrevChild(next))
            return false;
        if (!isCovered(focusWidget()))
            return true;
    }
    return true;
}

void Frm1::buildMenu()
{
    Frame7 = new QFrame(this);
    Frame7->setObjectName(QStringLiteral("Frame7"));
    Frame7->setProperty("veloraPanel", true);
    Frame7->setFrameShape(QFrame::StyledPanel);
    Frame7->setAutoFillBackground(true);
    Frame7->setMouseTracking(true);
    Frame7->installEventFilter(this);
    Twips::place(Frame7, 8280, 990, 2685, 7155);

    struct Item { QPushButton **button; const char *name; QString caption; };
    const Item items[] = {
        {&Command1, "Command1", QStringLiteral("ثبت نام آزمودني")},
        {&Command2, "Command2", QStringLiteral("اجراي تست")},
        {&Command3, "Command3", QStringLiteral("کليد گذاري")},
        {&Command4, "Command4", QStringLiteral("نمايش کد آزمودني")},
        {&CmdPasokh, "CmdPasokh", QStringLiteral("پاسخنامه")},
        {&Command11, "Command11", QStringLiteral("معرفي پرسشنامه")},
        {&Command9, "Command9", QStringLiteral("تنظيمات")},
        {&Command5, "Command5", QStringLiteral("ماشين حساب")},
        {&Command12, "Command12", QStringLiteral("درباره ما")},
        {&Cmdupdate, "Cmdupdate", QStringLiteral("بروز رساني")},
        {&Command6, "Command6", QStringLiteral("خروج")},
    };
    int top = 150;
    for (const Item &item : items) {
        *item.button = captionButton(Frame7, item.name, item.caption);
        Twips::place(*item.button, 240, top, 2235, 555);
        (*item.button)->setMouseTracking(true);
        (*item.button)->installEventFilter(this);
        top += 625;
    }

    connect(Command1, &QPushButton::clicked, this, &Frm1::openRegistration);
    connect(Command9, &QPushButton::clicked, this, &Frm1::openSettings);
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (!windowOpeners().test || !hasAnswerRecords())
            return;
        panelReset();
        windowOpeners().test(*this);
    });
    connect(Command3, &QPushButton::clicked, this, [this] {
        panelReset();
        if (hasAnswerRecords() && windowOpeners().scoring)
            windowOpeners().scoring(*this);
    });
    connect(Command4, &QPushButton::clicked, this, [this] {
        if (!windowOpeners().browser || !hasAnswerRecords())
            return;
        if (!offerToDiscardUnsavedPanels())
            return;
        panelReset();
        // A browser that could not load has said why; the main window stays.
        if (!windowOpeners().browser(*this))
            return;
        setSwitchFlag(SwitchFlag::CloseQuietly);
        close();
    });
    connect(CmdPasokh, &QPushButton::clicked, this, [this] {
        if (windowOpeners().answerSheet && hasAnswerRecords())
            windowOpeners().answerSheet(*this);
    });
    connect(Command11, &QPushButton::clicked, this, &Frm1::showIntroduction);
    connect(Command5, &QPushButton::clicked, this, [this] {
        panelReset();
        startCalculator();
    });
    connect(Command12, &QPushButton::clicked, this, [this] {
        panelReset();
        showAbout();
    });
    connect(Cmdupdate, &QPushButton::clicked, this, [this] {
        if (windowOpeners().update)
            windowOpeners().update(*this);
    });
    connect(Command6, &QPushButton::clicked, this, &Frm1::exitButton);
    // "خروج" is the window's cancel button: Esc presses it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, Command6, &QPushButton::click);
}

void Frm1::buildHome()
{
    SkinLabel1 = captionLabel(this, "SkinLabel1");
    SkinLabel1->setProperty("veloraHeader", true);
    SkinLabel1->setFont(captionFont(18));
    SkinLabel1->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel1, 1380, 120, 6990, 555);
    // A long clinic name shrinks to fit the header, whole on its tool tip.
    FitText::install(SkinLabel1, 10);

    SkinLabel10 = captionLabel(this, "SkinLabel10", QStringLiteral("ورژن نرم افزار شما"));
    SkinLabel10->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel10, 8400, 120, 2500, 400);
    SkinLabel9 = captionLabel(this, "SkinLabel9");
    SkinLabel9->setAlignment(Qt::AlignCenter);
    SkinLabel9->setLayoutDirection(Qt::LeftToRight);
    Twips::place(SkinLabel9, 8400, 520, 2500, 400);

    CmdHelp = captionButton(this, "CmdHelp", QStringLiteral("Help"));
    CmdHelp->setFont(designFont(QStringLiteral("Arial"), 10));
    CmdHelp->setToolTip(QStringLiteral("براي مشاهده اين قسمت بايد به اينترنت کانکت شويد"));
    Twips::place(CmdHelp, 120, 120, 855, 855);
    connect(CmdHelp, &QPushButton::clicked, this, [this] { openLink(this, AppLinks::help()); });

    LogoPicture = captionLabel(this, "LogoPicture");
    LogoPicture->setAlignment(Qt::AlignCenter);
    Twips::place(LogoPicture, 2390, 1100, 3500, 2600);
    LogoPicture->hide();

    SkinLabel21_10 = captionLabel(this, "SkinLabel21_10",
                               QStringLiteral("براي آگاهي از بروز رساني هاي نرم افزار در کانال ما عضو شويد: ")
                                   + PersianText::isolated(AppLinks::channelHandle()));
    SkinLabel21_10->setAlignment(Qt::AlignCenter);
    SkinLabel21_10->setWordWrap(true);
    Twips::place(SkinLabel21_10, 300, 3850, 7905, 500);

    Cmandkanal = captionButton(this, "Cmandkanal", QStringLiteral("عضويت در کانال"));
    Twips::place(Cmandkanal, 4300, 4450, 2200, 480);
    connect(Cmandkanal, &QPushButton::clicked, this, [this] { openLink(this, AppLinks::channel()); });
    Command19 = captionButton(this, "Command19", QStringLiteral("دانلود ليست نرم افزار "));
    Twips::place(Command19, 1900, 4450, 2200, 480);
    connect(Command19, &QPushButton::clicked, this, [this] { openLink(this, AppLinks::programList()); });

    Picture1 = captionLabel(this, "Picture1");
    Twips::place(Picture1, 300, 5100, 7905, 2100);
    // The maker's banner, drawn when the program was built.
    Picture1->setPixmap(QPixmap(QStringLiteral(":/pictures/banner.bmp")));
    Picture1->setCursor(Qt::PointingHandCursor);
    Picture1->setToolTip(QStringLiteral("جهت ورود به سايت کليک کنيد"));
    Picture1->installEventFilter(this);

    SkinLabel2 = captionLabel(this, "SkinLabel2");
    SkinLabel2->setWordWrap(true);
    SkinLabel2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Twips::place(SkinLabel2, 300, 7395, 7905, 1110);
    SkinLabel2->hide();

    Frame2 = new Panel(this, "Frame2", QRect(300, 5100, 7905, 2100));
}

void Frm1::buildPanels()
{
    Frame10 = new RegistrationPanel(this);
    Frame8 = new SettingsPanel(this);
    Frame9 = new ClinicDetailsPanel(this);
    Frame6 = new ThemePanel(this);
    Frame1 = new QuestionEditorPanel(this);

    connect(Frame10, &RegistrationPanel::registered, this, [this] {
        panelReset(); // closes the panel and enables the registration button again
        setSwitchFlag(SwitchFlag::CloseQuietly);
    });
    connect(Frame10, &RegistrationPanel::cancelled, this, &Frm1::panelReset);

    connect(Frame8, &SettingsPanel::themeRequested, this, &Frm1::openThemePanel);
    connect(Frame8, &SettingsPanel::detailsRequested, this, &Frm1::openClinicDetails);
    connect(Frame8, &SettingsPanel::questionsRequested, this, &Frm1::openQuestionEditor);
    connect(Frame8, &SettingsPanel::logoRequested, this, &Frm1::chooseLogo);
    connect(Frame8, &SettingsPanel::closeRequested, this, &Frm1::panelReset);
    connect(Frame8, &SettingsPanel::logoReplaced, this, &Frm1::loadLogo);
    connect(Frame8, &SettingsPanel::backupRequested, this, [this] {
        if (windowOpeners().backup)
            windowOpeners().backup(*this);
    });
    connect(Frame6, &ThemePanel::themeChosen, this, &Frm1::changeTheme);

    // The clinic's word for the code relabels the menu and the registration
    // panel as it is typed, before it is saved.
    connect(Frame9, &ClinicDetailsPanel::wordChanged, this, [this](const QString &word) {
        Command4->setText(QStringLiteral("نمايش ") + word);
        Frame10->setWord(word);
        emit wordChanged(word);
    });
    connect(Frame9->Text2, &QLineEdit::textChanged, this, &Frm1::updateHeader);
}

bool Frm1::openSources(QString *error)
{
    const QString settings = Database::settingsPath();
    Adodc1 = new DataSource(settings, QStringLiteral("Theme"), this);
    if (!DataSource::openAll({Adodc1, Frame10->createSource(), Frame1->createSource()}, error))
        return false;
    Frame9->bind(*Adodc1);
    Frame8->bind(*Adodc1);
    // Panels made before loading (on first use) take their fields now.
    Frame10->sourceOpened();
    Frame1->sourceOpened();
    // Every reload of the settings record brings the clinic name back into
    // the header, and what it read is the program's copy of the settings.
    connect(Adodc1, &DataSource::currentChanged, this, &Frm1::updateHeader);
    connect(Adodc1, &DataSource::currentChanged, this, [this] { ClinicSettings::instance().adopt(*Adodc1); });
    ClinicSettings::instance().adopt(*Adodc1);
    return true;
}

bool Frm1::load(QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    SkinLabel9->setText(Version::shown());
    if (!openSources(error))
        return false;
    if (!m_theme) {
        *error = m_themeError;
        return false;
    }
    m_themeNumber = *m_theme;
    loadLogo();
    updateHeader();
    m_switchFlag = SwitchFlag::AskOnClose;
    Twips::move(this, 2085, 745);
    Timer3->start();
    SingleWindow<Frm1>::set(this);
    return true;
}

QString Frm1::logoFile()
{
    return ClinicSettings::logoFile();
}

void Frm1::loadLogo()
{
    // The logo keeps its .jpg name whatever it holds; read it by its content.
    QImageReader reader(logoFile());
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    m_logo = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    Frame8->showLogo(m_logo);
    if (m_logo.isNull()) {
        LogoPicture->clear();
        LogoPicture->hide();
        return;
    }
    LogoPicture->setPixmap(m_logo.scaled(LogoPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    LogoPicture->show();
}

void Frm1::updateHeader()
{
    FitText::setText(SkinLabel1, Frame9->Text31->text());
}

QString Frm1::word() const { return Frame9->Text23->text(); }
QString Frm1::clinicName() const { return Frame9->Text31->text(); }
QString Frm1::clinicAddress() const { return Frame9->Text30->text(); }
QString Frm1::clinicDetails() const { return ClinicSettings::instance().record().details; }
bool Frm1::logoOnReports() const { return Frame8->Check1->isChecked(); }
QPixmap Frm1::logo() const { return m_logo; }

bool Frm1::hasAnswerRecords()
{
    // One question to the file, not a whole table read per click.
    bool read = false;
    QString error;
    const bool any = Database::hasRecords(Database::mainPath(), QStringLiteral("Answer"), &read, &error);
    if (!read)
        prompts().message(this, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
    else if (!any)
        // A new clinic's first clicks: a button that did nothing at all
        // would look broken. It says what comes first.
        prompts().refusal(this, noExamineeYet());
    return any;
}

void Frm1::panelReset()
{
    Frame6->hide();
    Frame10->hide();
    Frame8->hide();
    Frame9->hide();
    Command1->setEnabled(true);
    Frame10->dropNewRecord();
}

void Frm1::openRegistration()
{
    Frame10->setWord(word());
    Frame10->ensureBuilt();
    panelReset();
    Frame10->open();
    Command1->setEnabled(false);
}

void Frm1::openSettings()
{
    Frame8->ensureBuilt();
    Frame6->ensureBuilt();
    panelReset();
    Frame8->open();
}

void Frm1::openThemePanel()
{
    openSettings();
    Frame6->open(m_themeNumber);
}

void Frm1::openClinicDetails()
{
    openSettings();
    Frame9->open();
}

void Frm1::openQuestionEditor()
{
    Frame1->ensureBuilt();
    panelReset();
    Frame1->open();
}

void Frm1::chooseLogo()
{
    openSettings();
    Frame8->chooseLogo();
}

bool Frm1::offerToDiscardUnsavedPanels()
{
    const bool registration = Frame10->hasUnsavedInput();
    const bool questions = Frame1->hasUnsavedInput();
    if (!registration && !questions)
        return true;

    QStringList panels;
    if (registration)
        panels << QStringLiteral("ثبت نام آزمودني");
    if (questions)
        panels << QStringLiteral("ويرايش متن سوالات");
    const QString text = QStringLiteral("آنچه در بخش «%1» نوشته ايد هنوز ذخيره نشده است و با خروج از دست مي رود.\n"
                                        "آيا از آن صرف نظر مي کنيد؟")
                             .arg(panels.join(QStringLiteral("» و «")));
    // Enter answers No: what was typed cannot be had back once given up.
    if (!prompts().question(this, text, QStringLiteral("هشدار"), Prompts::Icon::Warning, true))
        return false;
    // Given up on purpose: the panels let go of it, so the way out that
    // follows does not ask a second time.
    if (registration)
        Frame10->cancel();
    if (questions)
        Frame1->cancel();
    return true;
}

bool Frm1::changeTheme(int number)
{
    m_themeNumber = number;
    QString error;
    if (Theme::change(this, number, &error))
        return true;
    prompts().message(this, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
    return false;
}

QString Frm1::hoverText(const QWidget *button) const
{
    const QString w = word();
    if (button == Command1)
        return QStringLiteral(" شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و ")
               + w + QStringLiteral(" را وارد کنيد");
    if (button == Command2)
        return QStringLiteral(" جهت پاسخ دادن به سؤالها روي اين دکمه کليک کنيد و  ") + w
               + QStringLiteral(" مورد نظر را وارد کنيد");
    if (button == Command3)
        return QStringLiteral(" جهت کليد گذاري و محاسبه نتيجه تست روي اين دکمه کليک مي کنيد");
    if (button == Command4)
        return QStringLiteral(" درصورتيکه ") + w
               + QStringLiteral(" را فراموش کرده ايد با کليک بر روي  اين قسمت مي توانيد آن را بدست بياوريد. همچنين براي حذف آزمودني به اين قسمت مراجه نمائيد");
    if (button == Command9)
        return QStringLiteral("با کليک بر روي اين دکمه شمامي توانيد: - تم برنامه را عوض کنيد - نام و آدرس کلينيک و ساير اطلاعات را ويرايش کنيد");
    return QString();
}

void Frm1::showHover(const QWidget *button)
{
    const QString text = hoverText(button);
    if (text.isEmpty())
        return; // buttons without hover help leave the line as it is
    SkinLabel2->setText(text);
    SkinLabel2->show();
}

void Frm1::hideHover()
{
    SkinLabel2->clear();
    SkinLabel2->hide();
}

bool Frm1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::MouseMove) {
        if (watched == this || watched == Frame7)
            hideHover();
        else if (auto *button = qobject_cast<QPushButton *>(watched); button && button->parent() == Frame7)
            showHover(button);
    } else if (type == QEvent::MouseButtonRelease && watched == Picture1) {
        openLink(this, AppLinks::site());
        openLink(this, AppLinks::shop());
    }
    return QWidget::eventFilter(watched, event);
}

void Frm1::startCalculator()
{
    static const char *const calculators[] = {
        "gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk",
        "qalculate-qt", "speedcrunch", "xcalc", "calc.exe",
    };
    for (const char *name : calculators) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty() && QProcess::startDetached(program, {}))
            return;
    }
    prompts().message(this,
                      QStringLiteral("ماشين حسابي روي اين رايانه نصب نشده است. يک ماشين حساب نصب کنيد و دوباره امتحان کنيد."),
                      QStringLiteral("پيام"), Prompts::Icon::Information);
}

void Frm1::exitButton()
{
    if (!offerToDiscardUnsavedPanels())
        return;
    panelReset();
    m_closingFromExitButton = true;
    close();
}

void Frm1::closeEvent(QCloseEvent *event)
{
    if (!Adodc1) { // never loaded: nothing to tidy up
        event->accept();
        return;
    }
    if (!offerToDiscardUnsavedPanels()) {
        event->ignore();
        return;
    }
    Frame10->dropNewRecord();
    const bool fromExitButton = m_closingFromExitButton;
    m_closingFromExitButton = false;
    // The exit button always asks; the switch flag only spares the question
    // to a close by the title bar or on the way to the examinee browser.
    if (fromExitButton || m_switchFlag != SwitchFlag::CloseQuietly) {
        panelReset();
        if (windowOpeners().exitWindow)
            windowOpeners().exitWindow(*this, fromExitButton);
    }
    SingleWindow<Frm1>::set(nullptr);
    event->accept();
}
