#include "modules/color/AutoGainStage.h"

#include "foundation/dsp/Finite.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qb::color
{
namespace
{
// Times in seconds (at the host rate).
constexpr double kRampSeconds = 0.02;     // the on/off blend
constexpr double kUpdateSeconds = 0.02;   // between two gain targets
constexpr double kQuietHoldSeconds = 0.1; // of silence before the measurement pauses
constexpr double kLevelSeconds = 2.0;     // the loudness integration
constexpr double kGainSeconds = 0.4;      // the gain's glide to its target
constexpr double kWarmUpSeconds = 1.5;    // of faster adaptation after a re-arm
constexpr double kWarmLevelSeconds = 0.2; // the integration during it
constexpr double kWarmGainSeconds = 0.25; // the glide during it

// The matching gain stays within ±12 dB.
constexpr double kLowestGain = 0.251188643150958;
constexpr double kHighestGain = 3.981071705534972;

// An input sample's magnitude is limited to this before it is measured.
constexpr float kLargestInput = 1000000.0f;

int nint (double x) noexcept
{
    return (int) std::lround (x);
}

// A 48 kHz biquad carried to rate fs by the bilinear substitution
// z48^-1 = ((1 - r) + (1 + r) z^-1) / ((1 + r) + (1 - r) z^-1), r = fs / 48000.
AutoGainStage::Biquad convert (const double (&b)[3], const double (&a)[3], double fs) noexcept
{
    const double r = fs / 48000.0;
    const double al = 1.0 - r, be = 1.0 + r;
    const auto map = [al, be] (const double (&c)[3], double (&out)[3])
    {
        out[0] = c[0] * be * be + c[1] * al * be + c[2] * al * al;
        out[1] = 2.0 * al * be * c[0] + (al * al + be * be) * c[1] + 2.0 * al * be * c[2];
        out[2] = c[0] * al * al + c[1] * al * be + c[2] * be * be;
    };
    double nb[3], na[3];
    map (b, nb);
    map (a, na);

    AutoGainStage::Biquad q;
    q.b0 = nb[0] / na[0];
    q.b1 = nb[1] / na[0];
    q.b2 = nb[2] / na[0];
    q.a1 = na[1] / na[0];
    q.a2 = na[2] / na[0];
    return q;
}

using Measure = void (*) (const AutoGainStage::Biquad (&stages)[2], double (&z1)[2][4], double (&z2)[2][4],
                          const float* const (&inputs)[4], bool stereo, bool* quiet, double* referencePower,
                          double* processedPower, int count) noexcept;

namespace lm = qb::dsp::lanemath;
using F = lm::Float4;
using V = lm::Wide;

/** Four input values cleaned as clampedFiniteOrZero cleans them (|x| <= FLT_MAX holds exactly for
    a finite x; min (hi, max (lo, x)) is std::clamp (x, lo, hi)) and widened exactly. `wide` where
    the caller is compiled for AVX2: there GCC takes the x86 forms (the same values). */
template<bool wide>
[[gnu::always_inline]] inline V cleanedFour (F x) noexcept
{
    const F lo = lm::splat<F> (-kLargestInput), hi = lm::splat<F> (kLargestInput);
    const auto finite = lm::abs (x) <= lm::splat<F> (std::numeric_limits<float>::max());
#if QB_WIDE_X86_BUILTINS
    if constexpr (wide)
        return __builtin_ia32_cvtps2pd256 (
            lm::select (finite, __builtin_ia32_minps (hi, __builtin_ia32_maxps (lo, x)), F{}));
#endif
    return __builtin_convertvector(lm::select (finite, lm::min (hi, lm::max (lo, x)), F{}), V);
}

/** The two sections of one chain on the four lanes of `v` (one sample of every chain). */
struct Sections
{
    V s1[2], s2[2], b0[2], b1[2], b2[2], a1[2], a2[2];

    [[gnu::always_inline]] V run (V v) noexcept
    {
        for (int k = 0; k < 2; ++k)
        {
            const V y = b0[k] * v + s1[k];
            s1[k] = b1[k] * v - a1[k] * y + s2[k];
            s2[k] = b2[k] * v - a2[k] * y;
            v = y;
        }
        return v;
    }
};

/** The four values (reference left, reference right, processed left, processed right) of
    samples i .. i + 3 as four vectors, one per sample, from four vectors of one input each, and
    back. */
[[gnu::always_inline]] inline void transpose (V& a, V& b, V& c, V& d) noexcept
{
    const V t0 = __builtin_shufflevector (a, b, 0, 4, 2, 6), t1 = __builtin_shufflevector (a, b, 1, 5, 3, 7);
    const V t2 = __builtin_shufflevector (c, d, 0, 4, 2, 6), t3 = __builtin_shufflevector (c, d, 1, 5, 3, 7);
    a = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
    c = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
    d = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
}

/** measure() over `count` samples, one pass: per sample the four cleaned inputs as the lanes of
    one vector (the right ones 0 with one channel) through the two sections; four samples per
    step, whose silence tests and powers are taken with each input as a vector of its four
    samples. Lane by lane the same operations as one chain at a time: each sum of squares adds
    the same two products (the right ones +0 with one channel), the silence test r s < 1e-10 is
    s < 1e-10 / r exactly (r = 1/2 or 1 scales without rounding above the subnormals, far below
    the threshold). */
template<bool wide, bool stereo>
[[gnu::always_inline]] inline void measureLoop (const AutoGainStage::Biquad (&stages)[2], double (&z1)[2][4],
                                                double (&z2)[2][4], const float* const (&inputs)[4],
                                                bool* quiet, double* referencePower, double* processedPower,
                                                int count) noexcept
{
    constexpr double r = stereo ? 0.5 : 1.0;
    const V quietBelow = lm::splat<V> (1.0e-10 / r);
    // Coefficients and pointers in locals: the stores below could otherwise alias them.
    Sections sections;
    for (int k = 0; k < 2; ++k)
    {
        __builtin_memcpy (&sections.s1[k], z1[k], sizeof (V));
        __builtin_memcpy (&sections.s2[k], z2[k], sizeof (V));
        sections.b0[k] = lm::splat<V> (stages[k].b0);
        sections.b1[k] = lm::splat<V> (stages[k].b1);
        sections.b2[k] = lm::splat<V> (stages[k].b2);
        sections.a1[k] = lm::splat<V> (stages[k].a1);
        sections.a2[k] = lm::splat<V> (stages[k].a2);
    }
    const float *in0 = inputs[0], *in1 = inputs[1], *in2 = inputs[2], *in3 = inputs[3];
    const auto load = [] (const float* p)
    {
        F x;
        __builtin_memcpy (&x, p, sizeof (x));
        return cleanedFour<wide> (x);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        V a = load (in0 + i), b = stereo ? load (in1 + i) : V{}, c = load (in2 + i),
          d = stereo ? load (in3 + i) : V{};
        const auto silent = (a * a + b * b < quietBelow) & (c * c + d * d < quietBelow);
#if QB_WIDE_X86_BUILTINS
        if constexpr (wide)
        {
            const unsigned bits = (unsigned) __builtin_ia32_movmskpd256 ((V) silent);
            const std::uint32_t bytes = (bits * 0x00204081u) & 0x01010101u; // bit k to byte k
            __builtin_memcpy (quiet + i, &bytes, sizeof (bytes));
        }
        else
#endif
            for (int k = 0; k < 4; ++k)
                quiet[i + k] = silent[k] != 0;

        transpose (a, b, c, d);
        a = sections.run (a);
        b = sections.run (b);
        c = sections.run (c);
        d = sections.run (d);
        a *= a;
        b *= b;
        c *= c;
        d *= d;
        transpose (a, b, c, d);
        const V reference = r * (a + b), processed = r * (c + d);
        __builtin_memcpy (referencePower + i, &reference, sizeof (V));
        __builtin_memcpy (processedPower + i, &processed, sizeof (V));
    }
    for (; i < count; ++i)
    {
        const F x = stereo ? F{in0[i], in1[i], in2[i], in3[i]} : F{in0[i], 0.0f, in2[i], 0.0f};
        const V w = cleanedFour<wide> (x);
        const V inputSquares = w * w;
        const V level = inputSquares + __builtin_shufflevector (inputSquares, inputSquares, 1, 0, 3, 2);
        quiet[i] = level[0] < quietBelow[0] && level[2] < quietBelow[0];
        const V v = sections.run (w);
        const V squares = v * v;
        const V power = r * (squares + __builtin_shufflevector (squares, squares, 1, 0, 3, 2));
        referencePower[i] = power[0];
        processedPower[i] = power[2];
    }
    for (int k = 0; k < 2; ++k)
    {
        __builtin_memcpy (z1[k], &sections.s1[k], sizeof (V));
        __builtin_memcpy (z2[k], &sections.s2[k], sizeof (V));
    }
}

void measureBaseline (const AutoGainStage::Biquad (&stages)[2], double (&z1)[2][4], double (&z2)[2][4],
                      const float* const (&inputs)[4], bool stereo, bool* quiet, double* referencePower,
                      double* processedPower, int count) noexcept
{
    if (stereo)
        measureLoop<false, true> (stages, z1, z2, inputs, quiet, referencePower, processedPower, count);
    else
        measureLoop<false, false> (stages, z1, z2, inputs, quiet, referencePower, processedPower, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void measureAvx2 (const AutoGainStage::Biquad (&stages)[2],
                                                    double (&z1)[2][4], double (&z2)[2][4],
                                                    const float* const (&inputs)[4], bool stereo, bool* quiet,
                                                    double* referencePower, double* processedPower,
                                                    int count) noexcept
{
    if (stereo)
        measureLoop<true, true> (stages, z1, z2, inputs, quiet, referencePower, processedPower, count);
    else
        measureLoop<true, false> (stages, z1, z2, inputs, quiet, referencePower, processedPower, count);
}
const Measure measurePass = qb::dsp::hasAvx2() ? measureAvx2 : measureBaseline;
#else
const Measure measurePass = measureBaseline;
#endif
} // namespace

void AutoGainStage::prepare (double sampleRate, int numChannels) noexcept
{
    const double fs = (std::isfinite (sampleRate) && sampleRate >= 32000.0 && sampleRate <= 192000.0)
                          ? sampleRate
                          : 48000.0;
    static constexpr double b1[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
    static constexpr double a1[3] = {1.0, -1.69065929318241, 0.73248077421585};
    static constexpr double b2[3] = {1.0, -2.0, 1.0};
    static constexpr double a2[3] = {1.0, -1.99004745483398, 0.99007225036621};

    weighting[0] = convert (b1, a1, fs);
    weighting[1] = convert (b2, a2, fs);

    channels = numChannels == 1 ? 1 : 2;
    rampLength = std::max (nint (kRampSeconds * fs), 1);
    updatePeriod = std::max (nint (kUpdateSeconds * fs), 1);
    quietHold = std::max (nint (kQuietHoldSeconds * fs), 1);
    levelCoeff = 1.0 - std::exp (-1.0 / (kLevelSeconds * fs));
    gainCoeff = 1.0 - std::exp (-1.0 / (kGainSeconds * fs));
    warmUpLength = std::max (nint (kWarmUpSeconds * fs), 1);
    warmLevelCoeff = 1.0 - std::exp (-1.0 / (kWarmLevelSeconds * fs));
    warmGainCoeff = 1.0 - std::exp (-1.0 / (kWarmGainSeconds * fs));
    reset();
}

void AutoGainStage::reset() noexcept
{
    for (int k = 0; k < 2; ++k)
        for (int lane = 0; lane < 4; ++lane)
            z1[k][lane] = z2[k][lane] = 0.0;
    referencePower = processedPower = 0.0;
    quietCount = 0;
    rampRemaining = 0;
    amount = amountTarget = amountStep = 0.0;
    warmUpRemaining = 0;
    gain = targetGain = 1.0;
    updateRemaining = updatePeriod;
    lastGain = 1.0f;
}

void AutoGainStage::switchOn (bool on) noexcept
{
    amountTarget = on ? 1.0 : 0.0;
    rampRemaining = rampLength;
    amountStep = (amountTarget - amount) / (double) rampLength;
}

float AutoGainStage::nextGain (float referenceLeft, float referenceRight, float processedLeft,
                               float processedRight) noexcept
{
    measure (&referenceLeft, &referenceRight, &processedLeft, &processedRight, 1);
    return nextMeasuredGain (0);
}

void AutoGainStage::measure (const float* referenceLeft, const float* referenceRight,
                             const float* processedLeft, const float* processedRight, int count) noexcept
{
    const bool stereo = channels == 2;
    const float* const inputs[4] = {referenceLeft, stereo ? referenceRight : referenceLeft, processedLeft,
                                    stereo ? processedRight : processedLeft};
    measurePass (weighting, z1, z2, inputs, stereo, measuredQuiet, measuredReferencePower,
                 measuredProcessedPower, count);
}

float AutoGainStage::nextMeasuredGain (int index) noexcept
{
    quietCount = measuredQuiet[index] ? std::min (quietCount + 1, quietHold) : 0;

    if (quietCount < quietHold)
    {
        const double pRef = measuredReferencePower[index];
        const double pProc = measuredProcessedPower[index];

        double lc = levelCoeff, gc = gainCoeff;
        if (warmUpRemaining > 0)
        {
            lc = warmLevelCoeff;
            gc = warmGainCoeff;
            --warmUpRemaining;
        }

        referencePower += (pRef - referencePower) * lc;
        processedPower += (pProc - processedPower) * lc;

        if (updateRemaining-- <= 1)
        {
            updateRemaining = updatePeriod;
            if (referencePower > 1.0e-8 && processedPower > 1.0e-12)
                targetGain =
                    std::clamp (std::sqrt (referencePower / processedPower), kLowestGain, kHighestGain);
        }

        gain += (targetGain - gain) * gc;
    }

    if (rampRemaining > 0)
    {
        amount += amountStep;
        if (--rampRemaining == 0)
            amount = amountTarget;
    }

    if (amount == 0.0)
    {
        lastGain = 1.0f;
        return 1.0f;
    }

    lastGain = (float) (1.0 + amount * (gain - 1.0));
    return lastGain;
}

bool AutoGainStage::measuredGains (float* gains, int count) noexcept
{
    // Any quiet sample in the batch, eight flags per step.
    std::uint64_t quietFlags = 0;
    int q = 0;
    for (; q + 8 <= count; q += 8)
    {
        std::uint64_t eight;
        __builtin_memcpy (&eight, measuredQuiet + q, sizeof (eight));
        quietFlags |= eight;
    }
    for (; q < count; ++q)
        quietFlags |= measuredQuiet[q] ? 1u : 0u;
    if (quietFlags == 0 && rampRemaining == 0)
        return steadyGains (gains, count);

    // nextMeasuredGain for samples 0..count-1 in order, the state in locals.
    int quiet = quietCount, warmUp = warmUpRemaining, update = updateRemaining, ramp = rampRemaining;
    double reference = referencePower, processed = processedPower, g = gain, target = targetGain, a = amount;
    bool unity = true;
    for (int i = 0; i < count; ++i)
    {
        quiet = measuredQuiet[i] ? std::min (quiet + 1, quietHold) : 0;
        if (quiet < quietHold)
        {
            double lc = levelCoeff, gc = gainCoeff;
            if (warmUp > 0)
            {
                lc = warmLevelCoeff;
                gc = warmGainCoeff;
                --warmUp;
            }
            reference += (measuredReferencePower[i] - reference) * lc;
            processed += (measuredProcessedPower[i] - processed) * lc;
            if (update-- <= 1)
            {
                update = updatePeriod;
                if (reference > 1.0e-8 && processed > 1.0e-12)
                    target = std::clamp (std::sqrt (reference / processed), kLowestGain, kHighestGain);
            }
            g += (target - g) * gc;
        }
        if (ramp > 0)
        {
            a += amountStep;
            if (--ramp == 0)
                a = amountTarget;
        }
        const float out = a == 0.0 ? 1.0f : (float) (1.0 + a * (g - 1.0));
        gains[i] = out;
        unity = unity && out == 1.0f;
    }
    quietCount = quiet;
    warmUpRemaining = warmUp;
    updateRemaining = update;
    rampRemaining = ramp;
    referencePower = reference;
    processedPower = processed;
    gain = g;
    targetGain = target;
    amount = a;
    if (count > 0)
        lastGain = gains[count - 1];
    return unity;
}

bool AutoGainStage::steadyGains (float* gains, int count) noexcept
{
    // No sample is quiet (the quiet count ends at 0) and the blend holds: the loop above in runs
    // between two target updates and the warm-up's end, whose coefficients and target hold, with
    // the same arithmetic per sample; the gains follow from the gain track.
    double reference = referencePower, processed = processedPower, g = gain, target = targetGain;
    const bool blended = amount != 0.0;
    int i = 0;
    while (i < count)
    {
        const bool warm = warmUpRemaining > 0;
        const double lc = warm ? warmLevelCoeff : levelCoeff, gc = warm ? warmGainCoeff : gainCoeff;
        int run = std::min (count - i, updateRemaining - 1);
        if (warm)
            run = std::min (run, warmUpRemaining);
        const int end = i + run;
        if (blended)
            for (; i < end; ++i)
            {
                reference += (measuredReferencePower[i] - reference) * lc;
                processed += (measuredProcessedPower[i] - processed) * lc;
                g += (target - g) * gc;
                gainTrack[i] = g;
            }
        else
            for (; i < end; ++i)
            {
                reference += (measuredReferencePower[i] - reference) * lc;
                processed += (measuredProcessedPower[i] - processed) * lc;
                g += (target - g) * gc;
            }
        updateRemaining -= run;
        if (warm)
            warmUpRemaining -= run;
        if (i == count)
            break;
        if (updateRemaining > 1)
            continue; // the warm-up ended here

        // Sample i updates the target.
        const bool warmHere = warmUpRemaining > 0;
        const double lcHere = warmHere ? warmLevelCoeff : levelCoeff;
        const double gcHere = warmHere ? warmGainCoeff : gainCoeff;
        if (warmHere)
            --warmUpRemaining;
        reference += (measuredReferencePower[i] - reference) * lcHere;
        processed += (measuredProcessedPower[i] - processed) * lcHere;
        updateRemaining = updatePeriod;
        if (reference > 1.0e-8 && processed > 1.0e-12)
            target = std::clamp (std::sqrt (reference / processed), kLowestGain, kHighestGain);
        g += (target - g) * gcHere;
        gainTrack[i] = g;
        ++i;
    }
    if (count > 0)
        quietCount = 0;
    referencePower = reference;
    processedPower = processed;
    gain = g;
    targetGain = target;

    bool unity = true;
    if (blended)
    {
        const double a = amount;
        for (int k = 0; k < count; ++k)
        {
            const float out = (float) (1.0 + a * (gainTrack[k] - 1.0));
            gains[k] = out;
            unity &= out == 1.0f;
        }
    }
    else
        std::fill (gains, gains + count, 1.0f);
    if (count > 0)
        lastGain = gains[count - 1];
    return unity;
}

} // namespace qb::color
