#include "core/DatabaseSettings.h"

#include "core/AppLinks.h"

#include <QMutex>
#include <QSettings>

namespace DatabaseSettings {

namespace {

// A value goes into libpq's connection string quoted (libpqValue), but Qt's
// driver turns every ';' of its options into a blank before libpq reads
// them, and a control character has no place in a name or a path: those
// are refused, not passed on.
bool isPlain(const QString &value)
{
    for (const QChar c : value)
        if (c == QLatin1Char(';') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

Choice read(const QString &iniFile)
{
    Choice choice;
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Database"));
    const QString engine = ini.value(QStringLiteral("Engine")).toString().trimmed().toLower();
    if (engine.isEmpty() || engine == QLatin1String("sqlite"))
        return choice;
    const QString where = QStringLiteral("فايل %1، گروه [Database]: ").arg(iniFile);
    if (engine != QLatin1String("postgresql")) {
        choice.problem = where + QStringLiteral("موتور بانک اطلاعاتي «%1» شناخته نيست (sqlite يا postgresql)").arg(engine);
        return choice;
    }
    choice.engine = Engine::PostgreSQL;
    choice.host = ini.value(QStringLiteral("Host")).toString().trimmed();
    choice.name = ini.value(QStringLiteral("Name")).toString().trimmed();
    choice.user = ini.value(QStringLiteral("User")).toString().trimmed();
    choice.sslMode = ini.value(QStringLiteral("SslMode"), choice.sslMode).toString().trimmed().toLower();
    choice.sslRootCert = ini.value(QStringLiteral("SslRootCert")).toString().trimmed();
    const QString port = ini.value(QStringLiteral("Port"), QStringLiteral("5432")).toString().trimmed();
    bool portOk = false;
    choice.port = port.toInt(&portOk);

    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    if (ini.contains(QStringLiteral("Password")))
        choice.problem = where + QStringLiteral("رمز عبور در اين فايل نگه داشته نمي شود؛ آن را در فايل رمز ~/.pgpass بنويسيد");
    else if (choice.host.isEmpty() || choice.name.isEmpty() || choice.user.isEmpty())
        choice.problem = where + QStringLiteral("Host و Name و User بايد نوشته شوند");
    else if (!portOk || choice.port < 1 || choice.port > 65535)
        choice.problem = where + QStringLiteral("درگاه «%1» درست نيست").arg(port);
    else if (!modes.contains(choice.sslMode))
        choice.problem = where + QStringLiteral("SslMode «%1» شناخته نيست").arg(choice.sslMode);
    else if (!isPlain(choice.host) || !isPlain(choice.name) || !isPlain(choice.user) || !isPlain(choice.sslRootCert))
        choice.problem = where + QStringLiteral("مقدارها نبايد ; داشته باشند");
    return choice;
}

namespace {

struct Remembered
{
    QMutex lock;
    QString file;   // the ini file read; "" when nothing is remembered
    Choice choice;
};

Remembered &remembered()
{
    static Remembered r;
    return r;
}

} // namespace

Choice current()
{
    // Connections are opened on worker threads too.
    const QString file = AppLinks::settingsFile();
    Remembered &r = remembered();
    const QMutexLocker locker(&r.lock);
    if (r.file != file) {
        r.choice = read(file);
        r.file = file;
    }
    return r.choice;
}

void reread()
{
    Remembered &r = remembered();
    const QMutexLocker locker(&r.lock);
    r.file.clear();
}

QString serverName(const Choice &c)
{
    return c.host + QLatin1Char(':') + QString::number(c.port) + QLatin1Char('/') + c.name;
}

QString libpqValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList connectionOptions(const Choice &c, const QString &applicationName)
{
    QStringList options{QStringLiteral("sslmode=") + libpqValue(c.sslMode), QStringLiteral("connect_timeout=10"),
                        QStringLiteral("application_name=") + libpqValue(applicationName)};
    if (!c.sslRootCert.isEmpty())
        options << QStringLiteral("sslrootcert=") + libpqValue(c.sslRootCert);
    return options;
}

QString connectionString(const Choice &c, const QString &applicationName)
{
    const QStringList parts = QStringList{QStringLiteral("host=") + libpqValue(c.host),
                                          QStringLiteral("port=") + QString::number(c.port),
                                          QStringLiteral("dbname=") + libpqValue(c.name),
                                          QStringLiteral("user=") + libpqValue(c.user)}
                              + connectionOptions(c, applicationName);
    return parts.join(QLatin1Char(' '));
}

} // namespace DatabaseSettings
