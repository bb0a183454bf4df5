#pragma once

#include <QString>

// Which examinees have a test window open in this program. An examinee's
// answers are edited in one place at a time: a tablet session does not start
// for an examinee whose test window is open, and the test window does not
// open on one whose tablet session is. GUI thread only.
namespace TestWindows {

void opened(const QString &code);
void closed(const QString &code);
bool isOpen(const QString &code);

} // namespace TestWindows
