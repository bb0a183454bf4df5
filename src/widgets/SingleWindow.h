#pragma once

#include <QPointer>

// The one open window of a kind (the main window, the scoring window, a
// profile window): other windows ask for it by kind instead of holding a
// pointer that could outlive it. Forgotten by itself when the window goes.
template <typename Window>
class SingleWindow
{
public:
    static Window *instance() { return pointer().data(); }
    static void set(Window *window) { pointer() = window; }

private:
    static QPointer<Window> &pointer()
    {
        static QPointer<Window> window;
        return window;
    }
};

#include "widgets/Prompts.h"

#include <utility>

// Makes a window and runs its load step. When loading fails (a database or
// theme file that cannot be read) the user is told why, in a message box
// titled "خطا" over the owner, and no half-loaded window is left behind.
template <typename Window, typename... Args>
Window *loadedOrReported(QWidget *owner, Args &&...args)
{
    auto *window = new Window(std::forward<Args>(args)...);
    QString error;
    if (window->load(&error))
        return window;
    prompts().message(owner, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
    delete window;
    return nullptr;
}
