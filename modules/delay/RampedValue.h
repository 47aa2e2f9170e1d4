#pragma once

#include <cmath>
#include <cstdint>

namespace qbdelay_m2
{
/** A linear parameter ramp, advanced one sample at a time on the audio thread. */
struct RampedValue
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    std::uint64_t remaining = 0;

    /** immediate puts current and target at value; otherwise a changed target (or a NaN on
        either side) starts a ramp of `steps` samples from the current value. */
    void set (double value, std::uint64_t steps, bool immediate) noexcept
    {
        if (immediate)
        {
            current = target = value;
            remaining = 0;
            return;
        }
        if (value != target || std::isnan (value) || std::isnan (target))
        {
            const auto n = steps > 0 ? steps : 1;
            target = value;
            step = (value - current) / (double) n;
            remaining = n;
        }
    }

    /** One step; the last one lands exactly on the target. Returns the current value. */
    double next() noexcept
    {
        if (remaining > 0)
        {
            --remaining;
            current = remaining == 0 ? target : current + step;
        }
        return current;
    }

    /** Jumps to the target at once. */
    void finish() noexcept
    {
        current = target;
        remaining = 0;
    }

    bool idle() const noexcept { return remaining == 0; }
};

} // namespace qbdelay_m2
