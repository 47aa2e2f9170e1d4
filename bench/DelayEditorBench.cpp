// Delay editor benchmarks (part of bench_delay): the panel at 1100 x 716 (drawer open) while a
// drum loop plays at 48 kHz and 120 BPM, painted into an image as JUCE's software renderer does
// on Linux: the whole panel per frame (the first frame reported apart), the steady frame (only
// what a tick invalidated: the duck gain-reduction strip), an idle tick and a tick while audio
// plays; and the live echo models over full telemetry stores (1024 hits, 1024 summaries, 16384
// history entries) and the longest mark list (138 Space marks).

#include "modules/delay/ParameterIds.h"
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
    juce::Thread::sleep (250); // past the 200 ms after which telemetry counts as stale
    panel.timerCallback();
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
} // namespace

BENCHMARK (BM_DelayPanelFullFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayPanelSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayPanelIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DelayPanelLiveTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DelayLiveModels)->Unit (benchmark::kMicrosecond);
