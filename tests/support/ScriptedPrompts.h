#pragma once

#include "widgets/Prompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

// Stands in for the dialogs in tests: records everything shown and answers
// from queues. An unscripted question answers No, an unscripted input box
// is cancelled, an unscripted file dialog is cancelled.
class ScriptedPrompts : public Prompts
{
public:
    struct Shown
    {
        Shown(const QString &kind, const QString &text, const QString &title, int interval = 0,
              Icon icon = Icon::None, const QString &folder = QString(), bool noByDefault = false)
            : kind(kind), text(text), title(title), interval(interval), icon(icon), folder(folder),
              noByDefault(noByDefault)
        {
        }
        QString kind;      // "notice", "message", "question", "input", "password", "open", "save", "beep"
        QString text;
        QString title;
        int interval;      // notices only; Prompts::UntilDismissed for a refusal
        Icon icon;
        QString folder;    // open dialogs only: the folder it starts in
        bool noByDefault;  // questions only: Enter answers No
    };

    // Installs a fresh scripted seam and returns it (owned by the seam).
    static ScriptedPrompts *install();

    void notice(QWidget *owner, const QString &text, int intervalMs = 1000) override;
    void message(QWidget *owner, const QString &text, const QString &title, Icon icon = Icon::None) override;
    bool question(QWidget *owner, const QString &text, const QString &title, Icon icon = Icon::Question,
                  bool noByDefault = false) override;
    QString input(QWidget *owner, const QString &prompt, const QString &title,
                  const QString &defaultText = QString(), bool *accepted = nullptr) override;
    QString password(QWidget *owner, const QString &prompt, const QString &title, bool *accepted = nullptr) override;
    QString openFileName(QWidget *owner, const QString &title, const QString &filter = QString(),
                         const QString &startFolder = QString()) override;
    QString saveFileName(QWidget *owner, const QString &title, const QString &filter = QString(),
                         const QString &suggestedName = QString()) override;
    void beep() override;

    QList<Shown> shown;
    QQueue<bool> answers;        // question answers
    QQueue<QString> inputs;      // input box answers; a null QString means Cancel
    QQueue<QString> passwords;   // passphrase box answers; a null QString means Cancel
    QQueue<QString> files;       // file dialog answers; "" means Cancel
    // Called while a message is up, to look at the window behind it.
    std::function<void(const QString &text)> onMessage;

    // Texts of everything of one kind, in order.
    QStringList texts(const QString &kind) const;
    QStringList notices() const { return texts(QStringLiteral("notice")); }
    int beeps() const;
    void clear() { shown.clear(); }
};
