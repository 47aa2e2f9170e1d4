/*
 * Filters up to four channels through second-order high-pass or low-pass stages, with an optional
 * first-order tilt between the second and third. ToneStage::set chooses targets for the cutoff and
 * for the filtered share, step moves both ramps by one sample, and process or processFourChain
 * runs the audio with the values reached so far. The coefficients follow the cutoff ramp, while
 * the blend gains are refreshed just before use, when amount has changed.
 */
#include "modules/delay/ToneStage.h"

// The 256-bit form below is only ever inlined into its AVX2 entry point, so the ABI of a 256-bit
// argument without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/VectorMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace qbdelay_m2
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;

using Lane = ToneStage::Lane;
using qb::dsp::lanemath::Wide;

#if defined(__x86_64__) && defined(__GNUC__)
// Read once at load time; the audio thread only reads the flag.
const bool wideLanes = qb::dsp::hasAvx2();
#endif
} // namespace

/** The chain over four signals: two Lanes everywhere, one Wide where the processor has it, the
    same operations per signal in the same order (no fused multiply-add), so the two give the
    same bits. */
struct ToneKernel
{
    // Copying through memcpy asks for no alignment, so `first` may point at any pair inside an
    // array of four.
    template<typename V>
    [[gnu::always_inline]] static V load (const double* p) noexcept
    {
        V v;
        __builtin_memcpy (&v, p, sizeof (v));
        return v;
    }

    template<typename V>
    [[gnu::always_inline]] static void store (double* p, V v) noexcept
    {
        __builtin_memcpy (p, &v, sizeof (v));
    }

    // The same difference equation as TiltStage::process, for the channels from `first` on. The
    // history is read before the two stores overwrite it.
    template<typename V>
    [[gnu::always_inline]] static V tilted (TiltStage& tilt, V x, int first) noexcept
    {
        const auto b0 = qb::dsp::lanemath::splat<V> (tilt.b0);
        const auto b1 = qb::dsp::lanemath::splat<V> (tilt.b1);
        const auto a1 = qb::dsp::lanemath::splat<V> (tilt.a1);
        const auto y = b0 * x + b1 * load<V> (tilt.x1 + first) - a1 * load<V> (tilt.y1 + first);
        store (tilt.x1 + first, x);
        store (tilt.y1 + first, y);
        return y;
    }

    // A Lane holds two doubles, giving passes at 0 and 2; a Wide holds four and needs one pass.
    // Channels never mix, so each pass can run the whole chain.
    template<typename V>
    [[gnu::always_inline]] static void chain (ToneStage* const (&stages)[4], TiltStage* tilt,
                                              double* values) noexcept
    {
        constexpr int lanes = (int) (sizeof (V) / sizeof (double));
        for (int first = 0; first < 4; first += lanes)
        {
            auto x = load<V> (values + first);
            x = stages[0]->runLanes (x, first);
            x = stages[1]->runLanes (x, first);
            if (tilt != nullptr)
                x = tilted (*tilt, x, first);
            x = stages[2]->runLanes (x, first);
            x = stages[3]->runLanes (x, first);
            store (values + first, x);
        }
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // Only this function is built for AVX2, so it may be entered only after the wideLanes check.
    __attribute__ ((target ("avx2"))) static void chainWide (ToneStage* const (&stages)[4], TiltStage* tilt,
                                                             double* values) noexcept
    {
        chain<Wide> (stages, tilt, values);
    }
#endif
};

void ToneStage::processFourChain (ToneStage* const (&stages)[4], TiltStage* tilt, double* values) noexcept
{
    // Brings the blend gains up to date once per stage, ahead of the vector loop, as process does
    // for a single channel.
    for (auto* stage : stages)
        if (stage->amount != stage->lastAmount)
            stage->takeAmount (stage->amount);
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideLanes)
    {
        ToneKernel::chainWide (stages, tilt, values);
        return;
    }
#endif
    ToneKernel::chain<Lane> (stages, tilt, values);
}

void ToneStage::set (double hz, double sampleRate, std::uint64_t rampSamples, bool immediate) noexcept
{
    const bool on = hz > 0.0;
    // When switched off, the cutoff heads for the edge of the band as the filtered share fades: 20
    // Hz for a high pass, and for a low pass 17640 Hz at a rate of 44100 or 20000 Hz at 96000.
    auto f = on ? hz : (highPass ? 20.0 : std::min (0.4 * sampleRate, 20000.0));
    // Staying below half the sample rate keeps the tangent in updateCoefficients finite and
    // positive.
    f = std::clamp (f, 1.0, 0.49 * sampleRate);
    // Repeated calls with the same frequency skip the logarithm and compare equal to logTarget, so
    // a running ramp is not restarted.
    if (f != lastHz)
    {
        lastHz = f;
        lastLogHz = std::log (f);
    }
    const double target = on ? 1.0 : 0.0;
    const auto steps = (double) std::max<std::uint64_t> (rampSamples, 1);

    if (immediate)
    {
        logCutoff = logTarget = lastLogHz;
        logRemaining = 0;
        amount = amountTarget = target;
        amountRemaining = 0;
        // step recomputes coefficients only during a cutoff ramp, and there is none after a jump.
        updateCoefficients (sampleRate);
        return;
    }

    // The ramp runs in the logarithm, so going from 100 to 400 Hz passes 200 Hz halfway. It starts
    // at the cutoff reached so far, even in mid-ramp.
    if (lastLogHz != logTarget)
    {
        logTarget = lastLogHz;
        logStep = (lastLogHz - logCutoff) / steps;
        logRemaining = (std::uint64_t) steps;
    }
    if (target != amountTarget)
    {
        amountTarget = target;
        amountStep = (target - amount) / steps;
        amountRemaining = (std::uint64_t) steps;
    }
}

void ToneStage::step (double sampleRate) noexcept
{
    if (logRemaining > 0)
    {
        --logRemaining;
        // The last step takes the target itself, dropping the rounding error the additions
        // gathered.
        logCutoff = logRemaining == 0 ? logTarget : logCutoff + logStep;
        updateCoefficients (sampleRate);
    }
    if (amountRemaining > 0)
    {
        --amountRemaining;
        amount = amountRemaining == 0 ? amountTarget : amount + amountStep;
    }
}

void ToneStage::updateCoefficients (double sampleRate) noexcept
{
    const auto f = std::exp (logCutoff);
    // The tangent is the bilinear transform's frequency warping, and the damping of sqrt (2) gives
    // a Butterworth response. At a quarter of the sample rate g is 1 and k is 1 / (2 + sqrt (2)),
    // about 0.293.
    const auto g = std::tan (kPi * f / sampleRate);
    const auto r = std::sqrt (2.0);
    const auto k = 1.0 / (1.0 + r * g + g * g);
    const auto b = std::sqrt (2.0 * g) * k;
    const auto splat = [] (double x) { return Four{{x, x, x, x}}; };
    a11 = splat ((1.0 - r * g - g * g) * k);
    a12 = splat (-2.0 * g * k);
    a21 = splat (2.0 * g * k);
    a22 = splat ((1.0 + r * g - g * g) * k);
    b1 = splat (b);
    b2 = splat (g * b);
    // Both types share the state update above; only the output weights differ.
    if (highPass)
    {
        c1 = splat ((-r - g) * b);
        c2 = splat (-b);
        d = splat (k);
    }
    else
    {
        c1 = splat (g * b);
        c2 = splat (b * (1.0 + r * g));
        d = splat (g * g * k);
    }
}

void ToneStage::takeAmount (double a) noexcept
{
    lastAmount = a;
    // The filter gets sqrt (a) on its input and again on its output, a in total: a = 0.25 gives
    // 0.5 twice and a dry share of 0.75. The clamp keeps a ramp's rounding from giving sqrt a
    // negative number.
    const auto q = std::sqrt (std::clamp (a, 0.0, 1.0));
    const auto dry = 1.0 - a;
    sqrtAmount = Four{{q, q, q, q}};
    dryShare = Four{{dry, dry, dry, dry}};
}

double ToneStage::process (double x, int channel) noexcept
{
    if (amount != lastAmount)
        takeAmount (amount);
    const auto q = sqrtAmount.v[0];
    const auto t = q * x;
    // Both states are read first, because each new state and the output need the old pair.
    const auto old1 = s1.v[channel];
    const auto old2 = s2.v[channel];
    s1.v[channel] = b1.v[0] * t + a11.v[0] * old1 + a12.v[0] * old2;
    s2.v[channel] = b2.v[0] * t + a21.v[0] * old1 + a22.v[0] * old2;
    return dryShare.v[0] * x + q * (d.v[0] * t + c1.v[0] * old1 + c2.v[0] * old2);
}

void ToneStage::reset() noexcept
{
    // Clears the signal memory only; ramps and coefficients stay as they are.
    s1 = s2 = Four{};
}

double ToneStage::cutoffHz() const noexcept
{
    // The cutoff reached so far, not the ramp's target.
    return std::exp (logCutoff);
}

//==============================================================================
void TiltStage::setCoefficients (double tiltDb, double sampleRate) noexcept
{
    // G is at most 1, so the tilt only attenuates. At +6 dB the lows drop by 6 dB and the highs
    // stay; at -6 dB the highs drop instead. Around fc the loss is half the amount, and at 0 dB b0
    // is 1 and b1 equals a1, which passes the signal through.
    const auto G = qb::dsp::dbToGain (-std::abs (tiltDb));
    const auto fc = std::min (0.45 * sampleRate, 1000.0);
    const auto w = std::tan (kPi * fc / sampleRate);
    const auto lo = w / std::sqrt (G);
    const auto hi = std::sqrt (G) * w;
    const bool positive = tiltDb > 0.0;
    const auto m = positive ? lo : hi;
    const auto n = positive ? hi : lo;
    const auto gain = positive ? 1.0 : G;
    b0 = gain * (n + 1.0) / (1.0 + m);
    b1 = gain * (n - 1.0) / (1.0 + m);
    a1 = (m - 1.0) / (1.0 + m);
}

double TiltStage::process (double x, int channel) noexcept
{
    const auto y = b0 * x + b1 * x1[channel] - a1 * y1[channel];
    x1[channel] = x;
    y1[channel] = y;
    return y;
}

void TiltStage::reset() noexcept
{
    for (int channel = 0; channel < 4; ++channel)
        x1[channel] = y1[channel] = 0.0;
}

} // namespace qbdelay_m2
