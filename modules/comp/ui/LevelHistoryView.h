#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/CachedLayer.h"
#include "foundation/ui/ColumnAreaFill.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/Theme.h"
#include "modules/comp/ui/LevelHistoryModel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace qb::comp
{
class QuillbrookCompAudioProcessor;
}

namespace qb::comp::ui
{
/** The Comp editor's large display: the last four seconds of input, output, detector level and
    gain reduction scrolling right to left over −60 … 0 dB; the threshold as a line the user drags
    to set "threshold_db", the knee as a band around it; and, over the left 45 % of the plot, the
    static transfer curve (makeup included) lit up to the current operating point.

    It drains the processor's history ring at 30 Hz on the editor's RefreshClock (it is the ring's
    single reader) into one column per plot pixel. Ticks request a repaint only when something
    visible moved: the traces (a record that is not blank, or blank records scrolling non-blank
    columns), the operating point, or a value the drawing reads (threshold, knee, ratio, range,
    makeup). The background, grid and scale labels are a cached layer; the plot with its traces is
    a second one, rendered again only when the traces or the knee band moved. At one column per
    pixel the traces are drawn as straight segments between the columns (a quadratic smoothing
    would move them by less than a pixel and doubles the cost of the frame); the four areas are
    filled in one pass (qb::ui::ColumnAreaFill).

    While an ancestor switches the processing display off, the traces lie idle, the operating
    point sits at −60 dB and the curve is unlit; the ring is still drained. Message thread only. */
class LevelHistoryView : public juce::Component,
                         public juce::SettableTooltipClient,
                         public qb::ui::RefreshClock::Client,
                         public qb::ui::ReleasableLayers
{
public:
    /** Frees the cached grid and the trace image; the next paint draws the traces from the
        history kept. */
    void releaseLayers() override
    {
        staticLayer.release();
        traceLayer = {};
        traceLayerValid = false;
    }

    static constexpr int kRefreshHz = 30;
    /** A press this close to the threshold line (px, above or below) grabs it. */
    static constexpr float kGrabDistance = 4.0f;

    /** `processor`, `theme` and `clock` must outlive the view. Starts its refresh at 30 Hz. */
    LevelHistoryView (QuillbrookCompAudioProcessor& processor, const qb::ui::Theme& theme,
                      qb::ui::RefreshClock& clock);
    ~LevelHistoryView() override;

    /** Ends an open threshold drag (endChangeGesture once); the editor calls it when it goes
        inactive. */
    void interruptGesture();
    bool isDragging() const noexcept { return dragging; }

    /** One 30 Hz tick: drain the ring, follow the operating point, repaint what moved. */
    void refreshTick (double nowMs) override;

    const model::HistoryColumns& columns() const noexcept { return history; }
    juce::Rectangle<float> plotArea() const noexcept { return mapping.plot; }
    /** The operating point's input level, dB. */
    float operatingPointDb() const noexcept { return smoothedDetectorDb; }
    /** The threshold the line is drawn at: the raw read of "threshold_db", −20 dB without one. */
    float thresholdDb() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    /** Everything the overlay (band, curve, point, threshold line) is drawn from. */
    struct CurveInputs
    {
        float thresholdDb = -20.0f, kneeDb = 6.0f, ratio = 3.0f, rangeDb = 60.0f, makeupDb = 0.0f;
        juce::Point<float> point;
        bool operator== (const CurveInputs&) const = default;
    };

    CurveInputs currentCurveInputs() const;
    juce::Rectangle<int> curveRegion() const;
    juce::Rectangle<int> plotClip() const;
    juce::Point<float> operatingPoint (const CurveInputs& inputs) const;
    void paintStaticLayer (juce::Graphics& g) const;
    void renderTraceLayer (const CurveInputs& inputs);
    void paintCurve (juce::Graphics& g, const CurveInputs& inputs) const;
    float curveY (float inputDb, const CurveInputs& inputs) const;

    QuillbrookCompAudioProcessor& processor;
    const qb::ui::Theme& theme;
    model::HistoryColumns history{model::HistorySnapshot{}, model::kInitialColumns, model::kHistorySeconds};
    juce::RangedAudioParameter* thresholdParameter = nullptr;
    qb::parameters::RawParameterRead thresholdRead, kneeRead, ratioRead, rangeRead;
    float riseSeconds = 0.02f;
    float fallSeconds = 0.25f;
    float smoothedDetectorDb = 0.0f;
    model::PlotMapping mapping;
    bool dragging = false;
    std::vector<juce::Point<float>> inputPoints, outputPoints, grPoints, detectorPoints;
    std::vector<float> inputTops, outputTops, detectorTops, grBottoms; // per pixel column of the plot
    juce::Path scratchPath;                                            // reused by every render
    qb::ui::ColumnAreaFill areaFill;
    qb::ui::CachedLayer staticLayer{true};

    // The plot as last rendered (background, knee band, trace areas and lines). New records scroll
    // it and redraw only the newest columns; the knee band, the size, the theme or cleared columns
    // redraw all of it. The curve and the threshold line are drawn over it at every paint.
    juce::Image traceLayer;
    bool traceLayerValid = false; // false: draw all of it again
    bool tracesDirty = false;     // records arrived since the last render
    bool layerWholePixels = false;
    std::uint64_t layerCompleted = 0; // the columns' completedColumns() at the last render
    int layerOffsetPx = 0;
    float layerThresholdDb = 0.0f, layerKneeDb = 0.0f;

    // What the last requested repaint showed, to tell whether a tick changed anything visible.
    CurveInputs shownCurve;
    bool shownBlank = true;
    qb::ui::SilenceSpan silence; // what a host that calls no more leaves unplayed
};

} // namespace qb::comp::ui
