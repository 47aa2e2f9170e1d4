// EQ editor benchmarks, at the largest size preset (plot 1216 × 656, meters 84 × 720, dock
// 1216 × 64) with live data, software-rendered into images as on Linux:
// - the response model's update with 24 active bells at 96 dB/oct (readers resolved once);
// - the analyzer's first full frame (static layers built), its steady frame (only the traces
//   move), its 60 Hz tick per analysis profile with audio arriving, and an idle tick;
// - the meter panel's and band dock's steady paint and idle refresh;
// - the whole editor at 1300 × 720 with signal and the floating panel on a dynamic bell: its first
//   frame, a full frame from its caches, the steady frame of one 60 Hz tick (the regions the tick
//   repainted) split by layer, the idle tick, a still EQ's curve tick, and the layers the curve
//   view caches (its curve layer during an edit, the panel's drop shadow).
// Frame and tick times are wall-clock per iteration; the share of a core is time × rate.

#include "bench/support/LayoutSource.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/RawParams.h"
#include "modules/eq/ui/AnalyzerView.h"
#include "modules/eq/ui/BandDock.h"
#include "modules/eq/ui/MeterPanel.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "modules/eq/ui/ResponseCurveModel.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/support/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 800; // one 60 Hz tick of audio at 48 kHz
constexpr int kPlotW = 1216, kPlotH = 656;

/** A prepared EQ with a few bands, fed stereo noise and a tone on request. */
struct LiveEq
{
    LiveEq()
    {
        for (int b = 0; b < 4; ++b)
        {
            source.set (qb::plugin::bandParamId (b, "active"), 1.0f);
            source.set (qb::plugin::bandParamId (b, "freq"), 100.0f * std::pow (4.0f, (float) b));
            source.set (qb::plugin::bandParamId (b, "gain"), b % 2 == 0 ? 6.0f : -4.0f);
        }
        eq.setRateAndBufferSizeDetails (kFs, kBlock);
        eq.prepareToPlay (kFs, kBlock);
        auto ui = eq.uiState();
        ui.analyzer.source = 2;      // Pre+Post
        ui.analyzer.channelMode = 1; // Left/Right: four traces
        ui.traceMode = 2;            // Both
        eq.setUiState (ui, false);
    }

    ~LiveEq() { eq.releaseResources(); }

    void feed (int blocks = 1)
    {
        for (int k = 0; k < blocks; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i,
                                      0.1f * (random.nextFloat() * 2.0f - 1.0f) +
                                          0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi *
                                                                   1000.0 * (double) (n + i) / kFs));
            n += kBlock;
            eq.processBlock (buffer, midi);
        }
    }

    qb::bench::LayoutSource source{qb::plugin::createParameterLayout()};
    qb::plugin::QuillbrookEqAudioProcessor eq{false, &source};
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    juce::Random random{3};
    long n = 0;
};

/** An analyzer view at the largest plot with live traces on screen. */
struct LiveAnalyzer
{
    explicit LiveAnalyzer (int profile = 1)
    {
        auto ui = live.eq.uiState();
        ui.analyzer.profile = profile;
        live.eq.setUiState (ui, false);
        view = std::make_unique<qb::ui::AnalyzerView> (live.eq, theme, clock);
        view->setLookAndFeel (&glass);
        view->setBounds (0, 0, kPlotW, kPlotH);
        view->setVisible (true);
        for (int i = 0; i < 60; ++i)
        {
            live.feed();
            view->tick (t += 1.0 / 60.0);
        }
    }

    ~LiveAnalyzer() { view->setLookAndFeel (nullptr); }

    /** Paints the view as its window would: within `region` when given, else all of it. */
    void paint (const juce::RectangleList<int>* region = nullptr)
    {
        juce::Graphics g (canvas);
        if (region != nullptr)
            g.reduceClipRegion (*region);
        view->paintEntireComponent (g, false);
    }

    LiveEq live;
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    qb::ui::StudioGlassLookAndFeel glass{theme};
    qb::ui::RefreshClock clock; // the benchmark ticks the view directly
    std::unique_ptr<qb::ui::AnalyzerView> view;
    juce::Image canvas{juce::Image::RGB, kPlotW, kPlotH, true};
    double t = 1.0;
};

void BM_ResponseModelUpdate24Bells96 (benchmark::State& state)
{
    LiveEq live;
    for (int b = 0; b < 24; ++b)
    {
        live.source.set (qb::plugin::bandParamId (b, "active"), 1.0f);
        live.source.set (qb::plugin::bandParamId (b, "type"), 0.0f);
        live.source.set (qb::plugin::bandParamId (b, "freq"), 20.0f * std::pow (2.0f, (float) b * 0.4f));
        live.source.set (qb::plugin::bandParamId (b, "gain"), b % 2 == 0 ? 4.0f : -4.0f);
        live.source.set (qb::plugin::bandParamId (b, "slope"), 96.0f);
    }
    qb::plugin::RawParams reads;
    qb::plugin::cacheRawParams ([&] (const juce::String& id) { return live.eq.rawParameterForControl (id); },
                                reads);
    qb::ui::model::ResponseCurveModel model;
    for (auto _ : state)
    {
        model.update (reads, kFs, nullptr);
        benchmark::DoNotOptimize (model.totalDb.data());
    }
}
BENCHMARK (BM_ResponseModelUpdate24Bells96)->Unit (benchmark::kMillisecond);

/** A new view's first paint: background, grid, vignette and fill layers built, then the traces. */
void BM_AnalyzerFirstFrame (benchmark::State& state)
{
    LiveAnalyzer a;
    for (auto _ : state)
    {
        state.PauseTiming();
        a.view->setLookAndFeel (nullptr);
        a.view = std::make_unique<qb::ui::AnalyzerView> (a.live.eq, a.theme, a.clock);
        a.view->setLookAndFeel (&a.glass);
        a.view->setBounds (0, 0, kPlotW, kPlotH);
        a.view->setVisible (true);
        a.view->tick (a.t += 1.0 / 60.0);
        state.ResumeTiming();
        a.paint();
    }
}
BENCHMARK (BM_AnalyzerFirstFrame)->Unit (benchmark::kMillisecond);

/** The whole plot from the cached layers, with four live traces (Pre+Post, L/R, both curves). */
void BM_AnalyzerFullFrameCached (benchmark::State& state)
{
    LiveAnalyzer a;
    a.paint();
    for (auto _ : state)
    {
        state.PauseTiming();
        a.live.feed();
        a.view->tick (a.t += 1.0 / 60.0);
        state.ResumeTiming();
        a.paint();
    }
}
BENCHMARK (BM_AnalyzerFullFrameCached)->Unit (benchmark::kMillisecond);

/** What a 60 Hz tick with live audio costs to paint: only the bands where the traces moved. */
void BM_AnalyzerSteadyFrame (benchmark::State& state)
{
    LiveAnalyzer a;
    a.paint();
    double area = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        a.live.feed();
        a.view->tick (a.t += 1.0 / 60.0);
        const auto region = a.view->lastRepaintRegion();
        for (const auto& r : region)
            area += (double) r.getWidth() * r.getHeight();
        state.ResumeTiming();
        a.paint (&region);
    }
    state.counters["repainted_share"] = area / ((double) kPlotW * kPlotH * (double) state.iterations());
}
BENCHMARK (BM_AnalyzerSteadyFrame)->Unit (benchmark::kMillisecond);

/** One 60 Hz tick with a tick's worth of audio captured: drain, analyse, smooth, ballistics. */
void BM_AnalyzerTickLive (benchmark::State& state)
{
    LiveAnalyzer a ((int) state.range (0));
    for (auto _ : state)
    {
        state.PauseTiming();
        a.live.feed();
        state.ResumeTiming();
        a.view->tick (a.t += 1.0 / 60.0);
    }
    state.SetLabel (
        juce::StringArray{"Responsive", "Balanced", "High-Res"}[(int) state.range (0)].toStdString());
}
BENCHMARK (BM_AnalyzerTickLive)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void BM_AnalyzerIdleTick (benchmark::State& state)
{
    LiveAnalyzer a;
    for (int i = 0; i < 600; ++i) // no new audio: the traces settle
        a.view->tick (a.t += 1.0 / 60.0);
    bool repainted = false;
    for (auto _ : state)
        repainted = a.view->tick (a.t += 1.0 / 60.0) || repainted;
    state.SetLabel (repainted ? "REPAINTED" : "no repaint");
}
BENCHMARK (BM_AnalyzerIdleTick)->Unit (benchmark::kMicrosecond);

void BM_MeterPanelSteadyFrameAndIdleTick (benchmark::State& state)
{
    LiveEq live;
    const auto theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    qb::ui::RefreshClock clock;
    qb::ui::MeterPanel meters (live.eq, theme, clock);
    meters.setBounds (0, 0, 84, 720);
    juce::Image canvas (juce::Image::RGB, 84, 720, true);
    double now = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        live.feed();
        meters.tick (now += 33.0);
        state.ResumeTiming();
        juce::Graphics g (canvas);
        meters.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_MeterPanelSteadyFrameAndIdleTick)->Unit (benchmark::kMillisecond);

void BM_BandDockPaintAndIdleRefresh (benchmark::State& state)
{
    LiveEq live;
    const auto theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    qb::ui::StudioGlassLookAndFeel glass (theme);
    qb::ui::BandDock dock (live.eq, theme);
    dock.setLookAndFeel (&glass);
    dock.setBounds (0, 0, kPlotW, 64);
    dock.setShownBand (0);
    juce::Image canvas (juce::Image::RGB, kPlotW, 64, true);
    const bool idleRefresh = state.range (0) == 1;
    dock.refresh();
    for (auto _ : state)
    {
        if (idleRefresh)
        {
            benchmark::DoNotOptimize (dock.refresh());
        }
        else
        {
            juce::Graphics g (canvas);
            dock.paintEntireComponent (g, false);
        }
    }
    state.SetLabel (idleRefresh ? "idle refresh" : "full paint");
    dock.setLookAndFeel (nullptr);
}
BENCHMARK (BM_BandDockPaintAndIdleRefresh)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

//==============================================================================
/** The EQ editor at the largest size in a temporary home, with live audio, five bands (a dynamic
    bell among them) and the floating panel on the selected bell. The curve view's clock stands
    still, so the panel never fades. The analyzer shows its busiest display (Pre+Post, Left/Right,
    average and peak: eight traces, two fills) unless `defaultAnalyzer`, which keeps the settings a
    new EQ starts with (Pre+Post, combined, average: two traces, one fill). */
struct LiveEditor
{
    explicit LiveEditor (bool defaultAnalyzer = false)
    {
        if (defaultAnalyzer)
        {
            auto ui = live.eq.uiState();
            ui.analyzer.channelMode = 0;
            ui.traceMode = 0;
            live.eq.setUiState (ui, false);
        }
        live.source.set ("b00_dyn_active", 1.0f);
        live.source.set ("b00_dyn_range", -4.0f);
        live.source.set ("b00_dyn_auto", 0.0f);
        live.source.set ("b00_dyn_threshold", -30.0f);
        live.source.set ("b04_active", 1.0f);
        live.source.set ("b04_type", 3.0f); // a high-pass
        live.source.set ("b04_freq", 30.0f);
        context.embedded = true;
        makeEditor();
    }

    ~LiveEditor() { editor.reset(); }

    void makeEditor()
    {
        editor.reset();
        editor = std::make_unique<qb::ui::QuillbrookEqEditor> (live.eq, context);
        editor->getCurveView().clockMs = [] { return 1.0e6; };
        editor->getRefreshClock().setTimeSource ([this] { return nowMs; });
        editor->setSize (1300, 720);
        editor->setVisible (true);
        for (int i = 0; i < 30; ++i)
            tick();
        auto& curve = editor->getCurveView();
        const auto node = curve.getNodePosition (0);
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const auto at = [&]
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), node, left, 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, &curve, &curve, juce::Time(), node, juce::Time(),
                                     1, false);
        };
        curve.mouseDown (at());
        curve.mouseUp (at());
        tick();
        recorder = &qb::test::recordRepaints (*editor);
    }

    /** One 60 Hz tick of the editor's clock with a tick's audio. */
    void tick (bool withAudio = true)
    {
        if (withAudio)
            live.feed();
        nowMs += 1000.0 / 60.0;
        editor->getRefreshClock().tick();
    }

    void paint (const juce::RectangleList<int>* region = nullptr)
    {
        juce::Graphics g (canvas);
        if (region != nullptr)
            g.reduceClipRegion (*region);
        editor->paintEntireComponent (g, false);
    }

    qb::test::TemporaryHome home; // the editor reads eq.xml from the brand folder
    LiveEq live;
    qb::ui::EmbedContext context;
    std::unique_ptr<qb::ui::QuillbrookEqEditor> editor;
    qb::test::RepaintRecorder* recorder = nullptr; // every area the editor and its views repaint
    juce::Image canvas{juce::Image::RGB, 1300, 720, true};
    double nowMs = 1000.0;
};

/** A new editor's first paint: every cache (analyzer layers, curve layer, panel shadow) built. */
void BM_EditorFirstFrame (benchmark::State& state)
{
    LiveEditor e;
    for (auto _ : state)
    {
        state.PauseTiming();
        e.makeEditor();
        state.ResumeTiming();
        e.paint();
    }
}
BENCHMARK (BM_EditorFirstFrame)->Unit (benchmark::kMillisecond);

/** Paints layer `layer` of the editor within `region` (editor coordinates; all of it when
    null): 0 the whole editor, 1 the analyzer, 2 the curve view with its overlays and the panel,
    3 the global bar, 4 the meters. */
void paintLayer (LiveEditor& e, int layer, const juce::RectangleList<int>* region)
{
    if (layer == 0)
    {
        e.paint (region);
        return;
    }
    auto& ed = *e.editor;
    juce::Component* views[] = {&ed.getAnalyzerView(), &ed.getCurveView(), &ed.getGlobalBar(),
                                &ed.getMeterPanel()};
    auto& view = *views[layer - 1];
    juce::RectangleList<int> clip (view.getBounds());
    if (region != nullptr)
        clip.clipTo (*region);
    clip.offsetAll (-view.getX(), -view.getY());
    juce::Graphics g (e.canvas);
    g.reduceClipRegion (clip);
    view.paintEntireComponent (g, false);
}

const juce::StringArray kLayerNames{"editor", "analyzer", "curve view + panel", "global bar", "meters"};

/** The whole editor repainted from its caches with live traces and the panel, by layer. */
void BM_EditorFullFrameCached (benchmark::State& state)
{
    LiveEditor e;
    const int layer = (int) state.range (0);
    e.paint();
    for (auto _ : state)
    {
        state.PauseTiming();
        e.tick();
        state.ResumeTiming();
        paintLayer (e, layer, nullptr);
    }
    state.SetLabel (kLayerNames[layer].toStdString());
}
BENCHMARK (BM_EditorFullFrameCached)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

/** What one 60 Hz tick with live audio repaints (everything JUCE paints in the regions the views
    asked for), by layer; the second argument 1 keeps the analyzer settings a new EQ starts with. */
void BM_EditorSteadyFrame (benchmark::State& state)
{
    const bool defaultAnalyzer = state.range (1) == 1;
    LiveEditor e (defaultAnalyzer);
    e.paint();
    const int layer = (int) state.range (0);
    double area = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        e.tick();
        auto region = e.recorder->take();
        region.clipTo (e.editor->getLocalBounds());
        for (const auto& r : region)
            area += (double) r.getWidth() * r.getHeight();
        state.ResumeTiming();
        paintLayer (e, layer, &region);
    }
    state.counters["repainted_share"] = area / (1300.0 * 720.0 * (double) state.iterations());
    state.SetLabel (kLayerNames[layer].toStdString() + (defaultAnalyzer ? ", default analyzer" : ""));
}
BENCHMARK (BM_EditorSteadyFrame)
    ->ArgsProduct ({{0, 1, 2, 3, 4}, {0}})
    ->Args ({0, 1})
    ->Args ({1, 1})
    ->Unit (benchmark::kMillisecond);

/** The editor's clock tick without audio once everything settled: nothing may repaint. */
void BM_EditorIdleTick (benchmark::State& state)
{
    LiveEditor e;
    for (int i = 0; i < 600; ++i)
        e.tick (false);
    e.recorder->take();
    for (auto _ : state)
        e.tick (false);
    state.SetLabel (e.recorder->take().isEmpty() ? "no repaint" : "REPAINTED");
}
BENCHMARK (BM_EditorIdleTick)->Unit (benchmark::kMicrosecond);

/** The curve view's 30 Hz tick on a still EQ (no audio: the dynamic bell's offset stands). */
void BM_CurveViewStillTick (benchmark::State& state)
{
    LiveEditor e;
    auto& curve = e.editor->getCurveView();
    for (int i = 0; i < 10; ++i)
        curve.tick();
    e.recorder->take();
    for (auto _ : state)
        curve.tick();
    state.SetLabel (e.recorder->take().isEmpty() ? "no repaint" : "REPAINTED");
}
BENCHMARK (BM_CurveViewStillTick)->Unit (benchmark::kMicrosecond);

/** The curve view while a band is edited: each frame its models, range and cached layer are
    rebuilt (one parameter moves per frame), then the view and panel are painted whole. */
void BM_CurveViewEditFrame (benchmark::State& state)
{
    LiveEditor e;
    auto& curve = e.editor->getCurveView();
    juce::Image canvas (juce::Image::RGB, curve.getWidth(), curve.getHeight(), true);
    float gain = 6.0f;
    for (auto _ : state)
    {
        e.live.source.set ("b00_gain", gain = gain > 7.0f ? 5.0f : gain + 0.1f);
        curve.refreshFromParameters();
        juce::Graphics g (canvas);
        curve.paintEntireComponent (g, false);
    }
    state.counters["layer_builds"] = (double) curve.curveLayerBuilds();
}
BENCHMARK (BM_CurveViewEditFrame)->Unit (benchmark::kMillisecond);

/** What the panel's cached drop shadow saves per frame: JUCE's blurred shadow of its outline. */
void BM_PanelDropShadowUncached (benchmark::State& state)
{
    LiveEditor e;
    const auto outline = e.editor->getCurveView().getHud().outlineInParent();
    juce::Image canvas (juce::Image::ARGB, 1216, 656, true);
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 16, {0, 6}).drawForPath (g, outline);
    }
}
BENCHMARK (BM_PanelDropShadowUncached)->Unit (benchmark::kMillisecond);

} // namespace
