/*
 * Runs pending messages of the Linux or BSD event loop within a time budget, and elsewhere does
 * nothing and returns true.
 */
#include "foundation/ui/HostIdleDispatch.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace qb::ui
{
bool dispatchPendingEventsWithin (double budgetMs)
{
#if JUCE_LINUX || JUCE_BSD
    const auto until = juce::Time::getMillisecondCounterHiRes() + budgetMs;

    // The clock is read after each message, so a zero budget still runs one.
    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (juce::Time::getMillisecondCounterHiRes() >= until)
            return false;
#else
    juce::ignoreUnused (budgetMs);
#endif
    return true;
}
} // namespace qb::ui
