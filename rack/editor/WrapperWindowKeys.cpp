/*
 * Walks the component tree of the rack's window and clears the keyboard focus flags outside the
 * rack's own subtree; controls added later keep theirs until the next call.
 */
#include "rack/editor/WrapperWindowKeys.h"

namespace qb::rack::ui
{
namespace
{
void keepOff (juce::Component& c, juce::Component& rack)
{
    if (&c == &rack)
        return;
    if (!c.isParentOf (&rack))
    {
        c.setWantsKeyboardFocus (false);
        c.setMouseClickGrabsKeyboardFocus (false);
    }
    for (auto* child : c.getChildren())
        keepOff (*child, rack);
}
} // namespace

void keepWrapperControlsOffTheKeyboard (juce::Component& rack)
{
    // A rack without a parent is its own top-level component.
    auto* window = rack.getTopLevelComponent();
    if (window == nullptr || window == &rack)
        return;
    for (auto* child : window->getChildren())
        keepOff (*child, rack);
}

} // namespace qb::rack::ui
