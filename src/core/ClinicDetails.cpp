#include "core/ClinicDetails.h"

namespace ClinicDetails {

QString block(const QStringList &t1ToT6)
{
    QString text;
    for (const QString &line : t1ToT6) {
        if (!line.isEmpty())
            text += line + QStringLiteral("\r\n");
    }
    return text;
}

} // namespace ClinicDetails
