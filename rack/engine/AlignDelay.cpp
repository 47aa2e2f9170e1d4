/*
 * Delays each channel by a whole number of samples through a ring buffer, and crossfades when the
 * delay changes. setDelaySamples() only stores a target the channels share; each channel takes it
 * up as its own samples arrive, so they stay in step only when fed equally. Output comes from
 * processSample() or processBlock(), while push() and pushBlock() move line and fade on without
 * producing any. prepare() must come before these.
 */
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
    // The extra slot makes the longest delay itself reachable: 10 ms at 48 kHz is 480 samples, so
    // 481 slots and delays of 0 to 480.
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

// Drops a fade under way, so the next sample already comes from the target delay alone.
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
    // Stored before the taps are read, so a delay of 0 returns this very sample.
    line[(size_t) w] = x;

    // A target changed during a fade waits for that fade to end; the next one then starts from the
    // delay just reached.
    if (!f.active && f.to != currentDelay)
        f = {f.to, currentDelay, 0, true};

    float y = 0.0f;
    if (f.active)
    {
        if (computeOutput)
        {
            // With a 240-sample fade, t runs from 0 to 239/240: the first sample is still all old
            // delay.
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

void AlignDelay::write (int channel, const float* in, int count) noexcept
{
    auto* line = lines[(size_t) channel].data();
    auto& w = writePositions[(size_t) channel];
    while (count > 0)
    {
        const int run = std::min (count, capacity - w);
        for (int k = 0; k < run; ++k)
            line[w + k] = qb::dsp::finiteOrZero (in[k]);
        in += run;
        count -= run;
        w += run;
        if (w == capacity)
            w = 0;
    }
}

void AlignDelay::read (int channel, int position, float* out, int count) const noexcept
{
    const auto* line = lines[(size_t) channel].data();
    while (count > 0)
    {
        const int run = std::min (count, capacity - position);
        std::copy (line + position, line + position + run, out);
        out += run;
        count -= run;
        position = 0;
    }
}

// Moves the fade on as `count` calls of advance() would. With 140 samples of a 240-sample fade
// left and the target changed meanwhile, 200 samples finish it and take the next fade to 60.
void AlignDelay::skipFade (ChannelFade& f, int count) const noexcept
{
    while (count > 0)
    {
        if (!f.active)
        {
            if (f.to == currentDelay)
                return;
            f = {f.to, currentDelay, 0, true};
        }
        // Only the last of these samples can reach the fade's end.
        const int run = std::min (count, fadeLength - f.count);
        f.count += run;
        count -= run;
        if (f.count >= fadeLength)
            f.active = false;
    }
}

void AlignDelay::processBlock (int channel, const float* in, float* out, int count) noexcept
{
    auto& f = fades[(size_t) channel];
    int done = 0;
    while (done < count)
    {
        if (f.active || f.to != currentDelay)
        {
            // A fade runs (or starts): sample by sample until it ends.
            for (; done < count && (f.active || f.to != currentDelay); ++done)
                out[done] = advance (channel, in[done], true);
            continue;
        }

        // Steady: a run short enough that its writes never reach a sample it still reads.
        const int run = std::min (count - done, capacity - f.to);
        auto from = writePositions[(size_t) channel] - f.to;
        if (from < 0)
            from += capacity;
        // Writing first lets `in` and `out` be the same buffer, and lets a short delay read
        // samples of this very run. With capacity 481 and delay 480, each run is one sample.
        write (channel, in + done, run);
        read (channel, from, out + done, run);
        done += run;
    }
}

void AlignDelay::pushBlock (int channel, const float* in, int count) noexcept
{
    write (channel, in, count);
    skipFade (fades[(size_t) channel], count);
}

} // namespace qb::rack
