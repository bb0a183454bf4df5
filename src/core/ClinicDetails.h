#pragma once

#include <QString>
#include <QStringList>

// The clinic's contact details as the printed report shows them: one line
// per non-empty field, in the order e-mail, Telegram, Instagram, web site,
// Twitter, telephone (T1 ... T6), each line ending in CR LF.
namespace ClinicDetails {

QString block(const QStringList &t1ToT6);

} // namespace ClinicDetails
