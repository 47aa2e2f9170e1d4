/*
 * Holds a meter's peak for a while, then lowers it at a steady rate.
 */
#include "foundation/ui/PeakHold.h"

#include <algorithm>

namespace qb::ui::meter
{
void PeakHold::update (float db, double nowMs) noexcept
{
    // A peak 2000 ms old gives 500, so 10 dB down.
    const auto fallingMs = std::max (nowMs - heldAtMs - kHoldMs, 0.0);
    shown = static_cast<float> (held - kFallDbPerSecond * fallingMs / 1000.0);
    if (db >= shown)
    {
        held = db;
        heldAtMs = nowMs;
        shown = db;
    }
}

} // namespace qb::ui::meter
