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

} // namespace AccessibleNames
