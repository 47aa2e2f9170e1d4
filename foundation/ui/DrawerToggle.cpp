#include "foundation/ui/DrawerToggle.h"

#include <algorithm>

namespace qb::ui::drawer
{
juce::String advancedButtonText (bool open)
{
    return juce::String (juce::CharPointer_UTF8 (open ? "Advanced \xe2\x96\xb4" : "Advanced \xe2\x96\xbe"));
}

int heightAfterToggle (int height, bool open, int drawerHeight, int closedMinimumHeight) noexcept
{
    const auto minimum = closedMinimumHeight + (open ? drawerHeight : 0);
    return std::max (open ? height + drawerHeight : height - drawerHeight, minimum);
}

} // namespace qb::ui::drawer
