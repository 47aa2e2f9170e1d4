#include "foundation/dsp/LookaheadDelay.h"

#include "foundation/dsp/DelayLine.h"
#include "foundation/dsp/Finite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb::dsp
{
static_assert (WholeSampleDelayLine<LookaheadDelay>);

int lookaheadMsToSamples (double ms, double sampleRate) noexcept
{
    if (!(ms > 0.0) || !(sampleRate > 0.0))
        return 0;
    return (int) std::lround (std::min (ms, 1.0e6) * sampleRate / 1000.0);
}

void LookaheadDelay::prepare (double sampleRate, float maxDelayMs, int channelCount)
{
    const double samples = static_cast<double> (maxDelayMs) * sampleRate / 1000.0;

    // A non-finite or oversized request would make lround (and the +1 below) undefined;
    // it gets the smallest line, like a time or rate that is not above zero.
    const bool usable = maxDelayMs > 0.0f && sampleRate > 0.0 && std::isfinite (samples) &&
                        samples < static_cast<double> (std::numeric_limits<int>::max() - 1);
    const int n = usable ? static_cast<int> (std::lround (samples)) : 0;

    channels = std::max (channelCount, 1);
    capacity = n >= 2 ? n + 1 : 2;
    lines.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (capacity), 0.0f));
    writePositions.assign (static_cast<size_t> (channels), 0);
    delaySamples = std::clamp (delaySamples, 0, capacity - 1);
}

void LookaheadDelay::setDelaySamples (int samples) noexcept
{
    delaySamples = std::clamp (samples, 0, capacity - 1);
}

void LookaheadDelay::processBlock (int channel, float* data, int numSamples) noexcept
{
    if (delaySamples == 0 || static_cast<size_t> (channel) >= lines.size() || numSamples <= 0)
        return;

    float* line = lines[static_cast<size_t> (channel)].data();
    int w = writePositions[static_cast<size_t> (channel)];
    int r = w - delaySamples;
    if (r < 0)
        r += capacity;

    // Runs in which neither position wraps. Within a run the read never hits the sample being
    // written (r != w), so reading before writing gives the same result as processSample.
    while (numSamples > 0)
    {
        const int run = std::min (numSamples, std::min (capacity - w, capacity - r));
        float* out = line + w;
        const float* in = line + r;
        for (int i = 0; i < run; ++i)
        {
            const float x = data[i];
            data[i] = in[i];
            out[i] = finiteOrZero (x);
        }
        data += run;
        numSamples -= run;
        w += run;
        r += run;
        if (w == capacity)
            w = 0;
        if (r == capacity)
            r = 0;
    }
    writePositions[static_cast<size_t> (channel)] = w;
}

float LookaheadDelay::processSample (int channel, float x) noexcept
{
    // The size test also covers negative channels and a line that was never prepared.
    if (delaySamples == 0 || static_cast<size_t> (channel) >= lines.size())
        return x;

    auto& line = lines[static_cast<size_t> (channel)];
    auto& w = writePositions[static_cast<size_t> (channel)];
    line[static_cast<size_t> (w)] = finiteOrZero (x);

    int r = w - delaySamples;
    if (r < 0)
        r += capacity;

    const float y = line[static_cast<size_t> (r)];
    w = w + 1 >= capacity ? 0 : w + 1;
    return y;
}

void LookaheadDelay::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    std::fill (writePositions.begin(), writePositions.end(), 0);
}

} // namespace qb::dsp
