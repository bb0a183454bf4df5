#include "shell/exitpro.h"

#include "core/ProgramEnd.h"
#include "shell/Frm1.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {

const QString BackupCaption = QStringLiteral(" تهيه نسخه پشتيبان");
const QString OtherCaption = QStringLiteral("پشتيبان گيري");

QPointer<exitpro> &shownWindow()
{
    static QPointer<exitpro> window;
    return window;
}

QLabel *pictureLabel(QWidget *parent, const char *name, bool confirmButton, bool highlighted)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    Twips::place(label, confirmButton ? 2460 : 360, 2220, 1440, 525);
    label->setPixmap(exitpro::picture(confirmButton, highlighted, label->size()));
    label->setCursor(Qt::PointingHandCursor);
    label->setMouseTracking(true);
    return label;
}

// A clear button over an answer's picture: the picture stays what the eye
// sees, the button gives the keyboard its focus and draws where it is.
class PictureButton : public QPushButton
{
public:
    PictureButton(QWidget *parent, const char *name, const QString &answer, const QRect &place)
        : QPushButton(parent)
    {
        setObjectName(QLatin1String(name));
        setAccessibleName(answer);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setGeometry(place);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        // The focus: a dark ring around the picture, plain on the teal ground.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x10, 0x20, 0x40), 2.5, Qt::DashLine));
        const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.drawRoundedRect(frame, frame.height() / 2.5, frame.height() / 2.5);
    }
};

} // namespace

exitpro::exitpro(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("exitpro"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A tool window: borderless and kept out of the task bar. It still
    // counts as an open window, or the program would end the moment the main
    // window closes behind it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(BackupCaption);
    Twips::fixWindowSize(this, 4320, 3180);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette teal = palette();
    teal.setColor(QPalette::Window, QColor(0x00, 0xC0, 0xC0)); // &H00C0C000&
    setPalette(teal);

    Label1 = new QLabel(QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(designFont(QStringLiteral("MS Sans Serif"), 13.5));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setMouseTracking(true);
    Twips::place(Label1, 360, 480, 3552, 1032);

    Check1 = new QCheckBox(QStringLiteral("تهيه نسخه پشتيبان"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setFont(captionFont(12));
    Check1->setAutoFillBackground(true);
    QPalette box = Check1->palette();
    box.setColor(QPalette::Window, QColor(0xC0, 0xFF, 0xFF));      // &H00FFFFC0&
    box.setColor(QPalette::WindowText, QColor(0x80, 0x40, 0x40));  // &H00404080&
    Check1->setPalette(box);
    // The box and the focus ring drawn in the caption's colour: Fusion's pale
    // box and light blue frame hardly show on the light cyan.
    Check1->setStyleSheet(QStringLiteral(
        "QCheckBox { background-color: #c0ffff; color: #804040; padding: 0 2px; border: 2px solid #c0ffff; }"
        " QCheckBox:focus { border-color: #804040; }"
        " QCheckBox::indicator { width: 12px; height: 12px; border: 2px solid #804040; border-radius: 2px;"
        " background-color: #ffffff; }"
        " QCheckBox::indicator:checked { background-color: #804040; }"));
    Twips::place(Check1, 840, 1440, 2475, 375);

    k1 = pictureLabel(this, "k1", true, false);
    k2 = pictureLabel(this, "k2", true, true);
    c1 = pictureLabel(this, "c1", false, false);
    c2 = pictureLabel(this, "c2", false, true);
    for (QLabel *picture : {k1, k2, c1, c2})
        picture->installEventFilter(this);
    // In reading order: «بله» on the right, then «خير».
    CmdYes = new PictureButton(this, "CmdYes", QStringLiteral("بله"), k1->geometry());
    CmdNo = new PictureButton(this, "CmdNo", QStringLiteral("خير"), c1->geometry());
    setTabOrder(Check1, CmdYes);
    setTabOrder(CmdYes, CmdNo);
    for (QPushButton *button : {CmdYes, CmdNo})
        button->installEventFilter(this);
    connect(CmdYes, &QPushButton::clicked, this, &exitpro::confirm);
    connect(CmdNo, &QPushButton::clicked, this, &exitpro::decline);
    // Staying is the answer a stray Enter gives.
    CmdNo->setFocus(Qt::OtherFocusReason);

    Command1 = new QPushButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(-200, -200, 20, 20); // outside the visible area
    Command1->setFocusPolicy(Qt::NoFocus);
    connect(Command1, &QPushButton::clicked, this, &exitpro::confirm);
    // Esc is the way back, never the way out.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &exitpro::decline);

    // Two timers hand the caption to each other every half second; a third
    // copies it into the check box, so its text alternates while its
    // checked state stays as the user left it.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    tmCaptionAnimate = new QTimer(this);
    tmCaptionAnimate->setObjectName(QStringLiteral("tmCaptionAnimate"));
    for (QTimer *timer : {Timer2, Timer3, tmCaptionAnimate})
        timer->setInterval(500);
    connect(Timer2, &QTimer::timeout, this, [this] {
        setWindowTitle(BackupCaption);
        Timer3->start();
        Timer2->stop();
    });
    connect(Timer3, &QTimer::timeout, this, [this] {
        setWindowTitle(OtherCaption);
        Timer2->start();
        Timer3->stop();
    });
    connect(tmCaptionAnimate, &QTimer::timeout, this, [this] {
        if (windowTitle().size() < 2)
            setWindowTitle(BackupCaption);
        else
            Check1->setText(windowTitle());
    });
    Timer2->start();
    Timer3->start();
    tmCaptionAnimate->start();

    Twips::move(this, 5000, 2500);
    showPlainPictures();
}

std::function<void()> &exitpro::backupWindow()
{
    static std::function<void()> opener;
    return opener;
}

exitpro *exitpro::instance()
{
    return shownWindow().data();
}

exitpro *exitpro::open()
{
    exitpro *window = instance();
    if (!window) {
        window = new exitpro;
        shownWindow() = window;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QPixmap exitpro::picture(bool confirmButton, bool highlighted, const QSize &size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    const QColor base = confirmButton ? QColor(34, 139, 84) : QColor(178, 54, 54);
    const QColor top = highlighted ? base.lighter(150) : base.lighter(115);
    const QColor bottom = highlighted ? base : base.darker(125);
    const QRectF frame = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
    QPainterPath shape;
    shape.addRoundedRect(frame, frame.height() / 2.5, frame.height() / 2.5);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillPath(shape, fill);
    p.setPen(QPen(highlighted ? QColor(255, 255, 210) : base.darker(160), highlighted ? 2.5 : 1.2));
    p.drawPath(shape);

    // A mark on the right, where a right-to-left reader starts: a tick or a cross.
    const qreal h = frame.height();
    const QRectF mark(frame.right() - h * 0.95, frame.top() + h * 0.22, h * 0.56, h * 0.56);
    p.setPen(QPen(Qt::white, h * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (confirmButton) {
        QPainterPath tick;
        tick.moveTo(mark.left(), mark.center().y());
        tick.lineTo(mark.left() + mark.width() * 0.38, mark.bottom());
        tick.lineTo(mark.right(), mark.top());
        p.drawPath(tick);
    } else {
        p.drawLine(mark.topLeft(), mark.bottomRight());
        p.drawLine(mark.topRight(), mark.bottomLeft());
    }

    QFont font = captionFont(12);
    p.setFont(font);
    p.setPen(Qt::white);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::RightToLeft);
    const QRectF textArea(frame.left() + h * 0.2, frame.top(), frame.width() - h * 1.2, frame.height());
    p.drawText(textArea, confirmButton ? QStringLiteral("بله") : QStringLiteral("خير"), option);
    return pixmap;
}

void exitpro::showPlainPictures()
{
    c1->show();
    k1->show();
    c2->hide();
    k2->hide();
}

void exitpro::showPicturesUnderPointer()
{
    const bool yes = CmdYes->underMouse();
    const bool no = CmdNo->underMouse();
    k1->setVisible(!yes);
    k2->setVisible(yes);
    c1->setVisible(!no);
    c2->setVisible(no);
    for (QLabel *picture : {k1, k2, c1, c2})
        picture->stackUnder(CmdYes);
}

bool exitpro::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CmdYes || watched == CmdNo) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave || event->type() == QEvent::HoverMove)
            QTimer::singleShot(0, this, &exitpro::showPicturesUnderPointer);
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        if (watched == k1) {
            k1->hide();
            k2->show();
            k2->stackUnder(CmdYes);
        } else if (watched == c1) {
            c1->hide();
            c2->show();
            c2->stackUnder(CmdYes);
        }
        break;
    case QEvent::Leave:
        if (watched == k2 || watched == c2)
            showPlainPictures();
        break;
    case QEvent::MouseButtonRelease:
        // A click that arrives before the highlight (a touch screen) counts too.
        if (watched == k2 || watched == k1) {
            confirm();
            return true;
        }
        if (watched == c2 || watched == c1) {
            decline();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void exitpro::mouseMoveEvent(QMouseEvent *event)
{
    showPlainPictures();
    QWidget::mouseMoveEvent(event);
}

bool exitpro::closeOtherWindows()
{
    // A window may bring the main window back as it closes (the scoring
    // window does): that one is closed again, without a question of its own.
    for (int pass = 0; pass < 4; ++pass) {
        bool closedOne = false;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window == this || !window->isVisible() || window->windowType() == Qt::Popup
                || window->windowType() == Qt::ToolTip)
                continue;
            if (auto *main = qobject_cast<Frm1 *>(window))
                main->setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
            if (!window->close())
                return false;
            closedOne = true;
        }
        if (!closedOne)
            return true;
    }
    return true;
}

void exitpro::confirm()
{
    if (m_decided)
        return;
    if (!closeOtherWindows()) {
        // A window kept what it could not save: leaving waits for it.
        raise();
        return;
    }
    m_decided = true;
    for (QTimer *timer : {Timer2, Timer3, tmCaptionAnimate})
        timer->stop();
    if (Check1->isChecked() && backupWindow()) {
        hide();
        backupWindow()();
        return;
    }
    ProgramEnd::request();
    close();
}

void exitpro::decline()
{
    if (m_decided)
        return;
    m_decided = true;
    const Frm1 *main = Frm1::showMain();
    close();
    if (!main)
        ProgramEnd::request(); // the main window could not load: nothing is left to return to
}

void exitpro::closeEvent(QCloseEvent *event)
{
    // Closed from outside without an answer: that is no leaving, so the
    // main window comes back.
    if (!m_decided) {
        m_decided = true;
        Frm1::showMain();
    }
    event->accept();
}
