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

void RackArea::asked (juce::Point<int> size, juce::int64 nowMs, juce::Point<int> windowBefore,
                      bool fillWindow, bool ofItsOwn) noexcept
{
    filling = fillWindow;
    ownRequest = ofItsOwn;
    rack = size;
    pending = size;
    answerDueBy = nowMs + kAnswerWaitMs;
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
    if (!pending.has_value())
        return false;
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
    // No user chose a size the host's window is never shown at (a host gives 1 x 1 while it
    // maps its window): the rack stays as it is, drawn at what the window holds.
    if (size.x < smallest.x || size.y < smallest.y)
        return false;
    const auto drawnAt = [this, size]
    {
        if (filling && pending.has_value())
            return size;
        const auto asked = pending.value_or (rack);
        return juce::Point<int> (std::min (asked.x, size.x), std::min (asked.y, size.y));
    };
    // While the request waits, whatever the host gives is its answer: the size asked, its own
    // larger window, or less than was asked (a window manager's limit), which the rack is drawn
    // at because the window holds no more. A second answer may follow shortly. While the window
    // opens, every size is the host's own (its window mapped, its saved window restored); and
    // while a request of the rack's own is not held, every size answers it.
    if (awaitingAnswer (nowMs) || opening || ownRequestUnheld())
    {
        rack = drawnAt();
        rememberHostSize (size);
        if (awaitingAnswer (nowMs))
            answerDueBy = nowMs + kAnswerSettleMs;
        return false;
    }
    // The answer to a request may come more than once (each of the host's own resizes): the
    // request stays open until the host gives a size of its own.
    if (answersRequest (size))
    {
        rack = drawnAt();
        rememberHostSize (size);
        return false;
    }
    rack = size;
    pending.reset();
    answerDueBy.reset();
    filling = false;
    ownRequest = false;
    hostSizes[0] = size;
    hostSizeCount = 1;
    return true;
}

void RackArea::endOpening (std::optional<juce::Point<int>> window) noexcept
{
    opening = false;
    filling = false;
    if (!window.has_value() || window->x < smallest.x || window->y < smallest.y)
        return;
    // The rack keeps to the size it asked for (the user's, as the screen holds it): a host's
    // window restored larger around it is left to the background, a smaller one is drawn at.
    // A later answer with the window's size, or with one of the host's sizes from before, is
    // still the host's.
    const auto asked = pending.value_or (rack);
    rack = {std::min (asked.x, window->x), std::min (asked.y, window->y)};
    rememberHostSize (*window);
}

void RackArea::hostWindowIs (juce::Point<int> size) noexcept
{
    rememberHostSize (size);
    if (filling && pending.has_value() && size.x >= smallest.x && size.y >= smallest.y)
        rack = size;
}
} // namespace qb::rack::ui
