#include "reports/ProfileWindowParts.h"

#include "scoring/ScoringKey.h"
#include "widgets/Twips.h"

#include <QFontMetrics>
#include <QFrame>
#include <QPushButton>

namespace ProfileWindowParts {

QString windowTitle(const QString &chartTitle, const ExamineeIdentity &examinee)
{
    const QString name = (examinee.firstName.trimmed() + QLatin1Char(' ') + examinee.lastName.trimmed()).trimmed();
    QString whose = name;
    if (!examinee.code.isEmpty())
        whose += (whose.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("(%1)").arg(examinee.code);
    return whose.isEmpty() ? chartTitle : chartTitle + QStringLiteral(" - ") + whose;
}

QFrame *buttonBar(QWidget *window, int left, int top, int width, int height)
{
    auto *bar = new QFrame(window);
    bar->setObjectName(QStringLiteral("Frame2"));
    bar->setFrameShape(QFrame::NoFrame);
    // The buttons stand where they were placed, from the left.
    bar->setLayoutDirection(Qt::LeftToRight);
    bar->setAutoFillBackground(true);
    QPalette white = bar->palette();
    white.setColor(QPalette::Window, Qt::white);
    bar->setPalette(white);
    Twips::place(bar, left, top, width, height);
    return bar;
}

QPushButton *button(QWidget *bar, const char *name, const QString &caption, const QFont &font,
                    const QColor &colour, int left, int top, int width, int height)
{
    auto *b = new QPushButton(caption, bar);
    b->setObjectName(QLatin1String(name));
    QFont fitted = font;
    const int room = Twips::px(width) - 10;
    while (fitted.pointSizeF() > 6 && QFontMetrics(fitted).horizontalAdvance(caption) > room)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
    b->setFont(fitted);
    b->setAutoDefault(false);
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black;"
                                    " border: 1px solid %3; border-radius: 3px; }"
                                    " QPushButton:pressed { background-color: %2; }"
                                    // The focus: a dark ring where the border is,
                                    // the caption kept in place.
                                    " QPushButton:focus { border: 2px solid #1f2a44; padding: -1px; }"
                                    " QPushButton:disabled { color: #6b6b6b; }")
                         .arg(colour.name(), colour.darker(115).name(), colour.darker(160).name()));
    Twips::place(b, left, top, width, height);
    return b;
}

namespace {

QString commonPart(const ExamineeIdentity &e)
{
    const QString gap = QStringLiteral("  ");
    return QStringLiteral("نام: ") + e.firstName + gap + QStringLiteral("نام خانوادگي:  ") + e.lastName + gap
           + QStringLiteral("جنس:  ") + e.sex + gap + QStringLiteral("سن:  ") + e.age + gap
           + QStringLiteral("وضعيت تاهل:   ") + e.maritalStatus + gap + QStringLiteral("تحصيلات:  ") + e.education;
}

} // namespace

QString singleIdentityLine(const ExamineeIdentity &e, const QString &unanswered)
{
    const QString gap = QStringLiteral("  ");
    return QStringLiteral("كد  ") + e.code + gap + commonPart(e) + gap + QStringLiteral("تاريخ:  ") + e.date + gap
           + QStringLiteral("تعداد سوالات بدون پاسخ:  ") + unanswered;
}

QString coupleIdentityLine(const ExamineeIdentity &e)
{
    return QStringLiteral("كد آزمودني ") + e.code + QStringLiteral("  ") + commonPart(e);
}

QString incompleteScalesLine(bool father, const std::array<int, Questionnaire::ScaleSlots> &unansweredInScale)
{
    QStringList scales;
    for (int k = 1; k <= ScoringKey::ScaleCount; ++k) {
        if (unansweredInScale[size_t(k)] > 0)
            scales << ScoringKey::scaleName(k) + QStringLiteral(" (%1 بي پاسخ)").arg(unansweredInScale[size_t(k)]);
    }
    if (scales.isEmpty())
        return QString();
    return QStringLiteral("مقياس هاي ناقص ") + (father ? QStringLiteral("پدر") : QStringLiteral("مادر"))
           + QStringLiteral(": ") + scales.join(QStringLiteral("، "));
}

} // namespace ProfileWindowParts
