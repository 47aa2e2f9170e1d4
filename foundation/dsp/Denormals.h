#pragma once

#include "foundation/dsp/LaneMath.h"

#include <cmath>

namespace qb::dsp
{
/** Denormal guards for recursive filters and feedback lines that run without the CPU's
    flush-to-zero: a value below 1e-30 in magnitude becomes exactly 0; NaN and infinities pass
    unchanged (the callers' own guards see them). Pure, allocation-free: safe on the audio thread. */
inline constexpr double kTinyMagnitude = 1e-30;

inline double flushTiny (double v) noexcept
{
    return std::abs (v) < kTinyMagnitude ? 0.0 : v;
}

/** flushTiny on every element of a lane vector (lanemath::Lane, lanemath::Wide): the same bits
    per element as the scalar form, without a branch. */
template<typename V>
requires (sizeof (V) > sizeof (double)) [[gnu::always_inline]] inline V flushTiny (V v) noexcept
{
    using M = lanemath::BitsOf<V>;
    const V magnitude = (V) ((M) v & (M{} + 0x7FFFFFFFFFFFFFFFLL));
    const M tiny = magnitude < V{} + kTinyMagnitude;
    return (V) ((M) v & ~tiny);
}

} // namespace qb::dsp
