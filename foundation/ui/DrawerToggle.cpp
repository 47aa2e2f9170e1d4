/*
 * Switches a drawer and its editor between two states, with the visibility of the drawer itself as
 * the current state.
 */
#include "foundation/ui/DrawerToggle.h"

#include "foundation/ui/DrawerPrefs.h"

#include <algorithm>

namespace qb::ui::drawer
{
juce::String advancedButtonText (bool open)
{
    // The arrows are UTF-8 bytes, which String's plain char constructor does not accept; it
    // expects ASCII.
    return juce::String (juce::CharPointer_UTF8 (open ? "Advanced \xe2\x96\xb4" : "Advanced \xe2\x96\xbe"));
}

int heightAfterToggle (int height, bool open, int drawerHeight, int closedMinimumHeight) noexcept
{
    // With a drawer of 120 and a closed minimum of 300, opening at 400 gives 520, while closing at
    // 350 gives 300 rather than 230.
    const auto minimum = closedMinimumHeight + (open ? drawerHeight : 0);
    return std::max (open ? height + drawerHeight : height - drawerHeight, minimum);
}

void setDrawerShown (juce::Component& editor, juce::Component& drawer, juce::Button& advanced,
                     DrawerPrefs& prefs, bool open, int drawerHeight, int closedMinimumHeight)
{
    if (open == drawer.isVisible())
        return;
    const auto height = editor.getHeight();
    drawer.setVisible (open);
    prefs.setDrawerOpen (open);
    advanced.setButtonText (advancedButtonText (open));
    editor.setSize (editor.getWidth(), heightAfterToggle (height, open, drawerHeight, closedMinimumHeight));
    // setSize calls resized only when the size changes, which the minimum can prevent.
    editor.resized();
}

} // namespace qb::ui::drawer
