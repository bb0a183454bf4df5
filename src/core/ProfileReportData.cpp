#include "core/ProfileReportData.h"

QString ProfileReportData::unreviewedMark()
{
    return QStringLiteral("تفسير خودکار؛ متخصص آن را بازبيني و ذخيره نکرده است");
}

QString ProfileReportData::parentOf(bool father, bool mother)
{
    if (father && mother)
        return QStringLiteral("پدر و مادر");
    return father ? QStringLiteral("پدر") : QStringLiteral("مادر");
}

QString ProfileReportData::title() const
{
    const QString questionnaire = QStringLiteral("Velora-72");
    return parent.isEmpty() ? questionnaire : QStringLiteral("نيمرخ ") + parent + QStringLiteral(" - ") + questionnaire;
}

ProfileReportData ProfileReportData::fill(const ClinicRecord &clinic, const ExamineeIdentity &examinee,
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
