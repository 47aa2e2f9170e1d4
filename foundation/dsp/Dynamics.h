#pragma once

// The level math the compressor and the limiter share: levels in dB through the fast log2 with a
// −200 dB floor, a programme's peak and mean-square followers and their crest factor, the bounds
// of the crest-driven release, the soft-knee static curve and the clamp of a style index. Every
// function here keeps the exact arithmetic both engines were recorded with, so their outputs stay
// the same bit for bit (the forms on vectors are in DynamicsLanes.h). Allocation-free: safe on the
// audio thread.

#include "foundation/dsp/EnvelopeFollower.h"
#include "foundation/dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qb::dsp::dynamics
{
/** The level in dB that stands for silence (and for a level that is not finite). */
inline constexpr double kFloorDb = -200.0;

/** dB per octave of amplitude and of power: log2 is much cheaper than log10 in glibc, so levels
    are worked as these times log2. */
inline constexpr double kAmplitudeDbPerLog2 = 6.0205999132796239; // 20 log10 2
inline constexpr double kPowerDbPerLog2 = 3.0102999566398120;     // 10 log10 2

/** Octaves of amplitude per dB, log2 (10) / 20: a gain in dB becomes 2^(dB × this). */
inline constexpr double kLog2PerDb = 0.16609640474436813;

/** `dbPerLog2` × log2 v for a positive, finite v, else kFloorDb (0, negative, infinite, NaN). */
inline double levelDb (double v, double dbPerLog2) noexcept
{
    return (v > 0.0 && v < HUGE_VAL) ? dbPerLog2 * fast::log2 (v) : kFloorDb;
}

/** Level in dB of an amplitude (a peak): 20 log10 v, kFloorDb when not positive and finite. */
inline double amplitudeDb (double v) noexcept
{
    return levelDb (v, kAmplitudeDbPerLog2);
}

/** Level in dB of a power (a mean square): 10 log10 v, kFloorDb when not positive and finite. */
inline double powerDb (double v) noexcept
{
    return levelDb (v, kPowerDbPerLog2);
}

/** Crest factor in dB of a programme's peak and mean-square followers: peak dB − RMS dB, worked
    as 10 log10 (peak² / meanSquare) with one logarithm while both are positive, else as the two
    levels apart (each kFloorDb when not positive). */
inline double crestDb (double peak, double meanSquare) noexcept
{
    return (peak > 0.0 && meanSquare > 0.0) ? powerDb (peak * peak / meanSquare)
                                            : amplitudeDb (peak) - powerDb (meanSquare);
}

/** The two followers of a programme (the channel mean) whose crest drives the automatic release:
    the peak rises at once and falls over the window, the mean square averages over it. A plain
    value; `prepare` and `setWindow` compute coefficients (cheap when nothing moved), `process`
    runs per sample on the audio thread. */
struct CrestFollowers
{
    EnvelopeFollower peak, meanSquare;

    void prepare (double sampleRate, float windowMs) noexcept
    {
        peak.prepare (sampleRate, 0.0f, windowMs);
        meanSquare.prepare (sampleRate, windowMs, windowMs);
    }

    void setWindow (float windowMs) noexcept
    {
        peak.setTimes (0.0f, windowMs);
        meanSquare.setTimes (windowMs, windowMs);
    }

    void reset() noexcept
    {
        peak.reset();
        meanSquare.reset();
    }

    /** One programme sample: the followed peak into `peakOut`, the mean square into
        `meanSquareOut` (the arguments of crestDb). */
    void process (double x, double& peakOut, double& meanSquareOut) noexcept
    {
        peakOut = peak.processExponential (std::abs (x));
        meanSquareOut = meanSquare.processExponential (x * x);
    }
};

//==============================================================================
// Crest-driven release: the release time scales by 2^((kCrestReferenceDb − crest) /
// kCrestDbPerDoubling), bounded to kMinReleaseScale..kMaxReleaseScale: a spiky programme (high
// crest) releases faster, a dense one slower. The compressor scales the time by that factor, the
// limiter the rate (1 / time) by its reciprocal 2^((crest − 12) / 6); the two are equal in exact
// arithmetic but round differently, so each engine keeps its own exponent and calls boundedExp2.

/** The crest (dB) at which the release is the user's own time. */
inline constexpr double kCrestReferenceDb = 12.0;
/** Crest dB per doubling (or halving) of the release time. */
inline constexpr double kCrestDbPerDoubling = 6.0;
/** Bounds of the release scale (and of its reciprocal). */
inline constexpr double kMinReleaseScale = 0.25;
inline constexpr double kMaxReleaseScale = 4.0;

/** 2^exponent bounded to kMinReleaseScale..kMaxReleaseScale; `fallback` when the exponent or the
    power is not finite. */
inline double boundedExp2 (double exponent, double fallback) noexcept
{
    if (!std::isfinite (exponent))
        return fallback;
    const double scale = fast::exp2 (exponent);
    return std::isfinite (scale) ? std::clamp (scale, kMinReleaseScale, kMaxReleaseScale) : fallback;
}

//==============================================================================
/** The static curve's gain in dB (0 or negative) at `overshootDb` above the threshold, in single
    precision: 0 up to the knee, a quadratic over a knee of `kneeDb` centred on the threshold, and
    −slope × overshoot above it (slope 1 is a limiter's infinite ratio). An overshoot that is NaN
    gives 0. */
inline float softKneeGainDb (float overshootDb, float kneeDb, float slope) noexcept
{
    const float halfKnee = 0.5f * kneeDb;
    if (!(overshootDb > -halfKnee))
        return 0.0f;
    if (kneeDb > 0.0f && overshootDb < halfKnee)
    {
        const float x = overshootDb + halfKnee;
        return -slope * x * x / (2.0f * kneeDb);
    }
    return -slope * overshootDb;
}

/** The row of a style index in a module's style table; an index outside the table (a corrupt
    session, a newer version's style) gives the first row. */
template<typename Row, std::size_t N>
constexpr const Row& styleRow (const Row (&rows)[N], int style) noexcept
{
    return rows[(style >= 0 && style < (int) N) ? style : 0];
}

} // namespace qb::dsp::dynamics
