#pragma once

#include "widgets/Prompts.h"

class QMessageBox;

// The real dialogs. A timed notice closes itself, as if its OK button were
// pressed, after its interval; the pending close belongs to that one box, so
// a notice the user closed early never closes a box that opened after it.
class QtPrompts : public Prompts
{
public:
    void notice(QWidget *owner, const QString &text, int intervalMs = 1000) override;
    void message(QWidget *owner, const QString &text, const QString &title,
                 Icon icon = Icon::None) override;
    bool question(QWidget *owner, const QString &text, const QString &title,
                  Icon icon = Icon::Question, bool noByDefault = false) override;
    QString input(QWidget *owner, const QString &prompt, const QString &title,
                  const QString &defaultText = QString(), bool *accepted = nullptr) override;
    QString password(QWidget *owner, const QString &prompt, const QString &title,
                     bool *accepted = nullptr) override;
    QString openFileName(QWidget *owner, const QString &title, const QString &filter = QString(),
                         const QString &startFolder = QString()) override;
    QString saveFileName(QWidget *owner, const QString &title, const QString &filter = QString(),
                         const QString &suggestedName = QString()) override;
    void beep() override;

    // Gives a box its own closing timer: after the interval the box closes as
    // if its OK button were pressed, unless it closed before.
    static void closeAfter(QMessageBox *box, int intervalMs);
};
