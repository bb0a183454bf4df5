#include "core/ProgramEnd.h"

#include <QCoreApplication>

namespace ProgramEnd {

std::function<void()> &handler()
{
    static std::function<void()> current;
    return current;
}

void request()
{
    if (handler())
        handler()();
    else
        QCoreApplication::quit();
}

void now()
{
    if (handler())
        handler()();
    else
        QCoreApplication::exit(0);
}

void setHandler(std::function<void()> replacement)
{
    handler() = std::move(replacement);
}

} // namespace ProgramEnd
