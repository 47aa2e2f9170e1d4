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
#include <cstddef>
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
// The judgement's logarithms: dsp::log10Series cut after t^13, for
// positive normal finite arguments (as the judgement's are: envelopes floored at 1e-9, ratios
// of them). |t| < 0.172, so the next term is below 2e-12 of the sum: far below what the
// transient reaches the gain and the display with (a float). log10Lanes gives the same bits lane
// by lane.
constexpr int kLogHighestTerm = 13;
// The lead (dB) at which the judgement is full, as a factor (a multiply, not a division, per
// sample).
constexpr double kInverseLeadRange = 1.0 / 10.5;

[[gnu::always_inline]] inline double log10Judged (double x) noexcept
{
    return qb::dsp::log10Series<kLogHighestTerm> (x);
}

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
            20.0 * log10Judged (std::max (s.fastEnvelope, 1.0e-9) / std::max (s.slowEnvelope, 1.0e-9)) - 1.5;

    double gate;
    if (s.fastEnvelope >= 0.001)
        gate = 1.0;
    else if (s.fastEnvelope <= 1.0e-4)
        gate = 0.0;
    else
    {
        const double q = (20.0 * log10Judged (s.fastEnvelope) + 80.0) / 20.0;
        gate = q * q * (3.0 - 2.0 * q);
    }

    const double h = std::clamp (lead * kInverseLeadRange, 0.0, 1.0) * gate;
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

/** Keeps the steps of U independent recursions in step with each other in the instruction
    stream (the compiler would otherwise emit one whole recursion after the other), so that
    their latencies overlap; no instruction. (Clang takes no 256-bit register operand outside an
    AVX function, so there the wide vectors go without.) */
template<typename V, std::size_t U>
[[gnu::always_inline]] inline void inStep ([[maybe_unused]] V (&v)[U]) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    static_assert (U == 1 || U == 2 || U == 4);
    if constexpr (sizeof (V) == 16 || QB_WIDE_X86_BUILTINS)
    {
        if constexpr (U == 2)
            asm("" : "+x"(v[0]), "+x"(v[1]));
        else if constexpr (U == 4)
            asm("" : "+x"(v[0]), "+x"(v[1]), "+x"(v[2]), "+x"(v[3]));
    }
#endif
}

/** log10Judged's arithmetic, lane by lane, for positive normal finite arguments (the same bits),
    of U vectors at once (each step taken for all of them in turn, so that their series'
    latencies overlap): the exponent is turned into a double by the 2^52 trick, which needs no
    64-bit conversion. The exponent's increment for a halved mantissa is taken in the integer
    bits before the conversion, and the bias comes off in one subtraction: the integers involved
    are exact in a double either way, so the sum is the same. */
template<typename V, std::size_t U>
[[gnu::always_inline]] inline void log10Lanes (const V (&x)[U], V (&out)[U]) noexcept
{
    using Bits = BitsOf<V>;
    using Unsigned = typename UnsignedLanes<sizeof (V)>::type;
    V t[U], t2[U], series[U], exponent[U];
    for (std::size_t u = 0; u < U; ++u)
    {
        const Bits bits = (Bits) x[u];
        const Bits biased = (Bits) ((Unsigned) bits >> 52); // the sign bit is clear
        const V raw = (V) ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
        const Bits high = raw > 1.4142135623730951;
        const V m = (V) (((Bits) (raw * 0.5) & high) | ((Bits) raw & ~high));
        const V exponentBits = (V) ((biased - high) | 0x4330000000000000LL);
        exponent[u] = exponentBits - (4503599627370496.0 + 1023.0);
        t[u] = (m - 1.0) / (m + 1.0);
        t2[u] = t[u] * t[u];
        series[u] = V{} + 1.0 / (double) kLogHighestTerm;
    }
    for (int k = kLogHighestTerm - 2; k >= 1; k -= 2)
    {
        for (std::size_t u = 0; u < U; ++u)
            series[u] = series[u] * t2[u] + 1.0 / (double) k;
        inStep (series);
    }
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double log10e = 0.43429448190325182765;
    for (std::size_t u = 0; u < U; ++u)
        out[u] = (exponent[u] * ln2 + 2.0 * t[u] * series[u]) * log10e;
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

/** The samples judgeLanes takes per step. */
constexpr int kJudgedTogether = 8;

/** The transient judgement (gainStep's lead and gate, clamped and multiplied) of `count` samples
    from their envelopes (interleaved, fast then slow), kJudgedTogether at once (count a multiple
    of that; the caller pads). A sample judges 0 unless its fast envelope
    leads the slow one by 1.18 (else the lead is at most -0.06 dB, clamped to 0) and is above
    -80 dB (else the gate is 0), so a group with no such sample takes no logarithm. In the other
    groups every lane takes the arithmetic of a judged one: where the fast envelope does not lead
    by 1.18 the floored ratio is at most 1.18 too and the lead clamps to 0, and at or below
    -80 dB the gate is 0 (the lead, of envelopes floored at 1e-9, stays finite); either way the
    product is 0, as gainStep's. The gate's logarithm is taken only for groups with a judged
    sample inside the -80 .. -60 dB ramp. */

template<typename V>
[[gnu::always_inline]] inline void judgeLanes (const double* envelopes, double* out, int count) noexcept
{
    // Two vectors per step (their logarithms' latencies overlap), so count is a multiple of
    // kJudgedTogether.
    using Bits = BitsOf<V>;
    constexpr int width = lm::kLanesOf<V>;
    constexpr auto U = (std::size_t) (kJudgedTogether / width);
    for (int i = 0; i < count; i += kJudgedTogether)
    {
        V f[U], s[U], h[U];
        int judged[U], anyJudged = 0;
        for (std::size_t u = 0; u < U; ++u)
        {
            V a, b;
            const double* e = envelopes + 2 * (i + (int) u * width);
            std::memcpy (&a, e, sizeof a);
            std::memcpy (&b, e + width, sizeof b);
            if constexpr (width == 2)
            {
                f[u] = __builtin_shufflevector (a, b, 0, 2);
                s[u] = __builtin_shufflevector (a, b, 1, 3);
            }
            else
            {
                // Samples 0 2 1 3 (one instruction each), put back in order with the result.
                f[u] = __builtin_shufflevector (a, b, 0, 4, 2, 6);
                s[u] = __builtin_shufflevector (a, b, 1, 5, 3, 7);
            }
            // s * 1.18 < f and 1e-4 < f at once.
            judged[u] = laneBits (largerOf (s[u] * 1.18, V{} + 1.0e-4) < f[u]);
            anyJudged |= judged[u];
            h[u] = V{};
        }
        if (anyJudged != 0)
        {
            V floorF[U], ratio[U], lead[U], gate[U];
            Bits full[U];
            int ramped = 0;
            for (std::size_t u = 0; u < U; ++u)
            {
                floorF[u] = largerOf (f[u], V{} + 1.0e-9);
                ratio[u] = floorF[u] / largerOf (s[u], V{} + 1.0e-9);
                full[u] = f[u] >= 0.001;
                gate[u] = lm::select (full[u], V{} + 1.0, V{});
                ramped |= judged[u] & ~laneBits (full[u]);
            }
            log10Lanes<V, U> (ratio, lead);
            if (ramped != 0)
            {
                V q[U];
                log10Lanes<V, U> (floorF, q);
                for (std::size_t u = 0; u < U; ++u)
                {
                    q[u] = (20.0 * q[u] + 80.0) / 20.0;
                    gate[u] = lm::select (full[u], gate[u],
                                          lm::select (f[u] > 1.0e-4, q[u] * q[u] * (3.0 - 2.0 * q[u]), V{}));
                }
            }
            // std::clamp (lead * kInverseLeadRange, 0, 1) for the finite leads here.
            for (std::size_t u = 0; u < U; ++u)
                h[u] = largerOf (smallerOf ((20.0 * lead[u] - 1.5) * kInverseLeadRange, V{} + 1.0), V{}) *
                       gate[u];
        }
        for (std::size_t u = 0; u < U; ++u)
        {
            if constexpr (width == 4)
                h[u] = __builtin_shufflevector (h[u], h[u], 0, 2, 1, 3);
            std::memcpy (out + i + (int) u * width, &h[u], sizeof h[u]);
        }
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

/** The held peak and the fast and slow envelopes (side by side in two lanes, which run gainStep's
    arithmetic each), one sample at a time from the block's magnitudes, as in gainStep; each
    sample's envelopes wait for the judgement, its held peak for the gain (`keepPeaks`). */
template<bool keepPeaks>
struct Detectors
{
    double p;
    double holdThreshold; // 0.9999 p
    lm::Lane envelopes;
    // The first sample at which the held peak may fall again, counted from the sample `base` of
    // the step (the countdown as an end index, so that a held sample costs one comparison with a
    // constant).
    int releaseFrom;
    const lm::Lane attack, release;
    const double peakRelease;
    const int holdLength;

    explicit Detectors (const DynamicsStage& s) noexcept
        : p (s.peak)
        , holdThreshold (0.9999 * s.peak)
        , envelopes{s.fastEnvelope, s.slowEnvelope}
        , releaseFrom (s.holdRemaining)
        , attack{s.fastAttack, s.slowAttack}
        , release{s.fastRelease, s.slowRelease}
        , peakRelease (s.peakRelease)
        , holdLength (s.holdLength)
    {
    }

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
        const lm::Lane xx = lm::splat<lm::Lane> (x);
        envelopes = xx + (envelopes - xx) * lm::select (envelopes < xx, attack, release);
        std::memcpy (block.blockEnvelopes + 2 * i, &envelopes, sizeof envelopes);
        if constexpr (keepPeaks)
            block.blockPeak[i] = p;
    }

    void storeInto (DynamicsStage& s) const noexcept
    {
        s.peak = p;
        s.fastEnvelope = envelopes[0];
        s.slowEnvelope = envelopes[1];
        s.holdRemaining = std::max (0, releaseFrom);
    }
};

/** The transient follower, one sample at a time from the judgement, as in gainStep. */
struct Follower
{
    double t;
    const double attack, release;

    /** Sample i; with `keepTransients` its state replaces its judgement (read only here). */
    template<bool keepTransients>
    [[gnu::always_inline]] void step (DynamicsStage& block, int i) noexcept
    {
        const double h = block.blockJudgement[i];
        t = h + (t - h) * (t < h ? attack : release);
        // A branch, not a select (the empty statement keeps the compiler from turning it into
        // one): the next step need not wait for the comparison, as the flush is rare or holds
        // for long stretches of silence.
        if (t < 1.0e-15)
        {
            t = 0.0;
#if defined(__x86_64__) && defined(__GNUC__)
            asm volatile("" : "+x"(t));
#endif
        }
        if constexpr (keepTransients)
            block.blockJudgement[i] = t;
    }
};

constexpr int kChunk = 64;
static_assert (kChunk % kJudgedTogether == 0 && DynamicsStage::kBlock % kChunk == 0);

/** The judgement of the chunk from `from` (padded with samples that judge 0 past count). */
template<typename V>
[[gnu::always_inline]] inline void judgeChunk (DynamicsStage& s, int from, int count) noexcept
{
    const int to = std::min (from + kChunk, count);
    const int padded = (to + kJudgedTogether - 1) / kJudgedTogether * kJudgedTogether;
    std::fill (s.blockEnvelopes + 2 * to, s.blockEnvelopes + 2 * padded, 0.0);
    judgeLanes<V> (s.blockEnvelopes + 2 * from, s.blockJudgement + from, padded - from);
}

/** The detectors over [from, to) (to - from a multiple of 4 unless `to` is the block's end),
    with `follow` the follower step by step beside them on the samples kChunk before. */
template<bool tracking, bool follow>
[[gnu::always_inline]] inline void detectAndFollow (DynamicsStage& s, Detectors<tracking>& d, Follower& f,
                                                    int from, int to) noexcept
{
    int i = from;
    for (; i + 4 <= to; i += 4)
    {
        d.step (s, i, 0);
        if constexpr (follow)
            f.step<tracking> (s, i - kChunk);
        d.step (s, i, 1);
        if constexpr (follow)
            f.step<tracking> (s, i + 1 - kChunk);
        d.step (s, i, 2);
        if constexpr (follow)
            f.step<tracking> (s, i + 2 - kChunk);
        d.step (s, i, 3);
        if constexpr (follow)
            f.step<tracking> (s, i + 3 - kChunk);
        d.releaseFrom -= 4;
    }
    for (; i < to; ++i)
    {
        d.step (s, i, 0);
        if constexpr (follow)
            f.step<tracking> (s, i - kChunk);
        --d.releaseFrom;
    }
}

/** The detectors, the judgement (in vectors V) and the transient follower over the block's
    magnitudes, in chunks of kChunk samples. The detectors and the follower are serial, so they
    run a chunk apart, step by step side by side (the detectors on chunk c, the follower on chunk
    c - 1, judged after its detection), and their latencies overlap; the judgement of a chunk
    (independent samples) runs between. `tracking` (not resting) keeps each sample's held peak
    and transient for the gain. */
template<typename V, bool tracking>
[[gnu::always_inline]] inline void detectJudgeFollow (DynamicsStage& s, int count) noexcept
{
    Detectors<tracking> d (s);
    Follower f{s.transient, s.transientAttack, s.transientRelease};
    detectAndFollow<tracking, false> (s, d, f, 0, std::min (kChunk, count));
    judgeChunk<V> (s, 0, count);
    int from = kChunk;
    for (; from < count; from += kChunk)
    {
        detectAndFollow<tracking, true> (s, d, f, from, std::min (from + kChunk, count));
        judgeChunk<V> (s, from, count);
    }
    // The rest of the chunk before the last, then the last.
    const int last = from - kChunk;
    for (int i = last > 0 ? count - kChunk : last; i < count; ++i)
        f.step<tracking> (s, i);
    d.storeInto (s);
    s.transient = f.t;
}

/** processBlock with the judgement in vectors V. */
template<typename V>
[[gnu::always_inline]] inline bool processLanes (DynamicsStage& s, const float* transientFrames,
                                                 const float* levelFrames, float* gainOut, int count) noexcept
{
    // 1. The larger of the channels' magnitudes per sample (independent samples).
    using Floats = std::conditional_t<sizeof (V) == 32, Float8, lm::Float4>;
    if (s.channels == 2)
        largerMagnitudes<Floats, true> (transientFrames, levelFrames, s.blockTransientMagnitude,
                                        s.blockLevelMagnitude, count);
    else
        largerMagnitudes<Floats, false> (transientFrames, levelFrames, s.blockTransientMagnitude,
                                         s.blockLevelMagnitude, count);

    // 2. The detectors, the judgement and the follower. While the amount or the switch rests at 0
    // the gain is 1 throughout and needs neither the held peaks nor the transients per sample;
    // the detectors and the follower still run (their state matters later, and for the display).
    const bool resting =
        s.amount.idle() && s.enable.idle() && (s.amount.current == 0.0 || s.enable.current == 0.0);
    if (resting)
    {
        detectJudgeFollow<V, false> (s, count);
        s.softenActive = false;
        s.lastGainDb = 0.0f;
        std::fill (gainOut, gainOut + count, 1.0f);
        return true;
    }

    // 3. The ramps and the gain per sample, from each sample's transient and held peak.
    detectJudgeFollow<V, true> (s, count);
    const double lastTransient = s.transient;
    for (int i = 0; i < count; ++i)
    {
        s.transient = s.blockJudgement[i];
        s.amount.next();
        s.enable.next();
        gainOut[i] = dynamicsGain (s, s.blockPeak[i]);
    }
    s.transient = lastTransient;
    return false;
}

bool processBaseline (DynamicsStage& s, const float* transientFrames, const float* levelFrames,
                      float* gainOut, int count) noexcept
{
    return processLanes<lm::Lane> (s, transientFrames, levelFrames, gainOut, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) bool processAvx2 (DynamicsStage& s, const float* transientFrames,
                                                    const float* levelFrames, float* gainOut,
                                                    int count) noexcept
{
    return processLanes<lm::Wide> (s, transientFrames, levelFrames, gainOut, count);
}
using Process = bool (*) (DynamicsStage&, const float*, const float*, float*, int) noexcept;
const Process chosenProcess = qb::dsp::hasAvx2() ? processAvx2 : processBaseline;
#else
const auto chosenProcess = processBaseline;
#endif
} // namespace

bool DynamicsStage::processBlock (const float* transientFrames, const float* levelFrames, float* gainOut,
                                  int count) noexcept
{
    return chosenProcess (*this, transientFrames, levelFrames, gainOut, count);
}

} // namespace qb::color
