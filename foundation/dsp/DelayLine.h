#pragma once

#include <concepts>

namespace qb::dsp
{
/** The verbs every whole-sample multichannel delay line here speaks (LookaheadDelay, the rack's
    AlignDelay), so a caller reads the same whichever it holds:
    - prepare (sampleRate, maxDelayMs, channelCount): sizes and clears the lines; allocates, so
      never on the audio thread;
    - setDelaySamples (n): the delay to use, clamped to the line; getDelaySamples() reads it back;
    - processSample (channel, x): writes x and returns the delayed sample (audio thread);
    - getCapacity(), getNumChannels(): samples per line and prepared channels.
    A line may add its own (a crossfaded delay change, a write without a read) beside these. The
    check is compile-time only: the lines keep their own implementations and no virtual call. */
template<typename Line>
concept WholeSampleDelayLine = requires (Line line, const Line& constLine, double rate, float ms, int n,
                                         float x)
{
    line.prepare (rate, ms, n);
    line.setDelaySamples (n);
    {
        line.processSample (n, x)
        } -> std::same_as<float>;
    {
        constLine.getDelaySamples()
        } -> std::same_as<int>;
    {
        constLine.getCapacity()
        } -> std::same_as<int>;
    {
        constLine.getNumChannels()
        } -> std::same_as<int>;
};

} // namespace qb::dsp
