#include "update/UpdateCheck.h"

#include "core/LenientNumber.h"
#include "core/UpdateRelease.h"

#include <QNetworkInformation>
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

std::function<bool()> &connectivityTest()
{
    static std::function<bool()> test = [] {
        static const bool loaded = QNetworkInformation::load(QNetworkInformation::Feature::Reachability);
        if (!loaded || !QNetworkInformation::instance())
            return true;
        return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
    };
    return test;
}

} // namespace UpdateCheck
