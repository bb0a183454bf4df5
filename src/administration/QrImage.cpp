#include "administration/QrImage.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace QrImage {

QImage make(const QString &text, int scale)
{
    if (text.isEmpty() || scale < 1)
        return {};
    const QByteArray utf8 = text.toUtf8();
    // Level M survives a smudged or glossy screen; version 0 lets the library
    // pick the smallest code that holds the text.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    constexpr int QuietZone = 4;
    const int modules = code->width + 2 * QuietZone;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1) // the low bit is the module's colour
                painter.fillRect((x + QuietZone) * scale, (y + QuietZone) * scale, scale, scale, Qt::black);
    return image;
}

} // namespace QrImage
