#pragma once

#include "foundation/ui/RefreshClock.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace qb::bench
{
/** What the editor benchmarks share: a module editor on its prepared processor, fed with kick
    bursts (or the module's own material) in 30 Hz slices and ticked by hand on the editor's RefreshClock, and
   the frames painted into an image by JUCE's software renderer as a Linux window would.

    The owner builds the processor (prepared stereo at 48 kHz with `kBlock`-sample blocks) and the
    editor, then calls start(). Frames: the whole editor (first frame, comparison), or what a
    window repaints after the ticks since the last call (the areas the views asked the clock for). */
class EditorFrames
{
public:
    static constexpr double kFs = 48000.0;
    static constexpr int kBlock = 512;

    /** `signalGain` scales the bursts (0: the rack processing silence). */
    EditorFrames (juce::AudioProcessor& processor, float signalGain, double signalSeconds = 8.0)
        : EditorFrames (processor, signalGain, qb::test::kickBursts (signalSeconds, kFs))
    {
    }

    /** Feeds `material` (at 48 kHz, cycled) instead of the bursts, scaled by `signalGain`. */
    EditorFrames (juce::AudioProcessor& processor, float signalGain, std::vector<float> material)
        : proc (processor)
        , signal (std::move (material))
        , gain (signalGain)
    {
    }

    /** Feeds a stereo programme of its own instead (both channels of equal length), scaled by
        `signalGain`. */
    EditorFrames (juce::AudioProcessor& processor, float signalGain, std::vector<float> left,
                  std::vector<float> right)
        : proc (processor)
        , signal (std::move (left))
        , signalRight (std::move (right))
        , gain (signalGain)
    {
        jassert (signalRight.size() == signal.size());
    }

    /** The display's pixels per editor pixel (set before start): the frame is that much larger and
        painted through a scaled Graphics, so cached layers are drawn at device resolution. */
    float deviceScale = 1.0f;

    /** Shows `editor` at `width` × `height` and takes the clock's time from the rig. */
    void start (juce::AudioProcessorEditor& editor, qb::ui::RefreshClock& clock, int width, int height)
    {
        shown = &editor;
        refresh = &clock;
        frame = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) width * deviceScale),
                             juce::roundToInt ((float) height * deviceScale), true);
        // A fresh image's pages arrive from the system at their first write; a window's own image
        // is reused from frame to frame, so frames are timed into pages already written.
        frame.clear (frame.getBounds(), juce::Colours::black);
        editor.setSize (width, height);
        editor.setVisible (true);
        clock.setTimeSource ([this] { return nowMs; });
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
                buffer.setSample (1, i, signalRight.empty() ? x : gain * signalRight[position]);
                position = (position + 1) % signal.size();
            }
            proc.processBlock (buffer, midi);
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
        refresh->tick();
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

    /** Paints `c` (with its children) into the frame. */
    void paint (juce::Component& c)
    {
        juce::Graphics g (frame);
        if (deviceScale != 1.0f)
            g.addTransform (juce::AffineTransform::scale (deviceScale));
        c.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (10, 10));
    }

    /** What a window repaints after the ticks since the last call: the areas the views asked for. */
    void paintRequested()
    {
        const auto area = refresh->takeRequestedArea();
        if (area.isEmpty())
            return;
        juce::Graphics g (frame);
        if (deviceScale != 1.0f)
            g.addTransform (juce::AffineTransform::scale (deviceScale));
        g.reduceClipRegion (area);
        shown->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (10, 10));
    }

    /** Width of what the ticks since the last call asked to repaint (0 when nothing). */
    int requestedWidth() { return refresh->takeRequestedArea().getBounds().getWidth(); }

private:
    qb::test::TemporaryHome home; // editors read their preference files from here
    juce::AudioProcessor& proc;
    std::vector<float> signal, signalRight;
    float gain = 1.0f;
    size_t position = 0;
    double nowMs = 0.0;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    juce::AudioProcessorEditor* shown = nullptr;
    qb::ui::RefreshClock* refresh = nullptr;
    juce::Image frame;
};

/** The benchmarks every editor runs, over a `Rig` that holds an EditorFrames `frames` and the
    editor (`editor`, a pointer) and is built from the signal gain. */

/** The first frame of a new editor after `seconds` of live data (building and feeding untimed). */
template<typename Rig>
void timeFirstFrame (benchmark::State& state, double seconds = 1.0)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto rig = std::make_unique<Rig> (1.0f);
        rig->frames.run (seconds);
        state.ResumeTiming();
        rig->frames.paint (*rig->editor);
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
}

/** Steady frames after `warmUpSeconds` of live data: each iteration feeds a slice (untimed), ticks
    and calls `paint (rig)`. */
template<typename Rig, typename Paint>
void timeSteadyFrames (benchmark::State& state, double warmUpSeconds, Paint&& paint)
{
    Rig rig (1.0f);
    rig.frames.run (warmUpSeconds);
    rig.frames.paint (*rig.editor);
    rig.frames.requestedWidth();
    for (auto _ : state)
    {
        rig.frames.feedUntimed (state);
        rig.frames.tick();
        paint (rig);
    }
}

/** Ticks on silence once `settleSeconds` of it have let every display come to rest; reports the
    width of what they asked to repaint (0 when nothing), which must be 0. */
template<typename Rig>
void timeIdleTicks (benchmark::State& state, double settleSeconds)
{
    Rig rig (0.0f); // the rack processing silence
    rig.frames.run (settleSeconds);
    rig.frames.requestedWidth();
    for (auto _ : state)
    {
        rig.frames.feedUntimed (state);
        rig.frames.tick();
    }
    state.counters["repainted_px"] = (double) rig.frames.requestedWidth();
}
} // namespace qb::bench
