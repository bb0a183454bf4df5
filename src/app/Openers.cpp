#include "app/Openers.h"

#include "shell/Frm1.h"

void installOpeners()
{
    Frm1::Openers &openers = Frm1::openers();
    (void)openers;
}
