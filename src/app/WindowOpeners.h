#pragma once

#include <functional>

class QString;
class QWidget;
struct CoupleProfile;
struct ParentProfile;

// How the windows open one another without knowing each other. A window
// folder sees only this header; the program fills the hooks when it starts
// (installOpeners, app/Openers.cpp), and a test puts in what it needs with
// HookGuard. A hook that is not set leaves its button inert.
struct WindowOpeners
{
    // The main window's menu; `main` is the main window itself.
    std::function<void(QWidget &main)> test;            // "اجراي تست"
    std::function<void(QWidget &main)> scoring;         // "کليد گذاري"
    std::function<bool(QWidget &main)> browser;         // the examinee browser; false when it could not load
    std::function<void(QWidget &main)> answerSheet;     // "پاسخنامه"
    std::function<void(QWidget &main)> update;          // "بروز رساني"
    std::function<void(QWidget &main)> startupCheck;    // ten seconds after loading
    std::function<void(QWidget &main, bool fromExitButton)> exitWindow; // the exit confirmation
    std::function<void(QWidget &main)> backup;          // the settings' backup and restore; the program goes on

    // Brings the main window back, loading it afresh when it was unloaded;
    // nullptr when its start-up failed (the user was told why).
    std::function<QWidget *()> showMain;
    // The loaded main window, or nullptr.
    std::function<QWidget *()> mainWindow;

    // The profile windows, over the window that asks for them.
    std::function<void(const ParentProfile &profile, QWidget *owner)> parentProfile;
    std::function<void(const CoupleProfile &profile, QWidget *owner)> coupleProfile;
};

// The program's one set of hooks.
WindowOpeners &windowOpeners();
