#pragma once

#include <algorithm>
#include <cmath>

namespace qb::dsp
{
/** Guards for samples and values that may arrive as NaN or ±inf (a host's buffer, a parameter
    read, a diverged recursion): the value itself when finite, else 0. Pure, allocation-free: safe
    on the audio thread. */
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

inline double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

/** x clamped to [−limit, limit] when finite, else 0 (limit > 0). */
inline float clampedFiniteOrZero (float x, float limit) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -limit, limit) : 0.0f;
}

} // namespace qb::dsp
