#include "modules/color/DynamicsStage.h"

// The 256-bit lanes are only ever inlined into the AVX2 entry point, so the ABI of a 256-bit
// argument without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "foundation/dsp/Finite.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qb::color
{
namespace
{
double magnitude (float v) noexcept
{
    return std::abs ((double) qb::dsp::finiteOrZero (v));
}

// Soften levels against a held peak at −22 dB (as a gain), between −6 and +6 dB.
constexpr double kSoftenReferenceGain = 0.07943282347242814;
constexpr double kSoftenLowestGain = 0.5011872336272722;
constexpr double kSoftenHighestGain = 1.9952623149688795;
// Preserve lifts (or dips) transients by up to this many dB.
constexpr double kPreserveLargestDb = 6.0;
// A gain in dB times this is its log2 (log2 (10) / 20).
constexpr double kDbToLog2 = 0.16609640474436813;

/** The gain for the ramps' current amount and blend, from the transient follower (Preserve) or
    the held peak (Soften), noting what the display reads. */
[[gnu::always_inline]] inline float dynamicsGain (DynamicsStage& s, double heldPeak) noexcept
{
    s.softenActive = false;
    const double j = s.amount.current, l = s.enable.current;
    if (j == 0.0 || l == 0.0)
    {
        s.lastGainDb = 0.0f;
        return 1.0f;
    }

    if (j < 0.0)
    {
        const double p = heldPeak / kSoftenReferenceGain;
        const double m = std::clamp (3.5 / std::sqrt (p * p + 1.0), kSoftenLowestGain, kSoftenHighestGain);
        const float gain = (float) (1.0 - (m - 1.0) * l * j);
        s.lastSoftenGain = gain;
        s.softenActive = true;
        return gain;
    }

    const float g = (float) std::clamp (kPreserveLargestDb * j * s.transient * l, -kPreserveLargestDb,
                                        kPreserveLargestDb);
    s.lastGainDb = g;
    if (g > -2.5e-7f && g < 5.0e-7f)
        return 1.0f;
    return (float) std::exp2 ((double) g * kDbToLog2);
}
} // namespace

void DynamicsStage::prepare (double sampleRate, int numChannels) noexcept
{
    const double fs = (std::isfinite (sampleRate) && sampleRate >= 1000.0 && sampleRate <= 10000000.0)
                          ? sampleRate
                          : 48000.0;
    const auto retention = [fs] (double ms) { return std::exp (-1.0 / (ms * 0.001 * fs)); };
    channels = numChannels == 1 ? 1 : 2;
    rampLength = std::max (1, (int) std::lround (0.02 * fs));
    fastAttack = retention (0.5);
    fastRelease = retention (35.0);
    slowAttack = retention (20.0);
    slowRelease = retention (150.0);
    transientAttack = retention (3.0);
    transientRelease = retention (40.0);
    peakRelease = retention (100.0);
    holdLength = std::max (1, (int) std::lround (0.01 * fs));
    reset();
}

void DynamicsStage::reset() noexcept
{
    fastEnvelope = slowEnvelope = transient = peak = 0.0;
    holdRemaining = 0;
    softenActive = false;
    amount = {};
    enable = {};
    lastGainDb = 0.0f;
    lastSoftenGain = 1.0f;
}

void DynamicsStage::setAmount (double target) noexcept
{
    amount.set (std::clamp (target, -1.0, 1.0), (std::uint64_t) rampLength, false);
}

void DynamicsStage::setEnable (double target) noexcept
{
    enable.set (target, (std::uint64_t) rampLength, false);
}

namespace
{
// One gain on a stage held by reference; inlined into the block loop, which runs it on a local
// copy so the detector states stay in registers.
[[gnu::always_inline]] inline float gainStep (DynamicsStage& s, float transientLeft, float transientRight,
                                              float levelLeft, float levelRight) noexcept
{
    double x = magnitude (transientLeft);
    double y = magnitude (levelLeft);
    if (s.channels == 2)
    {
        x = std::max (x, magnitude (transientRight));
        y = std::max (y, magnitude (levelRight));
    }

    if (y >= 0.9999 * s.peak)
    {
        s.holdRemaining = s.holdLength;
        s.peak = std::max (s.peak, y);
    }
    else if (s.holdRemaining <= 0)
    {
        s.peak = std::max (s.peak * s.peakRelease, y);
    }
    else
    {
        --s.holdRemaining;
    }

    s.fastEnvelope = x + (s.fastEnvelope - x) * (s.fastEnvelope < x ? s.fastAttack : s.fastRelease);
    s.slowEnvelope = x + (s.slowEnvelope - x) * (s.slowEnvelope < x ? s.slowAttack : s.slowRelease);

    double lead = -1.5;
    if (s.slowEnvelope * 1.18 < s.fastEnvelope)
        lead =
            20.0 * dsp::log10Inline (std::max (s.fastEnvelope, 1.0e-9) / std::max (s.slowEnvelope, 1.0e-9)) -
            1.5;

    double gate;
    if (s.fastEnvelope >= 0.001)
        gate = 1.0;
    else if (s.fastEnvelope <= 1.0e-4)
        gate = 0.0;
    else
    {
        const double q = (20.0 * dsp::log10Inline (s.fastEnvelope) + 80.0) / 20.0;
        gate = q * q * (3.0 - 2.0 * q);
    }

    const double h = std::clamp (lead / 10.5, 0.0, 1.0) * gate;
    s.transient = h + (s.transient - h) * (s.transient < h ? s.transientAttack : s.transientRelease);
    if (s.transient < 1.0e-15)
        s.transient = 0.0;

    s.amount.next();
    s.enable.next();
    return dynamicsGain (s, s.peak);
}
} // namespace

float DynamicsStage::nextGain (float transientLeft, float transientRight, float levelLeft,
                               float levelRight) noexcept
{
    return gainStep (*this, transientLeft, transientRight, levelLeft, levelRight);
}

namespace
{
namespace lm = qb::dsp::lanemath;
using lm::BitsOf;

/** The unsigned 64-bit lanes of a vector of `bytes` bytes. */
template<size_t bytes>
struct UnsignedLanes;
template<>
struct UnsignedLanes<16>
{
    using type = unsigned long long __attribute__ ((vector_size (16)));
};
template<>
struct UnsignedLanes<32>
{
    using type = unsigned long long __attribute__ ((vector_size (32)));
};

/** log10Inline's arithmetic, lane by lane, for positive normal finite arguments (the same bits):
    the exponent is turned into a double by the 2^52 trick, which needs no 64-bit conversion. The
    exponent's increment for a halved mantissa is taken in the integer bits before the
    conversion, and the bias comes off in one subtraction: the integers involved are exact in a
    double either way, so the sum is the same. */
template<typename V>
[[gnu::always_inline]] inline V log10Lanes (V x) noexcept
{
    using Bits = BitsOf<V>;
    const Bits bits = (Bits) x;
    using Unsigned = typename UnsignedLanes<sizeof (V)>::type;
    const Bits biased = (Bits) ((Unsigned) bits >> 52); // the sign bit is clear
    const V raw = (V) ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const Bits high = raw > 1.4142135623730951;
    const V m = (V) (((Bits) (raw * 0.5) & high) | ((Bits) raw & ~high));
    const V exponentBits = (V) ((biased - high) | 0x4330000000000000LL);
    const V exponent = exponentBits - (4503599627370496.0 + 1023.0);
    const V t = (m - 1.0) / (m + 1.0);
    const V t2 = t * t;
    V series = V{} + 1.0 / 21.0;
    for (int k = 19; k >= 1; k -= 2)
        series = series * t2 + 1.0 / (double) k;
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double log10e = 0.43429448190325182765;
    return (exponent * ln2 + 2.0 * t * series) * log10e;
}

/** The lanes of a comparison's mask as the low bits of an integer (lane k at bit k), and the
    larger and the smaller of two vectors lane by lane (a > b ? a : b and a < b ? a : b: with no
    NaN, std::max and std::min), each in one instruction. */
[[gnu::always_inline]] inline int laneBits (BitsOf<lm::Lane> m) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    return _mm_movemask_pd ((__m128d) m);
#else
    return (m[0] != 0 ? 1 : 0) | (m[1] != 0 ? 2 : 0);
#endif
}

[[gnu::always_inline]] inline lm::Lane largerOf (lm::Lane a, lm::Lane b) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    return (lm::Lane) _mm_max_pd ((__m128d) a, (__m128d) b);
#else
    return lm::select (a > b, a, b);
#endif
}

[[gnu::always_inline]] inline lm::Lane smallerOf (lm::Lane a, lm::Lane b) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    return (lm::Lane) _mm_min_pd ((__m128d) a, (__m128d) b);
#else
    return lm::select (a < b, a, b);
#endif
}

[[gnu::always_inline]] inline lm::Float4 largerOf (lm::Float4 a, lm::Float4 b) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    return (lm::Float4) _mm_max_ps ((__m128) a, (__m128) b);
#else
    return lm::select (a > b, a, b);
#endif
}

using Float8 = float __attribute__ ((vector_size (32)));

#if QB_WIDE_X86_BUILTINS
// The 256-bit forms are only ever called from the AVX2 entry point, into which they are inlined
// once the kernels around them are (they cannot be forced inline into those: the kernels are
// compiled for the baseline first).
__attribute__ ((target ("avx2"))) inline int laneBits (BitsOf<lm::Wide> m) noexcept
{
    return _mm256_movemask_pd ((__m256d) m);
}

__attribute__ ((target ("avx2"))) inline lm::Wide largerOf (lm::Wide a, lm::Wide b) noexcept
{
    return (lm::Wide) _mm256_max_pd ((__m256d) a, (__m256d) b);
}

__attribute__ ((target ("avx2"))) inline lm::Wide smallerOf (lm::Wide a, lm::Wide b) noexcept
{
    return (lm::Wide) _mm256_min_pd ((__m256d) a, (__m256d) b);
}

__attribute__ ((target ("avx2"))) inline Float8 largerOf (Float8 a, Float8 b) noexcept
{
    return (Float8) _mm256_max_ps ((__m256) a, (__m256) b);
}
#else
[[gnu::always_inline]] inline int laneBits (BitsOf<lm::Wide> m) noexcept
{
    int bits = 0;
    for (int k = 0; k < 4; ++k)
        bits |= m[k] != 0 ? 1 << k : 0;
    return bits;
}

[[gnu::always_inline]] inline lm::Wide largerOf (lm::Wide a, lm::Wide b) noexcept
{
    return lm::select (a > b, a, b);
}

[[gnu::always_inline]] inline lm::Wide smallerOf (lm::Wide a, lm::Wide b) noexcept
{
    return lm::select (a < b, a, b);
}

[[gnu::always_inline]] inline Float8 largerOf (Float8 a, Float8 b) noexcept
{
    return lm::select (a > b, a, b);
}
#endif

/** The transient judgement (gainStep's lead and gate, clamped and multiplied) of `count` samples
    from their envelopes (interleaved, fast then slow), as many at once as a vector V holds
    (count a multiple of that; the caller pads). A sample judges 0 unless its fast envelope
    leads the slow one by 1.18 (else the lead is at most -0.06 dB, clamped to 0) and is above
    -80 dB (else the gate is 0), so a group with no such sample takes no logarithm. In the other
    groups every lane takes the arithmetic of a judged one: where the fast envelope does not lead
    by 1.18 the floored ratio is at most 1.18 too and the lead clamps to 0, and at or below
    -80 dB the gate is 0 (the lead, of envelopes floored at 1e-9, stays finite); either way the
    product is 0, as gainStep's. The gate's logarithm is
    taken only for groups with a judged sample inside the -80 .. -60 dB ramp. */
template<typename V>
[[gnu::always_inline]] inline void judgeLanes (const double* envelopes, double* out, int count) noexcept
{
    using Bits = BitsOf<V>;
    constexpr int width = lm::kLanesOf<V>;
    for (int i = 0; i < count; i += width)
    {
        V a, b, f, s;
        std::memcpy (&a, envelopes + 2 * i, sizeof a);
        std::memcpy (&b, envelopes + 2 * i + width, sizeof b);
        if constexpr (width == 2)
        {
            f = __builtin_shufflevector (a, b, 0, 2);
            s = __builtin_shufflevector (a, b, 1, 3);
        }
        else
        {
            // Samples 0 2 1 3 (one instruction each), put back in order with the result.
            f = __builtin_shufflevector (a, b, 0, 4, 2, 6);
            s = __builtin_shufflevector (a, b, 1, 5, 3, 7);
        }
        // s * 1.18 < f and 1e-4 < f at once.
        const int judged = laneBits (largerOf (s * 1.18, V{} + 1.0e-4) < f);
        V h{};
        if (judged != 0)
        {
            const V floorF = largerOf (f, V{} + 1.0e-9);
            const V lead = 20.0 * log10Lanes (floorF / largerOf (s, V{} + 1.0e-9)) - 1.5;
            const Bits full = f >= 0.001;
            V gate = lm::select (full, V{} + 1.0, V{});
            if ((judged & ~laneBits (full)) != 0)
            {
                const V q = (20.0 * log10Lanes (floorF) + 80.0) / 20.0;
                gate = lm::select (full, gate, lm::select (f > 1.0e-4, q * q * (3.0 - 2.0 * q), V{}));
            }
            // std::clamp (lead / 10.5, 0, 1) for the finite leads here.
            h = largerOf (smallerOf (lead / 10.5, V{} + 1.0), V{}) * gate;
        }
        if constexpr (width == 4)
            h = __builtin_shufflevector (h, h, 0, 2, 1, 3);
        std::memcpy (out + i, &h, sizeof h);
    }
}

/** magnitude, kept in float. */
float magnitudeFloat (float v) noexcept
{
    return std::abs (qb::dsp::finiteOrZero (v));
}

/** The magnitudes of as many frames as a float vector F holds (the larger of each frame's two
    with `stereo`): the finite test, the magnitude and the maximum are exact in float. */
template<typename F, bool stereo>
[[gnu::always_inline]] inline void frameMagnitudes (const float* frames, float* out) noexcept
{
    constexpr int width = lm::kLanesOf<F>;
    const F largest = lm::splat<F> (std::numeric_limits<float>::max());
    F a, b;
    std::memcpy (&a, frames, sizeof a);
    std::memcpy (&b, frames + width, sizeof b);
    a = lm::abs (a);
    b = lm::abs (b);
    a = (F) ((BitsOf<F>) a & (a <= largest));
    b = (F) ((BitsOf<F>) b & (b <= largest));
    F m;
    if constexpr (width == 4)
    {
        m = __builtin_shufflevector (a, b, 0, 2, 4, 6);
        if constexpr (stereo)
            m = largerOf (__builtin_shufflevector (a, b, 1, 3, 5, 7), m);
    }
    else
    {
        // Within each 128-bit half (one instruction each): frames 0 1 4 5 | 2 3 6 7, put in
        // order after the maximum.
        m = __builtin_shufflevector (a, b, 0, 2, 8, 10, 4, 6, 12, 14);
        if constexpr (stereo)
            m = largerOf (__builtin_shufflevector (a, b, 1, 3, 9, 11, 5, 7, 13, 15), m);
        m = __builtin_shufflevector (m, m, 0, 1, 4, 5, 2, 3, 6, 7);
    }
    std::memcpy (out, &m, sizeof m);
}

/** magnitude of every frame's left sample, or the larger of its two with `stereo`, for both
    inputs in one pass, a float vector F of frames per step (eight with AVX2, four otherwise);
    the serial pass widens each value to double as gainStep does (the double of a float's
    magnitude is the magnitude of its double). */
template<typename F, bool stereo>
[[gnu::always_inline]] inline void largerMagnitudes (const float* transientFrames, const float* levelFrames,
                                                     float* transientOut, float* levelOut, int count) noexcept
{
    constexpr int width = lm::kLanesOf<F>;
    int i = 0;
    for (; i + width <= count; i += width)
    {
        frameMagnitudes<F, stereo> (transientFrames + 2 * i, transientOut + i);
        frameMagnitudes<F, stereo> (levelFrames + 2 * i, levelOut + i);
    }
    for (; i < count; ++i)
    {
        float x = magnitudeFloat (transientFrames[2 * i]);
        float y = magnitudeFloat (levelFrames[2 * i]);
        if constexpr (stereo)
        {
            x = std::max (x, magnitudeFloat (transientFrames[2 * i + 1]));
            y = std::max (y, magnitudeFloat (levelFrames[2 * i + 1]));
        }
        transientOut[i] = x;
        levelOut[i] = y;
    }
}

/** The held peak and the fast and slow envelopes over the block's magnitudes (serial), as in
    gainStep; the envelopes (side by side in two lanes, which run gainStep's arithmetic each)
    wait for the judgement, the held peak for the gain unless the gain rests at 1. */
template<bool keepPeaks>
[[gnu::always_inline]] inline void detectorsOf (DynamicsStage& s, int count) noexcept
{
    using lm::Lane;
    struct Detectors
    {
        double p;
        double holdThreshold; // 0.9999 p
        Lane envelopes;
        // The first sample at which the held peak may fall again, counted from the sample
        // `base` of the step (the countdown as an end index, so that a held sample costs one
        // comparison with a constant).
        int releaseFrom;
        const Lane attack, release;
        const double peakRelease;
        const int holdLength;

        /** Sample base + k. */
        [[gnu::always_inline]] void step (DynamicsStage& block, int base, int k) noexcept
        {
            const int i = base + k;
            const double x = block.blockTransientMagnitude[i];
            const double y = block.blockLevelMagnitude[i];
            if (y >= holdThreshold)
            {
                releaseFrom = k + 1 + holdLength;
                p = std::max (p, y);
                holdThreshold = 0.9999 * p;
            }
            else if (k >= releaseFrom)
            {
                p = std::max (p * peakRelease, y);
                holdThreshold = 0.9999 * p;
            }
            const Lane xx = lm::splat<Lane> (x);
            envelopes = xx + (envelopes - xx) * lm::select (envelopes < xx, attack, release);
            std::memcpy (block.blockEnvelopes + 2 * i, &envelopes, sizeof envelopes);
            if constexpr (keepPeaks)
                block.blockPeak[i] = p;
        }
    };
    Detectors d{s.peak,
                0.9999 * s.peak,
                Lane{s.fastEnvelope, s.slowEnvelope},
                s.holdRemaining,
                Lane{s.fastAttack, s.slowAttack},
                Lane{s.fastRelease, s.slowRelease},
                s.peakRelease,
                s.holdLength};
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        d.step (s, i, 0);
        d.step (s, i, 1);
        d.step (s, i, 2);
        d.step (s, i, 3);
        d.releaseFrom -= 4;
    }
    for (; i < count; ++i)
    {
        d.step (s, i, 0);
        --d.releaseFrom;
    }
    s.peak = d.p;
    s.fastEnvelope = d.envelopes[0];
    s.slowEnvelope = d.envelopes[1];
    s.holdRemaining = std::max (0, d.releaseFrom);
}

/** processBlock with the judgement in vectors V. */
template<typename V>
[[gnu::always_inline]] inline void processLanes (DynamicsStage& s, const float* transientFrames,
                                                 const float* levelFrames, float* gainOut, int count) noexcept
{
    // 1. The larger of the channels' magnitudes per sample (independent samples), then the held
    // peak and the fast and slow envelopes (serial). While the amount or the switch rests at 0
    // the gain is 1 throughout and needs no held peaks; the detectors still run (their state
    // matters later, and for the display).
    using Floats = std::conditional_t<sizeof (V) == 32, Float8, lm::Float4>;
    const bool resting =
        s.amount.idle() && s.enable.idle() && (s.amount.current == 0.0 || s.enable.current == 0.0);
    if (s.channels == 2)
        largerMagnitudes<Floats, true> (transientFrames, levelFrames, s.blockTransientMagnitude,
                                        s.blockLevelMagnitude, count);
    else
        largerMagnitudes<Floats, false> (transientFrames, levelFrames, s.blockTransientMagnitude,
                                         s.blockLevelMagnitude, count);
    if (resting)
        detectorsOf<false> (s, count);
    else
        detectorsOf<true> (s, count);

    // 2. The transient judgement with its logarithms, every sample independent (padded to whole
    // vectors with samples that judge 0).
    const int padded = (count + 3) & ~3;
    std::fill (s.blockEnvelopes + 2 * count, s.blockEnvelopes + 2 * padded, 0.0);
    judgeLanes<V> (s.blockEnvelopes, s.blockJudgement, padded);

    // 3. The transient follower (serial), with the ramps and the gain per sample unless resting.
    const double transientAttack = s.transientAttack, transientRelease = s.transientRelease;
    if (resting)
    {
        double t = s.transient;
#pragma GCC unroll 4
        for (int i = 0; i < count; ++i)
        {
            const double h = s.blockJudgement[i];
            t = h + (t - h) * (t < h ? transientAttack : transientRelease);
            if (t < 1.0e-15)
                t = 0.0;
        }
        s.transient = t;
        s.softenActive = false;
        s.lastGainDb = 0.0f;
        std::fill (gainOut, gainOut + count, 1.0f);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const double h = s.blockJudgement[i];
        s.transient = h + (s.transient - h) * (s.transient < h ? transientAttack : transientRelease);
        if (s.transient < 1.0e-15)
            s.transient = 0.0;

        s.amount.next();
        s.enable.next();
        gainOut[i] = dynamicsGain (s, s.blockPeak[i]);
    }
}

void processBaseline (DynamicsStage& s, const float* transientFrames, const float* levelFrames,
                      float* gainOut, int count) noexcept
{
    processLanes<lm::Lane> (s, transientFrames, levelFrames, gainOut, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void processAvx2 (DynamicsStage& s, const float* transientFrames,
                                                    const float* levelFrames, float* gainOut,
                                                    int count) noexcept
{
    processLanes<lm::Wide> (s, transientFrames, levelFrames, gainOut, count);
}
using Process = void (*) (DynamicsStage&, const float*, const float*, float*, int) noexcept;
const Process chosenProcess = qb::dsp::hasAvx2() ? processAvx2 : processBaseline;
#else
const auto chosenProcess = processBaseline;
#endif
} // namespace

void DynamicsStage::processBlock (const float* transientFrames, const float* levelFrames, float* gainOut,
                                  int count) noexcept
{
    chosenProcess (*this, transientFrames, levelFrames, gainOut, count);
}

} // namespace qb::color
