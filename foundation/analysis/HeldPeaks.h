#pragma once

#include "foundation/dsp/PeakHold.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace qb::analysis
{
/** Linear peak meters for up to two channels that hold a new peak at once and fall 20 dB per
    second. Written once per block on the audio thread, read from any thread (relaxed atomics;
    the two channels may come from neighbouring blocks). */
class HeldPeaks
{
public:
    /** Back to 0 (silence). Not while the audio thread updates. */
    void reset() noexcept
    {
        for (auto& p : peaks)
            p.store (0.0f, std::memory_order_relaxed);
    }

    /** The fall factor over a block of `seconds`: 20 dB per second. */
    static float fallFactor (double seconds) noexcept { return (float) std::pow (10.0, -seconds); }

    /** Takes the block peak of the first `channels` channels of `buffer` (at most 2): a peak at
        or above the held one replaces it; a lower one lets the held value fall by `fall` (from
        fallFactor), never below the block peak, and only when `canFall`. Audio thread. */
    void update (const juce::AudioBuffer<float>& buffer, int channels, float fall, bool canFall) noexcept
    {
        const auto count = std::min ({channels, buffer.getNumChannels(), (int) peaks.size()});
        for (int c = 0; c < count; ++c)
        {
            const auto p = buffer.getMagnitude (c, 0, buffer.getNumSamples());
            auto& stored = peaks[(size_t) c];
            stored.store (qb::dsp::nextHeldPeak (stored.load (std::memory_order_relaxed), p, fall, canFall),
                          std::memory_order_relaxed);
        }
    }

    /** The held peak of `channel`; 0 outside 0 .. channels − 1. Any thread. */
    float peak (int channel, int channels) const noexcept
    {
        return channel >= 0 && channel < channels && channel < (int) peaks.size()
                   ? peaks[(size_t) channel].load (std::memory_order_relaxed)
                   : 0.0f;
    }

private:
    std::array<std::atomic<float>, 2> peaks{};
};
} // namespace qb::analysis
