#pragma once

#include <benchmark/benchmark.h>

namespace qb::bench
{
/** Adds the counter every audio benchmark reports: CPU seconds spent per second of audio
    (stereo at `sampleRate`), given how many samples each iteration processed. */
inline void reportCpuPerAudioSecond (benchmark::State& state, double samplesPerIteration, double sampleRate)
{
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (samplesPerIteration / sampleRate * (double) state.iterations(),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace qb::bench
