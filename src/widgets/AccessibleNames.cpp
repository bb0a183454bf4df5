#include "widgets/AccessibleNames.h"

#include <QLabel>
#include <QWidget>

namespace AccessibleNames {

QString fromCaption(const QString &caption)
{
    QString name = caption;
    name.remove(QLatin1Char(':'));
    name.remove(QChar(0x061B)); // Arabic semicolon
    name.remove(QChar(0x200F));
    name.remove(QChar(0x200E));
    return name.simplified();
}

void label(QLabel *caption, QWidget *box)
{
    caption->setBuddy(box);
    name(box, caption->text());
}

void name(QWidget *box, const QString &name)
{
    box->setAccessibleName(fromCaption(name));
}

QString persianNumber(int number)
{
    QString digits = QString::number(number);
    for (QChar &c : digits) {
        if (c.isDigit())
            c = QChar(0x06F0 + c.digitValue());
    }
    return digits;
}

} // namespace AccessibleNames
