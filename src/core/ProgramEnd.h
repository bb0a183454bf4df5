#pragma once

#include <functional>

// Ending the whole program, the one way every window does it (the exit
// confirmation, the backup window). The program quits its event loop; a test
// puts its own handler in to see that the program would have ended.
namespace ProgramEnd {

void request();
// Replaces what request() does; an empty handler restores quitting.
void setHandler(std::function<void()> handler);

} // namespace ProgramEnd
