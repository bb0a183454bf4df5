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
