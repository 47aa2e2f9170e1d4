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

/** update()'s gain for four ramped drives: (7 d^2 + 0.65) times the level boost of
    12 l^2 (3 - 2 l) dB, l the drive's upper two thirds. The drive limited as clampDrive does,
    without branches (|d| <= FLT_MAX is false for NaN and infinities); the boost as e^y with
    y = l^2 (3 - 2 l) 0.6 ln 10 in 0 .. 1.39, by the range-reduced series of LaneMath's
    exponentials (within 2 units in the last place, as the batched exponential it replaces). */
[[gnu::always_inline]] inline lm::Wide driveGains (lm::Float4 drive) noexcept
{
    using Float4 = lm::Float4;
    using Wide = lm::Wide;
    constexpr double ln10 = 2.302585092994045684;
    const Float4 largest = lm::splat<Float4> (std::numeric_limits<float>::max());
    const Float4 limited = lm::min (lm::max (drive, Float4{}), lm::splat<Float4> (1.0f));
    const Float4 kept = lm::select (lm::abs (drive) <= largest, limited, lm::splat<Float4> (0.25f));
    const Wide d = __builtin_convertvector(kept, Wide);
    const Wide s = (d - 1.0 / 3.0) * 1.5;
    const Wide l = lm::min (lm::max (s, Wide{}), lm::splat<Wide> (1.0));
    Wide scale;
    const Wide boost = lm::detail::reducedExpm1 (l * l * (3.0 - 2.0 * l) * (0.6 * ln10), scale);
    return (scale * boost + scale) * (7.0 * d * d + 0.65);
}

/** A ramped sub-block's settings and signal. Per frame: the drive, the low-pass coefficient
    and, while the character moves, the
    bias and its tanh. Interleaved (two values per frame, left then right): the host input, the
    sanitised inputs, the shaped inputs with their tanh and F, the per-sample gain and output
    scale (and bias and tanh of the bias while the character moves), and the wet output. With a
    held character its terms (and the low-pass coefficient) are the scalars. */
struct RampedArrays
{
    const float* drive;
    const double* frameBias;
    const double* frameTanhBias;
    const double* lowpass;
    const float* in;
    double* x;
    double* v;
    const double* t;
    const double* f;
    double* gain;
    double* norm;
    double* bias;
    double* tanhBias;
    float* wetOut;
    double heldBias, heldTanhBias, inverseSlope;
};

/** Whether all `count` values equal the first (a NaN equals nothing), four per step. */
inline bool allEqual (const float* values, int count) noexcept
{
    using Float4 = lm::Float4;
    const Float4 first = lm::splat<Float4> (values[0]);
    lm::BitsOf<Float4> same = first == first;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Float4 x;
        __builtin_memcpy (&x, values + i, sizeof (x));
        same &= x == first;
    }
    bool all = lm::allSet (same);
    for (; i < count; ++i)
        all = all && values[i] == values[0];
    return all;
}

/** Two frames rounded to float (as storeFrame rounds them) and stored. */
[[gnu::always_inline]] inline void storeFloats (float* p, lm::Wide frames) noexcept
{
    const lm::Float4 rounded = __builtin_convertvector(frames, lm::Float4);
    __builtin_memcpy (p, &rounded, sizeof (rounded));
}

/** update()'s gain and output scale for every frame, spread to both lanes, the sanitised
    inputs (as sanitise gives them: the limits by comparison, a non-finite value dropped by the
    finiteness mask) and the shaped inputs gain x + bias; four frames per step. */
template<bool characterHeld>
[[gnu::always_inline]] inline void settingsLoop (const RampedArrays& arrays, int count) noexcept
{
    const RampedArrays a = arrays; // a copy the stores cannot alias: its pointers stay in registers
    using Wide = lm::Wide;
    using Float4 = lm::Float4;
    const Float4 lowest = lm::splat<Float4> (-1000000.0f), highest = lm::splat<Float4> (1000000.0f);
    const Float4 largest = lm::splat<Float4> (std::numeric_limits<float>::max());
    const Wide heldBias = lm::splat<Wide> (a.heldBias), inverseSlope = lm::splat<Wide> (a.inverseSlope);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Float4 drive;
        __builtin_memcpy (&drive, a.drive + i, sizeof (drive));
        const Wide g = driveGains (drive);
        Wide n, b, tb;
        if constexpr (characterHeld)
            n = inverseSlope / g;
        else
        {
            b = loadAt<Wide> (a.frameBias + i);
            tb = loadAt<Wide> (a.frameTanhBias + i);
            n = 1.0 / (1.0 - tb * tb) / g;
        }

        for (int h = 0; h < 2; ++h)
        {
            const int j = 2 * i + 4 * h; // frames i + 2h and i + 2h + 1
            Float4 raw;
            __builtin_memcpy (&raw, a.in + j, sizeof (raw));
            const Float4 limited = lm::min (lm::max (raw, lowest), highest);
            const Wide x =
                __builtin_convertvector(lm::select (lm::abs (raw) <= largest, limited, Float4{}), Wide);
            storeAt (a.x + j, x);

            const Wide gains = h == 0 ? __builtin_shufflevector (g, g, 0, 0, 1, 1)
                                      : __builtin_shufflevector (g, g, 2, 2, 3, 3);
            storeAt (a.gain + j, gains);
            storeAt (a.norm + j, h == 0 ? __builtin_shufflevector (n, n, 0, 0, 1, 1)
                                        : __builtin_shufflevector (n, n, 2, 2, 3, 3));
            Wide bias;
            if constexpr (characterHeld)
                bias = heldBias;
            else
            {
                bias = h == 0 ? __builtin_shufflevector (b, b, 0, 0, 1, 1)
                              : __builtin_shufflevector (b, b, 2, 2, 3, 3);
                storeAt (a.bias + j, bias);
                storeAt (a.tanhBias + j, h == 0 ? __builtin_shufflevector (tb, tb, 0, 0, 1, 1)
                                                : __builtin_shufflevector (tb, tb, 2, 2, 3, 3));
            }
            storeAt (a.v + j, gains * x + bias);
        }
    }
    for (; i < count; ++i)
    {
        // The same arithmetic for a frame on its own (its drive in every lane).
        const double g = driveGains (lm::splat<Float4> (a.drive[i]))[0];
        double bias = a.heldBias;
        if constexpr (characterHeld)
            a.norm[2 * i] = a.norm[2 * i + 1] = a.inverseSlope / g;
        else
        {
            const double tb = a.frameTanhBias[i];
            bias = a.frameBias[i];
            a.bias[2 * i] = a.bias[2 * i + 1] = bias;
            a.tanhBias[2 * i] = a.tanhBias[2 * i + 1] = tb;
            a.norm[2 * i] = a.norm[2 * i + 1] = 1.0 / (1.0 - tb * tb) / g;
        }
        a.gain[2 * i] = a.gain[2 * i + 1] = g;
        for (int c = 0; c < 2; ++c)
        {
            a.x[2 * i + c] = sanitise (a.in[2 * i + c]);
            a.v[2 * i + c] = g * a.x[2 * i + c] + bias;
        }
    }
}

/** Frames [from, count) of the ramped stage and the wet low-pass, the stage in steps of V: each
    frame steps from the shaped input one frame back under its own settings, F there by the
    Taylor step from the frame before, or afresh where that moved more than kSmallStep: with
    `checked` at once, otherwise such a frame is left for a checked pass (which starts again from
    the same low-pass state) and the result says whether there was one. */
template<typename V, bool characterHeld, bool checked>
[[gnu::always_inline]] inline bool rampedStageLoop (const RampedArrays& arrays, int from, int count,
                                                    Lane& wet) noexcept
{
    const RampedArrays a = arrays; // a copy the stores cannot alias: its pointers stay in registers
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    lm::BitsOf<V> missed{};
    const V heldB = lm::splat<V> (a.heldBias), heldTb = lm::splat<V> (a.heldTanhBias);
    const Lane heldK = laneOf (a.lowpass[0]);
    Lane state = wet;
    for (int j = 2 * from; j + width <= 2 * count; j += width)
    {
        const V v = loadAt<V> (a.v + j), t = loadAt<V> (a.t + j);
        const V b = characterHeld ? heldB : loadAt<V> (a.bias + j);
        const V tb = characterHeld ? heldTb : loadAt<V> (a.tanhBias + j);
        const V u = loadAt<V> (a.gain + j) * loadAt<V> (a.x + j - 2) + b;
        const V step = u - loadAt<V> (a.v + j - 2);
        V fu = antiderivativeStep (loadAt<V> (a.f + j - 2), loadAt<V> (a.t + j - 2), step);
        const auto taylor = lm::abs (step) <= kSmallStep;
        if constexpr (checked)
        {
            if (!lm::allSet (taylor))
                for (int k = 0; k < width; ++k)
                    if (taylor[k] == 0)
                        fu[k] = antiderivative (u[k]);
        }
        else
            missed |= ~taylor;
        const V held = lm::select (v == b, tb, t);
        const V y = antiderivativeStage (v - u, t, loadAt<V> (a.f + j), fu, held);
        const V z = (y - tb) * loadAt<V> (a.norm + j);

        const int i = j / 2;
        if constexpr (width == 2)
        {
            state += (z - state) * (characterHeld ? heldK : laneOf (a.lowpass[i]));
            storeFrame (a.wetOut + j, state);
        }
        else
        {
            state += (__builtin_shufflevector (z, z, 0, 1) - state) *
                     (characterHeld ? heldK : laneOf (a.lowpass[i]));
            const Lane first = state;
            state += (__builtin_shufflevector (z, z, 2, 3) - state) *
                     (characterHeld ? heldK : laneOf (a.lowpass[i + 1]));
            storeFloats (a.wetOut + j, __builtin_shufflevector (first, state, 0, 1, 2, 3));
        }
    }
    wet = state;
    for (int k = 0; k < width; ++k)
        if (missed[k] != 0)
            return true;
    return false;
}

/** The ramped stage and wet low-pass for frames 1 .. count - 1 (frame 0 steps from the models'
    history): in steps of V, and again checked frame by frame in the rare sub-block where a step
    was large. */
template<typename V, bool characterHeld>
[[gnu::always_inline]] inline void rampedStages (const RampedArrays& a, int count, Lane& wet) noexcept
{
    constexpr int frames = (int) (sizeof (V) / sizeof (Lane));
    const Lane start = wet;
    const int rest = 1 + (count - 1) / frames * frames;
    bool missed = rampedStageLoop<V, characterHeld, false> (a, 1, count, wet);
    if (rest < count)
        missed = rampedStageLoop<Lane, characterHeld, false> (a, rest, count, wet) || missed;
    if (missed)
    {
        wet = start;
        rampedStageLoop<Lane, characterHeld, true> (a, 1, count, wet);
    }
}

using SettingsPass = void (*) (const RampedArrays&, int, bool) noexcept;
using StagesPass = void (*) (const RampedArrays&, int, bool, Lane&) noexcept;
void settingsBaseline (const RampedArrays& a, int count, bool characterHeld) noexcept
{
    if (characterHeld)
        settingsLoop<true> (a, count);
    else
        settingsLoop<false> (a, count);
}

void rampedStagesBaseline (const RampedArrays& a, int count, bool characterHeld, Lane& wet) noexcept
{
    if (characterHeld)
        rampedStages<Lane, true> (a, count, wet);
    else
        rampedStages<Lane, false> (a, count, wet);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void settingsAvx2 (const RampedArrays& a, int count,
                                                     bool characterHeld) noexcept
{
    if (characterHeld)
        settingsLoop<true> (a, count);
    else
        settingsLoop<false> (a, count);
}

__attribute__ ((target ("avx2"))) void rampedStagesAvx2 (const RampedArrays& a, int count, bool characterHeld,
                                                         Lane& wet) noexcept
{
    if (characterHeld)
        rampedStages<lm::Wide, true> (a, count, wet);
    else
        rampedStages<lm::Wide, false> (a, count, wet);
}
const SettingsPass settingsChosen = dsp::hasAvx2() ? settingsAvx2 : settingsBaseline;
const StagesPass rampedStagesChosen = dsp::hasAvx2() ? rampedStagesAvx2 : rampedStagesBaseline;
#else
const SettingsPass settingsChosen = settingsBaseline;
const StagesPass rampedStagesChosen = rampedStagesBaseline;
#endif

/** The held stage's normalised output (y - tanh bias) x norm for one step from u to v (t = tanh
    v, fv and fu the antiderivatives): y the short near form over steps up to kShortNearStep, the
    antiderivative difference over longer ones. A held input gives y = t, so with `tanhBias` from
    the same batched tanh an input resting on the bias gives exactly 0. */
template<typename V>
[[gnu::always_inline]] inline V heldStage (V v, V u, V t, V fv, V fu, V tanhBias, V norm) noexcept
{
    const V d = v - u;
    const V y = lm::select (lm::abs (d) <= kShortNearStep, shortNearEqual (t, d), (fv - fu) / d);
    return (y - tanhBias) * norm;
}

/** heldStage and the wet low-pass over frames [from, count) in steps of V, each frame's stage
    stepping from the frame before it; returns the first frame left over. The stages are
    independent of one another; the low-pass runs frame by frame. */
template<typename V>
[[gnu::always_inline]] inline int heldStagesLoop (const double* v, const double* t, const double* f,
                                                  float* wetOut, int from, int count, Lane tanhBiasLanes,
                                                  Lane normLanes, Lane k, Lane& wet) noexcept
{
    constexpr int frames = (int) (sizeof (V) / sizeof (Lane));
    const V tanhBias = framesOf<V> (tanhBiasLanes), norm = framesOf<V> (normLanes);
    Lane state = wet;
    int i = from;
    for (; i + frames <= count; i += frames)
    {
        const int j = 2 * i;
        const V z = heldStage (loadAt<V> (v + j), loadAt<V> (v + j - 2), loadAt<V> (t + j), loadAt<V> (f + j),
                               loadAt<V> (f + j - 2), tanhBias, norm);
        if constexpr (frames == 1)
        {
            state += (z - state) * k;
            storeFrame (wetOut + j, state);
        }
        else
        {
            state += (__builtin_shufflevector (z, z, 0, 1) - state) * k;
            const Lane first = state;
            state += (__builtin_shufflevector (z, z, 2, 3) - state) * k;
            storeFloats (wetOut + j, __builtin_shufflevector (first, state, 0, 1, 2, 3));
        }
    }
    wet = state;
    return i;
}

using HeldStagesPass = void (*) (const double*, const double*, const double*, float*, int, Lane, Lane, Lane,
                                 Lane&) noexcept;

void heldStagesBaseline (const double* v, const double* t, const double* f, float* wetOut, int count,
                         Lane tanhBias, Lane norm, Lane k, Lane& wet) noexcept
{
    heldStagesLoop<Lane> (v, t, f, wetOut, 1, count, tanhBias, norm, k, wet);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void heldStagesAvx2 (const double* v, const double* t, const double* f,
                                                       float* wetOut, int count, Lane tanhBias, Lane norm,
                                                       Lane k, Lane& wet) noexcept
{
    const int rest = heldStagesLoop<lm::Wide> (v, t, f, wetOut, 1, count, tanhBias, norm, k, wet);
    heldStagesLoop<Lane> (v, t, f, wetOut, rest, count, tanhBias, norm, k, wet);
}
const HeldStagesPass heldStagesChosen = dsp::hasAvx2() ? heldStagesAvx2 : heldStagesBaseline;
#else
const HeldStagesPass heldStagesChosen = heldStagesBaseline;
#endif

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
    // The bias's tanh as the batch takes the shaped inputs' (the shorter polynomial, within 3e-13
    // of update()'s): an input resting on the bias then leaves exactly 0.
    const Lane tanhBias = tanhAsBatched<Lane, true> (b);
    const Lane k = pair (&PreampModel::lowpassCoeff);
    const Lane norm{1.0 / left.slope / left.gain, 1.0 / right.slope / right.gain};

    double* xs = scratch.lanes[0];
    double* vs = scratch.lanes[1];
    double* ts = scratch.lanes[2];
    double* fs = scratch.lanes[3];

    // 1. Sanitised inputs and shaped arguments; their tanh and antiderivative in batches.
    sanitiseAndShape (in, xs, vs, g, b, 2 * count);
    tanhAndSeriesAntiderivative (vs, ts, fs, 2 * count);

    // 2. The anti-aliased stage, normalised, and the wet low-pass for every frame: the first
    //    steps from the model's last input, the others from the frame before (the stages
    //    batched, each frame on its own).
    //    Without a remembered F the first takes it by the batch's own form, as the frames' F.
    const Lane u = g * Lane{left.lastInput, right.lastInput} + b;
    Lane fu{left.lastAntiderivative, right.lastAntiderivative};
    if (!left.haveLast || !right.haveLast)
    {
        const Lane fresh = absOf (u) - log1pSeries (absOf (tanhAsBatched<Lane, true> (u)));
        fu = Lane{left.haveLast ? fu[0] : fresh[0], right.haveLast ? fu[1] : fresh[1]};
    }
    Lane wet = pair (&PreampModel::wetState);
    wet += (heldStage (loadFrame (vs), u, loadFrame (ts), loadFrame (fs), fu, tanhBias, norm) - wet) * k;
    storeFrame (wetOut, wet);
    heldStagesChosen (vs, ts, fs, wetOut, count, tanhBias, norm, k, wet);

    // 3. The linear reference's low-pass, both channels per step.
    Lane dry = pair (&PreampModel::dryState);
    Lane lastDry = pair (&PreampModel::lastDryInput);
    const Lane x = loadFrame (xs + 2 * (count - 1));
    if (referenceOut != nullptr)
        for (int i = 0; i < count; ++i)
        {
            const Lane xi = loadFrame (xs + 2 * i);
            const Lane r = (lastDry + xi) / 2.0;
            lastDry = xi;
            dry += (r - dry) * k;
            storeFrame (referenceOut + 2 * i, dry);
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

    // 1. update()'s coefficients for every sample, their transcendentals in batches.
    double* bias = ramp.coefficients[1];
    double* tanhBias = ramp.coefficients[2];
    double* lowpass = ramp.coefficients[4];
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const bool characterHeld = allEqual (ramp.character, count);

    RampedArrays a{};
    a.drive = ramp.drive;
    a.frameBias = bias;
    a.frameTanhBias = tanhBias;
    a.lowpass = lowpass;
    a.in = in;
    a.x = scratch.lanes[0];
    a.v = scratch.lanes[1];
    a.gain = scratch.lanes[2];
    a.t = scratch.lanes[3];
    a.f = scratch.lanes[4];
    a.bias = scratch.lanes[6];
    a.tanhBias = scratch.lanes[7];
    a.norm = scratch.lanes[8];
    a.wetOut = wetOut;
    if (characterHeld)
    {
        // Only the drive moves: the character's terms once, exactly as update() has them.
        const double c = mapCharacter (ramp.character[0]);
        a.heldBias = 0.12 * c + 0.06;
        a.heldTanhBias = std::tanh (a.heldBias);
        a.inverseSlope = 1.0 / (1.0 - a.heldTanhBias * a.heldTanhBias);
        lowpass[0] = onePoleCoeff (24000.0 - 9000.0 * c, left.sampleRate);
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
            lowpass[i] = -lowpass[i];
    }

    // 2. Gains, output scales and shaped inputs under each sample's settings (spread to both
    // lanes of each frame, interleaved as the signal is); the shaped inputs' tanh and F in
    // batches.
    settingsChosen (a, count, characterHeld);
    tanhAndAntiderivative (a.v, scratch.lanes[3], scratch.lanes[4], 2 * count);

    // 3. The anti-aliased stage, normalised, and the wet low-pass. Each sample steps from the
    // input one sample back under the sample's own settings (the per-sample path forgets F
    // whenever the settings move); F there comes from the previous sample's F and tanh by a
    // Taylor step (the settings move little per sample), or afresh where the argument moved
    // more, and at the start when the model holds no F. The first frame steps from the model's
    // history, the others (each stage on its own) in a batch.
    Lane wet{left.wetState, right.wetState};
    {
        const Lane previousX{left.lastInput, right.lastInput};
        const Lane previousV = Lane{left.gain, right.gain} * previousX + Lane{left.bias, right.bias};
        const Lane previousF{left.lastAntiderivative, right.lastAntiderivative};
        const Lane previousT{std::tanh (previousV[0]), std::tanh (previousV[1])};
        const LaneMask known{left.haveLast ? -1 : 0, right.haveLast ? -1 : 0};
        const Lane b = characterHeld ? laneOf (a.heldBias) : laneOf (bias[0]);
        const Lane tb = characterHeld ? laneOf (a.heldTanhBias) : laneOf (tanhBias[0]);
        const Lane v = loadFrame (a.v);
        const Lane t = loadFrame (a.t);
        const Lane u = loadFrame (a.gain) * previousX + b;
        const Lane step = u - previousV;
        Lane fu = antiderivativeStep (previousF, previousT, step);
        const LaneMask taylor = known & (absOf (step) <= kSmallStep);
        for (int c = 0; c < 2; ++c)
            if (taylor[c] == 0)
                fu[c] = antiderivative (u[c]);
        const Lane held = select (v == b, tb, t);
        const Lane y = antiderivativeStage (v - u, t, loadFrame (a.f), fu, held);
        wet += ((y - tb) * loadFrame (a.norm) - wet) * laneOf (lowpass[0]);
        storeFrame (wetOut, wet);
    }
    rampedStagesChosen (a, count, characterHeld, wet);

    // 4. The linear reference's low-pass, both channels per step.
    Lane dry{left.dryState, right.dryState};
    Lane lastDry{left.lastDryInput, right.lastDryInput};
    if (referenceOut != nullptr)
        for (int i = 0; i < count; ++i)
        {
            const Lane xi = loadFrame (a.x + 2 * i);
            const Lane r = (lastDry + xi) / 2.0;
            lastDry = xi;
            dry += (r - dry) * laneOf (lowpass[characterHeld ? 0 : i]);
            storeFrame (referenceOut + 2 * i, dry);
        }

    const int last = count - 1;
    const Lane x = loadFrame (a.x + 2 * last);
    for (int c = 0; c < 2; ++c)
    {
        auto& m = c == 0 ? left : right;
        m.update (ramp.drive[last], ramp.character[last]);
        m.lastInput = m.lastDryInput = x[c];
        m.lastAntiderivative = a.f[2 * last + c];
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
