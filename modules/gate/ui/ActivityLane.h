#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/ColumnAreaFill.h"
#include "foundation/ui/FifoColumnDecimator.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/Theme.h"
#include "modules/gate/ui/BlockHeartbeat.h"
#include "modules/gate/ui/CurveView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <vector>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{
/** One column of the activity lane: the largest detector level and the largest level after gating
    over its samples, dB. */
struct LaneColumn
{
    float detectorDb = kFloorDb;
    float gatedDb = kFloorDb;

    void merge (const LaneColumn& other) noexcept
    {
        detectorDb = std::max (detectorDb, other.detectorDb);
        gatedDb = std::max (gatedDb, other.gatedDb);
    }

    /** Within 0.5 dB of the floor (or not a number): draws like silence. */
    bool isBlank() const noexcept { return !(detectorDb > kFloorDb + 0.5f) && !(gatedDb > kFloorDb + 0.5f); }
};

/** The opaque colours of the lane's areas: the detector level, and the level after gating (the
    theme's accent), kept distinguishable in every theme. */
struct LaneColours
{
    juce::Colour detector, gated;

    static LaneColours of (const qb::ui::Theme& theme);
};

/** Where the activity lane puts its texts at a size and threshold (lane pixels): the threshold
    band, the threshold value's box and the dB labels that show. A label shows only clear of the
    band, of the value's box and of the label above it (kTextGap apart), so on a short lane some
    labels give way; the value sits above its line, or below it where the top would cut it off.
    Without text (narrower than kMinTextWidth) only the band is set. */
struct LaneText
{
    static constexpr float kTextGap = 2.0f;
    /** Narrower than this, neither the dB labels nor the threshold value show. */
    static constexpr int kMinTextWidth = 130;

    struct Label
    {
        int db = 0;
        juce::Rectangle<float> box;
    };

    juce::Rectangle<float> band;
    bool withText = false;
    juce::Rectangle<float> thresholdBox;
    std::array<Label, 4> labels{};
    int labelCount = 0;

    /** The placement for a `width` × `height` lane with its threshold at `thresholdDb`. */
    static LaneText place (int width, int height, float thresholdDb);
};

/** The Gate editor's scrolling history of the last four seconds: per pixel column the detector
    level as a pale area and the level after gating as an accent area with an outline, on a −60 …
    0 dB scale, with the threshold as a line and its value as text (from 130 px wide, with the dB
    labels), and "No signal" while the whole lane is at the floor.

    At 30 Hz on the editor's RefreshClock it drains the processor's Level FIFO (its single reader)
    into 100 … 2000 columns (one per pixel) at the processor's published rate. From one second
    after the last processed block it keeps scrolling at the same speed with floor columns. While
    the processing display is off the lane is held flat and shows no text (the FIFO is still
    drained). A tick repaints only when something visible moved: a flat lane scrolling silence
    repaints nothing. Message thread only. */
class ActivityLane : public juce::Component,
                     public qb::ui::RefreshClock::Client,
                     public qb::ui::ReleasableLayers
{
public:
    /** Frees the lane's image; the next paint draws it from the columns kept. */
    void releaseLayers() override
    {
        layer = {};
        layerValid = false;
    }

    static constexpr int kRefreshHz = 30;
    static constexpr double kSpanSeconds = 4.0;
    static constexpr int kMinTextWidth = LaneText::kMinTextWidth;

    using Columns = qb::ui::ColumnHistory<LaneColumn>;

    /** `processor`, `theme` and `clock` must outlive the lane. Starts its refresh at 30 Hz. */
    ActivityLane (GateProcessor& processor, const qb::ui::Theme& theme, qb::ui::RefreshClock& clock);
    ~ActivityLane() override;

    void refreshTick (double nowMs) override;

    const Columns& columns() const noexcept { return decimator.columns(); }
    /** Samples per column at the processor's rate (48 kHz before it was prepared). */
    double samplesPerColumn() const;
    /** True while "No signal" shows: every column at the floor and the processing display on. */
    bool showsNoSignal() const;
    /** The threshold the lane draws, dB (−45 without a parameter). */
    float thresholdDb() const;
    /** Where the texts go now. */
    LaneText textPlacement() const { return LaneText::place (getWidth(), getHeight(), thresholdDb()); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void renderLayer();

    GateProcessor& processor;
    const qb::ui::Theme& theme;
    qb::parameters::RawParameterRead thresholdRead;
    qb::ui::FifoColumnDecimator<LaneColumn> decimator;
    BlockHeartbeat heartbeat;
    qb::ui::SilenceSpan silence; // what a host that calls no more leaves unplayed

    // The lane without its threshold line and texts, drawn again when the columns moved.
    juce::Image layer;
    bool layerValid = false;
    qb::ui::ColumnAreaFill areaFill;
    std::vector<float> detectorY, gatedY;

    // What the last requested repaint showed.
    bool shownBlank = true;
    bool shownDisplayOn = true;
    float shownThresholdDb = 0.0f;
};

} // namespace gate::ui
