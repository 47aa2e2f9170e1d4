#include "rack/engine/AlignDelay.h"

#include "foundation/dsp/Finite.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace qb::rack
{
namespace
{
constexpr float kHalfPi = juce::MathConstants<float>::halfPi;
}

void AlignDelay::prepare (double sampleRate, float maxLatencyMs, int numChannels)
{
    channels = numChannels < 2 ? 1 : numChannels;

    const auto e = std::lround ((double) maxLatencyMs * sampleRate / 1000.0);
    capacity = (sampleRate <= 0.0 || maxLatencyMs <= 0.0f || e < 2) ? 2 : (int) e + 1;

    lines.assign ((size_t) channels, std::vector<float> ((size_t) capacity, 0.0f));
    writePositions.assign ((size_t) channels, 0);
    fades.assign ((size_t) channels, ChannelFade{});

    const auto f = std::lround (5.0 * sampleRate / 1000.0);
    fadeLength = (sampleRate <= 0.0 || f < 2) ? 1 : (int) f;
    currentDelay = 0;
}

void AlignDelay::release()
{
    lines.clear();
    lines.shrink_to_fit();
    writePositions.clear();
    fades.clear();
}

void AlignDelay::setDelaySamples (int delaySamples) noexcept
{
    currentDelay = std::clamp (delaySamples, 0, capacity - 1);
}

void AlignDelay::jumpToCurrentDelay() noexcept
{
    for (auto& f : fades)
        f = {currentDelay, currentDelay, 0, false};
}

float AlignDelay::tap (int channel, int delay) const noexcept
{
    const auto w = writePositions[(size_t) channel];
    auto index = (w - delay) % capacity;
    if (index < 0)
        index += capacity;
    return lines[(size_t) channel][(size_t) index];
}

float AlignDelay::advance (int channel, float x, bool computeOutput) noexcept
{
    x = qb::dsp::finiteOrZero (x);

    auto& line = lines[(size_t) channel];
    auto& w = writePositions[(size_t) channel];
    auto& f = fades[(size_t) channel];
    line[(size_t) w] = x;

    if (!f.active && f.to != currentDelay)
        f = {f.to, currentDelay, 0, true};

    float y = 0.0f;
    if (f.active)
    {
        if (computeOutput)
        {
            const auto t = (float) f.count / (float) fadeLength;
            y = tap (channel, f.to) * std::sin (t * kHalfPi) + tap (channel, f.from) * std::cos (t * kHalfPi);
        }
        if (++f.count >= fadeLength)
            f.active = false;
    }
    else if (computeOutput)
    {
        y = tap (channel, f.to);
    }

    if (++w >= capacity)
        w = 0;
    return y;
}

float AlignDelay::processSample (int channel, float x) noexcept
{
    return advance (channel, x, true);
}

void AlignDelay::push (int channel, float x) noexcept
{
    advance (channel, x, false);
}

} // namespace qb::rack
