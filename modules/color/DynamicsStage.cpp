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
using qb::dsp::lanemath::BitsOf;

/** log10Inline's arithmetic, lane by lane, for positive normal finite arguments (the same bits):
    the exponent is turned into a double by the 2^52 trick, which needs no 64-bit conversion. */
template<typename V>
[[gnu::always_inline]] inline V log10Lanes (V x) noexcept
{
    using Bits = BitsOf<V>;
    const Bits bits = (Bits) x;
    const Bits biased = (bits >> 52) & 0x7ff;
    const V raw = (V) ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const Bits high = raw > 1.4142135623730951;
    const V m = (V) (((Bits) (raw * 0.5) & high) | ((Bits) raw & ~high));
    const V exponentBits = (V) (biased | 0x4330000000000000LL);
    const V exponent = (exponentBits - 4503599627370496.0 - 1023.0) + (V) ((Bits) (V{} + 1.0) & high);
    const V t = (m - 1.0) / (m + 1.0);
    const V t2 = t * t;
    V series = V{} + 1.0 / 21.0;
    for (int k = 19; k >= 1; k -= 2)
        series = series * t2 + 1.0 / (double) k;
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double log10e = 0.43429448190325182765;
    return (exponent * ln2 + 2.0 * t * series) * log10e;
}

template<typename V>
[[gnu::always_inline]] inline V selectLanes (BitsOf<V> m, V whenTrue, V whenFalse) noexcept
{
    using Bits = BitsOf<V>;
    return (V) (((Bits) whenTrue & m) | ((Bits) whenFalse & ~m));
}

template<typename V>
[[gnu::always_inline]] inline bool anyLane (BitsOf<V> m) noexcept
{
    for (size_t i = 0; i < sizeof (V) / sizeof (double); ++i)
        if (m[i] != 0)
            return true;
    return false;
}

/** The transient judgement (gainStep's lead and gate, clamped and multiplied) of `count` samples
    from their envelopes, as many at once as a vector V holds (count a multiple of that; the
    caller pads). A group in which no fast envelope leads its slow one by 1.18 judges 0 without
    any logarithm (the lead is then -1.5 dB, clamped to 0), and the gate's logarithm is taken
    only for groups with a fast envelope inside its -80 .. -60 dB ramp. */
template<typename V>
[[gnu::always_inline]] inline void judgeLanes (const double* fast, const double* slow, double* out,
                                               int count) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    for (int i = 0; i < count; i += width)
    {
        V f, s;
        std::memcpy (&f, fast + i, sizeof f);
        std::memcpy (&s, slow + i, sizeof s);
        const auto leads = s * 1.18 < f;
        V h{};
        if (anyLane<V> (leads))
        {
            const V floorF = selectLanes<V> (f < 1.0e-9, V{} + 1.0e-9, f);
            const V floorS = selectLanes<V> (s < 1.0e-9, V{} + 1.0e-9, s);
            const V lead = selectLanes<V> (leads, 20.0 * log10Lanes (floorF / floorS) - 1.5, V{} - 1.5);
            V gate = selectLanes<V> (f >= 0.001, V{} + 1.0, V{});
            const auto ramp = (f < 0.001) & (f > 1.0e-4);
            if (anyLane<V> (ramp))
            {
                const V q = (20.0 * log10Lanes (floorF) + 80.0) / 20.0;
                gate = selectLanes<V> (ramp, q * q * (3.0 - 2.0 * q), gate);
            }
            const V scaled = lead / 10.5;
            const V clamped =
                selectLanes<V> (scaled < 0.0, V{}, selectLanes<V> (1.0 < scaled, V{} + 1.0, scaled));
            h = clamped * gate;
        }
        std::memcpy (out + i, &h, sizeof h);
    }
}

/** magnitude of every frame's left sample, or the larger of its two with `stereo`, as in
    gainStep: two frames per step (the maximum and the widening are exact in float). */
void largerMagnitudes (const float* frames, double* out, int count, bool stereo) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using Float4 = lm::Float4;
    const Float4 largest = lm::splat<Float4> (std::numeric_limits<float>::max());
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        Float4 v;
        std::memcpy (&v, frames + 2 * i, sizeof v);
        const Float4 a = lm::abs (lm::select (lm::abs (v) <= largest, v, Float4{}));
        const Float4 m = stereo ? lm::max (a, __builtin_shufflevector (a, a, 1, 0, 3, 2)) : a;
        const lm::Lane pair = __builtin_convertvector(__builtin_shufflevector (m, m, 0, 2), lm::Lane);
        std::memcpy (out + i, &pair, sizeof pair);
    }
    for (; i < count; ++i)
        out[i] = stereo ? std::max (magnitude (frames[2 * i]), magnitude (frames[2 * i + 1]))
                        : magnitude (frames[2 * i]);
}

void judgeBaseline (const double* fast, const double* slow, double* out, int count) noexcept
{
    judgeLanes<qb::dsp::lanemath::Lane> (fast, slow, out, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void judgeAvx2 (const double* fast, const double* slow, double* out,
                                                  int count) noexcept
{
    judgeLanes<qb::dsp::lanemath::Wide> (fast, slow, out, count);
}
using Judge = void (*) (const double*, const double*, double*, int) noexcept;
const Judge judge = qb::dsp::hasAvx2() ? judgeAvx2 : judgeBaseline;
#else
const auto judge = judgeBaseline;
#endif
} // namespace

void DynamicsStage::processBlock (const float* transientFrames, const float* levelFrames, float* gainOut,
                                  int count) noexcept
{
    // 1. The larger of the channels' magnitudes per sample (independent samples, four values at
    // a time), then the held peak and the fast and slow envelopes (serial). The magnitudes wait
    // where the envelopes go.
    const bool stereo = channels == 2;
    largerMagnitudes (transientFrames, blockFast, count, stereo);
    largerMagnitudes (levelFrames, blockSlow, count, stereo);
    {
        double p = peak, fast = fastEnvelope, slow = slowEnvelope;
        int hold = holdRemaining;
        for (int i = 0; i < count; ++i)
        {
            const double x = blockFast[i];
            const double y = blockSlow[i];
            if (y >= 0.9999 * p)
            {
                hold = holdLength;
                p = std::max (p, y);
            }
            else if (hold <= 0)
            {
                p = std::max (p * peakRelease, y);
            }
            else
            {
                --hold;
            }
            fast = x + (fast - x) * (fast < x ? fastAttack : fastRelease);
            slow = x + (slow - x) * (slow < x ? slowAttack : slowRelease);
            blockFast[i] = fast;
            blockSlow[i] = slow;
            blockPeak[i] = p;
        }
        peak = p;
        fastEnvelope = fast;
        slowEnvelope = slow;
        holdRemaining = hold;
    }

    // 2. The transient judgement with its logarithms, every sample independent (padded to whole
    // vectors with samples that judge 0).
    const int padded = (count + 3) & ~3;
    for (int i = count; i < padded; ++i)
        blockFast[i] = blockSlow[i] = 0.0;
    judge (blockFast, blockSlow, blockJudgement, padded);

    // 3. The transient follower (serial). While the amount or the switch rests at 0 the gain is
    // 1 throughout and only the follower runs (its state still matters later, and for the
    // display).
    const bool resting = amount.idle() && enable.idle() && (amount.current == 0.0 || enable.current == 0.0);
    if (resting)
    {
        double t = transient;
        for (int i = 0; i < count; ++i)
        {
            const double h = blockJudgement[i];
            t = h + (t - h) * (t < h ? transientAttack : transientRelease);
            if (t < 1.0e-15)
                t = 0.0;
        }
        transient = t;
        softenActive = false;
        lastGainDb = 0.0f;
        std::fill (gainOut, gainOut + count, 1.0f);
        return;
    }

    // 4. Otherwise the follower, the ramps and the gain per sample.
    for (int i = 0; i < count; ++i)
    {
        const double h = blockJudgement[i];
        transient = h + (transient - h) * (transient < h ? transientAttack : transientRelease);
        if (transient < 1.0e-15)
            transient = 0.0;

        amount.next();
        enable.next();
        gainOut[i] = dynamicsGain (*this, blockPeak[i]);
    }
}

} // namespace qb::color
