#pragma once

#include <vector>

namespace qb::dsp
{
/** A lookahead in ms as whole samples at `sampleRate`, rounded to nearest: 0 when either value is
    not above 0 (or is NaN); times beyond 10^6 ms count as 10^6 ms. Any thread. */
int lookaheadMsToSamples (double ms, double sampleRate) noexcept;

/** A multichannel delay line with a whole number of samples of delay, so a detector can see
    each sample before the gain for it is applied.

    prepare() is the only operation that allocates; it runs while the owner is prepared, not
    during processing. setDelaySamples, reset and processSample are real-time safe and run on
    the audio thread inside the owner's block processing. Not synchronised. */
class LookaheadDelay
{
public:
    /** Sizes the lines for delays up to lround(maxDelayMs × sampleRate / 1000) samples (at least
        1) on max(channelCount, 1) channels, clears them and keeps the delay within the new
        capacity. A time or rate that is not above zero, not finite or too large for the line
        gives the smallest line (longest delay 1 sample). */
    void prepare (double sampleRate, float maxDelayMs, int channelCount);

    /** The delay in samples, clamped into 0 .. getCapacity() − 1. */
    void setDelaySamples (int samples) noexcept;

    /** Writes x and returns the sample written getDelaySamples() calls earlier on this channel
        (0 while the line fills). A non-finite x is stored as 0. With no delay, or on a channel
        that was not prepared (negative or beyond the count), x comes back unchanged. */
    float processSample (int channel, float x) noexcept;

    /** processSample over `numSamples` samples of one channel, in place: the same result as one
        call per sample, without the per-call overhead. Audio thread. */
    void processBlock (int channel, float* data, int numSamples) noexcept;

    /** Clears the stored audio; capacity, channels and delay stay. */
    void reset() noexcept;

    /** Samples per line; the longest delay is one less. */
    int getCapacity() const noexcept { return capacity; }
    /** Prepared channels. */
    int getNumChannels() const noexcept { return channels; }
    /** The current delay in samples. */
    int getDelaySamples() const noexcept { return delaySamples; }

private:
    std::vector<std::vector<float>> lines;
    std::vector<int> writePositions;
    int capacity = 2;
    int channels = 1;
    int delaySamples = 0;
};

} // namespace qb::dsp
