// Delay editor benchmarks (part of bench_delay): the panel at 1100 x 716 (drawer open) while a
// drum loop plays at 48 kHz and 120 BPM, painted into an image as JUCE's software renderer does
// on Linux: the whole panel per frame (the first frame reported apart), the steady frame (only
// what a tick invalidated: the duck gain-reduction strip), an idle tick and a tick while audio
// plays; and the live echo models over full telemetry stores (1024 hits, 1024 summaries, 16384
// history entries) and the longest mark list (138 Space marks). The echo display alone at the
// Large editor scale (1.15) in each view with 128 repeats (or 138 marks) and full live frames
// (160 onset and 160 level echoes) whose input level changes every frame; a frame that also
// rebuilds the static layer, one whose preview moves (a control dragged), and a live frame that
// changes nothing. The whole editor at the Large size (1265 x 690, drawer open) fed kick bursts in
// 30 Hz slices and ticked on its clock: the first frame, a whole frame with a fresh live frame,
// what a tick repaints, a full refresh tick (a value changed) and an idle tick on silence.

#include "bench/support/EditorFrames.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/DelayDisplay.h"
#include "modules/delay/ui/DelayEditor.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/delay/ui/EchoLive.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/modules/delay/ui/TelemetryOwner.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
using namespace qbdelay_m3;

/** A Tape delay, 1/4 synced at 120 BPM, ducking 50 %, drawer open, with its panel. */
struct PlayingPanel
{
    PlayingPanel()
    {
        rig.tapeQuarterDucked();
        rig.processor->setAdvancedOpen (true);
        qb::ui::EmbedContext context;
        context.embedded = true;
        panel = std::make_unique<DelayPanel> (*rig.processor, context);
        panel->setVisible (true);
        rig.playDrums (540);
        panel->timerCallback();
    }

    qb::test::DelayRig rig;
    std::unique_ptr<DelayPanel> panel;
};

void BM_DelayPanelFullFrame (benchmark::State& state)
{
    PlayingPanel playing;
    auto& panel = *playing.panel;
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    const auto paintFrame = [&]
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    };

    const auto firstStart = juce::Time::getMillisecondCounterHiRes();
    paintFrame();
    const auto firstMs = juce::Time::getMillisecondCounterHiRes() - firstStart;

    for (auto _ : state)
    {
        state.PauseTiming();
        playing.rig.playDrums (11);
        panel.timerCallback();
        state.ResumeTiming();
        paintFrame();
    }
    state.counters["first_frame_ms"] = firstMs;
    state.counters["height"] = panel.getHeight();
}

/** The region a tick invalidated, painted as the window would repaint it. */
void BM_DelayPanelSteadyFrame (benchmark::State& state)
{
    PlayingPanel playing;
    auto& panel = *playing.panel;
    auto& dirty = qb::test::recordRepaints (panel);
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    int painted = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        dirty.clear();
        playing.rig.playDrums (11);
        panel.timerCallback();
        const auto area = dirty.area();
        state.ResumeTiming();
        if (!area.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            panel.paintEntireComponent (g, false);
            ++painted;
        }
    }
    state.counters["frames_with_repaint"] = (double) painted / (double) state.iterations();
}

/** One tick with nothing changing (the audio stopped a while ago): no repaint. */
void BM_DelayPanelIdleTick (benchmark::State& state)
{
    PlayingPanel playing;
    auto& panel = *playing.panel;
    auto& dirty = qb::test::recordRepaints (panel);
    // Ten seconds on the panel's clock after the last block: telemetry stale, meters and holds at
    // rest.
    auto now = juce::Time::getMillisecondCounterHiRes();
    panel.refreshClock().setTimeSource ([&now] { return now; });
    for (int i = 0; i < 300; ++i)
    {
        now += 1000.0 / 30.0;
        panel.timerCallback();
    }
    dirty.clear();
    for (auto _ : state)
        panel.timerCallback();
    state.counters["repaints"] = dirty.count();
}

/** One tick while audio plays (the audio itself is not timed): telemetry drained and the duck
    gain reduction measured. */
void BM_DelayPanelLiveTick (benchmark::State& state)
{
    PlayingPanel playing;
    auto& panel = *playing.panel;
    for (auto _ : state)
    {
        state.PauseTiming();
        playing.rig.playDrums (11);
        state.ResumeTiming();
        panel.timerCallback();
    }
}

/** Full stores: hits over the last 16 beats, a summary every 256 samples, the history full. */
qb::test::TelemetryOwner fullTelemetry (std::int64_t now)
{
    qb::test::TelemetryOwner t;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> level (0.05f, 0.9f);
    const auto historyStart = now - 256 * (std::int64_t) qbdelay_m3::DelayProcessor::kHistorySize;
    for (auto p = historyStart; p <= now; p += 256)
    {
        if (p > now - 256 * (std::int64_t) qbdelay_m3::DelayProcessor::kStoreSize)
            t.summary (p, level (rng), level (rng), -3.0f);
        else
        {
            t.positions[(size_t) (t.historyTotal % t.positions.size())] = p;
            t.levels[(size_t) (t.historyTotal % t.levels.size())] = level (rng);
            ++t.historyTotal;
        }
    }
    const auto span = 16 * 24000;
    for (int i = 0; i < qbdelay_m3::DelayProcessor::kStoreSize; ++i)
        t.hit (now - span + (std::int64_t) i * span / qbdelay_m3::DelayProcessor::kStoreSize, level (rng));
    return t;
}

void BM_DelayLiveModels (benchmark::State& state)
{
    RawValues values;
    values.stereoMode = 1;
    values.lrOffsetPct = 30.0f;
    values.timeNote = 2; // 1/16
    auto preview = ui::computePreview (values, 120.0, 16.0);
    preview.repeatCount = 64; // 64 audible steps and five ghosts per lane: the longest list
    const auto marks = ui::spaceMarks (preview, values, 120.0);
    double window = 0.0;
    for (const auto& m : marks)
        window = std::max (window, m.beats);

    const std::int64_t now = 10'000'000;
    const auto telemetry = fullTelemetry (now);
    int echoes = 0;
    for (auto _ : state)
    {
        auto frame = ui::computeLiveFor (telemetry, marks, window, now, 48000.0, 120.0, 20.0f);
        ui::addEchoes (frame, telemetry, marks, now, 48000.0, 120.0, 20.0f);
        benchmark::DoNotOptimize (frame);
        echoes = frame.onsetEchoCount + frame.levelEchoCount;
    }
    state.counters["marks"] = (double) marks.size();
    state.counters["echoes"] = echoes;
}

//==============================================================================
using ui::DelayDisplay;

/** The echo display at its design size inside a palette provider, as the panel holds it: a
    Stereo Tape delay of 1/16 notes at full feedback over 16 beats (64 repeats per lane, all in
    the span, and 128 Space marks) and live frames that light every repeat. */
struct BusyDisplay : juce::Component, ui::PaletteProvider
{
    static constexpr float kScale = 1.15f;

    explicit BusyDisplay (DelayDisplay::View view)
    {
        setSize (736, 364);
        addAndMakeVisible (display);
        display.setBounds (getLocalBounds());
        RawValues v;
        v.stereoMode = 1;
        v.lrOffsetPct = 10.0f;
        v.timeNote = 2;
        v.feedbackPct = 100.0f; // 78 repeats: 64 per lane are drawn
        v.duckPct = 60.0f;
        display.values = v;
        display.preview = ui::computePreview (v, 120.0, 16.0);
        display.spaceMarks = ui::spaceMarks (display.preview, v, 120.0);
        display.readout = ui::previewLine (display.preview, v, 120.0);
        display.setView (view);

        for (int i = 0; i < ui::kMaxLiveEchoes; ++i)
        {
            frame.onsetEchoes[(size_t) i] = {i % 2, i / 2 + 1, 1.0, 0.9f, 0.1f};
            frame.levelEchoes[(size_t) i] = {i % 2, i / 2 + 1, 0.7f};
        }
        frame.onsetEchoCount = frame.levelEchoCount = ui::kMaxLiveEchoes;
        frame.inputHalo = 0.3f;
    }

    const ui::Palette& palette() const override { return own; }

    /** The next live frame: the input level moves by more than one blend step every frame. */
    const ui::LiveFrame& nextFrame()
    {
        frame.inputLevel = 0.3f + 0.02f * (float) (++tick % 20);
        frame.onsetEchoes[0].age = 0.05f * (float) (tick % 10);
        return frame;
    }

    void paintFrame()
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (kScale));
        display.paintEntireComponent (g, false);
    }

    ui::Palette own = ui::makePalette (qb::ui::Theme::forId (qb::ui::ThemeId::aqua));
    DelayDisplay display;
    ui::LiveFrame frame{};
    int tick = 0;
    juce::Image image{juce::Image::ARGB, juce::roundToInt (736 * kScale), juce::roundToInt (364 * kScale),
                      true};
};

/** A live frame handed over and painted, as 30 times a second while audio plays. */
void BM_DelayDisplayFrame (benchmark::State& state)
{
    BusyDisplay busy ((DelayDisplay::View) state.range (0));
    busy.paintFrame(); // builds the static layer
    for (auto _ : state)
    {
        busy.display.setLive (busy.nextFrame());
        busy.paintFrame();
    }
    state.counters["repeats"] = (double) busy.display.preview.repeats.size();
    state.counters["marks"] = (double) busy.display.spaceMarks.size();
    state.counters["blends_per_frame"] =
        (double) busy.display.hazeBlends() / (double) (state.iterations() + 1);
    state.counters["static_builds"] = busy.display.staticLayerBuilds();
}

/** A frame that also rebuilds the static layer (a resize, theme or view change). */
void BM_DelayDisplayStaticRebuild (benchmark::State& state)
{
    BusyDisplay busy ((DelayDisplay::View) state.range (0));
    busy.paintFrame();
    for (auto _ : state)
    {
        busy.own.accent = busy.own.accent.withRotatedHue (0.01f); // a re-tint changes the key
        busy.display.setLive (busy.nextFrame());
        busy.paintFrame();
    }
    state.counters["static_builds"] = busy.display.staticLayerBuilds();
}

/** A frame while a control is dragged: the preview moves every frame (the Timeline redraws its
    repeats' glows over the static layer). */
void BM_DelayDisplayEditFrame (benchmark::State& state)
{
    BusyDisplay busy ((DelayDisplay::View) state.range (0));
    busy.paintFrame();
    float motion = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto v = busy.display.values;
        v.motionPct = motion = motion >= 100.0f ? 0.0f : motion + 1.0f;
        busy.display.values = v;
        busy.display.preview = ui::computePreview (v, 120.0, 16.0);
        busy.display.spaceMarks = ui::spaceMarks (busy.display.preview, v, 120.0);
        state.ResumeTiming();
        busy.display.setLive (busy.nextFrame());
        busy.paintFrame();
    }
    state.counters["glow_layers"] = busy.display.glowLayerBuilds();
}

/** A live frame that changes nothing: filtered, no repaint. */
void BM_DelayDisplayUnchangedFrame (benchmark::State& state)
{
    BusyDisplay busy ((DelayDisplay::View) state.range (0));
    auto& dirty = qb::test::recordRepaints (busy.display);
    const auto frame = busy.nextFrame();
    busy.display.setLive (frame);
    dirty.clear();
    for (auto _ : state)
        busy.display.setLive (frame);
    state.counters["repaints"] = dirty.count();
}
//==============================================================================
/** The Delay editor at 1265 x 690 with the drawer open, Timeline view, on a prepared processor. */
struct EditorRig
{
    static constexpr int kWidth = 1265;
    static constexpr int kHeight = 690;

    qb::test::DelayRig rig;
    qb::bench::EditorFrames frames;
    std::unique_ptr<DelayEditor> editor;

    explicit EditorRig (float signalGain)
        : frames (*rig.processor, signalGain * 0.5f)
    {
        rig.tapeQuarterDucked();
        rig.processor->setAdvancedOpen (true);
        rig.processor->setSpaceView (false);
        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<DelayEditor> (*rig.processor, context);
        frames.start (*editor, editor->refreshClock(), kWidth, kHeight);
    }
    ~EditorRig() { editor.reset(); }
};

void BM_DelayEditorFirstFrame (benchmark::State& state)
{
    qb::bench::timeFirstFrame<EditorRig> (state);
}

/** The whole editor after one tick and a fresh live frame (the vertical blank's work). */
void BM_DelayEditorWholeFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 2.0,
                                            [] (EditorRig& r)
                                            {
                                                r.editor->delayPanel().updateLive();
                                                r.frames.paint (*r.editor);
                                            });
}

/** What a window repaints after one tick and a live frame. */
void BM_DelayEditorSteadyFrame (benchmark::State& state)
{
    EditorRig r (1.0f);
    r.frames.run (2.0);
    auto& dirty = qb::test::recordRepaints (*r.editor);
    juce::Image image (juce::Image::ARGB, EditorRig::kWidth, EditorRig::kHeight, true);
    image.clear (image.getBounds(), juce::Colours::black);
    double area = 0.0;
    for (auto _ : state)
    {
        r.frames.feedUntimed (state);
        dirty.clear();
        r.frames.tick();
        r.editor->delayPanel().updateLive();
        // A window repaints the list of areas, not their bounding box (JUCE's Linux peer clips
        // its paint to the list), so the frame is painted within the list.
        const auto region = dirty.region();
        if (!region.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (region);
            r.editor->paintEntireComponent (g, false);
        }
        for (const auto& rect : region)
            area += (double) rect.getWidth() * rect.getHeight();
    }
    state.counters["repainted_px"] = area / (double) state.iterations();
}

/** A refresh tick that recomputes everything (a value changed since the last one). */
void BM_DelayEditorFullRefreshTick (benchmark::State& state)
{
    EditorRig r (1.0f);
    r.frames.run (1.0);
    auto& panel = r.editor->delayPanel();
    auto feedback = 40.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        feedback = feedback == 40.0f ? 41.0f : 40.0f;
        r.rig.set (kFeedbackPctId, feedback);
        state.ResumeTiming();
        panel.timerCallback();
    }
}

/** Ticks on silence once everything has come to rest: nothing is repainted. */
void BM_DelayEditorIdleTick (benchmark::State& state)
{
    EditorRig r (0.0f);
    r.frames.run (4.0);
    auto& dirty = qb::test::recordRepaints (*r.editor);
    dirty.clear();
    for (auto _ : state)
    {
        r.frames.feedUntimed (state);
        r.frames.tick();
    }
    state.counters["repaints"] = dirty.count();
}
} // namespace

BENCHMARK (BM_DelayDisplayFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayDisplayStaticRebuild)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayDisplayEditFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayDisplayUnchangedFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DelayPanelFullFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayPanelSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayPanelIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DelayPanelLiveTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DelayLiveModels)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DelayEditorFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_DelayEditorWholeFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayEditorFullRefreshTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DelayEditorIdleTick)->Unit (benchmark::kMicrosecond);
