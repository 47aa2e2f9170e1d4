#pragma once

/** The host's own connection to the display: its copy of JUCE's (an Xlib Display*), opened now
    if it was not yet; null without a display. Call with JUCE initialised. Apart from the tests:
    the X headers' macros clash with GoogleTest's. */
void* hostDisplayConnection();

/** Sends the host's requests so far on that connection to the display and waits until it has
    carried them out (the display has then sent every notice they make); nothing without a
    display. */
void syncHostDisplay();
