#include "widgets/EnterKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

void EnterKey::install()
{
    static QPointer<EnterKey> installed;
    if (installed || !qApp)
        return;
    installed = new EnterKey(qApp);
    qApp->installEventFilter(installed);
}

bool EnterKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Shift+Enter and the like keep whatever meaning a control gives them.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // The event reaches the filter once for each object it passes; only the
    // focused control's own delivery counts.
    if (watched != QApplication::focusWidget())
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
        return false;
    if (!button->isEnabled() || !button->isVisible())
        return false;
    // A held Enter presses once, like a held Space.
    if (!key->isAutoRepeat())
        button->click();
    return true;
}
