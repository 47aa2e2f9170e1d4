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

void RackArea::asked (juce::Point<int> size, juce::int64 nowMs, juce::Point<int> windowBefore) noexcept
{
    rack = size;
    pending = size;
    answerDueBy = nowMs + kAnswerWaitMs;
    opening = false;
    // The host's window holds the window as it was: an answer with that size, however late,
    // is the host keeping its window.
    if (windowBefore.x > 0 && windowBefore.y > 0)
        rememberHostSize (windowBefore);
}

bool RackArea::awaitingAnswer (juce::int64 nowMs) const noexcept
{
    return pending.has_value() && answerDueBy.has_value() && nowMs < *answerDueBy;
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

bool RackArea::hostGave (juce::Point<int> size, juce::int64 nowMs) noexcept
{
    // While the request waits, whatever the host gives is its answer: the size asked, its own
    // larger window, or less than was asked (a window manager's limit), which the rack is drawn
    // at because the window holds no more. A second answer may follow shortly.
    if (awaitingAnswer (nowMs))
    {
        rack = {std::min (pending->x, size.x), std::min (pending->y, size.y)};
        rememberHostSize (size);
        answerDueBy = nowMs + kAnswerSettleMs;
        return false;
    }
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
    answerDueBy.reset();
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
