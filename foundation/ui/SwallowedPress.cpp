#include "foundation/ui/SwallowedPress.h"

#include <algorithm>

namespace qb::ui
{
namespace
{
struct Record
{
    bool valid = false;
    int source = 0;
    /** Desktop's count of presses (every button, every source) when the press came. */
    int pressCount = 0;
};

Record& last()
{
    static Record record;
    return record;
}
} // namespace

void SwallowedPress::note (const juce::MouseEvent& press)
{
    last() = {true, press.source.getIndex(), juce::Desktop::getInstance().getMouseButtonClickCounter()};
}

int SwallowedPress::clicksOf (const juce::MouseEvent& event)
{
    const int clicks = event.getNumberOfClicks();
    const auto& swallowed = last();
    if (clicks < 2 || !swallowed.valid || event.source.getIndex() != swallowed.source)
        return clicks;
    // JUCE's counts belong to its source's latest press; an event of another press (one made
    // up by a caller) keeps its own.
    if (event.source.getLastMouseDownTime() != event.mouseDownTime)
        return clicks;
    // The presses since the swallowed one, this one included; none: the swallowed one itself.
    const int since = juce::Desktop::getInstance().getMouseButtonClickCounter() - swallowed.pressCount;
    return since > 0 ? std::min (clicks, since) : clicks;
}

bool SwallowedPress::madeTheDoubleClick (const juce::MouseEvent& event)
{
    return event.getNumberOfClicks() >= 2 && clicksOf (event) < 2;
}

} // namespace qb::ui
