#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::test
{
/** The display stops telling JUCE's window of `topLevel` (on the desktop) what of it was
    uncovered (X11 Expose events), as a host's window that keeps them from an embedded plug-in
    window does: JUCE then repaints only what it is asked to. Lasts as long as the window. */
void stopExposeEvents (juce::Component& topLevel);

/** Places `topLevel`'s window (on the desktop) where it is, as JUCE's window system does for
    a new place: it writes the window's size hints anew with its size alone on the way, as it
    does whenever a wrapper places the window again at the size it has, telling no component. */
void placeAgainAsJuceDoes (juce::Component& topLevel);

/** Sends JUCE's requests so far to the display and waits until it has carried them out. */
void syncJuceDisplay();

/** Sends JUCE's requests so far to the display, waits until it has carried them out, and has
    JUCE handle every event the display sent meanwhile (a window's keyboard focus gained or lost
    as JUCE's own grabs and windows asked): once this returns, JUCE knows all the display had to
    say up to now. */
void hearJuceDisplay();
} // namespace qb::test
