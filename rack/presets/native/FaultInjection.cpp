/*
 * Keeps one process-wide test hook and its context, and asks it at each reported step for an
 * error; without one, steps proceed.
 */
#include "rack/presets/native/FaultInjection.h"

namespace qb::rack::presets::native::testing
{
namespace
{
FaultHook currentHook = nullptr;
void* currentContext = nullptr;
} // namespace

void setFaultHook (FaultHook hook, void* context) noexcept
{
    currentHook = hook;
    currentContext = context;
}

int fault (Step step) noexcept
{
    return currentHook != nullptr ? currentHook (step, currentContext) : 0;
}
} // namespace qb::rack::presets::native::testing
