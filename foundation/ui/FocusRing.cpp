#include "foundation/ui/FocusRing.h"

namespace qb::ui
{
void paintFocusRing (juce::Graphics& g, const juce::Component& container, const Theme& theme)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &container || !container.isParentOf (focused))
        return;
    const auto ring = container.getLocalArea (focused, focused->getLocalBounds()).expanded (2).toFloat();
    g.setColour (theme.accentBright);
    g.drawRoundedRectangle (ring, 3.0f, 1.5f);
}

} // namespace qb::ui
