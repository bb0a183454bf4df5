#include "reports/FrmNemudar.h"

#include "core/DataSource.h"
#include "core/Database.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"
#include "reports/ProfileChartWidget.h"

#include <QFrame>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace {

QPointer<FrmNemudar> &openWindow()
{
    static QPointer<FrmNemudar> window;
    return window;
}

const QColor ButtonColour = ProfilePainter::fromVbColour(0x00FFFFC0);

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, int left, int width)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(captionFont(12));
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black;"
                                         " border: 1px solid #6f8f8f; border-radius: 3px; }"
                                         " QPushButton:pressed { background-color: %2; }"
                                         " QPushButton:disabled { color: #6b6b6b; }")
                              .arg(ButtonColour.name(), ButtonColour.darker(115).name()));
    Twips::place(button, left, 22, width, 390);
    return button;
}

} // namespace

FrmNemudar::FrmNemudar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmNemudar"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(captionFont());
    Twips::fixWindowSize(this, 11760, 9750);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Chart = new ProfileChartWidget([this](QPainter &p) { ProfilePainter::paintCouple(p, m_values); }, this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setGeometry(rect());

    Frame2 = new QFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setFrameShape(QFrame::NoFrame);
    Frame2->setLayoutDirection(Qt::LeftToRight);
    Frame2->setAutoFillBackground(true);
    QPalette bar = Frame2->palette();
    bar.setColor(QPalette::Window, Qt::white);
    Frame2->setPalette(bar);
    Twips::place(Frame2, 3120, 9165, 8505, 435);

    Command4 = makeButton(Frame2, "Command4", QStringLiteral("خروج"), 1065, 975);
    Cmdprint = makeButton(Frame2, "Cmdprint", QStringLiteral("پرينت "), 3105, 1725);
    Cmdword = makeButton(Frame2, "Cmdword", QStringLiteral("خروجيWord"), 6105, 1875);
    // Printing and the word-processor export are not offered yet.
    Cmdprint->setEnabled(false);
    Cmdword->setEnabled(false);
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

FrmNemudar::~FrmNemudar()
{
    if (openWindow() == this)
        openWindow() = nullptr;
}

bool FrmNemudar::load(QString *error)
{
    Twips::move(this, 700, 35);
    // The main database beside the program, like every other window, not
    // whatever file of that name the working folder may hold.
    Adodc1 = new DataSource(Database::mainPath(), QStringLiteral("psps"), this);
    if (!Adodc1->open()) {
        if (error)
            *error = Adodc1->lastError();
        return false;
    }
    openWindow() = this;
    return true;
}

FrmNemudar *FrmNemudar::instance()
{
    return openWindow().data();
}

FrmNemudar *FrmNemudar::showProfile(const CoupleProfile &profile, QWidget *owner)
{
    FrmNemudar *window = instance();
    if (!window) {
        window = new FrmNemudar;
        QString error;
        if (!window->load(&error)) {
            prompts().message(owner, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
            delete window;
            return nullptr;
        }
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
    // Set, never appended to.
    m_values.title = QStringLiteral("roziduvevي تارسن") + QStringLiteral(" / ") + QStringLiteral(" پروفايل پدر و مادر");
    setWindowTitle(m_values.title);

    const ExamineeIdentity &e = profile.examinee;
    m_identityLine = QStringLiteral("كد آزمودني ") + e.code + QStringLiteral("  ") + QStringLiteral("نام: ")
                     + e.firstName + QStringLiteral("  ") + QStringLiteral("نام خانوادگي:  ") + e.lastName
                     + QStringLiteral("  ") + QStringLiteral("جنس:  ") + e.sex + QStringLiteral("  ")
                     + QStringLiteral("سن:  ") + e.age + QStringLiteral("  ") + QStringLiteral("وضعيت تاهل:   ")
                     + e.maritalStatus + QStringLiteral("  ") + QStringLiteral("تحصيلات:  ") + e.education;
    Chart->update();
}
