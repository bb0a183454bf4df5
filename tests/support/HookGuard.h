#pragma once

#include <utility>

// Puts a test's own answer into one of the program's replaceable hooks (a
// function object held by reference, such as updateHooks() or
// ProgramEnd::handler()) and the program's own back when it goes, so no test
// leaves its stand-in behind for the next one.
//
//   HookGuard<UpdateHooks> hooks(updateHooks());
//   hooks->startSetup = [&](const QString &program, const QString &folder) { ... };
template <typename Hook>
class HookGuard
{
public:
    explicit HookGuard(Hook &hook) : m_hook(hook), m_saved(hook) {}
    HookGuard(Hook &hook, Hook replacement) : HookGuard(hook) { m_hook = std::move(replacement); }
    ~HookGuard() { m_hook = std::move(m_saved); }
    HookGuard(const HookGuard &) = delete;
    HookGuard &operator=(const HookGuard &) = delete;

    Hook *operator->() { return &m_hook; }
    Hook &operator*() { return m_hook; }

private:
    Hook &m_hook;
    Hook m_saved;
};
