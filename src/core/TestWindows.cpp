#include "core/TestWindows.h"

#include <QHash>

namespace {

// A count, not a flag: two windows on one code (a test may make them) close
// one after the other.
QHash<QString, int> &openWindows()
{
    static QHash<QString, int> windows;
    return windows;
}

} // namespace

namespace TestWindows {

void opened(const QString &code)
{
    ++openWindows()[code];
}

void closed(const QString &code)
{
    auto it = openWindows().find(code);
    if (it != openWindows().end() && --it.value() <= 0)
        openWindows().erase(it);
}

bool isOpen(const QString &code)
{
    return openWindows().value(code) > 0;
}

} // namespace TestWindows
