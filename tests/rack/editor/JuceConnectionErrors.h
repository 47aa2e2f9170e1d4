#pragma once

namespace qb::test
{
/** Makes one X error on JUCE's own connection to the display, as a request of the rack's or of
    JUCE's naming a window gone does (it creates a window, destroys it and asks for it to be
    shown), and waits until the display has answered. Nothing without a display. Apart from the
    tests: the X headers' macros clash with GoogleTest's. Message thread only. */
void raiseXErrorOnJucesConnection();
} // namespace qb::test
