#pragma once

// Fills windowOpeners() (app/WindowOpeners.h): which window each button and
// each window-to-window step opens.
void installOpeners();
