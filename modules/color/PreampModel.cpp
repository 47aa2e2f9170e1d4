#include "modules/color/PreampModel.h"

#include "foundation/dsp/VectorMath.h"
#include "modules/color/ModelMath.h"

#include <cstring>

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
        gain = (7.0 * d * d + 0.65) * std::pow (10.0, 12.0 * l * l * (3.0 - 2.0 * l) / 20.0);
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

namespace
{
// Two doubles, left and right; the operators work lane by lane as the scalar ones do.
using Pair = double __attribute__ ((vector_size (16)));
using PairMask = long long __attribute__ ((vector_size (16)));

Pair pairOf (double left, double right) noexcept
{
    return Pair{left, right};
}

Pair magnitude (Pair x) noexcept
{
    return x < 0.0 ? -x : x;
}
} // namespace

void PreampModel::processStereoBlock (PreampModel& left, PreampModel& right, const float* inLeft,
                                      const float* inRight, float* wetLeft, float* wetRight,
                                      float* referenceLeft, float* referenceRight, double* scratch,
                                      int count) noexcept
{
    if (count <= 0)
        return;

    // Interleaved left/right: shaped inputs, their tanh, then ln(1 + |tanh|).
    double* shaped = scratch;
    double* tanhs = scratch + 2 * count;
    double* logs = scratch + 4 * count;

    const Pair g = pairOf (left.gain, right.gain);
    const Pair b = pairOf (left.bias, right.bias);

    for (int i = 0; i < count; ++i)
    {
        shaped[2 * i] = left.gain * sanitise (inLeft[i]) + left.bias;
        shaped[2 * i + 1] = right.gain * sanitise (inRight[i]) + right.bias;
    }

    dsp::vectorTanh (shaped, tanhs, 2 * count);

    for (int k = 0; k < 2 * count; ++k)
        logs[k] = log1pPoly (std::abs (tanhs[k]));

    const auto startF = [] (PreampModel& m)
    { return m.haveLast ? m.lastAntiderivative : antiderivative (m.gain * m.lastInput + m.bias); };

    Pair u = g * pairOf (left.lastInput, right.lastInput) + b;
    Pair fu = pairOf (startF (left), startF (right));
    Pair wet = pairOf (left.wetState, right.wetState);
    Pair dry = pairOf (left.dryState, right.dryState);
    Pair lastDry = pairOf (left.lastDryInput, right.lastDryInput);
    const Pair k = pairOf (left.lowpassCoeff, right.lowpassCoeff);
    const Pair norm = pairOf (1.0 / left.slope / left.gain, 1.0 / right.slope / right.gain);
    const Pair tanhBias = pairOf (left.tanhBias, right.tanhBias);
    Pair x = {};

    for (int i = 0; i < count; ++i)
    {
        x = pairOf (sanitise (inLeft[i]), sanitise (inRight[i]));
        const Pair v = g * x + b;
        Pair t;
        std::memcpy (&t, tanhs + 2 * i, sizeof t);
        Pair logTerm;
        std::memcpy (&logTerm, logs + 2 * i, sizeof logTerm);
        const Pair fv = magnitude (v) - logTerm;
        const Pair d = v - u;

        // Both branches in both lanes, then the choice per lane (as the scalar path branches).
        const Pair near = nearEqual (t, d);
        const Pair secant = (fv - fu) / d;
        const PairMask close = magnitude (d) <= 0.01;
        Pair y = close ? near : secant;

        if (d[0] == 0.0 || d[1] == 0.0) // a held input: the exact tanh, as the scalar path has it
        {
            const double bl = left.bias, br = right.bias;
            if (d[0] == 0.0)
                y[0] = v[0] == bl ? left.tanhBias : std::tanh (v[0]);
            if (d[1] == 0.0)
                y[1] = v[1] == br ? right.tanhBias : std::tanh (v[1]);
        }

        u = v;
        fu = fv;

        wet += ((y - tanhBias) * norm - wet) * k;
        wetLeft[i] = (float) wet[0];
        wetRight[i] = (float) wet[1];

        const Pair r = (lastDry + x) / 2.0;
        lastDry = x;
        dry += (r - dry) * k;
        referenceLeft[i] = (float) dry[0];
        referenceRight[i] = (float) dry[1];
    }

    PreampModel* models[2] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
        auto& m = *models[c];
        m.lastInput = m.lastDryInput = x[c];
        m.lastAntiderivative = fu[c];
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

} // namespace qb::color
