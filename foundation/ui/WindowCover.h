#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** Lays `cover` over the whole of `window` as a see-through child on top of every other, which
    sees the window's mouse presses before anything beneath and never takes the keyboard focus
    nor shows to accessibility clients. `sizes` hears the window's moves and resizes, to keep
    the cover at the window's size. Message thread only. */
inline void coverWholeWindow (juce::Component& cover, juce::Component& window, juce::ComponentListener& sizes)
{
    cover.setAlwaysOnTop (true);
    cover.setWantsKeyboardFocus (false);
    cover.setMouseClickGrabsKeyboardFocus (false);
    cover.setAccessible (false);
    cover.setInterceptsMouseClicks (true, false);
    window.addAndMakeVisible (cover);
    cover.setBounds (window.getLocalBounds());
    window.addComponentListener (&sizes);
}
} // namespace qb::ui
