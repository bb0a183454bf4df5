#pragma once

#include <QString>

// The bundled Persian family and the stand-ins for the designed font names.
namespace Fonts {

QString family();
// Registers the bundled family and maps the designed families to it.
bool install();

} // namespace Fonts
