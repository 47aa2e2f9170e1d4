#pragma once

// Painting a module editor as a window would, for the editor benchmarks: into an image by JUCE's
// software renderer, either whole or only the areas the views asked the refresh clock for.

#include "foundation/ui/RefreshClock.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::bench
{
/** A window-sized image, cleared once so its pages are written, as a window's own image is. */
struct EditorFrame
{
    juce::Image image;

    EditorFrame (int width, int height)
        : image (juce::Image::ARGB, width, height, true)
    {
    }

    /** Paints `component` whole. */
    void paint (juce::Component& component)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    /** What a window repaints after the ticks since the last call: `editor` clipped to the areas
        its views asked `clock` for (nothing when they asked for none). */
    void paintRequested (juce::Component& editor, qb::ui::RefreshClock& clock)
    {
        const auto area = clock.takeRequestedArea();
        if (area.isEmpty())
            return;
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
};

/** Steady frames of an editor rig (`editor`, `frame`, `run (seconds)`, `feedUntimed (state)`,
    `tick()`): after 4 s of live data, each iteration feeds one 30 Hz slice untimed, ticks, and
    paints what a window repaints for it (`view` null), or `view` whole. */
template<typename Rig, typename View>
void steadyFrames (benchmark::State& state, Rig& rig, View view)
{
    rig.run (4.0);
    rig.frame.paint (*rig.editor);
    rig.editor->refreshClock().takeRequestedArea();
    for (auto _ : state)
    {
        rig.feedUntimed (state);
        rig.tick();
        if (auto* painted = view (*rig.editor))
            rig.frame.paint (*painted);
        else
            rig.frame.paintRequested (*rig.editor, rig.editor->refreshClock());
    }
}

/** Idle ticks of a rig fed silence: after 10 s, each iteration feeds a slice untimed and ticks; the
    counter "repainted_px" is the width of what the ticks asked to repaint (0 is right). */
template<typename Rig>
void idleTicks (benchmark::State& state, Rig& rig)
{
    rig.run (10.0);
    rig.editor->refreshClock().takeRequestedArea();
    for (auto _ : state)
    {
        rig.feedUntimed (state);
        rig.tick();
    }
    state.counters["repainted_px"] =
        (double) rig.editor->refreshClock().takeRequestedArea().getBounds().getWidth();
}
} // namespace qb::bench
