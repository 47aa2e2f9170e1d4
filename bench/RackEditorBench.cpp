// Rack window benchmarks (part of bench_rack): opening and closing the window, one full frame
// (the whole window painted into an image, as JUCE's software renderer does on Linux) at
// 1320 × 988 (Large) and 1540 × 988 (Large with the instance panel) while the factory session
// plays at 48 kHz, the same at 1320 × 988 with eight cards whose bars show live reduction, an idle
// tick of the window's 30 Hz clock (nothing changed: no repaint) with the factory chain and with
// eight cards, and the tick after a chain edit with eight modules (every card rebuilt).
// HOME points at a temporary folder, so the user's rack.xml is never read or written.

#include "foundation/ui/BrandFolder.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/support/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

/** Adds four modules to a factory rack (eight in all), switches every module on and sets the
    dynamics so that Comp, De-Ess, Gate, Limit and Delay reduce the benchmark's noise. */
void fillToEightReducing (qb::rack::RackV3Processor& rack)
{
    using qb::rack::schema::Identity;
    using qb::rack::schema::ModuleType;
    for (const auto type : {ModuleType::Gate, ModuleType::DeEss, ModuleType::Image, ModuleType::Delay})
        rack.addModule (type, rack.revision());
    auto set = [&rack] (Identity identity, const char* id, float normalised)
    {
        if (auto* p = rack.parameter (qb::rack::schema::hostNativeId (identity, id)))
            p->setValueNotifyingHost (normalised);
    };
    for (const auto identity : rack.liveOrder())
        rack.parameter (qb::rack::schema::hostPowerId (identity))->setValueNotifyingHost (1.0f);
    set ({ModuleType::Comp, 1}, "threshold_db", 0.55f);
    set ({ModuleType::DeEss, 1}, "threshold_db", 0.1f);
    set ({ModuleType::Gate, 1}, "threshold_db", 1.0f);
    set ({ModuleType::Limit, 1}, "threshold", 0.2f);
    set ({ModuleType::Delay, 1}, "duck_pct", 1.0f);
}

/** A factory rack (or eight reducing modules) prepared at 48 kHz that plays noise one block at
    a time. */
struct PlayingRack
{
    explicit PlayingRack (bool eightModules = false)
    {
        if (eightModules)
            fillToEightReducing (rack);
        rack.prepareToPlay (kFs, kBlock);
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < kBlock; ++i)
                input.setSample (ch, i, dist (rng));
        for (int i = 0; i < 30; ++i) // a few hundred milliseconds of signal
            playBlock();
    }
    ~PlayingRack() { rack.releaseResources(); }

    void playBlock()
    {
        buffer.makeCopyOf (input, true);
        rack.processBlock (buffer, midi);
    }

    qb::rack::RackV3Processor rack;
    juce::AudioBuffer<float> input{rack.getTotalNumInputChannels(), kBlock};
    juce::AudioBuffer<float> buffer{rack.getTotalNumInputChannels(), kBlock};
    juce::MidiBuffer midi;
};

void BM_RackEditorOpenClose (benchmark::State& state)
{
    qb::test::TemporaryHome home;
    PlayingRack playing;
    for (auto _ : state)
    {
        auto editor = std::make_unique<qb::rack::ui::RackV3Editor> (playing.rack);
        benchmark::DoNotOptimize (editor.get());
    }
}

/** Paints the whole window once per iteration, a block played and a tick before each; range (0)
    = 1 with the instance panel open, range (1) = 1 with eight cards and live bars. The first
    frame (fonts and glyphs cached then) is reported as a counter of its own. */
void BM_RackEditorFullFrame (benchmark::State& state)
{
    qb::test::TemporaryHome home;
    {
        qb::rack::ui::RackPrefs prefs (qb::ui::brandFolder());
        prefs.setSizePreset (2);
        prefs.setInstancesVisible (state.range (0) != 0);
    }
    PlayingRack playing (state.range (1) != 0);
    qb::rack::ui::RackV3Editor editor (playing.rack);
    editor.setVisible (true);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    // A fresh image's pages arrive from the system at their first write (about 1200 page faults
    // at this size, tens of milliseconds on a loaded machine); a window's own image is reused from
    // frame to frame, so the first frame is timed into pages already written.
    image.clear (image.getBounds(), juce::Colours::black);

    auto paintFrame = [&]
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    };

    const auto firstStart = juce::Time::getMillisecondCounterHiRes();
    paintFrame();
    const auto firstMs = juce::Time::getMillisecondCounterHiRes() - firstStart;

    for (auto _ : state)
    {
        state.PauseTiming();
        playing.playBlock();
        editor.timerCallback();
        state.ResumeTiming();
        paintFrame();
    }
    state.counters["first_frame_ms"] = firstMs;
    state.counters["width"] = editor.getWidth();
    state.counters["height"] = editor.getHeight();
}

/** The tick that follows a commit with eight modules in the chain: the cards are rebuilt, the
    views renewed and the window laid out again. The commit itself (a reorder of two modules,
    made on the processor) is not timed. */
void BM_RackEditorCommitTick (benchmark::State& state)
{
    qb::test::TemporaryHome home;
    PlayingRack playing (true);
    auto& rack = playing.rack;
    qb::rack::ui::RackV3Editor editor (rack);
    editor.setVisible (true);
    editor.timerCallback();
    if (rack.liveOrder().size() != 8)
        state.SkipWithError ("the chain does not hold eight modules");

    for (auto _ : state)
    {
        state.PauseTiming();
        auto order = rack.liveOrder();
        std::swap (order[0], order[1]);
        rack.reorderModules (order, rack.revision());
        state.ResumeTiming();
        editor.timerCallback();
    }
}

/** One tick of the window's clock with nothing changing; range (0) = 1 with eight cards (their
    bars hold the reduction of the last block played). */
void BM_RackEditorIdleTick (benchmark::State& state)
{
    qb::test::TemporaryHome home;
    PlayingRack playing (state.range (0) != 0);
    qb::rack::ui::RackV3Editor editor (playing.rack);
    editor.setVisible (true);
    editor.timerCallback();
    for (auto _ : state)
        editor.timerCallback();
}
} // namespace

BENCHMARK (BM_RackEditorOpenClose)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RackEditorFullFrame)
    ->Args ({0, 0})
    ->Args ({1, 0})
    ->Args ({0, 1})
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RackEditorIdleTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RackEditorCommitTick)->Unit (benchmark::kMillisecond);
