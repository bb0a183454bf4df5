#include "core/AppLinks.h"

#include "core/ProgramFolder.h"

#include <QSettings>

namespace AppLinks {

namespace {

QString value(const char *key, const char *fallback)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Links/") + QLatin1String(key), QString::fromUtf8(fallback)).toString();
}

QUrl url(const char *key, const char *fallback)
{
    return QUrl(value(key, fallback), QUrl::StrictMode);
}

} // namespace

QString settingsFile()
{
    return ProgramFolder::file(QStringLiteral("Velora-72.ini"));
}

QUrl help() { return url("Help", "https://www.velora72.example/other/fonts.html"); }
QUrl channel() { return url("Channel", "https://channel.velora72.example/velora72"); }
QUrl programList() { return url("ProgramList", "https://www.velora72.example/Soft/soft-list2.pdf"); }
QUrl site() { return url("Site", "https://www.velora72.example/"); }
QUrl shop() { return url("Shop", "https://shop.velora72.example/"); }
QString channelHandle() { return value("ChannelHandle", "@velora72"); }
// No made-up number stands in for it: without one in the file, About shows no telephone line.
QString phone() { return value("Phone", "").trimmed(); }

bool isWebAddress(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace AppLinks
