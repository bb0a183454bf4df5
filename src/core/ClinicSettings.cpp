#include "core/ClinicSettings.h"

#include "core/ClinicDetails.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"

#include <QStringList>

bool ClinicRecord::operator==(const ClinicRecord &other) const
{
    for (int i = 0; i < 6; ++i)
        if (contacts[i] != other.contacts[i])
            return false;
    return word == other.word && name == other.name && address == other.address && details == other.details
           && logoOnReports == other.logoOnReports;
}

bool ClinicRecord::flagSet(const QString &stored)
{
    const QString value = stored.trimmed();
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool number = false;
    const int n = value.toInt(&number);
    return number && n != 0;
}

QString ClinicRecord::addressHint()
{
    return QStringLiteral("نشاني کلينيک را در تنظيمات وارد کنيد");
}

ClinicRecord ClinicRecord::from(const DataSource &source)
{
    ClinicRecord r;
    r.word = source.field(QStringLiteral("T11"));
    r.name = source.field(QStringLiteral("Name"));
    r.address = source.field(QStringLiteral("Adress"));
    if (r.address.trimmed() == addressHint())
        r.address.clear();
    QStringList contacts;
    for (int i = 0; i < 6; ++i) {
        r.contacts[i] = source.field(QStringLiteral("T%1").arg(i + 1));
        contacts << r.contacts[i];
    }
    r.details = ClinicDetails::block(contacts);
    r.logoOnReports = flagSet(source.field(QStringLiteral("Check1")));
    return r;
}

bool ClinicRecord::read(ClinicRecord *record, QString *error)
{
    DataSource source(Database::settingsPath(), QStringLiteral("Theme"));
    if (!source.open()) {
        if (error)
            *error = source.lastError();
        return false;
    }
    *record = from(source);
    return true;
}

ClinicSettings &ClinicSettings::instance()
{
    // Settings belong to the GUI thread's windows and the command line; a
    // worker that needs one reads its own copy with ClinicRecord::read.
    static ClinicSettings *settings = new ClinicSettings;
    return *settings;
}

ClinicRecord ClinicSettings::record(QString *error)
{
    if (!m_loaded || m_path != Database::settingsPath())
        reload(error);
    return m_record;
}

bool ClinicSettings::reload(QString *error)
{
    ClinicRecord fresh;
    if (!ClinicRecord::read(&fresh, error)) {
        // Nothing stale is passed off as the clinic's settings.
        m_loaded = false;
        if (m_record != ClinicRecord()) {
            m_record = ClinicRecord();
            emit changed();
        }
        return false;
    }
    take(fresh, Database::settingsPath());
    return true;
}

void ClinicSettings::adopt(const DataSource &source)
{
    if (source.databaseFile() != Database::settingsPath() || source.isDirty())
        return;
    take(ClinicRecord::from(source), source.databaseFile());
}

bool ClinicSettings::commit(DataSource &source)
{
    if (!source.update())
        return false;
    adopt(source);
    return true;
}

void ClinicSettings::take(const ClinicRecord &record, const QString &path)
{
    const bool differs = !m_loaded || m_path != path || m_record != record;
    m_loaded = true;
    m_path = path;
    m_record = record;
    if (differs)
        emit changed();
}

QString ClinicSettings::logoFile()
{
    return ProgramFolder::file(QStringLiteral("LogoVelora72.jpg"));
}
