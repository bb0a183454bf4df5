#pragma once

#include "widgets/Prompts.h"

class QMessageBox;

// The real dialogs. A timed notice arms one precise single-shot timer per
// owner window; arming it again replaces the pending one, and when it fires
// every open box captioned "پيام" closes as if its OK button were pressed.
class QtPrompts : public Prompts
{
public:
    void notice(QWidget *owner, const QString &text, int intervalMs = 1000) override;
    void message(QWidget *owner, const QString &text, const QString &title,
                 Icon icon = Icon::None) override;
    bool question(QWidget *owner, const QString &text, const QString &title,
                  Icon icon = Icon::Question) override;
    QString input(QWidget *owner, const QString &prompt, const QString &title,
                  const QString &defaultText = QString(), bool *accepted = nullptr) override;
    QString openFileName(QWidget *owner, const QString &title,
                         const QString &filter = QString()) override;
    QString saveFileName(QWidget *owner, const QString &title, const QString &filter = QString(),
                         const QString &suggestedName = QString()) override;
    void beep() override;

    // The timer part on its own: arms (or re-arms) the closing timer of the
    // owner window. Exposed so that the replace-on-re-arm rule can be checked.
    static void armNoticeTimer(QWidget *owner, int intervalMs);
    // What the timer does when it fires: closes every visible box captioned
    // "پيام". Returns how many it closed.
    static int closeNoticeBoxes();
};
