// Comp benchmarks: the processor at 48 kHz stereo in 512-sample blocks; CPU seconds per second of
// audio. Noise around −12 dBFS keeps the compressor working (default threshold −20 dB).
// The editor at its largest size (1300 × 832, drawer open), painted into an image by JUCE's
// software renderer while kick bursts run through the processor: the first frame; a steady frame
// after one 30 Hz tick of live data (what a window repaints for it, the history view alone, and
// the whole editor for comparison); and an idle tick on silence, which must request no repaint.

#include "bench/support/CycledNoise.h"
#include "bench/support/EditorFrames.h"
#include "bench/support/LayoutSource.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"
#include "modules/comp/ui/CompEditor.h"

#include <memory>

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

//==============================================================================
/** A Comp editor on a prepared processor, fed in 30 Hz slices and ticked by hand. */
struct EditorRig
{
    static constexpr int kWidth = 1300;
    static constexpr int kHeight = 832;

    qb::bench::LayoutSource source{qb::comp::createParameterLayout()};
    qb::comp::QuillbrookCompAudioProcessor comp{false, &source};
    qb::bench::EditorFrames frames;
    std::unique_ptr<qb::comp::ui::CompEditor> editor;

    explicit EditorRig (float signalGain)
        : frames (comp, signalGain)
    {
        source.set ("threshold_db", -26.0f);
        source.set ("ratio", 4.0f);
        source.set ("color_amount", 40.0f);
        comp.setRateAndBufferSizeDetails (kFs, kBlock);
        comp.prepareToPlay (kFs, kBlock);

        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<qb::comp::ui::CompEditor> (comp, context);
        editor->setDrawerOpen (true);
        frames.start (*editor, editor->refreshClock(), kWidth, kHeight);
    }
};

void BM_CompEditorFirstFrame (benchmark::State& state)
{
    qb::bench::timeFirstFrame<EditorRig> (state);
}

/** What a window repaints after one tick of live data (the areas the views asked for). */
void BM_CompEditorSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 4.0, [] (EditorRig& rig) { rig.frames.paintRequested(); });
}

/** The history view alone after one tick. */
void BM_CompHistoryViewSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (
        state, 4.0, [] (EditorRig& rig) { rig.frames.paint (rig.editor->historyView()); });
}

/** The whole editor after one tick, for comparison. */
void BM_CompEditorWholeFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 4.0,
                                            [] (EditorRig& rig) { rig.frames.paint (*rig.editor); });
}

void BM_CompEditorIdleTick (benchmark::State& state)
{
    qb::bench::timeIdleTicks<EditorRig> (state, 10.0);
}
} // namespace

BENCHMARK (BM_CompDefault);
BENCHMARK (BM_CompManualRelease);
BENCHMARK (BM_CompSaturation1x);
BENCHMARK (BM_CompHq4x);
BENCHMARK (BM_CompHq4xSaturationLookahead);
BENCHMARK (BM_CompEditorFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_CompEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CompHistoryViewSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CompEditorWholeFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CompEditorIdleTick)->Unit (benchmark::kMicrosecond);
