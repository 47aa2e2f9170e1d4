#include "modules/color/PreampModel.h"

#include "foundation/dsp/VectorMath.h"
#include "modules/color/ModelMath.h"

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
