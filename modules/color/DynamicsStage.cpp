#include "modules/color/DynamicsStage.h"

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

float DynamicsStage::nextGain (float transientLeft, float transientRight, float levelLeft,
                               float levelRight) noexcept
{
    double x = magnitude (transientLeft);
    double y = magnitude (levelLeft);
    if (channels == 2)
    {
        x = std::max (x, magnitude (transientRight));
        y = std::max (y, magnitude (levelRight));
    }

    if (y >= 0.9999 * peak)
    {
        holdRemaining = holdLength;
        peak = std::max (peak, y);
    }
    else if (holdRemaining <= 0)
    {
        peak = std::max (peak * peakRelease, y);
    }
    else
    {
        --holdRemaining;
    }

    fastEnvelope = x + (fastEnvelope - x) * (fastEnvelope < x ? fastAttack : fastRelease);
    slowEnvelope = x + (slowEnvelope - x) * (slowEnvelope < x ? slowAttack : slowRelease);

    double lead = -1.5;
    if (slowEnvelope * 1.18 < fastEnvelope)
        lead = 20.0 * std::log10 (std::max (fastEnvelope, 1.0e-9) / std::max (slowEnvelope, 1.0e-9)) - 1.5;

    double gate;
    if (fastEnvelope >= 0.001)
        gate = 1.0;
    else if (fastEnvelope <= 1.0e-4)
        gate = 0.0;
    else
    {
        const double q = (20.0 * std::log10 (fastEnvelope) + 80.0) / 20.0;
        gate = q * q * (3.0 - 2.0 * q);
    }

    const double h = std::clamp (lead / 10.5, 0.0, 1.0) * gate;
    transient = h + (transient - h) * (transient < h ? transientAttack : transientRelease);
    if (transient < 1.0e-15)
        transient = 0.0;

    advance (amount, amountTarget, amountStep, amountRemaining);
    advance (enable, enableTarget, enableStep, enableRemaining);

    softenActive = false;
    const double j = amount, l = enable;
    if (j == 0.0 || l == 0.0)
    {
        lastGainDb = 0.0f;
        return 1.0f;
    }

    if (j < 0.0)
    {
        const double p = peak / 0.07943282347242814;
        const double m = std::clamp (3.5 / std::sqrt (p * p + 1.0), 0.5011872336272722, 1.9952623149688795);
        const float gain = (float) (1.0 - (m - 1.0) * l * j);
        lastSoftenGain = gain;
        softenActive = true;
        return gain;
    }

    const float g = (float) std::clamp (6.0 * j * transient * l, -6.0, 6.0);
    lastGainDb = g;
    if (g > -2.5e-7f && g < 5.0e-7f)
        return 1.0f;
    return (float) std::exp2 ((double) g * 0.16609640474436813);
}

void DynamicsStage::processBlock (const float* transientLeft, const float* transientRight,
                                  const float* levelLeft, const float* levelRight, float* gainOut,
                                  int count) noexcept
{
    if (channels == 2)
    {
        for (int i = 0; i < count; ++i)
            gainOut[i] = nextGain (transientLeft[i], transientRight[i], levelLeft[i], levelRight[i]);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            gainOut[i] = nextGain (transientLeft[i], 0.0f, levelLeft[i], 0.0f);
    }
}

} // namespace qb::color
