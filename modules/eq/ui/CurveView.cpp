// The curve view's state: models, display range, nodes, change detection, layout and its tick.

#include "modules/eq/ui/CurveView.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/FocusRing.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
constexpr double kFallbackSampleRate = 48000.0;
/** A handle closer to its node than this is pushed out to it. */
constexpr float kHandleMinDistance = 14.0f;
// The smallest move of the top level in one refresh, in dB, that by itself counts as a visible
// change.
constexpr float kTopMovedDb = 0.0001f;
/** A change of the level scale by this share of it moves nodes at the plot's edge visibly
    (about half a pixel on a 300 px plot). */
constexpr float kScaleMovedShare = 0.003f;

const juce::String kPlusMinus = juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")); // ±

/** The band values that shape the drawn curves and nodes. */
bool sameBands (const qb::Snapshot& a, const qb::Snapshot& b) noexcept
{
    // The comparisons are exact: the smallest change to a listed value makes updateModels
    // recompute all three models.
    if (a.gainScale != b.gainScale)
        return false;
    for (size_t i = 0; i < a.bands.size(); ++i)
    {
        const auto& x = a.bands[i];
        const auto& y = b.bands[i];
        if (x.active != y.active || x.bypass != y.bypass || x.type != y.type || x.placement != y.placement ||
            x.freq != y.freq || x.gain != y.gain || x.q != y.q || x.shape != y.shape || x.slope != y.slope)
            return false;
        if (a.dynamics[i].dynActive != b.dynamics[i].dynActive ||
            a.dynamics[i].dynRange != b.dynamics[i].dynRange)
            return false;
    }
    return true;
}

/** Copies `now` into `last`; true when any point differed (a NaN counts as a difference). */
bool takeIfChanged (const std::array<float, 1024>& now, std::array<float, 1024>& last) noexcept
{
    bool changed = false;
    // A NaN never equals itself, so while one stays in the curve each call reports a change again,
    // even after the copy.
    for (size_t i = 0; i < now.size(); ++i)
        if (!(now[i] == last[i]))
        {
            changed = true;
            break;
        }
    if (changed)
        last = now;
    return changed;
}
} // namespace

// Connects the panel's callbacks to the view and restores the stored level range. The models are
// filled by a later refresh, such as the one in resized() or tick(); modelInputs starts out not
// valid, so the first update computes all three.
CurveView::CurveView (Processor& p, const Theme& t, RefreshClock& clock)
    : RefreshClock::Client (clock)
    , processor (p)
    , theme (&t)
    , controller (p)
    , hud (p, t)
{
    qb::plugin::cacheRawParams ([&p] (const juce::String& id) { return p.rawParameterForControl (id); }, raw);
    coords.sampleRate = kFallbackSampleRate;
    auditionSink = [&p] (int band) { p.setAuditionBand (band); };
    WheelGesture::watch();

    hud.hitPassesThrough = [this] (juce::Point<int> local)
    {
        // The panel passes a point in its own coordinates while nodePos is in the view's, so the
        // panel's position is added before the search.
        const auto point = (local + hud.getPosition()).toFloat();
        return model::nearestNode (nodePos, nodeActive, point, 256.0f) >= 0;
    };
    hud.onDeltaSolo = [this] (int band) { toggleLatchedAudition (band); };
    hud.onRemoveBand = [this] { deleteBand (hud.getShownBand()); };
    hud.onBandEdited = [this]
    {
        // An edit in the panel counts as activity. The refresh runs before updateHudTarget so that
        // the panel is placed by the node positions the edit produced.
        lastActivityMs = nowMs();
        refreshFromParameters();
        updateHudTarget();
    };

    setInterceptsMouseClicks (true, true);
    addChildComponent (hud);
    deleteSelectedPill.setToggleState (true, juce::dontSendNotification);
    deleteSelectedPill.setTooltip ("Delete all selected bands");
    // A click on the pill leaves the keyboard focus where it is, so the view's shortcuts keep
    // working afterwards.
    deleteSelectedPill.setMouseClickGrabsKeyboardFocus (false);
    deleteSelectedPill.onClick = [this] { deleteBand (-1); };
    addChildComponent (deleteSelectedPill);
    // Its band shortcuts act while it has the keyboard focus, which it draws.
    setWantsKeyboardFocus (true);
    getProperties().set (qb::ui::kShowsKeyboardFocus, true);
    lastActivityMs = nowMs();

    levelRangeDb = model::snapLevelRange (processor.uiState().levelRangeDb);
    displayedRangeDb = levelRangeDb;
    // Each item's id is its step in whole dB, so choosing 12 dB yields id 12 and onChange needs
    // only a cast. A combo box keeps id 0 for "nothing selected", so no step may be 0.
    for (const float step : model::kLevelRangeSteps)
        levelRangeBox.addItem (kPlusMinus + juce::String ((int) step) + " dB", (int) step);
    // Selected before onChange is set and without a notification, so restoring the range does not
    // write it back to the UI state.
    levelRangeBox.setSelectedId ((int) levelRangeDb, juce::dontSendNotification);
    levelRangeBox.onChange = [this] { applyLevelRange ((float) levelRangeBox.getSelectedId()); };
    // The box's own text is made invisible because levelRangeLabel, laid over it, shows the range
    // on display, which can differ from the one chosen.
    levelRangeBox.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    levelRangeBox.setTooltip ("Display range only: zooms the graph and does not change the sound. Expands "
                              "automatically past your setting when the curve needs more, then returns.");
    // The label covers most of the box, so it must let clicks through or the box would not open
    // there.
    levelRangeLabel.setInterceptsMouseClicks (false, false);
    levelRangeLabel.setJustificationType (juce::Justification::centred);
    levelRangeLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    levelRangeLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    levelRangeLabel.setMinimumHorizontalScale (1.0f);
    levelRangeLabel.setBorderSize ({1, 2, 1, 2});
    levelRangeLabel.setFont (type::semiBoldAt (12.5f));
    addAndMakeVisible (levelRangeBox);
    addAndMakeVisible (levelRangeLabel);
    syncLevelRangeBoxToDisplayedRange();
    updateAccessibleName();
}

CurveView::~CurveView()
{
    // Nothing the mouse holds may outlive the view: a band solo, a held or latched audition, a
    // drag's view-level gesture.
    stopRefresh();
    endDrags();
    endBandSolo();
    endAudition();
}

double CurveView::nowMs() const
{
    return clockMs ? clockMs() : refreshClock().nowMs();
}

//==============================================================================
void CurveView::setViewsActive (bool active)
{
    viewsActive = active;
    if (active)
    {
        startRefresh (kRefreshHz);
        return;
    }
    stopRefresh();
    // The rack hides the editor when another module takes the focus: the mouse-up that would
    // end a held listening mode or a drag never reaches this view.
    endDrags();
    endBandSolo();
    if (auditionMode == auditionHeld)
        endAudition();
}

void CurveView::setHudEnabled (bool enabled)
{
    if (enabled == hudEnabled)
        return;
    hudEnabled = enabled;
    if (!enabled)
        hud.setVisible (false);
    updateHudTarget();
    refreshClock().repaint (*this);
}

// The listening and bypass states come first, then the readout. The models and nodes are refreshed
// before updateHudTarget, which can then work with current node positions.
void CurveView::tick()
{
    const int audition = processor.auditionBand();
    const int solo = processor.bandSoloSlot();
    const bool bypass = qb::plugin::globalBypassOn (raw);
    const bool delta = processor.globalDelta();
    // These four states are read from the processor and can change without any action in this
    // view, so they are compared with the values last seen. A difference repaints the whole view.
    if (audition != auditionedBand || solo != soloedBand || bypass != globalBypassShown ||
        delta != globalDeltaShown)
    {
        auditionedBand = audition;
        soloedBand = solo;
        globalBypassShown = bypass;
        globalDeltaShown = delta;
        refreshClock().repaint (*this);
    }

    if (mouseInside)
    {
        // The level under a resting pointer can change without a mouse event, so the text is
        // polled while the pointer is inside. Just the readout's rectangle is repainted.
        const auto text = cursorReadoutText();
        if (text != readoutShown)
        {
            readoutShown = text;
            refreshClock().repaint (*this, readoutArea());
        }
    }

    refreshFromParameters();
    updateHudTarget();
    closeIdleNudgeGesture();
}

juce::Rectangle<int> CurveView::readoutArea() const
{
    // The readout has to be painted inside this rectangle, since tick() repaints nothing else when
    // the text changes. In a view 400 px high it spans y 360 to 382.
    return {8, getHeight() - 40, 230, 22};
}

//==============================================================================
void CurveView::copyCoordsToController()
{
    // The controller keeps its own mapping, so a change to `coords` has to be followed by this
    // call, or the controller would convert pixels with an outdated scale.
    controller.coords = coords;
}

float CurveView::gainOnlyExtentDb (const model::ResponseCurveModel& m) const
{
    return model::gainOnlyExtentDb (m.bandDb, nodeType);
}

// Recomputes the models whose inputs changed and returns whether the bands or the sample rate did.
// Those two affect all three models, while the live and range offsets affect one each: when only a
// live offset moves, liveModel alone is updated.
bool CurveView::updateModels (const qb::Snapshot& parameters)
{
    const bool display = isProcessingDisplayEnabled (*this);
    std::array<float, kBands> live{}, range{};
    for (int b = 0; b < kBands; ++b)
    {
        // A host that stopped calling leaves the last block's offsets: with silence they relax.
        live[(size_t) b] = display && !refreshClock().audioStopped() ? processor.dynOffsetDb (b) : 0.0f;
        const auto& d = parameters.dynamics[(size_t) b];
        // The band whose range handle is being dragged is included even while its dynamics are
        // off, so the swept curve follows the drag.
        range[(size_t) b] = d.dynActive || b == rangeDragBand ? (float) d.dynRange : 0.0f;
    }

    auto& in = modelInputs;
    const bool bandsChanged =
        !in.valid || in.sampleRate != coords.sampleRate || !sameBands (in.parameters, parameters);
    if (bandsChanged)
        staticModel.update (parameters, coords.sampleRate, nullptr);
    if (bandsChanged || live != in.liveOffsets)
        liveModel.update (parameters, coords.sampleRate, live.data());
    if (bandsChanged || range != in.rangeOffsets)
        rangeModel.update (parameters, coords.sampleRate, range.data());

    // Stored last, because the tests above compare against the inputs of the previous call.
    in.valid = true;
    in.parameters = parameters;
    in.sampleRate = coords.sampleRate;
    in.liveOffsets = live;
    in.rangeOffsets = range;
    return bandsChanged;
}

// Goes from parameters to picture in a fixed order: snapshot, models, level range, coordinates,
// nodes, then at most one repaint. The range is derived from the model curves, and updateNodes
// needs both the final coordinates and the new rangeModel.
void CurveView::refreshFromParameters()
{
    const double rate = processor.getSampleRate();
    // A rate of 0 would make the top frequency 0 and its logarithm infinite, so the fallback is
    // used until the processor reports a positive rate.
    coords.sampleRate = rate > 0.0 ? rate : kFallbackSampleRate;
    const auto parameters = qb::plugin::buildSnapshot (raw);
    // gainOnlyExtentDb reads nodeType, so the types are set here, before the range is worked out,
    // and not in updateNodes.
    for (int b = 0; b < kBands; ++b)
        nodeType[(size_t) b] = parameters.bands[(size_t) b].type;
    updateModels (parameters);

    // Display range: grows at once, shrinks within 90 % of a smaller step, glides.
    float need = gainOnlyExtentDb (staticModel);
    // During a range drag the swept curve counts towards the extent too, so the scale can grow
    // along with it.
    if (rangeDragBand >= 0)
        need = std::max (need, gainOnlyExtentDb (rangeModel));
    displayedRangeDb = model::nextDisplayedRange (need, levelRangeDb, displayedRangeDb);
    syncLevelRangeBoxToDisplayedRange();
    // displayedRangeDb is the target, which the label already shows, and `shown` is the glide's
    // current value on the way there. The glide takes seconds, hence the factor.
    const float shown = glide.step (displayedRangeDb, nowMs() * 0.001);
    coords.topDb = shown;
    coords.bottomDb = -shown;
    copyCoordsToController();

    // Change detection: sums, top level, then every band's node, handle and flags.
    bool changed = takeIfChanged (staticModel.totalDb, lastStaticSum);
    // The call stands to the left of || so that it is not skipped: every stored sum has to be
    // brought up to date now, or the next refresh would report the same change again.
    changed = takeIfChanged (liveModel.totalDb, lastLiveSum) || changed;
    changed = takeIfChanged (rangeModel.totalDb, lastRangeSum) || changed;
    if (std::abs (coords.topDb - lastTopDb) > kTopMovedDb)
        changed = true;
    // lastTopDb is 0 before the first refresh, so setting the first scale does not count as a
    // move. From 12 dB, the scale must move by more than 0.036 dB within one refresh.
    if (lastTopDb > 0.0f && std::abs (coords.topDb - lastTopDb) > kScaleMovedShare * lastTopDb)
        scaleMovedMs = nowMs();
    lastTopDb = coords.topDb;

    // updateNodes overwrites these arrays in place, so copies are taken for the comparison.
    const auto oldPos = nodePos;
    const auto oldHandle = rangeHandlePos;
    const auto oldActive = nodeActive;
    const auto oldBypassed = nodeBypassed;
    const auto oldPlacement = nodePlacement;
    updateNodes (parameters);
    if (oldPos != nodePos || oldHandle != rangeHandlePos || oldActive != nodeActive ||
        oldBypassed != nodeBypassed || oldPlacement != nodePlacement)
        changed = true;
    // Runs after updateNodes, when nodeActive already holds the new flags, and for a band switched
    // on as well as off.
    if (oldActive != nodeActive)
        forgetVanishedBands();

    if (changed)
    {
        ++curveRevision;
        refreshClock().repaint (*this);
    }
}

// Fills a position for every band, active or not, so each index can be read. It relies on `coords`
// and rangeModel from the same refresh.
void CurveView::updateNodes (const qb::Snapshot& parameters)
{
    const double fTop = coords.topFrequency();
    for (int b = 0; b < kBands; ++b)
    {
        const auto& band = parameters.bands[(size_t) b];
        // A band of a type without gain has its node on the 0 dB line.
        const bool gainType = model::GestureController::isGainType (band.type);
        // Like a level beyond the display range, a frequency beyond the plot's right edge (up
        // to 30 kHz at 48 kHz) is drawn, and hit, at the edge.
        const juce::Point<float> node (
            std::clamp (coords.xForFrequency (band.freq), coords.bounds.getX(), coords.bounds.getRight()),
            clampedY (gainType ? (float) band.gain : 0.0f));
        nodePos[(size_t) b] = node;
        nodeActive[(size_t) b] = band.active;
        nodeBypassed[(size_t) b] = band.bypass;
        nodePlacement[(size_t) b] = band.placement;
        nodeDynActive[(size_t) b] = parameters.dynamics[(size_t) b].dynActive;

        if (nodeDynActive[(size_t) b] || b == rangeDragBand)
        {
            // Finds the curve point nearest the band's frequency among 1024 points spread
            // logarithmically from 10 Hz to the top. At 48 kHz, 1000 Hz gives log(100) / log(2280)
            // × 1023, about 609.3, so point 609; a frequency past the right edge uses point 1023.
            const double position = std::log (band.freq / 10.0) / std::log (fTop / 10.0) * 1023.0;
            const auto index = (size_t) std::clamp ((int) std::lround (position), 0, 1023);
            float hy = clampedY (rangeModel.totalDb[index]);
            // With the node at y 100, a curve at 95 puts the handle at 86, and one at 100 or 105
            // puts it at 114.
            if (std::abs (hy - node.y) < kHandleMinDistance)
                hy = hy < node.y ? node.y - kHandleMinDistance : node.y + kHandleMinDistance;
            rangeHandlePos[(size_t) b] = {node.x, hy};
        }
        else
        {
            rangeHandlePos[(size_t) b] = {node.x, node.y + kHandleMinDistance};
        }
    }
}

//==============================================================================
void CurveView::applyLevelRange (float rangeDb)
{
    // The choice and the displayed range are kept apart: the curve may need more than was chosen,
    // and only the choice is stored in the UI state.
    levelRangeDb = rangeDb;
    displayedRangeDb = model::displayedRangeForChoice (gainOnlyExtentDb (staticModel), rangeDb);
    // A choice applies at once: without the jump, the refresh below would glide from the old
    // range.
    glide.jumpTo (displayedRangeDb);
    coords.topDb = displayedRangeDb;
    coords.bottomDb = -displayedRangeDb;
    syncLevelRangeBoxToDisplayedRange();
    copyCoordsToController();

    // The whole state is read, one field changed and the state written back, so its other fields
    // keep their values.
    auto ui = processor.uiState();
    ui.levelRangeDb = rangeDb;
    processor.setUiState (ui, true);

    refreshFromParameters();
    // A new choice can leave the displayed range as it was when the curve needs more, and the
    // refresh alone would then find nothing to repaint.
    refreshClock().repaint (*this);
}

void CurveView::syncLevelRangeBoxToDisplayedRange()
{
    const int shown = (int) std::lround (displayedRangeDb);
    // levelRangeLabelDb starts at 12, so without the test for empty text a first call at 12 dB
    // would leave the label blank.
    if (shown == levelRangeLabelDb && levelRangeLabel.getText().isNotEmpty())
        return;
    levelRangeLabelDb = shown;
    levelRangeLabel.setText (kPlusMinus + juce::String (shown) + " dB", juce::dontSendNotification);
}

void CurveView::layoutLevelRangeBox()
{
    // In a view 800 px wide the box spans x 698 to 766 and the label 700 to 748, which leaves the
    // box's right end uncovered.
    levelRangeBox.setBounds (getWidth() - 102, 7, 68, 22);
    const auto box = levelRangeBox.getBounds();
    levelRangeLabel.setBounds (box.getX() + 2, box.getY() + 1, box.getWidth() - 20, box.getHeight() - 2);
}

void CurveView::resized()
{
    coords.bounds = getLocalBounds().toFloat();
    const double rate = processor.getSampleRate();
    coords.sampleRate = rate > 0.0 ? rate : kFallbackSampleRate;
    // A new size starts again from the chosen range. The refresh at the end can enlarge it if the
    // curve needs more, and it places the nodes within the new bounds, so it has to come last.
    displayedRangeDb = levelRangeDb;
    coords.topDb = displayedRangeDb;
    coords.bottomDb = -displayedRangeDb;
    glide.primed = false;
    copyCoordsToController();
    layoutLevelRangeBox();
    refreshFromParameters();
}

} // namespace qb::ui
