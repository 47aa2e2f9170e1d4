#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The component property a panel that calls paintFocusRing sets on itself: its buttons stay
    reachable by Tab (ClickFocusRule), since the focus they take is drawn. */
inline constexpr const char* kDrawsFocusRing = "qbDrawsFocusRing";

/** The component property a control that takes keys sets on itself when it draws its own
    keyboard focus (a ring or a highlight while it has the focus): a click may leave the focus
    there, since it is seen, and the keys it documents act. */
inline constexpr const char* kShowsKeyboardFocus = "qbShowsKeyboardFocus";

/** The keyboard-focus ring of a panel's controls: when the component holding the keyboard focus
    is a descendant of `container` (not the container itself), its bounds grown by 2 px are
    outlined in the theme's accentBright, corner 3, 1.5 px thick. Called from the container's
    paintOverChildren; message thread. From the first call on, every move of the keyboard focus
    (a click, Tab, the window getting the system's focus back, a menu or dialog handing it back)
    repaints the ring it leaves and the one it brings, in every panel that sets kDrawsFocusRing. */
void paintFocusRing (juce::Graphics& g, const juce::Component& container, const Theme& theme);

/** Sets kDrawsFocusRing on `panel`, which calls paintFocusRing from its paintOverChildren, and
    has the rings repainted as the focus moves from now on (as paintFocusRing does once called).
    Message thread. */
void markDrawsFocusRing (juce::Component& panel);

} // namespace qb::ui
