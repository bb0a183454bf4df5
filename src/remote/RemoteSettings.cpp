#include "remote/RemoteSettings.h"

#include "core/AppLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

namespace RemoteSettings {

namespace {

bool isTrue(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes");
}

QString inFolderOf(const QString &iniFile, const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(iniFile).absoluteDir().absoluteFilePath(path));
}

} // namespace

Choice read(const QString &iniFile)
{
    Choice c;
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Remote"));
    c.enabled = isTrue(ini.value(QStringLiteral("Enabled")).toString());
    c.listen = ini.value(QStringLiteral("Listen"), c.listen).toString().trimmed();
    c.address = ini.value(QStringLiteral("Address")).toString().trimmed();
    c.certificate = inFolderOf(iniFile, ini.value(QStringLiteral("Certificate")).toString().trimmed());
    c.key = inFolderOf(iniFile, ini.value(QStringLiteral("Key")).toString().trimmed());
    c.allowPlainHttp = isTrue(ini.value(QStringLiteral("AllowPlainHttp")).toString());
    const QString port = ini.value(QStringLiteral("Port"), QString::number(c.port)).toString().trimmed();
    bool portOk = false;
    c.port = port.toInt(&portOk);

    const QString where = QStringLiteral("فايل \u2066%1\u2069، گروه [Remote]: ").arg(iniFile);
    if (!c.enabled)
        c.problem = where + QStringLiteral("پاسخ روي تبلت يا گوشي خاموش است؛ براي روشن کردن آن Enabled=true بنويسيد");
    else if (!portOk || c.port < 0 || c.port > 65535)
        c.problem = where + QStringLiteral("درگاه «%1» درست نيست (Port)").arg(port);
    else if (QHostAddress(c.listen).isNull())
        c.problem = where + QStringLiteral("نشاني «%1» درست نيست (Listen)").arg(c.listen);
    else if (c.certificate.isEmpty() != c.key.isEmpty())
        c.problem = where + QStringLiteral("گواهي (Certificate) و کليد آن (Key) بايد با هم نوشته شوند");
    else if (c.certificate.isEmpty() && !c.allowPlainHttp)
        c.problem = where
                    + QStringLiteral("گواهي سرور نوشته نشده است: Certificate و Key را (گواهي ساخته مرجع گواهي کلينيک) "
                                     "بنويسيد، يا فقط در شبکه اي که به آن اعتماد داريد AllowPlainHttp=true");
    return c;
}

Choice current()
{
    return read(AppLinks::settingsFile());
}

} // namespace RemoteSettings
