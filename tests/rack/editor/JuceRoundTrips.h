#pragma once

namespace qb::test
{
/** Round trips on JUCE's own connection to the display: the requests whose answer the X library
    waited for (each blocks the message thread for the time the display takes to answer, which
    on a remote display is the network's), counted since the program started. Counted by the X
    library's routine that waits for every answer (_XReply), which this file replaces in the
    program that links it and hands on: the program must export it (the link option
    -Wl,--export-dynamic-symbol=_XReply). Apart from the tests: the X headers' macros clash with
    GoogleTest's. */
long juceRoundTrips();

/** The requests sent on JUCE's own connection to the display since it opened, answered or not
    (the connection's own count; nothing is sent to learn it); 0 without a display. */
long juceRequests();

/** Whether round trips are counted in this program: one XSync on JUCE's connection, counted.
    False without a display or when the program does not export the counter. Message thread. */
bool countsJuceRoundTrips();
} // namespace qb::test
