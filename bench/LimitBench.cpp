// Limit benchmarks: the processor at 48 kHz stereo in 512-sample blocks, each style at 1x and 4x;
// CPU seconds per second of audio. Full-scale noise against a −6 dB threshold keeps it limiting.
// The editor at its largest size (672 × 559), painted into an image by JUCE's software renderer
// while loud kick bursts run through the processor (in +6 dB, threshold −8 dB linked to a −1 dB
// ceiling): the first frame; a steady frame after one 30 Hz tick of live data (what a window
// repaints for it, and the whole editor for comparison); and an idle tick on silence, which must
// request no repaint.

#include "bench/support/CycledNoise.h"
#include "bench/support/EditorFrames.h"
#include "bench/support/LayoutSource.h"
#include "modules/limit/ParameterLayout.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "modules/limit/ui/LimitEditor.h"

#include <memory>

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

//==============================================================================
/** A Limit editor at 672 × 559 on a prepared processor, fed in 30 Hz slices and ticked by hand. */
struct EditorRig
{
    static constexpr int kWidth = 672;
    static constexpr int kHeight = 559;

    qb::bench::LayoutSource source{qb::limit::createParameterLayout()};
    qb::limit::QuillbrookLimitAudioProcessor limit{false, &source};
    qb::bench::EditorFrames frames;
    std::unique_ptr<qb::limit::ui::LimitEditor> editor;

    explicit EditorRig (float signalGain)
        : frames (limit, signalGain * 0.45f) // bursts near −9 dBFS
    {
        source.set ("in_gain", 6.0f);
        source.set ("threshold", -8.0f);
        source.set ("out_ceiling", -1.0f);
        limit.setRateAndBufferSizeDetails (kFs, kBlock);
        limit.prepareToPlay (kFs, kBlock);

        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<qb::limit::ui::LimitEditor> (limit, context);
        frames.start (*editor, editor->refreshClock(), kWidth, kHeight);
    }
};

void BM_LimitEditorFirstFrame (benchmark::State& state)
{
    qb::bench::timeFirstFrame<EditorRig> (state);
}

/** What a window repaints after one tick of live data. */
void BM_LimitEditorSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 2.0, [] (EditorRig& rig) { rig.frames.paintRequested(); });
}

/** The whole editor after one tick, for comparison. */
void BM_LimitEditorWholeFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 2.0,
                                            [] (EditorRig& rig) { rig.frames.paint (*rig.editor); });
}

void BM_LimitEditorIdleTick (benchmark::State& state)
{
    qb::bench::timeIdleTicks<EditorRig> (state, 15.0);
}
} // namespace

// Arguments: style (0 Transparent, 1 Punch, 2 Smooth), hq (0 Off, 2 4x).
BENCHMARK (runLimit)->ArgNames ({"style", "hq"})->ArgsProduct ({{0, 1, 2}, {0, 2}});
BENCHMARK (BM_LimitEditorFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_LimitEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LimitEditorWholeFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LimitEditorIdleTick)->Unit (benchmark::kMicrosecond);
