#pragma once

#include <algorithm>

namespace qb::dsp
{
/** One block of a meter's peak hold: a block peak at or above the held value replaces it; a lower
    one lets the held value fall by `fall` (a gain ≤ 1 for the block, e.g. 20 dB per second of
    audio), never below the block peak, and only when `canFall` (a block without duration holds).
    The product is taken in Fall's type and then rounded to float, so a double fall keeps double
    arithmetic. Pure; any thread. */
template<typename Fall>
inline float nextHeldPeak (float held, float blockPeak, Fall fall, bool canFall = true) noexcept
{
    if (blockPeak >= held)
        return blockPeak;
    return canFall ? std::max (blockPeak, (float) (held * fall)) : held;
}

} // namespace qb::dsp
