#include "support/ScriptedPrompts.h"

ScriptedPrompts *ScriptedPrompts::install()
{
    auto *p = new ScriptedPrompts;
    Prompts::install(p);
    return p;
}

void ScriptedPrompts::notice(QWidget *, const QString &text, int intervalMs)
{
    shown.append({QStringLiteral("notice"), text, noticeCaption(), intervalMs, Icon::None});
}

void ScriptedPrompts::message(QWidget *, const QString &text, const QString &title, Icon icon)
{
    shown.append({QStringLiteral("message"), text, title, 0, icon});
    if (onMessage)
        onMessage(text);
}

bool ScriptedPrompts::question(QWidget *, const QString &text, const QString &title, Icon icon, bool noByDefault)
{
    shown.append({QStringLiteral("question"), text, title, 0, icon, QString(), noByDefault});
    return answers.isEmpty() ? false : answers.dequeue();
}

QString ScriptedPrompts::input(QWidget *, const QString &prompt, const QString &title,
                               const QString &, bool *accepted)
{
    shown.append({QStringLiteral("input"), prompt, title, 0, Icon::None});
    const QString answer = inputs.isEmpty() ? QString() : inputs.dequeue();
    if (accepted)
        *accepted = !answer.isNull();
    return answer.isNull() ? QString() : answer;
}

QString ScriptedPrompts::password(QWidget *, const QString &prompt, const QString &title, bool *accepted)
{
    shown.append({QStringLiteral("password"), prompt, title, 0, Icon::None});
    const QString answer = passwords.isEmpty() ? QString() : passwords.dequeue();
    if (accepted)
        *accepted = !answer.isNull();
    return answer.isNull() ? QString() : answer;
}

QString ScriptedPrompts::openFileName(QWidget *, const QString &title, const QString &filter,
                                     const QString &startFolder)
{
    shown.append({QStringLiteral("open"), filter, title, 0, Icon::None, startFolder});
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompts::saveFileName(QWidget *, const QString &title, const QString &filter, const QString &)
{
    shown.append({QStringLiteral("save"), filter, title, 0, Icon::None});
    return files.isEmpty() ? QString() : files.dequeue();
}

void ScriptedPrompts::beep()
{
    shown.append({QStringLiteral("beep"), QString(), QString(), 0, Icon::None});
}

QStringList ScriptedPrompts::texts(const QString &kind) const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

int ScriptedPrompts::beeps() const
{
    return int(texts(QStringLiteral("beep")).size());
}
