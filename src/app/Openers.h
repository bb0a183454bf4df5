#pragma once

// Wires the main window's buttons to the windows of the other parts.
void installOpeners();
