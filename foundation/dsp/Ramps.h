#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qb::dsp
{
/** A one-pole glide towards a target: each step closes the same fraction of the distance
    (`coefficient` is what remains per step, e.g. exp (−1 / (τ · rate))). Once within a millionth
    of the target (relative to max (1, |target|)) it lands on it exactly, so a settled glide
    compares equal to its target. T is float or double. Audio thread; plain data, no allocation. */
template<typename T>
struct OnePoleGlide
{
    T current = 0, target = 0, coefficient = 0;

    /** One step without landing. */
    T step() noexcept { return current = target + (current - target) * coefficient; }

    /** Jumps to the target when within a millionth of it. */
    void land() noexcept
    {
        if (std::abs (current - target) <= std::max (std::abs (target), T (1)) * T (1.0e-6))
            current = target;
    }

    /** One step, then land: the value to use for this sample. */
    T next() noexcept
    {
        step();
        land();
        return current;
    }
};

/** A linear ramp over a given number of samples whose last step lands exactly on the target.
    Audio thread; plain data, no allocation. */
struct LinearRamp
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    std::uint64_t remaining = 0;

    /** `immediate` puts current and target at `value`; otherwise a changed target (or a NaN on
        either side) starts a ramp of `steps` samples (at least 1) from the current value. */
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

    /** One step; returns the current value. */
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

} // namespace qb::dsp
