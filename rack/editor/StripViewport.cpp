#include "rack/editor/StripViewport.h"

#include <cmath>

namespace qb::rack::ui
{
void StripViewport::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const juce::ScopedValueSetter<bool> byTheUser (usersMove, true);
    // The viewport also hears its content's events as their listener; only those handed to it
    // (a card passes the wheel on to its parent) are its own.
    const bool ownEvent = event.eventComponent == this;
    const bool plain = !(event.mods.isAltDown() || event.mods.isCtrlDown() || event.mods.isCommandDown());
    if (!ownEvent || !plain || pitch <= 0 || !getHorizontalScrollBar().isVisible())
    {
        juce::Viewport::mouseWheelMove (event, wheel);
        return;
    }
    if (!stepCards (wheel))
        juce::Component::mouseWheelMove (event, wheel);
}

bool StripViewport::stepCards (const juce::MouseWheelDetails& wheel)
{
    // As JUCE's viewport reads a wheel for a strip that scrolls only sideways (its deltas are
    // already the way the system scrolls): a sideways step where there is one, else the turn of
    // the wheel; a turn away from the user goes left.
    const float amount = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    if (amount == 0.0f)
        return false;
    if (carriedNotches * amount < 0.0f)
        carriedNotches = 0.0f;
    const float notches = carriedNotches + amount / kNotch;
    const float whole = std::trunc (notches + std::copysign (1.0e-4f, notches));
    carriedNotches = notches - whole;
    const int x = getViewPositionX();
    const int last =
        std::max (0, getViewedComponent() != nullptr ? getViewedComponent()->getWidth() - getViewWidth() : 0);
    if (whole == 0.0f)
        return amount > 0.0f ? x > 0 : x < last;

    const int steps = static_cast<int> (std::abs (whole));
    // From between two cards the first notch goes to the next card edge that way.
    const int target = whole < 0.0f ? (x / pitch + steps) * pitch : ((x + pitch - 1) / pitch - steps) * pitch;
    const int clamped = juce::jlimit (0, last, target);
    if (clamped == x)
        return false;
    setViewPosition (clamped, getViewPositionY());
    return true;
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
