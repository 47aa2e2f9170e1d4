#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace qb::test
{
/** Hands `buffer` to `process (view, start)` in consecutive blocks of `blockSize` samples (the
    last one shorter), each view aliasing all of the buffer's channels from sample `start`, so
    processing in place fills `buffer` as a host's block loop would. */
template<typename Process>
void processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize, Process&& process)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        process (view, start);
    }
}
} // namespace qb::test
