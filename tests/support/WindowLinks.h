#pragma once

#include "app/WindowOpeners.h"
#include "reports/FrmNemudar.h"
#include "reports/FrmNemudar1.h"
#include "shell/Frm1.h"
#include "support/HookGuard.h"

// The steps from one window to another as the program wires them (back to
// the main window, on to the profile windows), for tests that walk across
// windows. The hooks are put back as they were when it goes.
class WindowLinks
{
public:
    WindowLinks() : m_guard(windowOpeners())
    {
        m_guard->showMain = []() -> QWidget * { return Frm1::showMain(); };
        m_guard->mainWindow = []() -> QWidget * { return Frm1::instance(); };
        m_guard->parentProfile = [](const ParentProfile &profile, QWidget *owner) {
            FrmNemudar1::showProfile(profile, owner);
        };
        m_guard->coupleProfile = [](const CoupleProfile &profile, QWidget *owner) {
            FrmNemudar::showProfile(profile, owner);
        };
    }

private:
    HookGuard<WindowOpeners> m_guard;
};
