#pragma once

#include <juce_core/juce_core.h>

/** The "Advanced" drawer of the Comp and De-Ess editors: a strip the editor shows or hides and whose
    height it adds to or takes from its own. Pure functions; any thread. */
namespace qb::ui::drawer
{
/** "Advanced ▾" while the drawer is closed, "Advanced ▴" while it is open (the arrows come from the
    kit's symbol fallback face). */
juce::String advancedButtonText (bool open);

/** The editor's height after the drawer was opened (`open`) or closed at `height`: `drawerHeight`
    more or less, but never below `closedMinimumHeight` (+ `drawerHeight` while open). The width
    does not change. */
int heightAfterToggle (int height, bool open, int drawerHeight, int closedMinimumHeight) noexcept;

} // namespace qb::ui::drawer
