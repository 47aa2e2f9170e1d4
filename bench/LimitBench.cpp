// Limit benchmarks: the processor at 48 kHz stereo in 512-sample blocks, each style at 1x and 4x;
// CPU seconds per second of audio. Full-scale noise against a −6 dB threshold keeps it limiting.

#include "bench/DynamicsBenchSource.h"
#include "bench/support/BenchSupport.h"
#include "modules/limit/LimitParameterLayout.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"

#include <random>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kSignalBlocks = 94;

void runLimit (benchmark::State& state)
{
    const auto style = (float) state.range (0);
    const auto hq = (float) state.range (1);
    qb::bench::DynamicsBenchSource source (qb::limit::createParameterLayout());
    source.set ("threshold", -6.0f);
    source.set ("style", style);
    source.set ("hq", hq);
    qb::limit::QuillbrookLimitAudioProcessor limit (false, &source);
    limit.setRateAndBufferSizeDetails (kFs, kBlock);
    limit.prepareToPlay (kFs, kBlock);

    std::mt19937 rng (2);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> signal ((size_t) (kBlock * kSignalBlocks * 2));
    for (auto& x : signal)
        x = dist (rng);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : state)
    {
        const float* src = signal.data() + (size_t) (block * kBlock * 2);
        buffer.copyFrom (0, 0, src, kBlock);
        buffer.copyFrom (1, 0, src + kBlock, kBlock);
        limit.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        block = (block + 1) % kSignalBlocks;
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kFs);
}
} // namespace

// Arguments: style (0 Transparent, 1 Punch, 2 Smooth), hq (0 Off, 2 4x).
BENCHMARK (runLimit)->ArgNames ({"style", "hq"})->ArgsProduct ({{0, 1, 2}, {0, 2}});
