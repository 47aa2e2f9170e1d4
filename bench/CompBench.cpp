// Comp benchmarks: the processor at 48 kHz stereo in 512-sample blocks; CPU seconds per second of
// audio. Noise around −12 dBFS keeps the compressor working (default threshold −20 dB).
// The editor at its largest size (1300 × 832, drawer open), painted into an image by JUCE's
// software renderer while kick bursts run through the processor: the first frame; a steady frame
// after one 30 Hz tick of live data (what a window repaints for it, the history view alone, and
// the whole editor for comparison); and an idle tick on silence, which must request no repaint.

#include "bench/support/CycledNoise.h"
#include "bench/support/EditorFrame.h"
#include "bench/support/LayoutSource.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"
#include "modules/comp/ui/CompEditor.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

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

    qb::test::TemporaryHome home; // the editor reads its preference file from here
    qb::bench::LayoutSource source{qb::comp::createParameterLayout()};
    qb::comp::QuillbrookCompAudioProcessor comp{false, &source};
    std::vector<float> signal = qb::test::kickBursts (8.0, kFs);
    float gain = 1.0f;
    size_t position = 0;
    double nowMs = 0.0;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    std::unique_ptr<qb::comp::ui::CompEditor> editor;
    qb::bench::EditorFrame frame{kWidth, kHeight};

    explicit EditorRig (float signalGain)
        : gain (signalGain)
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
        editor->setSize (kWidth, kHeight);
        editor->setVisible (true);
        editor->refreshClock().setTimeSource ([this] { return nowMs; });
    }

    /** One 30 Hz slice of audio (1600 samples) through the processor. */
    void feed()
    {
        for (int done = 0; done < (int) kFs / 30;)
        {
            const auto n = std::min (kBlock, (int) kFs / 30 - done);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const auto x = gain * signal[position];
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                position = (position + 1) % signal.size();
            }
            comp.processBlock (buffer, midi);
            done += n;
        }
    }

    /** One slice of audio outside the timed part of a benchmark iteration. */
    void feedUntimed (benchmark::State& state)
    {
        state.PauseTiming();
        feed();
        state.ResumeTiming();
    }

    void tick()
    {
        editor->refreshClock().tick();
        nowMs += 1000.0 / 30.0;
    }

    /** Feeds and ticks `seconds` of audio. */
    void run (double seconds)
    {
        for (int i = 0; i < (int) (seconds * 30.0); ++i)
        {
            feed();
            tick();
        }
    }
};

void BM_CompEditorFirstFrame (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto rig = std::make_unique<EditorRig> (1.0f);
        rig->run (1.0);
        state.ResumeTiming();
        rig->frame.paint (*rig->editor);
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
}

/** Steady frames: a tick of live data, then what a window repaints for it (the areas the views
    asked for), or the history view alone, or the whole editor. */
void BM_CompEditorSteadyFrame (benchmark::State& state)
{
    EditorRig rig (1.0f);
    qb::bench::steadyFrames (state, rig, [] (auto&) -> juce::Component* { return nullptr; });
}

void BM_CompHistoryViewSteadyFrame (benchmark::State& state)
{
    EditorRig rig (1.0f);
    qb::bench::steadyFrames (state, rig,
                             [] (auto& editor) -> juce::Component* { return &editor.historyView(); });
}

void BM_CompEditorWholeFrame (benchmark::State& state)
{
    EditorRig rig (1.0f);
    qb::bench::steadyFrames (state, rig, [] (auto& editor) -> juce::Component* { return &editor; });
}

void BM_CompEditorIdleTick (benchmark::State& state)
{
    EditorRig rig (0.0f); // the rack processing silence
    qb::bench::idleTicks (state, rig);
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
