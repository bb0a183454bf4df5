#pragma once

#include <QString>

#include <functional>

// What the update path asks of the system that a test has to answer in its
// place: whether the computer is online, and starting the setup program. Kept
// together so that a test replaces them in one place and puts them back (see
// tests/support/HookGuard.h); the program itself never changes them.
struct UpdateHooks
{
    // False only when the system says plainly that the computer is offline.
    // Where no backend can tell, the fetch itself decides.
    std::function<bool()> online;
    // Starts a verified setup program, detached, from the folder it was saved
    // in. False when it could not be started.
    std::function<bool(const QString &program, const QString &workingFolder)> startSetup;
};

UpdateHooks &updateHooks();
