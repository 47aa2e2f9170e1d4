#pragma once

#include <optional>

namespace qb::rack::ui
{
/** Aligns the module strip to whole cards once the user stops scrolling it: after four ticks
    of the window's clock (about 133 ms) at the same unaligned position, with no mouse button
    held and no card dragged, the strip moves to the next card boundary in the direction it was
    last scrolled (up from the last aligned position: the next boundary above; down: the one at
    or below).

    A press stops a snap that is due (pressed): the strip stays where it was at the press until
    it is scrolled again, so the card the press went to stays under the pointer.

    Use once per tick: pressed() when a mouse button went down since the last tick; advance()
    with the strip's view x, and when it gives a target, move the view there; then settle() with
    the view x as it is now. Message thread only. */
class StripSnap
{
public:
    /** The view x to snap to now, or none. `pitch` is the card pitch (≤ 0: never snaps),
        `held` a card drag or mouse button that holds the strip, `maxViewX` the largest view x
        (content width less the visible width, not below 0). */
    std::optional<int> advance (int x, int pitch, bool held, int maxViewX) noexcept;

    /** Remembers the view x after this tick. */
    void settle (int x, int pitch) noexcept;

    /** A mouse button went down with the strip's view at `x`: no snap while it stays there. */
    void pressed (int x) noexcept
    {
        stoppedAt = x;
        idleTicks = 0;
    }

    /** The view x of the last tick; −1 before the first. */
    int lastX = -1;
    /** Consecutive ticks at the same unaligned x. */
    int idleTicks = 0;
    /** The last view x that was a multiple of the pitch. */
    int lastAlignedX = 0;
    /** The view x a press stopped the snap at; −1: none. */
    int stoppedAt = -1;

    /** Unchanged ticks before a snap: the fourth such tick snaps. */
    static constexpr int kIdleTicksBeforeSnap = 3;
};

} // namespace qb::rack::ui
