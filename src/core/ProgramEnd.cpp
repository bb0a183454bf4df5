#include "core/ProgramEnd.h"

#include <QCoreApplication>

namespace ProgramEnd {

namespace {

std::function<void()> &handler()
{
    static std::function<void()> current;
    return current;
}

} // namespace

void request()
{
    if (handler())
        handler()();
    else
        QCoreApplication::quit();
}

void setHandler(std::function<void()> replacement)
{
    handler() = std::move(replacement);
}

} // namespace ProgramEnd
