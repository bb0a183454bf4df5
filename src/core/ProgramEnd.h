#pragma once

#include <functional>

// Ending the whole program, the one way every window does it (the exit
// confirmation, the backup window, the download windows once the setup
// program has started). The program quits its event loop; a test puts its
// own handler in to see that the program would have ended.
namespace ProgramEnd {

// Asks the windows to close, and quits when they all do.
void request();
// Leaves every event loop at once without asking any window: the setup
// program has started and is about to replace the program's files, so no
// window may hold the program open with a question.
void now();
// Replaces what request() and now() do; an empty handler restores quitting.
void setHandler(std::function<void()> handler);
// The handler itself, for a guard that puts the old one back.
std::function<void()> &handler();

} // namespace ProgramEnd
