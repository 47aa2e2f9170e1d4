#include "rack/editor/RackArea.h"

#include <algorithm>

namespace qb::rack::ui
{
RackArea::RackArea (juce::Point<int> initialSize) noexcept
    : rack (initialSize)
    , pending (initialSize)
{
    // The host's window holds the rack at its opening size so far.
    hostSizes[0] = initialSize;
    hostSizeCount = 1;
}

void RackArea::asked (juce::Point<int> size) noexcept
{
    rack = size;
    pending = size;
    opening = false;
}

bool RackArea::answersRequest (juce::Point<int> size) const noexcept
{
    if (!pending.has_value() || size.x < pending->x || size.y < pending->y)
        return false;
    if (opening)
        return true;
    const auto* first = hostSizes.data();
    const auto* last = first + hostSizeCount;
    const bool widthKnown =
        size.x == pending->x || std::any_of (first, last, [size] (const auto& h) { return h.x == size.x; });
    const bool heightKnown =
        size.y == pending->y || std::any_of (first, last, [size] (const auto& h) { return h.y == size.y; });
    return widthKnown && heightKnown;
}

void RackArea::rememberHostSize (juce::Point<int> size) noexcept
{
    if (hostSizeCount == hostSizes.size())
        std::rotate (hostSizes.begin(), hostSizes.begin() + 1, hostSizes.end());
    else
        ++hostSizeCount;
    hostSizes[hostSizeCount - 1] = size;
}

bool RackArea::hostGave (juce::Point<int> size) noexcept
{
    // The answer to a request may come more than once (each of the host's own resizes): the
    // request stays open until the host gives a size of its own.
    if (answersRequest (size))
    {
        rack = *pending;
        // The host's own window size is known from here on: the next new size is the user's.
        if (size != *pending)
            opening = false;
        rememberHostSize (size);
        return false;
    }
    rack = size;
    pending.reset();
    opening = false;
    hostSizes[0] = size;
    hostSizeCount = 1;
    return true;
}

void RackArea::hostWindowIs (juce::Point<int> size) noexcept
{
    opening = false;
    rememberHostSize (size);
}
} // namespace qb::rack::ui
