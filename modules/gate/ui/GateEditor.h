#pragma once

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/EditorPrefs.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/RefreshClock.h"
#include "modules/gate/ui/ActivityLane.h"
#include "modules/gate/ui/ControlStrip.h"
#include "modules/gate/ui/CurveView.h"
#include "modules/gate/ui/MeterPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{
/** The Gate editor's preference file, "gate.xml" in the brand folder (application name
    "Quillbrook Gate", default size 900 × 588). The embedded editor opens it with saving off and
    applies none of it: the rack's context decides theme and tooltips, and the size it records on
    destruction stays in memory. Message thread only. */
class Prefs : public qb::ui::EditorPrefs
{
public:
    static constexpr Kind kKind{"gate.xml", "Quillbrook Gate", {900, 588}};

    /** Opens "gate.xml" in `folder` (normally qb::ui::brandFolder()); saving off unless `persist`. */
    Prefs (const juce::File& folder, bool persistChanges)
        : EditorPrefs (folder, kKind, persistChanges)
    {
    }
};

/** Where the Gate editor puts its parts at a size (local pixels). */
struct EditorLayout
{
    juce::Rectangle<int> abStrip, curveView, meterPanel, activityLane, controlStrip;

    bool operator== (const EditorLayout&) const = default;
};

/** The layout of a `width` × `height` editor: a 24 px header with the A/B strip, then the body:
    the control strip along the bottom (36 % of the body, 160 … 260 px), the activity lane above it
    (14 %, 60 … 110 px) and the curve view with the 108 px meter column at its right on top. No
    size is negative. */
EditorLayout layoutEditor (int width, int height);

/** The Gate editor as the rack embeds it: the A/B strip, the transfer curve with the meter panel,
    the activity lane and the control strip. No drawer, no audition. Created only by the Gate
    adapter's createEmbeddedEditor.

    One RefreshClock drives the curve, lane and meters at 30 Hz and the strip's level arc at 20 Hz,
    only while the editor is visible (setViewsActive); going inactive ends an open curve drag and
    every open knob drag. Message thread only. */
class GateEditor : public qb::ui::EmbeddedEditor
{
public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 480;

    /** Builds the editor for `processor` (which outlives it) with the rack's `context`. */
    GateEditor (GateProcessor& processor, const qb::ui::EmbedContext& context);
    ~GateEditor() override;

    /** Starts (true) or stops (false) the live views; stopping also ends open drags. Starting views
        that run already leaves them undisturbed. */
    void setViewsActive (bool active) override;

    const Prefs& preferences() const noexcept { return prefs; }
    qb::ui::RefreshClock& refreshClock() noexcept { return clock; }
    qb::ui::AbCompareStrip& abCompareStrip() noexcept { return abStrip; }
    CurveView& curveView() noexcept { return curve; }
    ActivityLane& activityLane() noexcept { return lane; }
    ControlStrip& controlStrip() noexcept { return strip; }
    MeterPanel& meterPanel() noexcept { return meters; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    GateProcessor& gateProcessor;
    Prefs prefs;
    qb::ui::RefreshClock clock;
    qb::ui::AbCompareStrip abStrip;
    CurveView curve;
    ActivityLane lane;
    ControlStrip strip;
    MeterPanel meters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateEditor)
};

} // namespace gate::ui
