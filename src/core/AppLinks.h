#pragma once

#include <QString>
#include <QUrl>

// The maker's web addresses, kept in Velora-72.ini beside the program so a
// distributor can point them at its own site without a rebuild.
namespace AppLinks {

QString settingsFile();      // <program folder>/Velora-72.ini

QUrl help();                 // the page on the fonts the program needs
QUrl channel();              // the maker's messaging channel
QUrl programList();          // the list of the maker's programs
QUrl site();                 // home page
QUrl shop();                 // online shop
QString channelHandle();     // shown in the main window's notice
QString phone();             // the maker's telephone, shown in About; empty when the file gives none

// True for an address the link buttons may open: a valid web address.
// The settings file is outside text and must not be able to start programs
// or open local files through the link buttons.
bool isWebAddress(const QUrl &url);

} // namespace AppLinks
