#pragma once

#include <QString>

class QWidget;

// Every message box, timed notice, question, input box, file dialog and beep
// of the program goes through this one seam. The program installs the real
// Qt dialogs; a test installs a scripted stand-in that records what was shown
// and answers from a queue.
class Prompts
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    virtual ~Prompts();

    // A notice that stays until the user closes it (Enter, Esc or a click).
    static constexpr int UntilDismissed = 0;

    // A timed notice: a modal box captioned "پيام" with one OK button that
    // closes itself after the interval unless the user closes it first; with
    // UntilDismissed it waits for the user.
    virtual void notice(QWidget *owner, const QString &text, int intervalMs = 1000) = 0;
    // A notice that explains why something the user asked for was not done
    // (a missing field, a taken code, a key that is not a digit). It stays
    // until the user closes it: a slow reader must still learn why the save
    // did nothing. Confirmations of success stay timed notices.
    void refusal(QWidget *owner, const QString &text) { notice(owner, text, UntilDismissed); }
    // An ordinary modal message box with an OK button.
    virtual void message(QWidget *owner, const QString &text, const QString &title,
                         Icon icon = Icon::None) = 0;
    // A Yes/No question; true for Yes. Enter answers Yes, or No where the
    // question guards something that cannot be undone (noByDefault).
    virtual bool question(QWidget *owner, const QString &text, const QString &title,
                          Icon icon = Icon::Question, bool noByDefault = false) = 0;
    // An input box. Cancel gives an empty text and *accepted = false.
    virtual QString input(QWidget *owner, const QString &prompt, const QString &title,
                          const QString &defaultText = QString(), bool *accepted = nullptr) = 0;
    // A passphrase box: what is typed shows as dots. Cancel gives an empty
    // text and *accepted = false.
    virtual QString password(QWidget *owner, const QString &prompt, const QString &title,
                             bool *accepted = nullptr) = 0;
    // File dialogs; an empty text when the user cancels. The open dialog
    // starts in startFolder when one is given.
    virtual QString openFileName(QWidget *owner, const QString &title,
                                 const QString &filter = QString(),
                                 const QString &startFolder = QString()) = 0;
    virtual QString saveFileName(QWidget *owner, const QString &title,
                                 const QString &filter = QString(),
                                 const QString &suggestedName = QString()) = 0;
    virtual void beep() = 0;

    static Prompts &instance();
    // Takes ownership; the previous seam is deleted.
    static void install(Prompts *prompts);
};

inline Prompts &prompts() { return Prompts::instance(); }

// The caption every timed notice carries.
QString noticeCaption();
