// Limit benchmarks: the processor at 48 kHz stereo in 512-sample blocks, each style at 1x and 4x;
// CPU seconds per second of audio. Full-scale noise against a −6 dB threshold keeps it limiting.

#include "bench/support/CycledNoise.h"
#include "bench/support/LayoutSource.h"
#include "modules/limit/ParameterLayout.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kSignalBlocks = 94;

void runLimit (benchmark::State& state)
{
    const auto style = (float) state.range (0);
    const auto hq = (float) state.range (1);
    qb::bench::LayoutSource source (qb::limit::createParameterLayout());
    source.set ("threshold", -6.0f);
    source.set ("style", style);
    source.set ("hq", hq);
    qb::limit::QuillbrookLimitAudioProcessor limit (false, &source);
    limit.setRateAndBufferSizeDetails (kFs, kBlock);
    limit.prepareToPlay (kFs, kBlock);

    qb::bench::timeOnCycledNoise (state, limit, kFs, kBlock, kSignalBlocks, 2, 1.0f);
}
} // namespace

// Arguments: style (0 Transparent, 1 Punch, 2 Smooth), hq (0 Off, 2 4x).
BENCHMARK (runLimit)->ArgNames ({"style", "hq"})->ArgsProduct ({{0, 1, 2}, {0, 2}});
