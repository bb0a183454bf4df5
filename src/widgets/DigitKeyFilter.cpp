#include "widgets/DigitKeyFilter.h"

#include "widgets/Prompts.h"

#include <QKeyEvent>
#include <QWidget>

DigitKeyFilter *DigitKeyFilter::install(QWidget *box)
{
    auto *filter = new DigitKeyFilter(box);
    box->installEventFilter(filter);
    return filter;
}

QString DigitKeyFilter::refusalText()
{
    return QStringLiteral("شما بايد عدد وارد كنيد");
}

bool DigitKeyFilter::accepts(int key, const QString &text, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter)
        return true;
    // Shortcuts (copy, paste, select all) are not typing.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    if (text.isEmpty())
        return true;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue; // Tab, Esc and other control keys type nothing here
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool DigitKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (accepts(key->key(), key->text(), key->modifiers()))
        return false;
    prompts().beep();
    prompts().notice(qobject_cast<QWidget *>(watched), refusalText(), 1000);
    return true;
}
