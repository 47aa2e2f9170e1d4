/*
 * Counts ticks at rest in advance, against the position settle stored on the previous tick, to
 * choose a card boundary.
 */
#include "rack/editor/StripSnap.h"

#include <algorithm>

namespace qb::rack::ui
{
std::optional<int> StripSnap::advance (int x, int pitch, bool held, int maxViewX) noexcept
{
    if (stoppedAt >= 0 && x != stoppedAt)
        stoppedAt = -1;
    if (held || stoppedAt >= 0 || pitch <= 0 || x % pitch == 0 || x != lastX)
    {
        idleTicks = 0;
        return std::nullopt;
    }

    if (idleTicks++ < kIdleTicksBeforeSnap)
        return std::nullopt;

    idleTicks = 0;
    const int below = x / pitch * pitch;
    // With pitch 100 and x 250, lastAlignedX 200 gives 300 and lastAlignedX 300 gives 200.
    const int target = x > lastAlignedX ? below + pitch : below;
    // Near the end this can be maxViewX, itself unaligned.
    return std::min (target, std::max (0, maxViewX));
}

void StripSnap::settle (int x, int pitch) noexcept
{
    lastX = x;
    if (pitch > 0 && x % pitch == 0)
        lastAlignedX = x;
}

} // namespace qb::rack::ui
