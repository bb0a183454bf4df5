#pragma once

#include <QString>

// The tablet page: a parent answers the questionnaire on a tablet or phone on
// the clinic's network while the clinician watches. Off unless the program
// folder's Velora-72.ini turns it on, group [Remote]:
//
//   Enabled=true                 off when absent
//   Listen=0.0.0.0               the address the page is served on
//   Port=8443
//   Address=192.168.1.10         the name in the link (the certificate's name);
//                                when absent, the Listen address or, for
//                                0.0.0.0, the machine's first network address
//   Certificate=remote.crt       the server's certificate and key (PEM), made
//   Key=remote.key               by the clinic's own authority; relative
//                                paths are in the program folder
//   AllowPlainHttp=false         true serves the page without TLS: only on a
//                                network the clinic trusts
namespace RemoteSettings {

struct Choice
{
    bool enabled = false;
    QString listen = QStringLiteral("0.0.0.0");
    int port = 8443;
    QString address;
    QString certificate;   // absolute paths
    QString key;
    bool allowPlainHttp = false;
    // Persian, saying what to set, when no session can start with these.
    QString problem;

    bool plainHttp() const { return certificate.isEmpty() && allowPlainHttp; }
};

Choice read(const QString &iniFile);
// The program folder's choice.
Choice current();

} // namespace RemoteSettings
