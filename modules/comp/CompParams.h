#pragma once

#include "foundation/dsp/Dynamics.h"

#include <algorithm>

namespace qb::comp::dsp
{
/** The compressor engine's settings for one block, built from the raw parameter reads. */
struct CompParams
{
    float thresholdDb = -20.0f; ///< threshold, dB
    float ratio = 3.0f;         ///< ratio x : 1
    float attackMs = 10.0f;     ///< attack, ms
    float releaseMs = 150.0f;   ///< release, ms
    float kneeDb = 6.0f;        ///< knee width, dB
    float rangeDb = 60.0f;      ///< largest allowed reduction, dB
    bool releaseAuto = true;    ///< automatic (crest-driven) release requested
    float detectorBlend = 0.7f; ///< 0 pure peak .. 1 pure RMS
    float stereoLink = 1.0f;    ///< 0 independent channels .. 1 all on the loudest
    int style = 0;              ///< 0 Clean, 1 Punch, 2 Smooth
};

/** Per-style bundle: detector blend used in place of the parameter while the parameter sits at its
    default, multipliers on the user's knee, attack and release, and forced automatic release. */
struct StyleBundle
{
    float detectorBlend;
    float kneeScale;
    float attackScale;
    float releaseScale;
    bool autoRelease;
};

inline constexpr StyleBundle kStyleBundles[3] = {
    {0.85f, 1.0f, 1.0f, 1.0f, false}, // Clean
    {0.15f, 0.5f, 0.7f, 1.0f, false}, // Punch
    {0.90f, 1.5f, 1.6f, 1.8f, true},  // Smooth
};

/** The bundle of a style index; anything outside 0..2 is Clean. */
inline const StyleBundle& styleBundle (int style) noexcept
{
    return qb::dsp::dynamics::styleRow (kStyleBundles, style);
}

/** The level in dB that stands for silence and the start value of every level slot. */
inline constexpr double kFloorDb = qb::dsp::dynamics::kFloorDb;

/** Slope of the static curve above the knee: 1 − 1/ratio for a finite ratio above 1, else 0. */
inline float curveSlope (float ratio) noexcept
{
    return (ratio > 1.0f && ratio <= 3.4e38f) ? 1.0f - 1.0f / ratio : 0.0f;
}

/** Static compressor curve in single precision: the gain in dB (0 or negative) for a level
    `overshootDb` above the threshold, with a soft knee of `kneeDb`, the slope from curveSlope and
    the range limit applied. Shared by the engine and the automatic makeup, which must agree. */
inline float staticGainDb (float overshootDb, float kneeDb, float slope, float rangeDb) noexcept
{
    const float g = qb::dsp::dynamics::softKneeGainDb (overshootDb, kneeDb, slope);
    const bool rangeUsable = rangeDb > 0.0f && rangeDb <= 3.4e38f;
    return rangeUsable ? std::max (g, -rangeDb) : std::max (g, 0.0f);
}

} // namespace qb::comp::dsp
