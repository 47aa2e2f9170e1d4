#pragma once

// The functions of Dynamics.h on vectors of two or four doubles (lanemath::Lane, lanemath::Wide),
// with the same bits lane by lane as the scalar forms, for the dynamics engines' vector passes.
// Inline only; include it where the passes are compiled (see FastMathLanes.h).

#include "foundation/dsp/Dynamics.h"
#include "foundation/dsp/FastMathLanes.h"

#include <cstddef>

namespace qb::dsp::dynamics::lanes
{
/** crestDb of every lane into `crest`, with fast::lanes' exact bits. Returns false (and leaves
    `crest` alone) when a lane's peak, mean square or their ratio is a positive subnormal, which
    the vector log2 does not cover: the caller then takes the scalar form for that group. */
template<typename V>
[[gnu::always_inline]] inline bool crestDb (V peak, V meanSquare, V& crest) noexcept
{
    namespace fl = fast::lanes;
    const V ratio = peak * peak / meanSquare;
    if (fl::anySubnormal (ratio) || fl::anySubnormal (peak) || fl::anySubnormal (meanSquare))
        return false;

    const lanemath::BitsOf<V> bothPositive = (peak > 0.0) & (meanSquare > 0.0);
    bool allPositive = true;
    for (std::size_t k = 0; k < sizeof (V) / sizeof (double); ++k)
        allPositive = allPositive && bothPositive[k] != 0;
    crest = fl::decibels (ratio, kPowerDbPerLog2, kFloorDb);
    if (!allPositive) // silence somewhere: the two levels apart, as the scalar form
        crest = fl::select<V> (bothPositive, crest,
                               fl::decibels (peak, kAmplitudeDbPerLog2, kFloorDb) -
                                   fl::decibels (meanSquare, kPowerDbPerLog2, kFloorDb));
    return true;
}

/** boundedExp2 of every lane. */
template<typename V>
[[gnu::always_inline]] inline V boundedExp2 (V exponent, double fallback) noexcept
{
    namespace fl = fast::lanes;
    const V raw = fl::exp2 (exponent);
    const V bounded = fl::select<V> (raw < kMinReleaseScale, V{} + kMinReleaseScale,
                                     fl::select<V> (kMaxReleaseScale < raw, V{} + kMaxReleaseScale, raw));
    return fl::select<V> (fl::isFinite (exponent) & fl::isFinite (raw), bounded, V{} + fallback);
}

} // namespace qb::dsp::dynamics::lanes
