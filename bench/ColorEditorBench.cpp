// Color editor benchmarks (part of bench_color): the editor at 1300 x 720 while a drum loop plays
// at 48 kHz in 512-sample blocks with drive 0.6 (the glow at full size), painted into an image as
// JUCE's software renderer does on Linux: the whole editor per frame (the first frame reported
// apart), the steady frame (only what a tick invalidated), a tick while audio plays and an idle
// tick. Ticks run on an injected clock 1/60 s apart; the audio is fed outside the timing.

#include "bench/support/LayoutSource.h"
#include "modules/color/ParameterLayout.h"
#include "modules/color/PluginProcessor.h"
#include "modules/color/ui/ColorEditor.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** A Color at drive 0.6 with its editor at the largest size, half a second into a drum loop. */
struct PlayingColor
{
    PlayingColor()
    {
        source.set ("drive", 0.6f);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);

        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<qb::color::ColorEditor> (processor, context);
        editor->setSize (1300, 720);
        editor->setVisible (true);
        editor->refreshClock().setTimeSource ([this] { return nowMs; });
        for (int i = 0; i < 30; ++i)
            playTick();
    }

    /** One 60 Hz frame of audio, then one tick. */
    void playTick()
    {
        playAudio (800);
        tick();
    }

    void tick()
    {
        nowMs += 1000.0 / 60.0;
        editor->refreshClock().tick();
    }

    void playAudio (int samples)
    {
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += kBlock)
        {
            const int n = std::min (kBlock, samples - done);
            juce::AudioBuffer<float> buffer (2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, drums[(position + (size_t) i) % drums.size()]);
            position = (position + (size_t) n) % drums.size();
            processor.processBlock (buffer, midi);
        }
    }

    qb::bench::LayoutSource source{qb::color::createParameterLayout()};
    qb::color::PluginProcessor processor{&source};
    std::unique_ptr<qb::color::ColorEditor> editor;
    std::vector<float> drums = qb::test::kickBursts (1.5, kRate);
    size_t position = 0;
    double nowMs = 100000.0;
};

void BM_ColorEditorFullFrame (benchmark::State& state)
{
    PlayingColor playing;
    auto& editor = *playing.editor;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    // A window's own image is reused from frame to frame: time the first frame into written pages.
    image.clear (image.getBounds(), juce::Colours::black);
    const auto paintFrame = [&]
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
        playing.playTick();
        state.ResumeTiming();
        paintFrame();
    }
    state.counters["first_frame_ms"] = firstMs;
    state.counters["glow"] = editor.ribbon().motion.glowIntensity;
}

/** The region a tick invalidated, painted as the window would repaint it. */
void BM_ColorEditorSteadyFrame (benchmark::State& state)
{
    PlayingColor playing;
    auto& editor = *playing.editor;
    auto& dirty = qb::test::recordRepaints (editor);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    image.clear (image.getBounds(), juce::Colours::black);
    int painted = 0;
    double area = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        dirty.clear();
        playing.playTick();
        const auto region = dirty.area();
        state.ResumeTiming();
        if (!region.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (region);
            editor.paintEntireComponent (g, false);
            ++painted;
            area += region.getWidth() * (double) region.getHeight();
        }
    }
    state.counters["frames_with_repaint"] = (double) painted / (double) state.iterations();
    state.counters["repainted_px"] = painted > 0 ? area / painted : 0.0;
}

/** One tick while audio plays (the audio itself is not timed). */
void BM_ColorEditorLiveTick (benchmark::State& state)
{
    PlayingColor playing;
    for (auto _ : state)
    {
        state.PauseTiming();
        playing.playAudio (800);
        state.ResumeTiming();
        playing.tick();
    }
}

/** One tick with nothing changing (the audio stopped and the glow faded): no repaint. */
void BM_ColorEditorIdleTick (benchmark::State& state)
{
    PlayingColor playing;
    auto& dirty = qb::test::recordRepaints (*playing.editor);
    for (int i = 0; i < 600; ++i)
        playing.tick();
    dirty.clear();
    for (auto _ : state)
        playing.tick();
    state.counters["repaints"] = dirty.count();
}
} // namespace

BENCHMARK (BM_ColorEditorFullFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ColorEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ColorEditorLiveTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ColorEditorIdleTick)->Unit (benchmark::kMicrosecond);

namespace
{
/** The ribbon alone at full glow (what the steady frame costs without the controls over it). */
void BM_ColorRibbonGlowPaint (benchmark::State& state)
{
    PlayingColor playing;
    auto& ribbon = playing.editor->ribbon();
    juce::Image image (juce::Image::ARGB, ribbon.getWidth(), ribbon.getHeight(), true);
    image.clear (image.getBounds(), juce::Colours::black);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        ribbon.paintEntireComponent (g, false);
    }
    state.counters["glow"] = ribbon.motion.glowIntensity;
}
} // namespace

BENCHMARK (BM_ColorRibbonGlowPaint)->Unit (benchmark::kMillisecond);
