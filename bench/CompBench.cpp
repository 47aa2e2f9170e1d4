// Comp benchmarks: the processor at 48 kHz stereo in 512-sample blocks; CPU seconds per second of
// audio. Noise around −12 dBFS keeps the compressor working (default threshold −20 dB).

#include "bench/support/CycledNoise.h"
#include "bench/support/LayoutSource.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kSignalBlocks = 94; // about one second, cycled

void runComp (benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings)
{
    qb::bench::LayoutSource source (qb::comp::createParameterLayout());
    for (const auto& [id, value] : settings)
        source.set (id, value);
    qb::comp::QuillbrookCompAudioProcessor comp (false, &source);
    comp.setRateAndBufferSizeDetails (kFs, kBlock);
    comp.prepareToPlay (kFs, kBlock);

    qb::bench::timeOnCycledNoise (state, comp, kFs, kBlock, kSignalBlocks, 1, 0.5f);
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
