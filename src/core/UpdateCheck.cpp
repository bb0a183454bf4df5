#include "core/UpdateCheck.h"

#include "core/LenientNumber.h"
#include "core/UpdateRelease.h"

#include <QString>

namespace UpdateCheck {

long long installedNumber()
{
    return UpdateRelease::installedNumber();
}

long long fileNumber(const QByteArray &versionFile)
{
    QString text = QString::fromUtf8(versionFile);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return leadingNumber(text);
}

bool isNewer(long long fileNumber, long long installed)
{
    return UpdateRelease::isNewer(fileNumber, installed);
}

bool isNewer(const QByteArray &versionFile)
{
    return isNewer(fileNumber(versionFile), installedNumber());
}

} // namespace UpdateCheck
