#pragma once

namespace qb::ui
{
/** The time a host's idle call may spend running the plug-in's message loop. Hosts call idle 25
    to 60 times a second on their own UI thread; this leaves that thread to the host for at least
    half of each call's period. */
inline constexpr double kHostIdleBudgetMs = 20.0;

/** Runs what is pending on the message loop (messages, timers, the display's events), for at most
    `budgetMs` past the first, and returns whether nothing was left pending. What is left waits
    for the next call. Where timers come due faster than their callbacks run (a slow or loaded
    machine, a debugging build), the loop never runs dry: running it until it did would keep the
    host's thread here for good. Message thread only; Linux and BSD, where a host drives the loop
    of a plug-in's window. */
bool dispatchPendingEventsWithin (double budgetMs);

} // namespace qb::ui
