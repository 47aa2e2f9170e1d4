#pragma once

#include "foundation/dsp/TwoChannelOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qb::dsp
{
/** JUCE's maximum-quality polyphase IIR oversampler without integer latency, for one or two
    channels, with its planar interface (processSamplesUp returns a block per channel,
    processSamplesDown reads it back): the two-channel oversampler underneath gives the same
    samples and latency at a fraction of the cost.

    Threads: construction and prepare allocate (never on the audio thread); reset and processing
    are real-time safe. */
class HalfBandOversampler
{
public:
    /** Prepares `stages` 2x stages (1 gives 2x, 2 gives 4x) for `channels` (1 or 2) and blocks
        of up to `maximumBlockSize` host samples, then resets. */
    HalfBandOversampler (int channels, int stages, int maximumBlockSize)
        : numChannels (std::clamp (channels, 1, 2))
    {
        engine.prepare (TwoChannelOversampler::maximumQualityStages (stages), numChannels,
                        std::max (1, maximumBlockSize), false);
        for (auto& p : planar)
            p.assign ((size_t) std::max (1, maximumBlockSize) * (size_t) engine.factor(), 0.0f);
        pointers[0] = planar[0].data();
        pointers[1] = planar[1].data();
    }

    void reset() noexcept { engine.reset(); }

    float getLatencyInSamples() const noexcept { return engine.latencyInSamples(); }

    int factor() const noexcept { return engine.factor(); }

    /** Up-samples the block's channels; the result (one channel per input channel) stays valid
        until the next call and may be changed in place before processSamplesDown. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const int n = (int) block.getNumSamples();
        const float* in[2]{block.getChannelPointer (0),
                           numChannels > 1 ? block.getChannelPointer (1) : block.getChannelPointer (0)};
        const float* frames = engine.processUp (in, n);
        const int count = n * engine.factor();
        for (int i = 0; i < count; ++i)
        {
            planar[0][(size_t) i] = frames[2 * i];
            planar[1][(size_t) i] = frames[2 * i + 1];
        }
        return juce::dsp::AudioBlock<float> (pointers, (size_t) numChannels, (size_t) count);
    }

    /** Down-samples what processSamplesUp returned into the block's channels. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const int n = (int) block.getNumSamples();
        const int count = n * engine.factor();
        float* frames = engine.oversampledFrames();
        for (int i = 0; i < count; ++i)
        {
            frames[2 * i] = planar[0][(size_t) i];
            frames[2 * i + 1] = numChannels > 1 ? planar[1][(size_t) i] : 0.0f;
        }
        float* out[2]{block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr};
        engine.processDown (out, n);
    }

private:
    int numChannels;
    TwoChannelOversampler engine;
    std::vector<float> planar[2];
    float* pointers[2]{};
};

/** A prepared and reset HalfBandOversampler (see there). Allocates: call from prepare, never on
    the audio thread. */
inline std::unique_ptr<HalfBandOversampler> makeHalfBandOversampler (int channels, int stages,
                                                                     int maximumBlockSize)
{
    return std::make_unique<HalfBandOversampler> (channels, stages, maximumBlockSize);
}
} // namespace qb::dsp
