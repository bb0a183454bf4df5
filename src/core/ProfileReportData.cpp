#include "core/ProfileReportData.h"

#include "core/ClinicDetails.h"
#include "core/DataSource.h"
#include "core/Database.h"

bool ClinicSettings::flagSet(const QString &stored)
{
    const QString value = stored.trimmed();
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool number = false;
    const int n = value.toInt(&number);
    return number && n != 0;
}

bool ClinicSettings::read(ClinicSettings *settings, QString *error)
{
    DataSource source(Database::settingsPath(), QStringLiteral("Theme"));
    if (!source.open()) {
        if (error)
            *error = source.lastError();
        return false;
    }
    ClinicSettings s;
    s.word = source.field(QStringLiteral("T11"));
    s.name = source.field(QStringLiteral("Name"));
    s.address = source.field(QStringLiteral("Adress"));
    QStringList contacts;
    for (int i = 1; i <= 6; ++i)
        contacts << source.field(QStringLiteral("T%1").arg(i));
    s.details = ClinicDetails::block(contacts);
    s.logoOnReports = flagSet(source.field(QStringLiteral("Check1")));
    *settings = s;
    return true;
}

ProfileReportData ProfileReportData::fill(const ClinicSettings &clinic, const ExamineeIdentity &examinee,
                                          const QString &unanswered, PrintMode printMode,
                                          const QString &interpretation)
{
    ProfileReportData d;
    d.logo = clinic.logoOnReports;
    d.codeWord = clinic.word;
    d.code = examinee.code;
    d.fullName = examinee.firstName + QLatin1Char(' ') + examinee.lastName;
    d.age = examinee.age;
    d.sex = examinee.sex;
    d.maritalStatus = examinee.maritalStatus;
    d.education = examinee.education;
    d.date = examinee.date;
    d.clinicName = clinic.name;
    d.clinicAddress = clinic.address;
    d.clinicDetails = clinic.details;
    d.unanswered = unanswered;
    if (printMode == PrintMode::WithInterpretation)
        d.interpretation = interpretation;
    return d;
}
