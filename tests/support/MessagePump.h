#pragma once

// Runs the message queue in tests, where no message loop runs (modal loops are off in this
// JUCE build): posted calls, asynchronous updates and timer callbacks the timer thread queued.

#include "tests/support/SystemQueue.h"

#include <juce_events/juce_events.h>

namespace qb::test
{
/** Delivers every message already queued for the message thread (asynchronous updates and
    calls), including those the delivered ones post, up to a bound. Message thread only. */
inline void pumpMessages (int rounds = 8)
{
    for (int r = 0; r < rounds; ++r)
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
}
} // namespace qb::test
