#include "reports/FrmNemudar1.h"

#include "widgets/AccessibleNames.h"

#include "core/ClinicSettings.h"
#include "core/DataSource.h"
#include "widgets/Binding.h"
#include "core/Database.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/SingleWindow.h"
#include "widgets/Twips.h"
#include "reports/ProfileChartWidget.h"
#include "reports/ProfileOutput.h"
#include "reports/ProfileWindowParts.h"
#include "reports/ReportViewer.h"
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


// Colours of the design, given as &H00BBGGRR& values.
const QColor ButtonColour = ProfilePainter::fromVbColour(0x009E77F0);
const QColor PanelColour = ProfilePainter::fromVbColour(0x007824DF);
const QColor TextBackground = ProfilePainter::fromVbColour(0x00DFAEF2);

QString parentWord(bool father)
{
    return father ? QStringLiteral("پدر") : QStringLiteral("مادر");
}

} // namespace

FrmNemudar1::FrmNemudar1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmNemudar1"));
    // The caption comes with the chart (or never); a screen reader names the window meanwhile.
    setAccessibleName(QStringLiteral("نمودار پروفايل"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(captionFont());
    // The buttons stand under the chart's legend of hatched bars, not over it.
    Twips::fixWindowSize(this, 11640, 10725);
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
    if (instance() == this)
        SingleWindow<FrmNemudar1>::set(nullptr);
}

void FrmNemudar1::buildButtonBar()
{
    Frame2 = ProfileWindowParts::buttonBar(this, 3150, 10140, 8580, 540);
    const QFont font = captionFont(12);
    const auto button = [&](const char *name, const QString &caption, int left, int width) {
        return ProfileWindowParts::button(Frame2, name, caption, font, ButtonColour, left, 45, width, 435);
    };
    Command4 = button("Command4", QStringLiteral("خروج"), 45, 975);
    Command1 = button("Command1", QStringLiteral("پرينت با تفسير"), 1215, 1725);
    Cmdprint = button("Cmdprint", QStringLiteral("پرينت بدون تفسير"), 3105, 1725);
    ComdTAF = button("ComdTAF", QStringLiteral("بررسي تفسير"), 4950, 1275);
    Cmdword = button("Cmdword", QStringLiteral("خروجيWord"), 6300, 1875);

    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
    connect(Command1, &QPushButton::clicked, this, &FrmNemudar1::printWithInterpretation);
    connect(Cmdprint, &QPushButton::clicked, this, &FrmNemudar1::printWithoutInterpretation);
    connect(ComdTAF, &QPushButton::clicked, this, &FrmNemudar1::showInterpretationPanel);
    connect(Cmdword, &QPushButton::clicked, this, &FrmNemudar1::exportToWord);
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
    AccessibleNames::name(Txttaf1, QStringLiteral("تفسير"));
    Txttaf1->setFont(captionFont(15.75));
    Txttaf1->setLayoutDirection(Qt::RightToLeft);
    Txttaf1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the panel's buttons; a tab typed into the text would be
    // saved with it and printed as a gap.
    Txttaf1->setTabChangesFocus(true);
    Txttaf1->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; color: black; }")
                               .arg(TextBackground.name()));
    QTextOption option = Txttaf1->document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    Txttaf1->document()->setDefaultTextOption(option);
    Twips::place(Txttaf1, 180, 450, 11130, 7530);

    QFont font = designFont(QStringLiteral("Arial"), 9.75);
    const auto button = [&](const char *name, const QString &caption, int left, int width) {
        return ProfileWindowParts::button(FramTaf, name, caption, font, ButtonColour, left, 8145, width, 465);
    };
    Command3 = button("Command3", QStringLiteral("ذخيره تفسير"), 8370, 1725);
    CmdTafalt = button("CmdTafalt", QStringLiteral("مشاهده تفسير ذخيره شده"), 6120, 1995);
    CmdTafneu = button("CmdTafneu", QStringLiteral("مشاهده تفسير جديد"), 3960, 1815);
    Command2 = button("Command2", QStringLiteral("خروج"), 2115, 1185);

    connect(Command3, &QPushButton::clicked, this, &FrmNemudar1::saveInterpretation);
    connect(CmdTafalt, &QPushButton::clicked, this, &FrmNemudar1::showSavedInterpretation);
    connect(CmdTafneu, &QPushButton::clicked, this, &FrmNemudar1::buildNewInterpretation);
    connect(Command2, &QPushButton::clicked, this, &FrmNemudar1::hideInterpretationPanel);
}

bool FrmNemudar1::load(QString *error)
{
    Twips::move(this, 2340, 165);
    Twips::place(FramTaf, 0, 0, 11535, 8745);

    // The clinic's settings are read afresh for the printed report: another
    // seat may have saved them since this program read them.
    if (!ClinicSettings::instance().reload(error))
        return false;
    Adodc2 = new DataSource(Database::mainPath(), QStringLiteral("IDE"), this);
    if (!Adodc2->open()) {
        if (error)
            *error = Adodc2->lastError();
        return false;
    }
    SingleWindow<FrmNemudar1>::set(this);
    return true;
}

FrmNemudar1 *FrmNemudar1::instance()
{
    return SingleWindow<FrmNemudar1>::instance();
}

FrmNemudar1 *FrmNemudar1::showProfile(const ParentProfile &profile, QWidget *scoringWindow)
{
    FrmNemudar1 *window = instance();
    if (!window) {
        window = loadedOrReported<FrmNemudar1>(scoringWindow);
        if (!window)
            return nullptr;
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
    m_values.unansweredInScale = profile.unansweredInScale;
    // The title is set, never appended to, however often a chart is asked for.
    m_values.title = QStringLiteral("Velora-72 / ") + parentWord(profile.father);
    setWindowTitle(ProfileWindowParts::windowTitle(m_values.title, profile.examinee));

    m_identityLine = ProfileWindowParts::singleIdentityLine(profile.examinee, profile.unanswered);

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
    // With nothing saved an empty box would read as a saved empty text, and
    // would wipe what the box held: say so and leave the box as it is.
    const QString saved = savedInterpretation();
    if (saved.trimmed().isEmpty()) {
        prompts().refusal(this, QStringLiteral("براي %1 اين آزمودني هنوز تفسيري ذخيره نشده است.")
                                    .arg(parentWord(m_profile.father)));
        return;
    }
    setLabel(QStringLiteral("تفسير ذخيره شده"));
    Txttaf1->setPlainText(saved);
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

FrmNemudar1::PrintedInterpretation FrmNemudar1::interpretationToPrint()
{
    hideInterpretationPanel();
    // Look at what is stored now, not at what was read when the window opened.
    refreshIdentity();
    const QString saved = savedInterpretation();
    if (!saved.trimmed().isEmpty())
        return {saved, false};
    return {InterpretationText::build(m_identityLine, m_profile.father, m_profile.flaggedCounts, m_profile.flaggedLists),
            true};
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
    // An edited interpretation that was never saved is offered for saving,
    // as it is before the window moves on to another examinee.
    offerToSaveUnsavedText();
    event->accept();
    if (m_scoringWindow) {
        m_scoringWindow->show();
        m_scoringWindow->raise();
        m_scoringWindow->activateWindow();
    }
}

ProfileReportData FrmNemudar1::reportData()
{
    ProfileReportData data = ProfileReportData::fill(ProfileOutput::clinic(this), m_profile.examinee,
                                                     m_profile.unanswered, m_printMode, m_printed.text);
    data.interpretationUnreviewed = !data.interpretation.isEmpty() && m_printed.unreviewed;
    data.parent = ProfileReportData::parentOf(m_profile.father, !m_profile.father);
    data.incompleteScales = ProfileWindowParts::incompleteScalesLine(m_profile.father, m_profile.unansweredInScale);
    return data;
}

ReportViewer *FrmNemudar1::printWithoutInterpretation()
{
    // The chart as the window shows it, without the title (it names the
    // parent) and without the unanswered count, which the report prints as
    // text. It is drawn straight onto the page; the window itself is never
    // changed, so there is nothing to restore afterwards.
    const ProfileReportData data = reportData();
    m_printMode = ProfileReportData::PrintMode::WithoutInterpretation;
    m_printed = {};
    return ProfileOutput::showReport(data, QSizeF(ProfilePainter::SingleWidth, ProfilePainter::SingleHeight),
                                     [values = m_values](QPainter &p) {
                                         ProfilePainter::paintSingle(p, values, ProfileParts{false, false, true});
                                     });
}

ReportViewer *FrmNemudar1::printWithInterpretation()
{
    // The saved text is what is printed: an edit not yet saved is offered
    // for saving first rather than silently replaced by the stored text.
    offerToSaveUnsavedText();
    m_printed = interpretationToPrint();
    m_printMode = ProfileReportData::PrintMode::WithInterpretation;
    return printWithoutInterpretation();
}

QString FrmNemudar1::exportToWord()
{
    offerToSaveUnsavedText();
    const PrintedInterpretation printed = interpretationToPrint();
    // The picture shows the title and the unanswered count, but no buttons.
    const QImage picture = ProfileOutput::chartPicture(
        QSizeF(ProfilePainter::SingleWidth, ProfilePainter::SingleHeight),
        [values = m_values](QPainter &p) { ProfilePainter::paintSingle(p, values, ProfileParts{true, true, true}); });
    ProfileReportData data = reportData();
    data.interpretation = printed.text;
    data.interpretationUnreviewed = printed.unreviewed;
    return ProfileOutput::exportToWord(this, picture, pictureFileName(), data);
}
