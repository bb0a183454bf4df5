#include "reports/FrmNemudar1.h"

#include "core/DataSource.h"
#include "widgets/Binding.h"
#include "core/Database.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"
#include "reports/ProfileChartWidget.h"
#include "scoring/InterpretationText.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTextOption>

namespace {

QPointer<FrmNemudar1> &openWindow()
{
    static QPointer<FrmNemudar1> window;
    return window;
}

// Colours of the design, given as &H00BBGGRR& values.
const QColor ButtonColour = ProfilePainter::fromVbColour(0x009E77F0);
const QColor PanelColour = ProfilePainter::fromVbColour(0x007824DF);
const QColor TextBackground = ProfilePainter::fromVbColour(0x00DFAEF2);

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QFont &font,
                        int left, int top, int width, int height)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // The design fonts' stand-in runs wider than the faces the buttons were
    // sized for; a caption that would be cut is drawn a little smaller.
    QFont fitted = font;
    const int room = Twips::px(width) - 10;
    while (fitted.pointSizeF() > 6 && QFontMetrics(fitted).horizontalAdvance(caption) > room)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
    button->setFont(fitted);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black;"
                                         " border: 1px solid #7a5566; border-radius: 3px; }"
                                         " QPushButton:pressed { background-color: %2; }"
                                         " QPushButton:disabled { color: #6b6b6b; }")
                              .arg(ButtonColour.name(), ButtonColour.darker(115).name()));
    Twips::place(button, left, top, width, height);
    return button;
}

QString parentWord(bool father)
{
    return father ? QStringLiteral("پدر") : QStringLiteral("مادر");
}

} // namespace

FrmNemudar1::FrmNemudar1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmNemudar1"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(captionFont());
    Twips::fixWindowSize(this, 11640, 10305);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Chart = new ProfileChartWidget([this](QPainter &p) { ProfilePainter::paintSingle(p, m_values); }, this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setGeometry(rect());

    buildButtonBar();
    buildInterpretationPanel();

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

FrmNemudar1::~FrmNemudar1()
{
    if (openWindow() == this)
        openWindow() = nullptr;
}

void FrmNemudar1::buildButtonBar()
{
    Frame2 = new QFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setFrameShape(QFrame::NoFrame);
    Frame2->setLayoutDirection(Qt::LeftToRight);
    Frame2->setAutoFillBackground(true);
    QPalette white = Frame2->palette();
    white.setColor(QPalette::Window, Qt::white);
    Frame2->setPalette(white);
    Twips::place(Frame2, 3150, 9720, 8580, 540);

    const QFont font = captionFont(12);
    Command4 = makeButton(Frame2, "Command4", QStringLiteral("خروج"), font, 45, 45, 975, 435);
    Command1 = makeButton(Frame2, "Command1", QStringLiteral("پرينت با تفسير"), font, 1215, 45, 1725, 435);
    Cmdprint = makeButton(Frame2, "Cmdprint", QStringLiteral("پرينت بدون تفسير"), font, 3105, 45, 1725, 435);
    ComdTAF = makeButton(Frame2, "ComdTAF", QStringLiteral("بررسي تفسير"), font, 4950, 45, 1275, 435);
    Cmdword = makeButton(Frame2, "Cmdword", QStringLiteral("خروجيWord"), font, 6300, 45, 1875, 435);
    // Printing and the word-processor export are not offered yet.
    Command1->setEnabled(false);
    Cmdprint->setEnabled(false);
    Cmdword->setEnabled(false);

    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
    connect(ComdTAF, &QPushButton::clicked, this, &FrmNemudar1::showInterpretationPanel);
}

void FrmNemudar1::buildInterpretationPanel()
{
    FramTaf = new QFrame(this);
    FramTaf->setObjectName(QStringLiteral("FramTaf"));
    FramTaf->setFrameShape(QFrame::NoFrame);
    FramTaf->setLayoutDirection(Qt::LeftToRight);
    FramTaf->setAutoFillBackground(true);
    QPalette colour = FramTaf->palette();
    colour.setColor(QPalette::Window, PanelColour);
    FramTaf->setPalette(colour);
    FramTaf->hide();

    LblTaf = new QLabel(FramTaf);
    LblTaf->setObjectName(QStringLiteral("LblTaf"));
    LblTaf->setFont(designFont(QStringLiteral("Arabic Transparent"), 9.75));
    LblTaf->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    LblTaf->setLayoutDirection(Qt::RightToLeft);
    Twips::move(LblTaf, 5625, 135);

    Txttaf1 = new QPlainTextEdit(FramTaf);
    Txttaf1->setObjectName(QStringLiteral("Txttaf1"));
    Txttaf1->setFont(captionFont(15.75));
    Txttaf1->setLayoutDirection(Qt::RightToLeft);
    Txttaf1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Txttaf1->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; color: black; }")
                               .arg(TextBackground.name()));
    QTextOption option = Txttaf1->document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    Txttaf1->document()->setDefaultTextOption(option);
    Twips::place(Txttaf1, 180, 450, 11130, 7530);

    QFont font = designFont(QStringLiteral("Arial"), 9.75);
    Command3 = makeButton(FramTaf, "Command3", QStringLiteral("ذخيره تفسير"), font, 8370, 8145, 1725, 465);
    CmdTafalt = makeButton(FramTaf, "CmdTafalt", QStringLiteral("مشاهده تفسير ذخيره شده"), font, 6120, 8145, 1995, 465);
    CmdTafneu = makeButton(FramTaf, "CmdTafneu", QStringLiteral("مشاهده تفسير جديد"), font, 3960, 8145, 1815, 465);
    Command2 = makeButton(FramTaf, "Command2", QStringLiteral("خروج"), font, 2115, 8145, 1185, 465);

    connect(Command3, &QPushButton::clicked, this, &FrmNemudar1::saveInterpretation);
    connect(CmdTafalt, &QPushButton::clicked, this, &FrmNemudar1::showSavedInterpretation);
    connect(CmdTafneu, &QPushButton::clicked, this, &FrmNemudar1::buildNewInterpretation);
    connect(Command2, &QPushButton::clicked, this, &FrmNemudar1::hideInterpretationPanel);
}

bool FrmNemudar1::load(QString *error)
{
    Twips::move(this, 2340, 165);
    Twips::place(FramTaf, 0, 0, 11535, 8745);

    Adodc1 = new DataSource(Database::settingsPath(), QStringLiteral("Theme"), this);
    Adodc2 = new DataSource(Database::mainPath(), QStringLiteral("IDE"), this);
    for (DataSource *source : {Adodc1, Adodc2}) {
        if (!source->open()) {
            if (error)
                *error = source->lastError();
            return false;
        }
    }
    openWindow() = this;
    return true;
}

FrmNemudar1 *FrmNemudar1::instance()
{
    return openWindow().data();
}

FrmNemudar1 *FrmNemudar1::showProfile(const ParentProfile &profile, QWidget *scoringWindow)
{
    FrmNemudar1 *window = instance();
    if (!window) {
        window = new FrmNemudar1;
        QString error;
        if (!window->load(&error)) {
            prompts().message(scoringWindow, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
            delete window;
            return nullptr;
        }
    }
    window->setScoringWindow(scoringWindow);
    window->receive(profile);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

static bool storeInterpretation(FrmNemudar1 *window, DataSource &source, const QString &field,
                                const QString &text, bool father, const QString &code);

void FrmNemudar1::offerToSaveUnsavedText()
{
    if (m_profile.examinee.code.isEmpty() || Txttaf1->toPlainText().isEmpty() || !Adodc2)
        return;
    refreshIdentity();
    if (boxText() == savedInterpretation())
        return;
    // The clinician may have written in the panel and not saved yet: the text
    // is about to give way to another person's chart, so ask rather than lose it.
    const QString question = QStringLiteral("تفسير %1 آزمودني با کد %2 ذخيره نشده است. آيا ميخواهيد آن را ذخيره كنيد؟")
                                 .arg(parentWord(m_profile.father), m_profile.examinee.code);
    if (!prompts().question(this, question, QStringLiteral("هشدار"), Prompts::Icon::Question))
        return;
    storeInterpretation(this, *Adodc2, savedField(), boxText(), m_profile.father, m_profile.examinee.code);
}

void FrmNemudar1::receive(const ParentProfile &profile)
{
    // A text in the panel belongs to the examinee and parent it was written
    // for; it must never be saved into another person's record.
    const bool sameParent = profile.examinee.code == m_profile.examinee.code && profile.father == m_profile.father;
    if (!sameParent) {
        offerToSaveUnsavedText();
        hideInterpretationPanel();
        Txttaf1->clear();
        setLabel(QString());
    }

    m_profile = profile;
    m_values.scores = profile.scores;
    m_values.total = profile.total;
    m_values.unanswered = profile.unanswered;
    // The title is set, never appended to, however often a chart is asked for.
    m_values.title = QStringLiteral("roziduvevي تارسن") + QStringLiteral(" / ") + parentWord(profile.father);
    setWindowTitle(m_values.title);

    const ExamineeIdentity &e = profile.examinee;
    m_identityLine = QStringLiteral("كد  ") + e.code + QStringLiteral("  ") + QStringLiteral("نام: ") + e.firstName
                     + QStringLiteral("  ") + QStringLiteral("نام خانوادگي:  ") + e.lastName + QStringLiteral("  ")
                     + QStringLiteral("جنس:  ") + e.sex + QStringLiteral("  ") + QStringLiteral("سن:  ") + e.age
                     + QStringLiteral("  ") + QStringLiteral("وضعيت تاهل:   ") + e.maritalStatus + QStringLiteral("  ")
                     + QStringLiteral("تحصيلات:  ") + e.education + QStringLiteral("  ") + QStringLiteral("تاريخ:  ")
                     + e.date + QStringLiteral("  ") + QStringLiteral("تعداد سوالات بدون پاسخ:  ") + profile.unanswered;

    refreshIdentity();
    Chart->update();
}

void FrmNemudar1::refreshIdentity()
{
    if (Adodc2)
        Adodc2->setFilter(QStringLiteral("Code"), m_profile.examinee.code);
}

QString FrmNemudar1::savedField() const
{
    return m_profile.father ? QStringLiteral("TafF") : QStringLiteral("TafM");
}

QString FrmNemudar1::savedInterpretation() const
{
    return Adodc2 ? Adodc2->field(savedField()) : QString();
}

QString FrmNemudar1::boxText() const
{
    QString text = Txttaf1->toPlainText();
    text.replace(QLatin1Char('\n'), InterpretationText::lineBreak());
    return text;
}

void FrmNemudar1::setLabel(const QString &text)
{
    LblTaf->setText(text);
    LblTaf->adjustSize();
}

void FrmNemudar1::showInterpretationPanel()
{
    FramTaf->show();
    FramTaf->raise();
}

void FrmNemudar1::hideInterpretationPanel()
{
    FramTaf->hide();
}

void FrmNemudar1::buildNewInterpretation()
{
    setLabel(QStringLiteral("تفسير جديد"));
    Txttaf1->clear();
    Txttaf1->setPlainText(InterpretationText::build(m_identityLine, m_profile.father, m_profile.flaggedCounts,
                                                    m_profile.flaggedLists));
}

void FrmNemudar1::showSavedInterpretation()
{
    setLabel(QStringLiteral("تفسير ذخيره شده"));
    Txttaf1->setPlainText(savedInterpretation());
}

// Stores Txttaf1 as the parent's saved text; false (and the user told why)
// when it could not be stored.
static bool storeInterpretation(FrmNemudar1 *window, DataSource &source, const QString &field,
                                const QString &text, bool father, const QString &code)
{
    const QString what = QStringLiteral("تفسير ") + parentWord(father);
    if (!source.hasCurrent()) {
        prompts().message(window,
                          QStringLiteral("%1 ذخيره نشد.\nرکورد مشخصات آزمودني با کد %2 در بانک اطلاعات وجود ندارد.")
                              .arg(what, code),
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        return false;
    }
    source.setField(field, text);
    return commitOrReport(source, window, what);
}

void FrmNemudar1::saveInterpretation()
{
    if (!prompts().question(this, QStringLiteral("آيا ميخواهيد تغييرات جديد را ذخيره كنيد؟"),
                            QStringLiteral("هشدار"), Prompts::Icon::Information))
        return;
    const bool stored = storeInterpretation(this, *Adodc2, savedField(), boxText(), m_profile.father,
                                            m_profile.examinee.code);
    refreshIdentity();
    if (stored)
        prompts().notice(this, QStringLiteral("ذخيره شد"), 1000);
    refreshIdentity();
}

bool FrmNemudar1::prepareSavedInterpretation()
{
    hideInterpretationPanel();
    // Look at what is stored now, not at what was read when the window opened.
    refreshIdentity();
    bool stored = true;
    if (savedInterpretation().isEmpty()) {
        buildNewInterpretation();
        stored = storeInterpretation(this, *Adodc2, savedField(), boxText(), m_profile.father,
                                     m_profile.examinee.code);
        refreshIdentity();
    }
    refreshIdentity();
    Txttaf1->setPlainText(savedInterpretation());
    return stored && !savedInterpretation().isEmpty();
}

bool FrmNemudar1::event(QEvent *event)
{
    // Each activation re-reads the identity record, so a text saved meanwhile
    // is what the panel and the reports find.
    if (event->type() == QEvent::WindowActivate)
        refreshIdentity();
    return QWidget::event(event);
}

void FrmNemudar1::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_scoringWindow) {
        m_scoringWindow->show();
        m_scoringWindow->raise();
        m_scoringWindow->activateWindow();
    }
}
