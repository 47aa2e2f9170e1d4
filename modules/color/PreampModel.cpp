#include "modules/color/PreampModel.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/VectorMath.h"
#include "modules/color/ModelMath.h"

#include <algorithm>
#include <limits>

namespace qb::color
{
using namespace modelmath;

namespace
{
namespace lm = qb::dsp::lanemath;

template<typename V>
[[gnu::always_inline]] inline V loadAt (const double* p) noexcept
{
    V x;
    __builtin_memcpy (&x, p, sizeof (V));
    return x;
}

template<typename V>
[[gnu::always_inline]] inline void storeAt (double* p, V x) noexcept
{
    __builtin_memcpy (p, &x, sizeof (V));
}

/** For every ramped drive: the exponent of update()'s level boost, 12 l^2 (3 - 2 l) dB with l
    the drive's upper two thirds, as a natural exponent, and the gain's polynomial part. The
    same values as clampDrive and clamp01 give, written without branches so the loop runs in
    vectors (|d| <= FLT_MAX is false for NaN and infinities). */
[[gnu::always_inline]] inline void driveTerms (double d, double& exponent, double& level) noexcept
{
    constexpr double ln10 = 2.302585092994045684;
    const double s = (d - 1.0 / 3.0) * 1.5;
    const double l = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
    exponent = l * l * (3.0 - 2.0 * l) * (0.6 * ln10);
    level = 7.0 * d * d + 0.65;
}

[[gnu::always_inline]] inline void driveTermsLoop (const float* drive, double* exponent, double* level,
                                                   int count) noexcept
{
    using Float4 = lm::Float4;
    using Wide = lm::Wide;
    constexpr double ln10 = 2.302585092994045684;
    const Float4 largest = lm::splat<Float4> (std::numeric_limits<float>::max());
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Float4 r;
        __builtin_memcpy (&r, drive + i, sizeof (r));
        const Float4 limited = lm::min (lm::max (r, Float4{}), lm::splat<Float4> (1.0f));
        const Float4 kept = lm::select (lm::abs (r) <= largest, limited, lm::splat<Float4> (0.25f));
        const Wide d = __builtin_convertvector(kept, Wide);
        const Wide s = (d - 1.0 / 3.0) * 1.5;
        const Wide l = lm::min (lm::max (s, Wide{}), lm::splat<Wide> (1.0));
        storeAt (exponent + i, l * l * (3.0 - 2.0 * l) * (0.6 * ln10));
        storeAt (level + i, 7.0 * d * d + 0.65);
    }
    for (; i < count; ++i)
        driveTerms (clampDrive (drive[i]), exponent[i], level[i]);
}

/** The interleaved arrays of a ramped sub-block (two values per frame, left then right): the
    sanitised inputs, the shaped inputs with their tanh and F, the per-sample gain, bias, tanh of
    the bias and output scale, and the stage outputs written. */
struct RampedArrays
{
    const double* x;
    const double* v;
    const double* t;
    const double* f;
    const double* gain;
    const double* bias;
    const double* tanhBias;
    const double* norm;
    double* z;
};

/** Values [from, end) of the ramped stage in steps of V: each steps from the shaped input one
    frame back under its own settings, F there by the Taylor step from the frame before (or
    afresh where that moved more than kSmallStep). Returns the first value left over. */
template<typename V>
[[gnu::always_inline]] inline int rampedStageLoop (const RampedArrays& a, int from, int end) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    int j = from;
    for (; j + width <= end; j += width)
    {
        const V v = loadAt<V> (a.v + j), t = loadAt<V> (a.t + j);
        const V b = loadAt<V> (a.bias + j), tb = loadAt<V> (a.tanhBias + j);
        const V u = loadAt<V> (a.gain + j) * loadAt<V> (a.x + j - 2) + b;
        const V step = u - loadAt<V> (a.v + j - 2);
        V fu = antiderivativeStep (loadAt<V> (a.f + j - 2), loadAt<V> (a.t + j - 2), step);
        const auto taylor = lm::abs (step) <= kSmallStep;
        if (!lm::allSet (taylor))
            for (int k = 0; k < width; ++k)
                if (taylor[k] == 0)
                    fu[k] = antiderivative (u[k]);
        const V held = lm::select (v == b, tb, t);
        const V y = antiderivativeStage (v - u, t, loadAt<V> (a.f + j), fu, held);
        storeAt (a.z + j, (y - tb) * loadAt<V> (a.norm + j));
    }
    return j;
}

using DriveTermsPass = void (*) (const float*, double*, double*, int) noexcept;
using RampedStagePass = void (*) (const RampedArrays&, int) noexcept;

void driveTermsBaseline (const float* drive, double* exponent, double* level, int count) noexcept
{
    driveTermsLoop (drive, exponent, level, count);
}

void rampedStageBaseline (const RampedArrays& a, int count) noexcept
{
    rampedStageLoop<Lane> (a, 2, 2 * count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void driveTermsAvx2 (const float* drive, double* exponent, double* level,
                                                       int count) noexcept
{
    driveTermsLoop (drive, exponent, level, count);
}

__attribute__ ((target ("avx2"))) void rampedStageAvx2 (const RampedArrays& a, int count) noexcept
{
    const int rest = rampedStageLoop<lm::Wide> (a, 2, 2 * count);
    rampedStageLoop<Lane> (a, rest, 2 * count);
}
const DriveTermsPass driveTermsChosen = dsp::hasAvx2() ? driveTermsAvx2 : driveTermsBaseline;
const RampedStagePass rampedStageChosen = dsp::hasAvx2() ? rampedStageAvx2 : rampedStageBaseline;
#else
const DriveTermsPass driveTermsChosen = driveTermsBaseline;
const RampedStagePass rampedStageChosen = rampedStageBaseline;
#endif

void rampDriveTermsPass (const float* drive, double* exponent, double* level, int count) noexcept
{
    driveTermsChosen (drive, exponent, level, count);
}

/** The ramped stage for frames 1 .. count - 1 (frame 0 steps from the models' history). */
void rampedStagePass (const RampedArrays& a, int count) noexcept
{
    rampedStageChosen (a, count);
}
} // namespace

void PreampModel::update (float newDrive, float newCharacter) noexcept
{
    const double c = mapCharacter (newCharacter);
    const double d = clampDrive (newDrive);

    if (d != drive)
    {
        drive = d;
        haveLast = false;
        const double l = clamp01 ((d - 1.0 / 3.0) / (2.0 / 3.0));
        gain = (7.0 * d * d + 0.65) * qb::dsp::dbToGain (12.0 * l * l * (3.0 - 2.0 * l));
    }

    if (c != character)
    {
        character = c;
        haveLast = false;
        bias = 0.12 * c + 0.06;
        tanhBias = std::tanh (bias);
        slope = 1.0 - tanhBias * tanhBias;
        lowpassCoeff = onePoleCoeff (24000.0 - 9000.0 * c, sampleRate);
    }
}

float PreampModel::processPrepared (float in) noexcept
{
    const double x = sanitise (in);
    const double v = gain * x + bias;
    const double u = gain * lastInput + bias;

    if (!haveLast)
        lastAntiderivative = antiderivative (u);

    const double fv = antiderivative (v);
    double y;
    if (std::abs (v - u) > (std::abs ((v + u) / 2.0) + 1.0) * 1.0e-5)
        y = (fv - lastAntiderivative) / (v - u);
    else
        y = std::tanh ((v + u) / 2.0);

    lastInput = x;
    lastAntiderivative = fv;
    haveLast = true;

    const double z = (y - tanhBias) / slope / gain;
    wetState += (z - wetState) * lowpassCoeff;
    return (float) wetState;
}

void PreampModel::processBlockPrepared (const float* in, float* wetOut, float* referenceOut,
                                        double* shapedScratch, double* tanhScratch, int count,
                                        bool vectorised) noexcept
{
    if (count <= 0)
        return;

    if (!vectorised)
    {
        for (int i = 0; i < count; ++i)
        {
            const double x = sanitise (in[i]);
            wetOut[i] = processPrepared (in[i]);
            const double r = (lastDryInput + x) / 2.0;
            lastDryInput = x;
            dryState += (r - dryState) * lowpassCoeff;
            referenceOut[i] = (float) dryState;
        }
        return;
    }

    const double g = gain;
    const double b = bias;

    for (int i = 0; i < count; ++i)
        shapedScratch[i] = g * sanitise (in[i]) + b;

    dsp::vectorTanh (shapedScratch, tanhScratch, count);

    for (int i = 0; i < count; ++i)
        shapedScratch[i] = log1pPoly (std::abs (tanhScratch[i]));

    double u = g * lastInput + b;
    double fu = haveLast ? lastAntiderivative : antiderivative (u);
    double wet = wetState;
    double dry = dryState;
    double lastDry = lastDryInput;
    const double k = lowpassCoeff;
    const double norm = 1.0 / slope / g;
    double x = 0.0;

    for (int i = 0; i < count; ++i)
    {
        x = sanitise (in[i]);
        const double v = g * x + b;
        const double t = tanhScratch[i];
        const double fv = std::abs (v) - shapedScratch[i];
        const double d = v - u;

        double y;
        if (d == 0.0)
            y = v == b ? tanhBias : std::tanh (v); // silence costs no library call
        else if (std::abs (d) <= 0.01)
            y = nearEqual (t, d);
        else
            y = (fv - fu) / d;

        u = v;
        fu = fv;

        wet += ((y - tanhBias) * norm - wet) * k;
        wetOut[i] = (float) wet;

        const double r = (lastDry + x) / 2.0;
        lastDry = x;
        dry += (r - dry) * k;
        referenceOut[i] = (float) dry;
    }

    lastInput = lastDryInput = x;
    lastAntiderivative = fu;
    haveLast = true;
    wetState = wet;
    dryState = dry;
}

void PreampModel::processStereo (PreampModel& left, PreampModel& right, const float* in, float* wetOut,
                                 float* referenceOut, ModelScratch& scratch, int count) noexcept
{
    if (count <= 0)
        return;

    const auto pair = [&] (double PreampModel::*field) { return Lane{left.*field, right.*field}; };
    const Lane g = pair (&PreampModel::gain);
    const Lane b = pair (&PreampModel::bias);
    const Lane tanhBias = pair (&PreampModel::tanhBias);
    const Lane k = pair (&PreampModel::lowpassCoeff);
    const Lane norm{1.0 / left.slope / left.gain, 1.0 / right.slope / right.gain};

    double* xs = scratch.lanes[0];
    double* vs = scratch.lanes[1];
    double* ts = scratch.lanes[2];
    double* fs = scratch.lanes[3];

    // 1. Sanitised inputs and shaped arguments; their tanh and antiderivative in batches.
    sanitiseAll (in, xs, 2 * count);
    for (int i = 0; i < count; ++i)
        storeFrame (vs + 2 * i, g * loadFrame (xs + 2 * i) + b);
    tanhAndAntiderivative (vs, ts, fs, 2 * count);

    // 2. The anti-aliased stage, normalised, for every frame: the first steps from the model's
    //    last input, the others from the frame before (batched, each frame on its own).
    const auto start = [&] (const PreampModel& m, double u)
    { return m.haveLast ? m.lastAntiderivative : antiderivative (u); };
    const Lane u = g * Lane{left.lastInput, right.lastInput} + b;
    const Lane fu{start (left, u[0]), start (right, u[1])};
    double* zs = scratch.lanes[4];
    storeFrame (zs,
                normalisedStage (loadFrame (vs), u, loadFrame (ts), loadFrame (fs), fu, b, tanhBias, norm));
    normalisedStages (vs, ts, fs, zs, count, {b, tanhBias, norm});

    // 3. The two low-passes, both channels per step.
    Lane wet = pair (&PreampModel::wetState);
    Lane dry = pair (&PreampModel::dryState);
    Lane lastDry = pair (&PreampModel::lastDryInput);
    const Lane x = loadFrame (xs + 2 * (count - 1));

    for (int i = 0; i < count; ++i)
    {
        wet += (loadFrame (zs + 2 * i) - wet) * k;
        storeFrame (wetOut + 2 * i, wet);

        if (referenceOut != nullptr)
        {
            const Lane xi = loadFrame (xs + 2 * i);
            const Lane r = (lastDry + xi) / 2.0;
            lastDry = xi;
            dry += (r - dry) * k;
            storeFrame (referenceOut + 2 * i, dry);
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        auto& m = c == 0 ? left : right;
        m.lastInput = m.lastDryInput = x[c];
        m.lastAntiderivative = fs[2 * (count - 1) + c];
        m.haveLast = true;
        m.wetState = wet[c];
        m.dryState = dry[c];
    }
}

void PreampModel::processStereoRamped (PreampModel& left, PreampModel& right, ModelRamp& ramp,
                                       const float* in, float* wetOut, float* referenceOut,
                                       ModelScratch& scratch, int count) noexcept
{
    if (count <= 0)
        return;

    // 1. update()'s coefficients for every sample, their transcendentals in batches, spread to
    // both lanes of each frame (interleaved as the signal is) for the batched stage.
    double* exponent = ramp.coefficients[0];
    double* bias = ramp.coefficients[1];
    double* tanhBias = ramp.coefficients[2];
    double* level = ramp.coefficients[3];
    double* lowpass = ramp.coefficients[4];
    double* gains = scratch.lanes[2];
    double* biases = scratch.lanes[6];
    double* tanhBiases = scratch.lanes[7];
    double* norms = scratch.lanes[8];
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const bool characterHeld = std::all_of (ramp.character, ramp.character + count,
                                            [&] (float c) { return c == ramp.character[0]; });
    rampDriveTermsPass (ramp.drive, exponent, level, count);
    dsp::vectorExpm1 (exponent, exponent, count);

    if (characterHeld)
    {
        // Only the drive moves: the character's terms once, exactly as update() has them.
        const double c = mapCharacter (ramp.character[0]);
        const double b = 0.12 * c + 0.06;
        const double tb = std::tanh (b);
        const double inverseSlope = 1.0 / (1.0 - tb * tb);
        const double k = onePoleCoeff (24000.0 - 9000.0 * c, left.sampleRate);
        std::fill (lowpass, lowpass + count, k);
        std::fill (biases, biases + 2 * count, b);
        std::fill (tanhBiases, tanhBiases + 2 * count, tb);
        for (int i = 0; i < count; ++i)
        {
            const double g = (exponent[i] + 1.0) * level[i];
            gains[2 * i] = gains[2 * i + 1] = g;
            norms[2 * i] = norms[2 * i + 1] = inverseSlope / g;
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const double c = mapCharacter (ramp.character[i]);
            bias[i] = 0.12 * c + 0.06;
            lowpass[i] = -twoPi * (24000.0 - 9000.0 * c) / left.sampleRate;
        }
        dsp::vectorTanh (bias, tanhBias, count);
        dsp::vectorExpm1 (lowpass, lowpass, count);
        for (int i = 0; i < count; ++i)
        {
            const double g = (exponent[i] + 1.0) * level[i];
            gains[2 * i] = gains[2 * i + 1] = g;
            biases[2 * i] = biases[2 * i + 1] = bias[i];
            tanhBiases[2 * i] = tanhBiases[2 * i + 1] = tanhBias[i];
            norms[2 * i] = norms[2 * i + 1] = 1.0 / (1.0 - tanhBias[i] * tanhBias[i]) / g;
            lowpass[i] = -lowpass[i];
        }
    }

    // 2. Shaped inputs under each sample's settings; their tanh and F in batches.
    double* xs = scratch.lanes[0];
    double* vs = scratch.lanes[1];
    double* tv = scratch.lanes[3];
    double* fv = scratch.lanes[4];
    double* zs = scratch.lanes[5];
    sanitiseAll (in, xs, 2 * count);
    for (int j = 0; j < 2 * count; ++j)
        vs[j] = gains[j] * xs[j] + biases[j];
    tanhAndAntiderivative (vs, tv, fv, 2 * count);

    // 3. The anti-aliased stage, normalised. The step of each sample starts from the input one
    // sample back under the sample's own settings (the per-sample path forgets F whenever the
    // settings move); its F comes from the previous sample's F and tanh by a Taylor step (the
    // settings move little per sample), or afresh where the argument moved more, and at the start
    // when the model holds no F. The first frame steps from the model's history, the others
    // (each on its own) in a batch.
    {
        const Lane previousX{left.lastInput, right.lastInput};
        const Lane previousV = Lane{left.gain, right.gain} * previousX + Lane{left.bias, right.bias};
        const Lane previousF{left.lastAntiderivative, right.lastAntiderivative};
        const Lane previousT{std::tanh (previousV[0]), std::tanh (previousV[1])};
        const LaneMask known{left.haveLast ? -1 : 0, right.haveLast ? -1 : 0};
        const Lane b = loadFrame (biases), tb = loadFrame (tanhBiases);
        const Lane v = loadFrame (vs);
        const Lane t = loadFrame (tv);
        const Lane u = loadFrame (gains) * previousX + b;
        const Lane step = u - previousV;
        Lane fu = antiderivativeStep (previousF, previousT, step);
        const LaneMask taylor = known & (absOf (step) <= kSmallStep);
        for (int c = 0; c < 2; ++c)
            if (taylor[c] == 0)
                fu[c] = antiderivative (u[c]);
        const Lane held = select (v == b, tb, t);
        const Lane y = antiderivativeStage (v - u, t, loadFrame (fv), fu, held);
        storeFrame (zs, (y - tb) * loadFrame (norms));
    }
    rampedStagePass ({xs, vs, tv, fv, gains, biases, tanhBiases, norms, zs}, count);

    // 4. The two low-passes, both channels per step.
    Lane wet{left.wetState, right.wetState};
    Lane dry{left.dryState, right.dryState};
    Lane lastDry{left.lastDryInput, right.lastDryInput};
    for (int i = 0; i < count; ++i)
    {
        const Lane k = laneOf (lowpass[i]);
        wet += (loadFrame (zs + 2 * i) - wet) * k;
        storeFrame (wetOut + 2 * i, wet);

        if (referenceOut != nullptr)
        {
            const Lane x = loadFrame (xs + 2 * i);
            const Lane r = (lastDry + x) / 2.0;
            lastDry = x;
            dry += (r - dry) * k;
            storeFrame (referenceOut + 2 * i, dry);
        }
    }

    const int last = count - 1;
    const Lane x = loadFrame (xs + 2 * last);
    for (int c = 0; c < 2; ++c)
    {
        auto& m = c == 0 ? left : right;
        m.update (ramp.drive[last], ramp.character[last]);
        m.lastInput = m.lastDryInput = x[c];
        m.lastAntiderivative = fv[2 * last + c];
        m.haveLast = true;
        m.wetState = wet[c];
        m.dryState = dry[c];
    }
}

void PreampModel::prepare (double oversampledRate) noexcept
{
    sampleRate = (std::isfinite (oversampledRate) && oversampledRate >= 32000.0) ? oversampledRate : 48000.0;
    drive = character = -2.0;
    reset();
}

void PreampModel::reset() noexcept
{
    lastInput = lastDryInput = 0.0;
    haveLast = false;
    wetState = dryState = 0.0;
}

void PreampModel::restartReference() noexcept
{
    lastDryInput = lastInput;
    dryState = 0.0;
}

} // namespace qb::color
