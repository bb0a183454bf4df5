#include "shell/Frm1.h"

#include "app/WindowOpeners.h"

#include "widgets/Controls.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FitText.h"
#include "core/DataSource.h"
#include "widgets/Binding.h"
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
#include <QPainter>
#include <QPointer>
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

QFrame *makePanel(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setProperty("veloraPanel", true);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->hide();
    return frame;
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
    buildSettingsPanels();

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
    for (const QFrame *panel : {Frame10, Frame8, Frame9, Frame6, Frame1}) {
        if (panel && panel->isVisible() && panel != widget && !panel->isAncestorOf(widget)
            && panel->geometry().intersects(area))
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
        if (windowOpeners().answerSheet)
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

    Frame2 = makePanel(this, "Frame2");
    Twips::place(Frame2, 300, 5100, 7905, 2100);
}

void Frm1::buildPanels()
{
    Frame10 = makePanel(this, "Frame10");
    Twips::place(Frame10, 105, 1005, 8160, 2895);
    Frame8 = makePanel(this, "Frame8");
    // The settings panel stands on the theme's highlight colour; the theme's
    // sheet styles it and its texts by this property (palette() in a
    // widget's sheet reads the application's colours, not the theme's). Set
    // before its controls are made, so each is styled with it from the start.
    Frame8->setProperty("veloraAccent", true);
    Twips::place(Frame8, 2880, 3510, 5250, 3960); // a row beneath for the backup passphrase
    Frame9 = makePanel(this, "Frame9");
    Twips::place(Frame9, 1635, 640, 6680, 4935);
    Frame6 = makePanel(this, "Frame6");
    Twips::place(Frame6, 3015, 1080, 3690, 2415);
    Frame1 = makePanel(this, "Frame1");
    Twips::place(Frame1, 790, 1000, 7295, 3200);

    // The settings boxes live in the clinic details panel; other windows read them.
    Text31 = captionBox(Frame9, "Text31");
    Text30 = captionBox(Frame9, "Text30");
    Text24 = captionBox(Frame9, "Text24");
    Text29 = captionBox(Frame9, "Text29");
    Text2 = captionBox(Frame9, "Text2");
    Text14 = captionBox(Frame9, "Text14");
    Text27 = captionBox(Frame9, "Text27");
    Text28 = captionBox(Frame9, "Text28");
    Text23 = captionBox(Frame9, "Text23");

    Check1 = new QCheckBox(QStringLiteral("آرم را نمايش ندهد"), Frame8);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setFont(captionFont());
    Picture2 = captionLabel(Frame8, "Picture2");
    Picture2->setFrameShape(QFrame::Box);
    Picture2->setAlignment(Qt::AlignCenter);

    connect(Text23, &QLineEdit::textChanged, this, [this](const QString &word) {
        Command4->setText(QStringLiteral("نمايش ") + word);
        emit wordChanged(word);
    });
    connect(Text2, &QLineEdit::textChanged, this, &Frm1::updateHeader);
}

bool Frm1::openSources(QString *error)
{
    const QString main = Database::mainPath();
    const QString settings = Database::settingsPath();
    Adodc1 = new DataSource(settings, QStringLiteral("Theme"), this);
    Adodc2 = new DataSource(main, QStringLiteral("IDE"), this);
    Adodc5 = new DataSource(main, QStringLiteral("IDE"), this);
    Adodc3 = new DataSource(main, QStringLiteral("Answer"), this);
    Adodc4 = new DataSource(main, QStringLiteral("Answer"), this);
    Adodc12 = new DataSource(main, QStringLiteral("QU"), this);
    if (!DataSource::openAll({Adodc1, Adodc2, Adodc5, Adodc3, Adodc4, Adodc12}, error))
        return false;
    bindField(*Adodc1, Text31, QStringLiteral("Name"));
    bindField(*Adodc1, Text30, QStringLiteral("Adress"));
    bindField(*Adodc1, Text24, QStringLiteral("T1"));
    bindField(*Adodc1, Text29, QStringLiteral("T2"));
    bindField(*Adodc1, Text2, QStringLiteral("T3"));
    bindField(*Adodc1, Text14, QStringLiteral("T4"));
    bindField(*Adodc1, Text27, QStringLiteral("T5"));
    bindField(*Adodc1, Text28, QStringLiteral("T6"));
    bindField(*Adodc1, Text23, QStringLiteral("T11"));
    bindField(*Adodc1, Check1, QStringLiteral("Check1"));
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
    // Panels made before loading (on first use) take their fields now.
    if (Text11)
        bindRegistrationPanel();
    if (Text21)
        bindQuestionEditor();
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
    if (m_logo.isNull()) {
        Picture2->clear();
        LogoPicture->clear();
        LogoPicture->hide();
        return;
    }
    Picture2->setPixmap(m_logo.scaled(Picture2->contentsRect().size(), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation));
    LogoPicture->setPixmap(m_logo.scaled(LogoPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    LogoPicture->show();
}

void Frm1::updateHeader()
{
    FitText::setText(SkinLabel1, Text31->text());
}

QString Frm1::word() const { return Text23->text(); }
QString Frm1::clinicName() const { return Text31->text(); }
QString Frm1::clinicAddress() const { return Text30->text(); }
QString Frm1::clinicDetails() const { return ClinicSettings::instance().record().details; }
bool Frm1::logoOnReports() const { return Check1->isChecked(); }
QPixmap Frm1::logo() const { return m_logo; }

bool Frm1::hasAnswerRecords()
{
    // One question to the file, not a whole table read per click.
    bool read = false;
    QString error;
    const bool any = Database::hasRecords(Database::mainPath(), QStringLiteral("Answer"), &read, &error);
    if (!read)
        prompts().message(this, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
    return any;
}

void Frm1::panelReset()
{
    Frame6->hide();
    Frame10->hide();
    Frame8->hide();
    Frame9->hide();
    Command1->setEnabled(true);
    if (Adodc2 && !Adodc2->isEmpty()) {
        Adodc2->refresh();
        Adodc3->refresh();
        Adodc4->refresh();
    }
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
    if (!Adodc2) { // never loaded: nothing to tidy up
        event->accept();
        return;
    }
    if (!offerToDiscardUnsavedPanels()) {
        event->ignore();
        return;
    }
    Adodc2->refresh();
    const bool fromExitButton = m_closingFromExitButton;
    m_closingFromExitButton = false;
    // The exit button always asks; the switch flag only spares the question
    // to a close by the title bar or on the way to the examinee browser.
    if (fromExitButton || m_switchFlag != SwitchFlag::CloseQuietly) {
        panelReset();
        Adodc2->refresh();
        if (windowOpeners().exitWindow)
            windowOpeners().exitWindow(*this, fromExitButton);
    }
    SingleWindow<Frm1>::set(nullptr);
    event->accept();
}
