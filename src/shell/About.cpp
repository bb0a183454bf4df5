#include "shell/About.h"

#include "widgets/AccessibleNames.h"
#include "widgets/Contrast.h"

#include "widgets/DesignFont.h"
#include "widgets/Twips.h"
#include "core/AppLinks.h"
#include "shell/Frm1.h"
#include "core/PersianText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace {

// Latin addresses inside a right-to-left line keep their own order.
using PersianText::isolated;

// Colours 0, 2, 4 ... 14 of the classic sixteen-colour palette.
QColor paletteColour(int index)
{
    static const QColor colours[16] = {
        QColor(0, 0, 0),       QColor(0, 0, 128),     QColor(0, 128, 0),     QColor(0, 128, 128),
        QColor(128, 0, 0),     QColor(128, 0, 128),   QColor(128, 128, 0),   QColor(192, 192, 192),
        QColor(128, 128, 128), QColor(0, 0, 255),     QColor(0, 255, 0),     QColor(0, 255, 255),
        QColor(255, 0, 0),     QColor(255, 0, 255),   QColor(255, 255, 0),   QColor(255, 255, 255),
    };
    return colours[index & 15];
}

// The lightest the drawn background gets where the lines scroll: the
// gradient's lightest stop under a translucent circle.
const QColor LightestGround(37, 79, 104);

// The cycling colours keep their hue but are lightened until they read on
// the dark background (4.5:1, with a margin for the glyphs' smoothed edges);
// black, navy or a random dark colour would otherwise vanish into it.
QColor readable(QColor colour)
{
    for (int step = 0; step < 40 && Contrast::ratio(colour, LightestGround) < 4.8; ++step)
        colour = QColor::fromRgbF(colour.redF() + (1 - colour.redF()) * 0.1f,
                                  colour.greenF() + (1 - colour.greenF()) * 0.1f,
                                  colour.blueF() + (1 - colour.blueF()) * 0.1f);
    return colour;
}

// Through the label's own style sheet: the main window's theme sheet reaches
// this window too and would override a palette colour.
void setTextColour(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(readable(colour).name()));
}

constexpr int Width = 8430;
constexpr int Height = 7200;

} // namespace

QStringList About::creditCycle()
{
    QStringList cycle{
        QStringLiteral("نام نرم افزار:"),
        QStringLiteral(" نرم افزار پرسشنامه فرزند پروري تارسن 72 سوالي "),
        QStringLiteral("سازنده: تيم توسعه ولورا 72"),
    };
    // The maker's telephone as Velora-72.ini gives it; with none there the
    // line is left out rather than showing a number nobody answers.
    const QString phone = AppLinks::phone();
    if (!phone.isEmpty())
        cycle << QStringLiteral("تلفن و پيام رسان: ") + isolated(phone);
    cycle << QStringLiteral("ايميل: ") + isolated(QStringLiteral("info@velora72.example"))
          << QStringLiteral("سايت: ") + isolated(AppLinks::site().host())
          << QStringLiteral("فروشگاه: ") + isolated(AppLinks::shop().host())
          << QStringLiteral("کانال: ") + isolated(AppLinks::channelHandle()) << QString();
    return cycle;
}

QString About::creditLine()
{
    // No "." and single blanks only: the collapse turns dots back into blanks.
    return QStringLiteral("طراحي و ساخت: تيم توسعه ولورا 72");
}

QString About::spreadOut(const QString &line)
{
    QStringList words;
    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QStringList letters;
        for (const QChar c : word)
            letters << QString(c);
        words << letters.join(QStringLiteral("  "));
    }
    return words.join(QLatin1Char('.'));
}

About::About(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("About"));
    // The window has no caption of its own; a screen reader names it by its menu button.
    setAccessibleName(QStringLiteral("درباره ما"));
    setModal(true);
    setFixedSize(Twips::px(Width), Twips::px(Height));

    const QStringList cycle = creditCycle();
    const int tops[4] = {1920, 2640, 3240, 3840};
    QLabel **labels[4] = {&Label1, &Label2, &Label3, &Label4};
    const QColor lineColour = QApplication::palette().color(QPalette::HighlightedText);
    for (int i = 0; i < 4; ++i) {
        QLabel *label = new QLabel(cycle.at(i), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(designFont(QStringLiteral("Arial"), 15.75));
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        label->setLayoutDirection(Qt::RightToLeft);
        label->setAttribute(Qt::WA_TranslucentBackground);
        setTextColour(label, lineColour);
        // Wide enough for the longest line, right edge where the design puts it.
        Twips::place(label, 240, tops[i], Width - 540, 480);
        *labels[i] = label;
        m_lines << label;
    }

    Text1 = new QLineEdit(spreadOut(creditLine()), this);
    Text1->setObjectName(QStringLiteral("Text1"));
    AccessibleNames::name(Text1, creditLine());
    Text1->setReadOnly(true);
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setFont(captionFont(9));
    Text1->setFocusPolicy(Qt::NoFocus);
    Text1->setStyleSheet(QStringLiteral("QLineEdit#Text1 { background-color: #C0C0C0; color: #0000FF;"
                                        " border: 1px solid #808080; }"));
    Twips::place(Text1, 2040, 6600, 4095, 285);

    Command1 = new QPushButton(QStringLiteral("خروج"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFont(captionFont());
    Command1->setAutoDefault(false);
    Command1->setStyleSheet(QStringLiteral("QPushButton#Command1 { background-color: #FF8080; color: #202020;"
                                           " border: 1px solid #804040; border-radius: 4px; }"
                                           " QPushButton#Command1:hover { background-color: #FF9C9C; }"
                                           " QPushButton#Command1:focus { border: 2px solid #202020; }"));
    Twips::place(Command1, 6720, 6360, 915, 675);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(700);
    connect(Timer1, &QTimer::timeout, this, &About::changeColours);
    Timer10 = new QTimer(this);
    Timer10->setObjectName(QStringLiteral("Timer10"));
    Timer10->setInterval(55);
    connect(Timer10, &QTimer::timeout, this, &About::scroll);
    // The design asks for "as fast as the timer allows", which on the desktop
    // it was made for meant about 16 ms a tick; a true 1 ms here would finish
    // the collapse before anyone saw it.
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(16);
    connect(Timer3, &QTimer::timeout, this, &About::collapse);

    Twips::move(this, 2340, 2200);
    Timer1->start();
    Timer10->start();
    Timer3->start();
}

void About::scroll()
{
    const int upper = Twips::px(1000);
    for (QLabel *label : std::as_const(m_lines)) {
        if (label->y() <= upper) {
            label->move(label->x(), height() - Twips::px(1500));
            const QStringList cycle = creditCycle();
            m_nextLine = (m_nextLine - 1) % cycle.size() + 1;
            label->setText(cycle.at(m_nextLine - 1));
            m_nextLine = m_nextLine % cycle.size() + 1;
            break; // at most one line comes round per tick
        }
    }
    for (QLabel *label : std::as_const(m_lines))
        label->move(label->x(), label->y() - Twips::px(15));
}

void About::changeColours()
{
    setTextColour(Label1, paletteColour(m_colourStep));
    m_colourStep = (m_colourStep + 2) % 16;
    QRandomGenerator *random = QRandomGenerator::global();
    setTextColour(Label3, QColor(random->bounded(256), random->bounded(256), random->bounded(256)));
}

void About::collapse()
{
    if (m_search.isEmpty() || m_search == m_replacement) {
        Timer3->stop();
        return;
    }
    QString text = Text1->text();
    const int at = text.indexOf(m_search);
    if (at >= 0) {
        text.replace(at, m_search.size(), m_replacement);
        Text1->setText(text);
    } else if (m_search == QLatin1String(".")) {
        Timer3->stop(); // the line reads normally; nothing is left to change
    } else {
        m_search = QStringLiteral(".");
        m_replacement = QStringLiteral(" ");
    }
}

void About::paintEvent(QPaintEvent *)
{
    // The window's background picture, drawn rather than shipped.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(24, 38, 72));
    g.setColorAt(0.6, QColor(46, 42, 96));
    g.setColorAt(1, QColor(20, 66, 92));
    p.fillRect(rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawEllipse(QPointF(width() * 0.15, height() * 0.3), width() * 0.35, width() * 0.35);
    p.drawEllipse(QPointF(width() * 0.9, height() * 0.85), width() * 0.25, width() * 0.25);
    p.setPen(QColor(255, 255, 255, 210));
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(Twips::px(520));
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, Twips::px(120), width(), Twips::px(700)), Qt::AlignCenter, QStringLiteral("Velora-72"));
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void Frm1::showAbout()
{
    About window(this);
    window.exec();
}
