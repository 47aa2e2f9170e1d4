#pragma once

#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"
#include "modules/eq/AnalysisEngine.h"
#include "modules/eq/AnalyzerGround.h"
#include "modules/eq/UiState.h"
#include "modules/eq/ui/AnalyzerAxes.h"
#include "modules/eq/ui/AnalyzerSettingsPanel.h"
#include "modules/eq/ui/CoordMap.h"
#include "modules/eq/ui/SpectrumSmoothing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui
{
/** The spectrum display behind the EQ's response curve.

    While visible and active it holds one analyzer capture reference on the processor and runs
    a 60 Hz tick that drives the analysis engine, copies each newly published frame, smooths it
    across frequency and moves the drawn traces towards it (15 ms rise, 180 ms fall). A tick
    allocates nothing and repaints the plot only while a displayed value still moves by 0.01 dB
    or more, so a steady spectrum costs no painting. The background and grid are cached in an
    image (rebuilt on resize, theme, ground, range or rate changes), and so is the vignette.

    The vignette is baked into that image and the traces are drawn in their colours as seen
    through it (model::Vignette), which gives the same pixels as drawing it over them.

    A gear button opens the settings popover (AnalyzerSettingsPanel); its changes go through the
    processor's setUiState, so they persist in the rack session. The popover closes 2 s after the
    pointer left it, unless a menu is open or its text box is being edited.

    The processing-display property (qb::ui::processingDisplayProperty) set false on an ancestor
    clears the display and stops driving the engine until it is true again. Message thread only. */
class AnalyzerView : public juce::Component, public RefreshClock::Client, public ReleasableLayers
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;
    using PopoverPanel = AnalyzerSettingsPanel;
    using Frame = qb::analysis::DisplayFrame;

    /** The popover's 10 Hz watch on the editor's clock, running while the popover is open. */
    class PopoverWatch : public RefreshClock::Client
    {
    public:
        using RefreshClock::Client::Client;
        std::function<void (double)> onTick;
        void refreshTick (double nowMs) override
        {
            if (onTick)
                onTick (nowMs);
        }
    };

    enum TraceMode : int
    {
        Average = 0,
        Peak = 1,
        Both = 2,
    };

    static constexpr int kRefreshHz = 60;
    static constexpr int kPopoverWatchHz = 10;
    static constexpr int kMaxStepsPerTick = 8;
    static constexpr double kPopoverCloseAfterMs = 2000.0;
    static constexpr int kPopoverPointerMargin = 8;

    /** The processor, theme and clock must outlive the view. Starts stopped (not yet visible). */
    AnalyzerView (Processor& processor, const Theme& theme, RefreshClock& clock);
    ~AnalyzerView() override;

    /** Whether the editor lets the view run; while active and visible it holds the analyzer
        capture and ticks at 60 Hz on the clock. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    bool holdsCapture() const noexcept { return captureHeld; }

    /** The background variant; selects its segment without notification. */
    void setGround (model::AnalyzerGround ground);
    model::AnalyzerGround getGround() const noexcept { return ground; }

    /** "Band controls: Dock" when docked, else "Band controls: Floating". */
    void setBandControlsModeLabel (bool docked);

    /** Shows (and starts the auto-close watch) or hides the settings popover. */
    void setSettingsPopoverVisible (bool shouldBeVisible);
    bool isSettingsPopoverVisible() const noexcept { return popover.isVisible(); }

    /** Whether a point (view coordinates) lies on the gear or on the visible popover; the curve
        view passes clicks there through to this view. */
    bool interactiveAreaContains (juce::Point<int> point) const;

    /** Frequency, note and level at pointer x; empty without a frame. */
    std::optional<model::CursorReadout> readoutAt (float x) const;

    /** One 60 Hz tick at `nowSeconds`. Returns true when it repainted. */
    bool tick (double nowSeconds);
    void refreshTick (double nowMs) override { tick (nowMs * 0.001); }
    /** What the last repainting tick asked to repaint (view coordinates): the plot after a
        change of frame state or settings, else the bands where the traces moved. */
    juce::RectangleList<int> lastRepaintRegion() const;

    /** One 10 Hz popover watch tick; returns true when it closed the popover. */
    bool tickPopoverAutoClose (bool pointerOverPopover, double nowMs);
    /** The pointer is on the gear or within 8 px of the popover. */
    bool pointerOverPopover() const;

    PopoverPanel& getPopover() noexcept { return popover; }
    juce::TextButton& getGearButton() noexcept { return gearButton; }
    const model::CoordMap& getCoordMap() const noexcept { return coordMap; }
    bool hasDisplayFrame() const noexcept { return hasFrame; }
    const Frame& getFrame() const noexcept { return frame; }
    int getTraceMode() const noexcept { return traceMode; }
    int getDisplayRangeDb() const noexcept { return displayRangeDb; }
    float getSmoothingOctaves() const noexcept { return smoothingOct; }
    bool isFilled() const noexcept { return filled; }
    /** The smoothed targets of trace `trace` (average or peak). */
    const model::SpectrumRow& smoothedTarget (int trace, bool peak) const noexcept;
    /** The drawn values of trace `trace`. */
    const model::TraceBallistics& ballistics (int trace, bool peak) const noexcept;

    /** Fired by the "Band controls" button. */
    std::function<void()> onBandControlsToggle;
    /** Fired when the user picks the other background. */
    std::function<void (model::AnalyzerGround)> onGroundChanged;
    /** Frees the background and the trace fills (the editor is hidden). */
    void releaseLayers() override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    void updateCaptureAndRefresh();
    void layoutSettingsPopover();
    void rebuildCoordMap();
    void clearDisplay();
    void takeFrame();
    void syncControlsFromState();
    void wireControls();
    void pushEngineSettings();
    void pushDisplaySettings (const std::function<void (qb::plugin::UiState&)>& change);
    void pickGround (model::AnalyzerGround g);
    void closePopover();

    void repaintAll();
    void updateTraceX();
    float traceY (float db) const noexcept;
    bool showsNoSignal() const noexcept;
    void measureTraceExtent();
    void repaintMovedTraces();

    void paintStaticLayer (juce::Graphics& g) const;
    void paintTraces (juce::Graphics& g);
    void ensureLayers();
    const juce::Image& fillLayerFor (juce::Colour colour);

    Processor& processor;
    const Theme* theme;
    bool captureHeld = false;
    bool active = true;
    model::CoordMap coordMap;
    int traceMode = Average;
    int displayRangeDb = 120;
    bool filled = true;
    model::AnalyzerGround ground = model::Dark;
    Frame frame;
    Frame incoming; ///< the engine's latest frame, before it is known to be new
    bool hasFrame = false;
    float frameMaxDb = -200.0f;
    std::array<model::SpectrumRow, Frame::kMaxTraces> smoothedAvg{}, smoothedPeak{};
    std::array<model::TraceBallistics, Frame::kMaxTraces> avgBallistics{}, peakBallistics{};
    float smoothingOct = 1.0f / 12.0f;
    double lastTickSeconds = 0.0;
    SilenceSpan silence; // what a host that calls no more leaves unplayed
    juce::Rectangle<int> plotArea;
    qb::ui::TextButton gearButton;
    PopoverPanel popover;
    double popoverLeftAtMs = -1.0;
    PopoverWatch popoverWatch{refreshClock()};

    /** What the static layer was drawn for. */
    struct LayerKey
    {
        juce::Rectangle<int> area;
        Theme theme;
        model::AnalyzerGround ground = model::Dark;
        int rangeDb = 0;
        double sampleRate = 0.0;
        bool operator== (const LayerKey&) const = default;
    };
    /** Background, grid and vignette. */
    juce::Image staticLayer;
    std::optional<LayerKey> staticKey;
    /** Trace fills seen through the vignette, one per colour drawn, for the plot size and
        background in fillKey. */
    std::vector<std::pair<juce::Colour, juce::Image>> fillLayers;
    std::pair<juce::Rectangle<int>, juce::Colour> fillKey;
    std::array<float, Frame::kPoints> traceX{}; ///< x of each frame point on the current plot

    /** Partial repaints: the plot is cut into vertical strips, and a tick repaints in each the
        band between the highest and lowest trace y drawn before or after it. Fills below both
        stay as they were: their colour depends on the pixel's place, not on the curve. */
    static constexpr int kStrips = 16;
    /** Per strip, the highest and lowest trace y (top > bottom when nothing is drawn there). */
    struct Extent
    {
        float top = std::numeric_limits<float>::max();
        float bottom = std::numeric_limits<float>::lowest();
    };
    using StripExtents = std::array<Extent, kStrips>;
    StripExtents drawnExtent{}, nextExtent{};
    bool extentKnown = false; ///< drawnExtent says what is on screen
    bool drewNoSignal = true;
    std::array<juce::Rectangle<int>, kStrips> dirty{};
    int dirtyCount = 0;
    juce::Path strokePath, fillPath;
};

} // namespace qb::ui
