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
    current().reset(prompts);
}

QString noticeCaption()
{
    return QStringLiteral("پيام");
}
