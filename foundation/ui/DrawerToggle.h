#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
class DrawerPrefs;
}

/** The "Advanced" drawer of the Comp and De-Ess editors: a strip the editor shows or hides and whose
    height it adds to or takes from its own. The text and height rules are pure functions (any
    thread); setDrawerShown is message thread only. */
namespace qb::ui::drawer
{
/** "Advanced ▾" while the drawer is closed, "Advanced ▴" while it is open (the arrows come from the
    kit's symbol fallback face). */
juce::String advancedButtonText (bool open);

/** The editor's height after the drawer was opened (`open`) or closed at `height`: `drawerHeight`
    more or less, but never below `closedMinimumHeight` (+ `drawerHeight` while open). The width
    does not change. */
int heightAfterToggle (int height, bool open, int drawerHeight, int closedMinimumHeight) noexcept;

/** Shows (`open`) or hides `drawer`, a child of `editor`: records the choice in `prefs`, relabels
    `advanced`, grows or shrinks the editor by `drawerHeight` (heightAfterToggle) and lays it out
    again (also when the height stayed). Nothing when the drawer already is so. The editor ends the
    drawer's open gestures before closing it. */
void setDrawerShown (juce::Component& editor, juce::Component& drawer, juce::Button& advanced,
                     DrawerPrefs& prefs, bool open, int drawerHeight, int closedMinimumHeight);

} // namespace qb::ui::drawer
