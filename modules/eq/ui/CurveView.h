#pragma once

#include "foundation/ui/DropDownBox.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"
#include "modules/eq/RawParams.h"
#include "modules/eq/ui/AnalyzerAxes.h"
#include "modules/eq/ui/CoordMap.h"
#include "modules/eq/ui/CurveViewRules.h"
#include "modules/eq/ui/GestureController.h"
#include "modules/eq/ui/PennantHud.h"
#include "modules/eq/ui/ResponseCurveModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui
{
/** The EQ's response-curve editor, drawn over the analyzer view: the level grid, every band's
    curve, the summed curves (static and with the live dynamic gain), the regions dynamic bands
    sweep, the band nodes and the floating band panel (PennantHud) beside the node in focus.

    State and display range (CurveView.cpp): three response models (static, with live dynamic
    offsets, with dynamic ranges) refreshed on the editor's 30 Hz tick, an automatic level range
    that grows at once and shrinks with a 0.16 s glide, and change detection, so a still EQ costs
    neither model updates nor painting. Interaction (CurveView_Interaction.cpp): selection, hover,
    lasso, node drags, the range handle, the Q wheel, auditions (right button, whose drag moves
    the band heard: the one value the right button changes), band solo (Shift + right button),
    keys, the panel's placement and fading. Painting (CurveView_Painting.cpp): the grid, curves,
    regions, nodes and the panel's drop shadow are kept in a cached image rebuilt only when one
    of them changed; readout, badges, chip and lasso are drawn over it, and the bypass cover over
    everything, the child controls included.

    A listening mode held by the mouse (band solo, held audition) ends when the view is made
    inactive (the editor hidden) or destroyed; a latched audition ends when the view is destroyed.
    Message thread only. */
class CurveView : public juce::Component,
                  public juce::TooltipClient,
                  public RefreshClock::Client,
                  public ReleasableLayers
{
public:
    /** Frees the curve layer and the panel's shadow (the editor is hidden). */
    void releaseLayers() override;

    using Processor = qb::plugin::QuillbrookEqAudioProcessor;
    static constexpr int kBands = model::kCurveBands;
    static constexpr int kRefreshHz = 30;

    enum AuditionMode : int
    {
        auditionNone = 0,
        auditionHeld = 1,
        auditionLatched = 2,
    };

    /** The processor, theme and clock must outlive the view. It ticks while its views are
        active (setViewsActive). */
    CurveView (Processor& processor, const Theme& theme, RefreshClock& clock);
    ~CurveView() override;

    //==============================================================================
    /** Set by the editor: points that belong to the analyzer's own controls (its hit test). */
    std::function<bool (juce::Point<int>)> passThroughAt;
    /** Set by the editor: closes a popover open over the plot (the analyzer's settings) and says
        whether one was open. A press on the plot that closes one does nothing else. */
    std::function<bool()> closePopoverOverPlot;
    /** Set by the editor: the areas (view pixels) of other views' controls drawn over the plot
        (the analyzer's settings button). The band panel, the delete pill and the drag chip keep
        clear of them, of the level-range box and of the listening badge. */
    std::function<std::vector<juce::Rectangle<int>>()> controlsOverPlot;
    /** Set by the editor: frequency, note and level under a pointer x. */
    std::function<std::optional<model::CursorReadout> (float)> readoutSource;
    /** Set by the editor: the focus band after every panel-target update (−1 none). */
    std::function<void (int)> onFocusBandChanged;
    /** Sends a one-band delta audition (−1 ends it); the processor's setAuditionBand by default. */
    std::function<void (int)> auditionSink;
    /** Replaces the refresh clock's time (milliseconds) for the panel's fade, the range glide and
        the nudge timeout; the clock's own time when empty. */
    std::function<double()> clockMs;

    //==============================================================================
    /** The 30 Hz refresh: listening and bypass states, models, range, nodes, the panel target and
        the nudge timeout. Repaints only what changed. */
    void tick();
    void refreshTick (double) override { tick(); }
    /** Whether the editor shows the view's data; false ends a band solo and a held audition and
        any drag in progress (the mouse-up may never come). */
    void setViewsActive (bool active);
    bool areViewsActive() const noexcept { return viewsActive; }
    /** False while band controls are docked: the floating panel stays hidden. */
    void setHudEnabled (bool enabled);
    bool isHudEnabled() const noexcept { return hudEnabled; }

    /** Recomputes the models, display range, nodes and handles; repaints only on a change. */
    void refreshFromParameters();
    /** The level-range box's choice (3, 6, 12 or 30): applied at once and stored in the rack
        session through the processor's UI state. */
    void applyLevelRange (float rangeDb);
    /** The curve extent of the gain-type bands of `model`. */
    float gainOnlyExtentDb (const model::ResponseCurveModel& model) const;

    //==============================================================================
    // Requests from the editor, the band dock and the panel.

    /** Ends every audition and band solo the processor reports and clears the selection. */
    void escapeLatch();
    /** Deletes band `band`, or (−1) the multi-selection of two or more bands; ends an audition or
        solo on any of them. */
    void deleteBand (int band);
    /** Negates the gain of a gain-type band. */
    void invertGain (int band);
    /** Selects the next (+1) or previous (−1) active band; false when none is active. */
    bool cycleSelectedBand (int step);
    /** Moves the latched audition: on for `band`, or off when it is latched on `band` already. */
    void toggleLatchedAudition (int band);
    /** Chooses the panel's band, places, latches and fades it, and reports the focus band. */
    void updateHudTarget();

    //==============================================================================
    int getSelectedBand() const noexcept { return selectedBand; }
    int getHoverBand() const noexcept { return hoverBand; }
    int getDragBand() const noexcept { return dragBand; }
    int getRangeDragBand() const noexcept { return rangeDragBand; }
    /** The processor's audition band and band-solo slot as last seen. */
    int getAuditionedBand() const noexcept { return auditionedBand; }
    int getSoloedBand() const noexcept { return soloedBand; }
    int getAuditionMode() const noexcept { return auditionMode; }
    int getAuditionModeBand() const noexcept { return auditionModeBand; }
    int getHudBand() const noexcept { return hudBand; }
    bool isLassoActive() const noexcept { return lassoActive; }
    bool isNudgeGestureOpen() const noexcept { return nudgeGestureOpen; }
    float getLevelRangeDb() const noexcept { return levelRangeDb; }
    float getDisplayedRangeDb() const noexcept { return displayedRangeDb; }
    float getSmoothedRangeDb() const noexcept { return glide.smoothedDb; }
    const model::CoordMap& getCoords() const noexcept { return coords; }
    juce::Point<float> getNodePosition (int band) const noexcept { return nodePos[(size_t) band]; }
    juce::Point<float> getRangeHandlePosition (int band) const noexcept
    {
        return rangeHandlePos[(size_t) band];
    }
    bool isNodeActive (int band) const noexcept { return nodeActive[(size_t) band]; }
    const model::ResponseCurveModel& getStaticModel() const noexcept { return staticModel; }
    const model::ResponseCurveModel& getLiveModel() const noexcept { return liveModel; }
    const model::ResponseCurveModel& getRangeModel() const noexcept { return rangeModel; }
    model::GestureController& getController() noexcept { return controller; }
    PennantHud& getHud() noexcept { return hud; }
    juce::TextButton& getDeleteSelectedPill() noexcept { return deleteSelectedPill; }
    juce::ComboBox& getLevelRangeBox() noexcept { return levelRangeBox; }
    juce::Label& getLevelRangeLabel() noexcept { return levelRangeLabel; }
    /** The panel is enabled, shown and has a band: its drop shadow is drawn. */
    bool isHudShowing() const noexcept;
    /** The drag chip's text while band controls are docked and a node or range handle is
        dragged; empty otherwise. */
    juce::String dragChipTextNow() const;
    /** The drag chip's rectangle while it is drawn, else empty. */
    juce::Rectangle<float> dragChipArea() const;
    /** The cursor readout's text for the pointer, empty when none is shown. */
    juce::String cursorReadoutText() const;
    /** The listening badge's rectangle while it is drawn, else empty. A left click on it ends
        what it names (see model::deltaBadgeTooltip). */
    juce::Rectangle<float> deltaBadgeArea() const;
    /** The "BYPASSED" pill's rectangle while the cover is drawn, else empty. */
    juce::Rectangle<float> bypassPillArea() const;
    /** Every label drawn over the plot that looks like a control: a click on one never makes,
        selects or bypasses a band. */
    std::vector<juce::Rectangle<float>> drawnLabelAreas() const;
    /** What a click on the badge under the pointer does; empty elsewhere. */
    juce::String getTooltip() override;
    /** How often the cached curve layer was drawn (for tests and benchmarks). */
    int curveLayerBuilds() const noexcept { return sceneBuilds; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    /** The "BYPASSED" cover, over the children too. */
    void paintOverChildren (juce::Graphics& g) override;
    /** The focus it draws comes and goes. */
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    //==============================================================================
    // State (CurveView.cpp)
    double nowMs() const;
    void copyCoordsToController();
    void syncLevelRangeBoxToDisplayedRange();
    void layoutLevelRangeBox();
    bool updateModels (const qb::Snapshot& parameters);
    void updateNodes (const qb::Snapshot& parameters);
    juce::Rectangle<int> readoutArea() const;

    //==============================================================================
    // Interaction (CurveView_Interaction.cpp)
    int hitNode (juce::Point<float> p, float radius) const;
    int focusBand() const noexcept;
    int rangeFocusBand() const noexcept;
    bool rangeHandleShownFor (int band) const;
    void setSelected (int band);
    void syncSelectionFromController();
    /** Lets go of bands switched off from outside the view (the rack's A/B, a chain preset, a
        restored session, the host): the selection, the multi-selection, the hover and a drag. */
    void forgetVanishedBands();
    void selectBandFromKey (int band);
    void sendAudition (int band);
    void endAudition();
    void endBandSolo();
    void endDrags();
    /** A press on a node or range handle becomes a drag once the pointer has moved
        kDragStartPx from it: the drag's writes and an Option-drag's copy start there. False
        while it has not. */
    bool dragHasMoved (juce::Point<float> pointer);
    /** Where the dragged band's values (the multi-drag anchor's) at the drag's start lie on the
        plot as it is drawn now, not held inside it (view px): the pointer's movement since the
        press is added to it. */
    juce::Point<float> dragOrigin() const;
    /** A press that closes a popover, lands on a drawn label or where the band panel just faded
        out, or the second press of a double click whose first went elsewhere (it closed a
        menu): handled, no band made. */
    bool takePressMeantForLabelOrPanel (const juce::MouseEvent& e);
    /** Where nothing floating may go: the level-range box, the listening badge while it is
        drawn and the other views' controls over the plot (view pixels). */
    std::vector<juce::Rectangle<float>> fixedAreas() const;
    void endWhatTheBadgeNames();
    /** Keeps the panel while the pointer is inside it or moving towards it. */
    void notePointerNearHud();
    void nudge (bool frequency, bool up, bool fine);
    void closeIdleNudgeGesture();
    void updateMultiDeletePill();
    void updateAccessibleName();

    //==============================================================================
    // Painting (CurveView_Painting.cpp)
    bool isListening() const noexcept { return auditionedBand >= 0 || soloedBand >= 0; }
    int listenedBand() const noexcept { return auditionedBand >= 0 ? auditionedBand : soloedBand; }
    float curveY (float db) const noexcept;
    float clampedY (float db) const noexcept;
    void buildCurvePath (juce::Path& path,
                         const std::array<float, model::ResponseCurveModel::kPoints>& db) const;
    void ensureCurveLayer();
    void paintCurveLayer (juce::Graphics& g);
    void paintGrid (juce::Graphics& g) const;
    void paintBandCurves (juce::Graphics& g);
    void paintDynamicRegions (juce::Graphics& g);
    void paintRegion (juce::Graphics& g, int band, float topAlpha, float bottomShare, float solidAlpha);
    void paintSums (juce::Graphics& g);
    void paintHudShadow (juce::Graphics& g);
    void paintNodes (juce::Graphics& g) const;
    void paintRangeHandle (juce::Graphics& g) const;
    void paintCursorReadout (juce::Graphics& g) const;
    void paintDeltaBadge (juce::Graphics& g) const;
    void paintDragChip (juce::Graphics& g) const;
    void paintBypassCover (juce::Graphics& g) const;

    //==============================================================================
    Processor& processor;
    const Theme* theme;
    qb::plugin::RawParams raw;
    bool viewsActive = true;
    model::CoordMap coords;
    model::ResponseCurveModel staticModel, liveModel, rangeModel;

    qb::ui::DropDownBox levelRangeBox;
    juce::Label levelRangeLabel;
    int levelRangeLabelDb = 12;
    float levelRangeDb = 12.0f;
    float displayedRangeDb = 12.0f;
    model::RangeGlide glide;

    std::array<juce::Point<float>, kBands> nodePos{}, rangeHandlePos{};
    std::array<bool, kBands> nodeActive{}, nodeBypassed{};
    std::array<int, kBands> nodePlacement{}, nodeType{};
    std::array<bool, kBands> nodeDynActive{};
    std::array<float, model::ResponseCurveModel::kPoints> lastStaticSum{}, lastLiveSum{}, lastRangeSum{};
    float lastTopDb = 0.0f;

    /** What the models were last computed from: a still EQ skips their updates. */
    struct ModelInputs
    {
        bool valid = false;
        qb::Snapshot parameters;
        double sampleRate = 0.0;
        std::array<float, kBands> liveOffsets{}, rangeOffsets{};
    };
    ModelInputs modelInputs;
    /** Raised whenever the refresh finds a visible change (the cached layer's key). */
    juce::uint64 curveRevision = 0;

    model::GestureController controller;

    // Interaction state (CurveView_Interaction.cpp).
    int auditionMode = auditionNone;
    int auditionModeBand = -1;
    int auditionSentBand = -1;
    bool nudgeGestureOpen = false;
    double lastNudgeSeconds = 0.0;
    int auditionedBand = -1;
    int soloedBand = -1;
    bool globalBypassShown = false;
    bool globalDeltaShown = false;
    int selectedBand = -1;
    int hoverBand = -1;
    int lastSelectedBand = -1;
    juce::Point<float> mousePos;
    bool mouseInside = false;
    int dragBand = -1;
    int rangeDragBand = -1;
    bool lassoPending = false;
    juce::Point<float> lassoStart;
    /** The band the last click on empty space made, until the next first click: the double click
        it began leaves it as it is. */
    int bandCreatedByClick = -1;
    bool lassoActive = false;
    juce::Rectangle<float> lassoRect;
    qb::ui::TextButton deleteSelectedPill;
    bool multiDragging = false;
    PennantHud hud;
    bool hudEnabled = true;
    int hudBand = -1;
    bool hudOnLeft = false;
    float hudHeightAtShow = 0.0f;
    double lastActivityMs = 0.0;
    /** Where the last press lay (view px): a node, multi-selection or range drag moves by the
        pointer's movement from it. */
    juce::Point<float> dragPress;
    /** The pointer has moved kDragStartPx from the press: the drag writes. Until then the press
        changes no value. */
    bool dragMoving = false;
    /** Option was held on the node pressed: the drag moves a copy, made once it moves. */
    bool dragDuplicates = false;
    juce::String readoutShown;
    /** When the level scale last moved the nodes visibly (view clock, ms). */
    double scaleMovedMs = -1.0e9;
    /** The last press was taken by a drawn label, a popover it closed or the faded panel's
        area; its release does nothing either. */
    bool lastPressTaken = false;
    /** The empty-space press pending in lassoPending came while the nodes were settling. */
    bool pressWhileScaleSettling = false;
    /** Where and when the panel last faded out (view clock, ms). */
    juce::Rectangle<float> hudFadedArea;
    double hudFadedMs = -1.0e9;
    /** The pointer's distance to the panel at the last move (px). */
    float lastHudDistance = 0.0f;

    // Painting caches (CurveView_Painting.cpp).
    struct LayerKey
    {
        juce::Rectangle<int> size;
        Theme theme;
        juce::uint64 revision = 0;
        float displayedRangeDb = 0.0f;
        int selected = -1, hover = -1, auditioned = -1, soloed = -1, numbered = -1;
        std::array<bool, kBands> multi{};
        juce::Rectangle<int> shadowBounds;
        bool shadowOnLeft = false;
        float shadowTipY = 0.0f;
        bool operator== (const LayerKey&) const = default;
    };
    LayerKey layerKeyNow() const;
    /** The tiles of `layer` with any ink, merged along each row. */
    static juce::RectangleList<int> findInkedTiles (const juce::Image& layer);
    /** A part of the curve layer that has ink, at `area` of the view. */
    struct InkedPiece
    {
        juce::Rectangle<int> area;
        juce::Image image;
    };
    /** The curve layer is painted whole and then only its inked tiles are kept (about a quarter
        of it: the grid's rows and the curves): all that paint blends. */
    std::vector<InkedPiece> curvePieces;
    std::optional<LayerKey> curveLayerKey;
    int sceneBuilds = 0;

    struct ShadowKey
    {
        int width = 0, height = 0;
        bool onLeft = false;
        float tipY = 0.0f;
        bool operator== (const ShadowKey&) const = default;
    };
    juce::Image shadowImage;
    std::optional<ShadowKey> shadowKey;
    juce::Path strokePath, regionPath;
};

} // namespace qb::ui
