#pragma once

#include "foundation/dsp/DelayLine.h"

#include <cstddef>
#include <vector>

namespace qb::rack
{
/** Per-channel ring delay that aligns a dry signal with a module's latency. A change of the
    delay crossfades the old and new taps over 5 ms with equal-power gains, so latency changes
    never click; a running crossfade finishes before a newer delay is taken up.

    prepare() allocates (any thread but the audio thread); process() is real-time safe. */
class AlignDelay
{
public:
    struct ChannelFade
    {
        int from = 0;  // delay the fade leaves, in samples
        int to = 0;    // delay the fade goes to; the delay read at when no fade runs
        int count = 0; // samples of the fade done so far
        bool active = false;
    };

    /** Sizes the rings for maxLatencyMs (capacity = round (ms * rate / 1000) + 1, at least 2),
        clears them and sets the delay to 0. */
    void prepare (double sampleRate, float maxLatencyMs, int numChannels);

    /** Sets the delay the channels move to, clamped to 0...capacity - 1. */
    void setDelaySamples (int delaySamples) noexcept;

    /** Starts every channel at the current delay without a crossfade. */
    void jumpToCurrentDelay() noexcept;

    /** Writes one dry sample (non-finite becomes 0) and returns the delayed one. */
    float processSample (int channel, float x) noexcept;

    /** Writes one dry sample and advances the fade exactly as processSample() would, without
        computing the output (used while the output is fully wet). */
    void push (int channel, float x) noexcept;

    /** processSample() on `count` samples of one channel in turn, with the same results: while
        no fade runs the samples move through the ring as block copies. `out` may be `in`. */
    void processBlock (int channel, const float* in, float* out, int count) noexcept;

    /** push() on `count` samples of one channel in turn, with the same ring and fade state. */
    void pushBlock (int channel, const float* in, int count) noexcept;

    int getCapacity() const noexcept { return capacity; }
    /** The delay the channels move to (or stay at), in samples. */
    int getDelaySamples() const noexcept { return currentDelay; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getNumChannels() const noexcept { return channels; }
    const ChannelFade& fade (int channel) const noexcept { return fades[(std::size_t) channel]; }

    /** Frees the rings. */
    void release();

private:
    float tap (int channel, int delay) const noexcept;
    float advance (int channel, float x, bool computeOutput) noexcept;
    /** Stores `count` samples (non-finite as 0) from the write position on, wrapping. */
    void write (int channel, const float* in, int count) noexcept;
    /** Copies `count` samples of the ring from `position` on, wrapping. */
    void read (int channel, int position, float* out, int count) const noexcept;
    /** Advances a fade by `count` samples as advance() would, starting the next one when the
        delay moved on meanwhile. */
    void skipFade (ChannelFade& f, int count) const noexcept;

    std::vector<std::vector<float>> lines;
    std::vector<int> writePositions;
    std::vector<ChannelFade> fades;
    int channels = 1;
    int capacity = 2;
    int currentDelay = 0;
    int fadeLength = 1;
};

static_assert (qb::dsp::WholeSampleDelayLine<AlignDelay>);

} // namespace qb::rack
