#include "app/WindowOpeners.h"

WindowOpeners &windowOpeners()
{
    static WindowOpeners hooks;
    return hooks;
}
