#include "shell/ThemePanel.h"

#include "core/LenientNumber.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/DigitKeyFilter.h"
#include "widgets/FitText.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ThemePanel::ThemePanel(QWidget *parent) : Panel(parent, "Frame6", QRect(3015, 1080, 3690, 2415))
{
}

void ThemePanel::ensureBuilt()
{
    if (!Txtthema)
        build();
}

void ThemePanel::build()
{
    Txtthema = new QLineEdit(this);
    Txtthema->setObjectName(QStringLiteral("Txtthema"));
    Txtthema->setFont(designFont(QStringLiteral("Arial"), 12));
    Txtthema->setAlignment(Qt::AlignCenter);
    Twips::place(Txtthema, 1245, 300, 1200, 450);
    DigitKeyFilter::install(Txtthema);
    AccessibleNames::name(Txtthema, QStringLiteral("شماره تم"));
    // The theme's name beside its number, so a clinic chooses by name.
    ThemeNameLabel = captionLabel(this, "ThemeNameLabel");
    ThemeNameLabel->setFont(captionFont(10));
    ThemeNameLabel->setWordWrap(true);
    ThemeNameLabel->setAlignment(Qt::AlignCenter);
    Twips::place(ThemeNameLabel, 60, 240, 1140, 570);
    FitText::install(ThemeNameLabel);
    Comdtback = captionButton(this, "Comdtback", QStringLiteral("قبلي"));
    Twips::place(Comdtback, 1950, 1000, 1400, 495);
    Comdtnext = captionButton(this, "Comdtnext", QStringLiteral("بعدي"));
    Twips::place(Comdtnext, 340, 1000, 1400, 495);
    Command46 = captionButton(this, "Command46", QStringLiteral("خروج"));
    Twips::place(Command46, 1245, 1680, 1200, 495);

    connect(Txtthema, &QLineEdit::textChanged, this, &ThemePanel::numberChanged);
    connect(Comdtnext, &QPushButton::clicked, this,
            [this] { Txtthema->setText(numberText(leadingNumber(Txtthema->text()) + 1)); });
    connect(Comdtback, &QPushButton::clicked, this,
            [this] { Txtthema->setText(numberText(leadingNumber(Txtthema->text()) - 1)); });
    connect(Command46, &QPushButton::clicked, this, &QWidget::hide);
}

void ThemePanel::open(int current)
{
    ensureBuilt();
    showInPlace();
    Txtthema->setText(QString::number(current));
    Txtthema->setFocus(Qt::OtherFocusReason);
    Txtthema->selectAll();
}

void ThemePanel::numberChanged(const QString &text)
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
    emit themeChosen(int(number));
    const std::optional<Skin> skin = Skin::load(Theme::skinFile(int(number)));
    FitText::setText(ThemeNameLabel, QString::number(number) + QStringLiteral(" — ")
                                         + (skin ? skin->name : QString()));
}
