#include "rack/editor/StripViewport.h"

namespace qb::rack::ui
{
void StripViewport::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const juce::ScopedValueSetter<bool> byTheUser (usersMove, true);
    juce::Viewport::mouseWheelMove (event, wheel);
}

void StripViewport::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    const juce::ScopedValueSetter<bool> byTheUser (usersMove, true);
    juce::Viewport::scrollBarMoved (bar, newRangeStart);
}

void StripViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    userScrolled = usersMove;
}

} // namespace qb::rack::ui
