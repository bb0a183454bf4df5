#include "widgets/Prompts.h"

#include "widgets/QtPrompts.h"

#include <memory>

namespace {
std::unique_ptr<Prompts> &current()
{
    static std::unique_ptr<Prompts> seam;
    return seam;
}
} // namespace

Prompts::~Prompts() = default;

Prompts &Prompts::instance()
{
    if (!current())
        current().reset(new QtPrompts);
    return *current();
}

void Prompts::install(Prompts *prompts)
{
    // Installing the seam that is already in place must not delete it.
    if (current().get() != prompts)
        current().reset(prompts);
}

QString noticeCaption()
{
    return QStringLiteral("پيام");
}
