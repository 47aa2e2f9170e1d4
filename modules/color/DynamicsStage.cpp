#include "modules/color/DynamicsStage.h"

#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace qb::color
{
namespace
{
double magnitude (float v) noexcept
{
    return std::isfinite (v) ? std::abs ((double) v) : 0.0;
}

void startRamp (double& value, double& target, double& step, int& remaining, double newTarget,
                int length) noexcept
{
    if (newTarget == target)
        return;
    target = newTarget;
    remaining = length;
    step = (newTarget - value) / (double) length;
}

void advance (double& value, double target, double step, int& remaining) noexcept
{
    if (remaining > 0)
    {
        value += step;
        if (--remaining == 0)
            value = target;
    }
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
    amount = amountTarget = amountStep = 0.0;
    amountRemaining = 0;
    enable = enableTarget = enableStep = 0.0;
    enableRemaining = 0;
    lastGainDb = 0.0f;
    lastSoftenGain = 1.0f;
}

void DynamicsStage::setAmount (double target) noexcept
{
    startRamp (amount, amountTarget, amountStep, amountRemaining, std::clamp (target, -1.0, 1.0), rampLength);
}

void DynamicsStage::setEnable (double target) noexcept
{
    startRamp (enable, enableTarget, enableStep, enableRemaining, target, rampLength);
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

    advance (s.amount, s.amountTarget, s.amountStep, s.amountRemaining);
    advance (s.enable, s.enableTarget, s.enableStep, s.enableRemaining);

    s.softenActive = false;
    const double j = s.amount, l = s.enable;
    if (j == 0.0 || l == 0.0)
    {
        s.lastGainDb = 0.0f;
        return 1.0f;
    }

    if (j < 0.0)
    {
        const double p = s.peak / 0.07943282347242814;
        const double m = std::clamp (3.5 / std::sqrt (p * p + 1.0), 0.5011872336272722, 1.9952623149688795);
        const float gain = (float) (1.0 - (m - 1.0) * l * j);
        s.lastSoftenGain = gain;
        s.softenActive = true;
        return gain;
    }

    const float g = (float) std::clamp (6.0 * j * s.transient * l, -6.0, 6.0);
    s.lastGainDb = g;
    if (g > -2.5e-7f && g < 5.0e-7f)
        return 1.0f;
    return (float) std::exp2 ((double) g * 0.16609640474436813);
}
} // namespace

float DynamicsStage::nextGain (float transientLeft, float transientRight, float levelLeft,
                               float levelRight) noexcept
{
    return gainStep (*this, transientLeft, transientRight, levelLeft, levelRight);
}

void DynamicsStage::processBlock (const float* transientLeft, const float* transientRight,
                                  const float* levelLeft, const float* levelRight, float* gainOut,
                                  int count) noexcept
{
    auto s = *this;
    if (channels == 2)
    {
        for (int i = 0; i < count; ++i)
            gainOut[i] = gainStep (s, transientLeft[i], transientRight[i], levelLeft[i], levelRight[i]);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            gainOut[i] = gainStep (s, transientLeft[i], 0.0f, levelLeft[i], 0.0f);
    }
    *this = s;
}

} // namespace qb::color
