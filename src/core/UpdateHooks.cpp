#include "core/UpdateHooks.h"

#include <QNetworkInformation>
#include <QProcess>

UpdateHooks &updateHooks()
{
    static UpdateHooks hooks{
        [] {
            static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
            if (!loaded || !QNetworkInformation::instance())
                return true;
            return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
        },
        [](const QString &program, const QString &folder) { return QProcess::startDetached(program, {}, folder); },
    };
    return hooks;
}
