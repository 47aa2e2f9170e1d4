#pragma once

#include <functional>
#include <string>

namespace qb::test
{
/** The display CTest gave this test from the run's pool, as a DISPLAY value (":218"): under
    `ctest --resource-spec-file` (scripts/virtual-display.sh) each test labelled gui or host asks
    for one display (cmake/QbHelpers.cmake) and no other test is given it while this one runs.
    Empty when CTest gave none: a run without the pool, or a test that asks for none. `variable`
    reads one environment variable (null when unset). */
std::string displayGivenByCTest (const std::function<const char*(const char*)>& variable);

/** Points DISPLAY at the display CTest gave this test, when it gave one, so this program and the
    programs it starts (the Standalone, Ardour) all use it; otherwise leaves DISPLAY as it is.
    Called first in main, before any thread starts or any connection to a display opens. */
void useTheDisplayGivenByCTest();

/** How a test program meets X errors on the (virtual) display. Both look libX11 up at run time,
    as JUCE does, so a program needs neither X headers nor a display to start; both are called
    once at the top of main, before JUCE opens the display. */

/** Notes asynchronous X errors on stderr and carries on, as JUCE's own handler does in an
    application. Without a handler Xlib's default ends the process on any of them, e.g. a
    BadWindow for a query about a menu window destroyed while the request was in flight. */
void carryOnAfterXErrors();

/** A program that loses its connection to the display (the server reset or went away) fails with
    a message that says so and names the running test, instead of dying of SIGPIPE on its next
    write to the socket: SIGPIPE is ignored, so the write fails and Xlib's I/O error handler,
    ours, speaks. */
void failClearlyWhenTheDisplayIsLost();
} // namespace qb::test
