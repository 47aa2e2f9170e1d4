#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The last press a window swallowed (the click that closed a menu, taken by MenuClickShield),
    so that it is never the first half of a double click.

    JUCE counts clicks by time, distance, button and window, not by component, so a press on a
    control just after the click that closed a menu arrives as the second click of a double click
    (a knob would reset), and JUCE cannot be told to forget a press. Whatever reads a click count
    or handles a double click asks here instead. An event that JUCE did not dispatch itself (one
    made up by a caller) keeps its own count. Message thread only. */
struct SwallowedPress
{
    /** Records `press` (a mouse-down) as swallowed. */
    static void note (const juce::MouseEvent& press);

    /** The clicks `event` (a press, its drags, its release or the double click it completes)
        counts: JUCE's count (getNumberOfClicks), cut back so that it starts after the last
        swallowed press. */
    static int clicksOf (const juce::MouseEvent& event);

    /** True when JUCE counts `event` as part of a double click only with a swallowed press:
        a handler of mouseDoubleClick then does nothing. */
    static bool madeTheDoubleClick (const juce::MouseEvent& event);
};

} // namespace qb::ui
