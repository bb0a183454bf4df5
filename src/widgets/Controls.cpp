#include "widgets/Controls.h"

#include "widgets/DesignFont.h"
#include "widgets/DigitKeyFilter.h"
#include "widgets/FitText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QPushButton *captionButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(captionFont());
    button->setAutoDefault(false);
    return button;
}

QLabel *captionLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    // Stored and typed text (a clinic name, its word for the code) is shown
    // as it is, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(name));
    label->setFont(captionFont());
    return label;
}

QLineEdit *captionBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    keepCharactersWhole(box);
    box->setObjectName(QLatin1String(name));
    box->setFont(captionFont());
    FitText::keepStartInView(box);
    return box;
}
