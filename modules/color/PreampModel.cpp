#include "modules/color/PreampModel.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/VectorMath.h"
#include "modules/color/ModelMath.h"

#include <algorithm>

namespace qb::color
{
using namespace modelmath;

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

    // 1. update()'s coefficients for every sample, their transcendentals in batches.
    double* gain = ramp.coefficients[0];
    double* bias = ramp.coefficients[1];
    double* tanhBias = ramp.coefficients[2];
    double* norm = ramp.coefficients[3];
    double* lowpass = ramp.coefficients[4];
    constexpr double ln10 = 2.302585092994045684;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const bool characterHeld = std::all_of (ramp.character, ramp.character + count,
                                            [&] (float c) { return c == ramp.character[0]; });
    for (int i = 0; i < count; ++i)
    {
        // 10^(12 l^2 (3 - 2 l) / 20) with l the drive's upper two thirds, as e^(...) in a batch.
        const double d = clampDrive (ramp.drive[i]);
        const double l = clamp01 ((d - 1.0 / 3.0) * 1.5);
        gain[i] = l * l * (3.0 - 2.0 * l) * (0.6 * ln10);
        norm[i] = 7.0 * d * d + 0.65;
    }
    vectorExp (gain, gain, count);
    for (int i = 0; i < count; ++i)
        gain[i] *= norm[i];

    if (characterHeld)
    {
        // Only the drive moves: the character's terms once, exactly as update() has them.
        const double c = mapCharacter (ramp.character[0]);
        const double b = 0.12 * c + 0.06;
        const double tb = std::tanh (b);
        const double inverseSlope = 1.0 / (1.0 - tb * tb);
        const double k = onePoleCoeff (24000.0 - 9000.0 * c, left.sampleRate);
        std::fill (bias, bias + count, b);
        std::fill (tanhBias, tanhBias + count, tb);
        std::fill (lowpass, lowpass + count, k);
        for (int i = 0; i < count; ++i)
            norm[i] = inverseSlope / gain[i];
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
            norm[i] = 1.0 / (1.0 - tanhBias[i] * tanhBias[i]) / gain[i];
            lowpass[i] = -lowpass[i];
        }
    }

    // 2. Shaped inputs now and one sample back under each sample's settings (the per-sample
    // path forgets the antiderivative whenever the settings move); tanh and F of both.
    double* xs = scratch.lanes[0];
    double* vs = scratch.lanes[1];
    double* us = scratch.lanes[2];
    double* tv = scratch.lanes[3];
    double* fv = scratch.lanes[4];
    sanitiseAll (in, xs, 2 * count);
    Lane previous{left.lastInput, right.lastInput};
    for (int i = 0; i < count; ++i)
    {
        const Lane x = loadFrame (xs + 2 * i);
        storeFrame (vs + 2 * i, gain[i] * x + bias[i]);
        storeFrame (us + 2 * i, gain[i] * previous + bias[i]);
        previous = x;
    }
    tanhAndAntiderivative (vs, tv, fv, 2 * count);

    // 3. The anti-aliased stage and the two low-passes, both channels per step. F one sample back
    // under the current settings comes from the previous sample's F and tanh by a Taylor step
    // (the settings move little per sample); where the argument moved more, and at the start
    // when the model holds no F, it is taken afresh.
    Lane previousV =
        Lane{left.gain, right.gain} * Lane{left.lastInput, right.lastInput} + Lane{left.bias, right.bias};
    Lane previousF{left.lastAntiderivative, right.lastAntiderivative};
    Lane previousT{std::tanh (previousV[0]), std::tanh (previousV[1])};
    LaneMask known{left.haveLast ? -1 : 0, right.haveLast ? -1 : 0};
    Lane wet{left.wetState, right.wetState};
    Lane dry{left.dryState, right.dryState};
    Lane lastDry{left.lastDryInput, right.lastDryInput};
    Lane x{};
    for (int i = 0; i < count; ++i)
    {
        x = loadFrame (xs + 2 * i);
        const Lane v = loadFrame (vs + 2 * i);
        const Lane t = loadFrame (tv + 2 * i);
        const Lane f = loadFrame (fv + 2 * i);
        const Lane u = loadFrame (us + 2 * i);
        const Lane step = u - previousV;
        Lane fu = antiderivativeStep (previousF, previousT, step);
        const LaneMask taylor = known & (absOf (step) <= kSmallStep);
        for (int c = 0; c < 2; ++c)
            if (taylor[c] == 0)
                fu[c] = antiderivative (u[c]);
        previousV = v;
        previousF = f;
        previousT = t;
        known = LaneMask{-1, -1};

        const Lane d = v - u;
        const Lane b = laneOf (bias[i]), tb = laneOf (tanhBias[i]), k = laneOf (lowpass[i]);
        const Lane held = select (v == b, tb, t);
        const Lane y = antiderivativeStage (d, t, f, fu, held);

        wet += ((y - tb) * norm[i] - wet) * k;
        storeFrame (wetOut + 2 * i, wet);

        if (referenceOut != nullptr)
        {
            const Lane r = (lastDry + x) / 2.0;
            lastDry = x;
            dry += (r - dry) * k;
            storeFrame (referenceOut + 2 * i, dry);
        }
    }

    const int last = count - 1;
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
