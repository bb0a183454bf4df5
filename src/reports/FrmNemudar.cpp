#include "reports/FrmNemudar.h"

#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/SingleWindow.h"
#include "widgets/Twips.h"
#include "reports/ProfileChartWidget.h"
#include "reports/ProfileOutput.h"
#include "reports/ProfileWindowParts.h"
#include "reports/ReportViewer.h"

#include <QFrame>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace {


const QColor ButtonColour = ProfilePainter::fromVbColour(0x00FFFFC0);

} // namespace

FrmNemudar::FrmNemudar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmNemudar"));
    // The caption comes with the chart (or never); a screen reader names the window meanwhile.
    setAccessibleName(QStringLiteral("نمودار پروفايل پدر و مادر"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(captionFont());
    // The buttons stand under the chart's frame and its legend of hatched
    // bars, not over them.
    Twips::fixWindowSize(this, 11760, 10200);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Chart = new ProfileChartWidget([this](QPainter &p) { ProfilePainter::paintCouple(p, m_values); }, this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setGeometry(rect());

    Frame2 = ProfileWindowParts::buttonBar(this, 3120, 9720, 8505, 435);
    const auto button = [this](const char *name, const QString &caption, int left, int width) {
        return ProfileWindowParts::button(Frame2, name, caption, captionFont(12), ButtonColour, left, 22, width, 390);
    };
    Command4 = button("Command4", QStringLiteral("خروج"), 1065, 975);
    Cmdprint = button("Cmdprint", QStringLiteral("پرينت "), 3105, 1725);
    Cmdword = button("Cmdword", QStringLiteral("خروجيWord"), 6105, 1875);
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
    connect(Cmdprint, &QPushButton::clicked, this, &FrmNemudar::printReport);
    connect(Cmdword, &QPushButton::clicked, this, &FrmNemudar::exportToWord);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

FrmNemudar::~FrmNemudar()
{
    if (instance() == this)
        SingleWindow<FrmNemudar>::set(nullptr);
}

bool FrmNemudar::load(QString *error)
{
    // Everything it shows comes with the profile it is handed: it reads no
    // table of its own.
    Q_UNUSED(error);
    Twips::move(this, 700, 35);
    SingleWindow<FrmNemudar>::set(this);
    return true;
}

FrmNemudar *FrmNemudar::instance()
{
    return SingleWindow<FrmNemudar>::instance();
}

FrmNemudar *FrmNemudar::showProfile(const CoupleProfile &profile, QWidget *owner)
{
    FrmNemudar *window = instance();
    if (!window) {
        window = loadedOrReported<FrmNemudar>(owner);
        if (!window)
            return nullptr;
    }
    window->receive(profile);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void FrmNemudar::receive(const CoupleProfile &profile)
{
    m_profile = profile;
    m_values.father = profile.father;
    m_values.mother = profile.mother;
    m_values.fatherUnanswered = profile.fatherUnanswered;
    m_values.motherUnanswered = profile.motherUnanswered;
    m_values.fatherUnansweredInScale = profile.fatherUnansweredInScale;
    m_values.motherUnansweredInScale = profile.motherUnansweredInScale;
    // Set, never appended to.
    m_values.title = QStringLiteral("Velora-72 / ") + QStringLiteral(" پروفايل پدر و مادر");
    setWindowTitle(ProfileWindowParts::windowTitle(m_values.title, profile.examinee));

    m_identityLine = ProfileWindowParts::coupleIdentityLine(profile.examinee);
    Chart->update();
}

ProfileReportData FrmNemudar::reportData()
{
    // Both parents' unanswered counts, each named, and never an interpretation.
    const QString counts = QStringLiteral("پدر %1، مادر %2").arg(m_profile.fatherUnanswered, m_profile.motherUnanswered);
    ProfileReportData data = ProfileReportData::fill(ProfileOutput::clinic(this), m_profile.examinee, counts,
                                                     ProfileReportData::PrintMode::WithoutInterpretation, QString());
    data.bothParentsCounted = true;
    data.parent = ProfileReportData::parentOf(true, true);
    QStringList incomplete;
    for (const bool father : {true, false}) {
        const QString line = ProfileWindowParts::incompleteScalesLine(
            father, father ? m_profile.fatherUnansweredInScale : m_profile.motherUnansweredInScale);
        if (!line.isEmpty())
            incomplete << line;
    }
    data.incompleteScales = incomplete.join(QLatin1Char('\n'));
    return data;
}

ReportViewer *FrmNemudar::printReport()
{
    // The chart without its title; both unanswered counts stay in it.
    return ProfileOutput::showReport(reportData(), QSizeF(ProfilePainter::CoupleWidth, ProfilePainter::CoupleHeight),
                                     [values = m_values](QPainter &p) {
                                         ProfilePainter::paintCouple(p, values, ProfileParts{false, true, true});
                                     });
}

QString FrmNemudar::exportToWord()
{
    const QImage picture = ProfileOutput::chartPicture(
        QSizeF(ProfilePainter::CoupleWidth, ProfilePainter::CoupleHeight),
        [values = m_values](QPainter &p) { ProfilePainter::paintCouple(p, values, ProfileParts{true, true, true}); });
    return ProfileOutput::exportToWord(this, picture, pictureFileName(), reportData());
}
