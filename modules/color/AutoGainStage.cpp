#include "modules/color/AutoGainStage.h"

#include "foundation/dsp/Finite.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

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

/** measure() over `count` samples, one pass: per sample the four cleaned inputs as the lanes of
    one vector (the right ones 0 with one channel), the silence test, the two sections and the
    two powers. Lane by lane the same operations as one chain at a time: the clean is
    clampedFiniteOrZero (x - x == 0 holds exactly for a finite x; lanemath's min (hi, max (lo, x))
    is std::clamp (x, lo, hi)), and each sum of squares adds the same two products (a + b ==
    b + a exactly). */
template<typename V>
[[gnu::always_inline]] inline void measureLoop (const AutoGainStage::Biquad (&stages)[2], double (&z1)[2][4],
                                                double (&z2)[2][4], const float* const (&inputs)[4],
                                                bool stereo, bool* quiet, double* referencePower,
                                                double* processedPower, int count) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using F = lm::Float4;
    const F lo = lm::splat<F> (-kLargestInput), hi = lm::splat<F> (kLargestInput);
    const double r = stereo ? 0.5 : 1.0;
    const auto pairSums = [r] (V v)
    {
        const V squares = v * v;
        return r * (squares + __builtin_shufflevector (squares, squares, 1, 0, 3, 2));
    };
    // Coefficients and pointers in locals: the stores below could otherwise alias them.
    V s1[2], s2[2], b0[2], b1[2], b2[2], a1[2], a2[2];
    for (int k = 0; k < 2; ++k)
    {
        __builtin_memcpy (&s1[k], z1[k], sizeof (V));
        __builtin_memcpy (&s2[k], z2[k], sizeof (V));
        b0[k] = lm::splat<V> (stages[k].b0);
        b1[k] = lm::splat<V> (stages[k].b1);
        b2[k] = lm::splat<V> (stages[k].b2);
        a1[k] = lm::splat<V> (stages[k].a1);
        a2[k] = lm::splat<V> (stages[k].a2);
    }
    const float *in0 = inputs[0], *in1 = inputs[1], *in2 = inputs[2], *in3 = inputs[3];
    for (int i = 0; i < count; ++i)
    {
        const F x = stereo ? F{in0[i], in1[i], in2[i], in3[i]} : F{in0[i], 0.0f, in2[i], 0.0f};
        const F cleaned = lm::select (x - x == 0.0f, lm::min (hi, lm::max (lo, x)), F{});
        V v = __builtin_convertvector(cleaned, V);
        const V level = pairSums (v);
        quiet[i] = level[0] < 1.0e-10 && level[2] < 1.0e-10;
        for (int k = 0; k < 2; ++k)
        {
            const V y = b0[k] * v + s1[k];
            s1[k] = b1[k] * v - a1[k] * y + s2[k];
            s2[k] = b2[k] * v - a2[k] * y;
            v = y;
        }
        const V power = pairSums (v);
        referencePower[i] = power[0];
        processedPower[i] = power[2];
    }
    for (int k = 0; k < 2; ++k)
    {
        __builtin_memcpy (z1[k], &s1[k], sizeof (V));
        __builtin_memcpy (z2[k], &s2[k], sizeof (V));
    }
}

void measureBaseline (const AutoGainStage::Biquad (&stages)[2], double (&z1)[2][4], double (&z2)[2][4],
                      const float* const (&inputs)[4], bool stereo, bool* quiet, double* referencePower,
                      double* processedPower, int count) noexcept
{
    measureLoop<qb::dsp::lanemath::Wide> (stages, z1, z2, inputs, stereo, quiet, referencePower,
                                          processedPower, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void measureAvx2 (const AutoGainStage::Biquad (&stages)[2],
                                                    double (&z1)[2][4], double (&z2)[2][4],
                                                    const float* const (&inputs)[4], bool stereo, bool* quiet,
                                                    double* referencePower, double* processedPower,
                                                    int count) noexcept
{
    measureLoop<qb::dsp::lanemath::Wide> (stages, z1, z2, inputs, stereo, quiet, referencePower,
                                          processedPower, count);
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

} // namespace qb::color
