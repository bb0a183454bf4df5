#pragma once

#include <QImage>
#include <QString>

// QR codes for the screen, drawn by libqrencode: the tablet page's link is
// shown as one so that a phone's camera opens it without typing.
namespace QrImage {

// The code of the text, dark modules on white, `scale` pixels a module, with
// the quiet zone of four modules scanners need around it. A null image when
// the text cannot be encoded (too long for the largest code).
QImage make(const QString &text, int scale);

} // namespace QrImage
