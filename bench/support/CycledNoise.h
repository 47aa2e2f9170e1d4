#pragma once

#include "bench/support/BenchSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>
#include <vector>

namespace qb::bench
{
/** Times a prepared stereo `processor` in `blockSize`-sample blocks on `blocks` blocks of uniform
    noise in ±`amplitude` (seeded, made once outside the timed loop), cycled, and reports CPU
    seconds per second of audio at `sampleRate`. Each block's left half of the noise comes first,
    then its right half. */
inline void timeOnCycledNoise (benchmark::State& state, juce::AudioProcessor& processor, double sampleRate,
                               int blockSize, int blocks, unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> signal ((size_t) (blockSize * blocks * 2));
    for (auto& x : signal)
        x = dist (rng);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : state)
    {
        const float* src = signal.data() + (size_t) (block * blockSize * 2);
        buffer.copyFrom (0, 0, src, blockSize);
        buffer.copyFrom (1, 0, src + blockSize, blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        block = (block + 1) % blocks;
    }
    reportCpuPerAudioSecond (state, blockSize, sampleRate);
}
} // namespace qb::bench
