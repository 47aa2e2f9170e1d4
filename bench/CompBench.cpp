// Comp benchmarks: the processor at 48 kHz stereo in 512-sample blocks; CPU seconds per second of
// audio. Noise around −12 dBFS keeps the compressor working (default threshold −20 dB).

#include "bench/DynamicsBenchSource.h"
#include "bench/support/BenchSupport.h"
#include "modules/comp/CompParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"

#include <random>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kSignalBlocks = 94; // about one second, cycled

void runComp (benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings)
{
    qb::bench::DynamicsBenchSource source (qb::comp::createParameterLayout());
    for (const auto& [id, value] : settings)
        source.set (id, value);
    qb::comp::QuillbrookCompAudioProcessor comp (false, &source);
    comp.setRateAndBufferSizeDetails (kFs, kBlock);
    comp.prepareToPlay (kFs, kBlock);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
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
        comp.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        block = (block + 1) % kSignalBlocks;
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kFs);
}

void BM_CompDefault (benchmark::State& state)
{
    runComp (state, {});
}
void BM_CompManualRelease (benchmark::State& state)
{
    runComp (state, {{"release_auto", 0.0f}});
}
void BM_CompSaturation1x (benchmark::State& state)
{
    runComp (state, {{"color_amount", 50.0f}});
}
void BM_CompHq4x (benchmark::State& state)
{
    runComp (state, {{"hq", 2.0f}});
}
void BM_CompHq4xSaturationLookahead (benchmark::State& state)
{
    runComp (state, {{"hq", 2.0f}, {"color_amount", 50.0f}, {"lookahead_ms", 5.0f}});
}
} // namespace

BENCHMARK (BM_CompDefault);
BENCHMARK (BM_CompManualRelease);
BENCHMARK (BM_CompSaturation1x);
BENCHMARK (BM_CompHq4x);
BENCHMARK (BM_CompHq4xSaturationLookahead);
