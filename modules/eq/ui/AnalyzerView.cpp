/*
 * Draws the live spectrum and connects the settings popover to the processor. A tick has the
 * analysis engine process pending audio, takes the newest frame, smooths it across frequency and
 * moves the trace ballistics towards it; then just the strips in which a trace can have moved are
 * repainted. Painting puts cached background and fill layers under freshly stroked traces. Popover
 * choices are written into the processor's UiState, with copies of the display choices kept here.
 * Capture and ticking run while the view is both visible and active.
 */
#include "modules/eq/ui/AnalyzerView.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/FocusRing.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/AnalyzerVignette.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
constexpr double kFallbackSampleRate = 48000.0;
constexpr double kMaxTickSeconds = 0.25;
// Compared with the loudest unsmoothed value of the frame; below it the plot says "No signal".
constexpr float kNoSignalBelowDb = -100.0f;
constexpr float kTraceWidth = 1.5f;
constexpr float kFillTopAlpha = 0.35f;
constexpr int kLabelW = 40, kLabelH = 14;

const juce::String kGearText = juce::String (juce::CharPointer_UTF8 ("\xe2\x9a\x99")); // ⚙

/** The smoothing segment for a width in octaves: the nearest of 1/3, 1/6 and 1/12. */
int smoothingSegmentFor (float octaves)
{
    const float d3 = std::abs (octaves - 1.0f / 3.0f);
    const float d6 = std::abs (octaves - 1.0f / 6.0f);
    const float d12 = std::abs (octaves - 1.0f / 12.0f);
    // The result is an index into smoothingButtons and kSmoothingOctaves. Ties go to the wider
    // smoothing. A stored 1/12 has distance 0 to itself and gives 2.
    if (d3 <= d12 && d3 <= d6)
        return 0;
    if (d6 <= d12 && d6 < d3)
        return 1;
    return 2;
}
} // namespace

AnalyzerView::AnalyzerView (Processor& p, const Theme& t, RefreshClock& clock)
    : RefreshClock::Client (clock)
    , processor (p)
    , theme (&t)
    , popover (t)
{
    // The stored state is the source; the members are working copies that painting can read
    // without asking the processor.
    const auto ui = processor.uiState();
    traceMode = ui.traceMode;
    displayRangeDb = ui.displayRangeDb;
    smoothingOct = ui.analyzerSmoothingOct;
    // Keeps the map usable until the first resized() fills in the bounds and the real sample rate.
    coordMap.sampleRate = kFallbackSampleRate;
    coordMap.topDb = 0.0f;
    coordMap.bottomDb = (float) -displayRangeDb;

    gearButton.setButtonText (kGearText);
    gearButton.setTitle ("Analyzer settings");
    gearButton.setMouseClickGrabsKeyboardFocus (false);
    qb::ui::markDrawsFocusRing (*this);
    addAndMakeVisible (gearButton);
    // Added without being made visible: the popover starts closed.
    addChildComponent (popover);

    // Uses no notifications, so showing the current settings does not write them back.
    syncControlsFromState();
    wireControls();
    popoverWatch.onTick = [this] (double nowMs) { tickPopoverAutoClose (pointerOverPopover(), nowMs); };
    // Promises JUCE that paint() covers the whole view. That holds because plotArea is the full
    // local bounds and the static layer fills it.
    setOpaque (true);
}

AnalyzerView::~AnalyzerView()
{
    // Both refreshes stop before members go away. A view destroyed while shown has not been
    // through the hiding branch of updateCaptureAndRefresh, so a capture it still holds is
    // returned here.
    stopRefresh();
    popoverWatch.stopRefresh();
    if (captureHeld)
        processor.releaseAnalyzerCapture();
}

//==============================================================================
void AnalyzerView::syncControlsFromState()
{
    // Engine settings are read from the analysis engine, display settings from this view's
    // members. Choices counted from 0 become ids counted from 1; the range box uses the dB value
    // as its id.
    const auto s = processor.analysis().settings();
    popover.profileBox.setSelectedId (s.profile + 1, juce::dontSendNotification);
    popover.sourceBox.setSelectedId (s.source + 1, juce::dontSendNotification);
    popover.channelsBox.setSelectedId (s.channelMode + 1, juce::dontSendNotification);
    popover.slopeBox.setSelectedId (s.slopeComp + 1, juce::dontSendNotification);
    popover.traceBox.setSelectedId (traceMode + 1, juce::dontSendNotification);
    popover.rangeBox.setSelectedId (displayRangeDb, juce::dontSendNotification);
    popover.filledButton.setToggleState (filled, juce::dontSendNotification);
    popover.freezeButton.setToggleState (s.frozen, juce::dontSendNotification);
    const int segment = smoothingSegmentFor (smoothingOct);
    for (int i = 0; i < 3; ++i)
        popover.smoothingButtons[(size_t) i].setToggleState (i == segment, juce::dontSendNotification);
    popover.avgSlider.setValue (s.avgSeconds, juce::dontSendNotification);
    popover.darkButton.setToggleState (ground == model::Dark, juce::dontSendNotification);
    popover.lighterButton.setToggleState (ground == model::Lighter, juce::dontSendNotification);
}

void AnalyzerView::wireControls()
{
    gearButton.onClick = [this] { setSettingsPopoverVisible (!popover.isVisible()); };

    popover.profileBox.onChange = [this]
    {
        pushEngineSettings();
        // Safe to repeat: captureHeld prevents a second acquire.
        updateCaptureAndRefresh();
    };
    for (auto* box : {&popover.sourceBox, &popover.channelsBox, &popover.slopeBox})
        box->onChange = [this] { pushEngineSettings(); };
    popover.freezeButton.onClick = [this] { pushEngineSettings(); };
    popover.avgSlider.onValueChange = [this] { pushEngineSettings(); };

    popover.traceBox.onChange = [this]
    {
        traceMode = popover.traceBox.getSelectedId() - 1;
        pushDisplaySettings ([this] (qb::plugin::UiState& ui) { ui.traceMode = traceMode; });
        repaintAll();
    };
    popover.rangeBox.onChange = [this]
    {
        displayRangeDb = popover.rangeBox.getSelectedId();
        pushDisplaySettings ([this] (qb::plugin::UiState& ui) { ui.displayRangeDb = displayRangeDb; });
        // The range is the map's lower limit, so the map must be rebuilt before anything is drawn
        // with it.
        rebuildCoordMap();
        repaintAll();
    };
    popover.filledButton.onClick = [this]
    {
        // The fill is kept in this view alone and is not part of UiState.
        filled = popover.filledButton.getToggleState();
        repaintAll();
    };
    for (size_t i = 0; i < popover.smoothingButtons.size(); ++i)
        popover.smoothingButtons[i].onClick = [this, i]
        {
            smoothingOct = PopoverPanel::kSmoothingOctaves[i];
            pushDisplaySettings ([this] (qb::plugin::UiState& ui)
                                 { ui.analyzerSmoothingOct = smoothingOct; });
            repaintAll();
        };
    popover.darkButton.onClick = [this] { pickGround (model::Dark); };
    popover.lighterButton.onClick = [this] { pickGround (model::Lighter); };
    popover.bandControlsButton.onClick = [this]
    {
        // The callback is optional, and calling an empty std::function throws.
        if (onBandControlsToggle)
            onBandControlsToggle();
    };
}

// Reads the whole state, replaces its engine part and writes it back, so the display settings
// survive. All engine fields are taken from the controls, not just the changed one, so the
// controls must already show the current settings.
void AnalyzerView::pushEngineSettings()
{
    auto ui = processor.uiState();
    auto& a = ui.analyzer;
    a.profile = popover.profileBox.getSelectedId() - 1;
    a.source = popover.sourceBox.getSelectedId() - 1;
    a.channelMode = popover.channelsBox.getSelectedId() - 1;
    a.slopeComp = popover.slopeBox.getSelectedId() - 1;
    a.avgSeconds = popover.avgSlider.getValue();
    a.frozen = popover.freezeButton.getToggleState();
    a.releaseRangeDb = 90.0;
    processor.setUiState (ui, true);
}

// Works like pushEngineSettings, but `change` touches a display field and the engine settings pass
// through as they were.
void AnalyzerView::pushDisplaySettings (const std::function<void (qb::plugin::UiState&)>& change)
{
    auto ui = processor.uiState();
    change (ui);
    processor.setUiState (ui, true);
}

void AnalyzerView::pickGround (model::AnalyzerGround g)
{
    // Clicking the segment that is already on also fires onClick; this keeps it from repainting
    // and notifying for nothing.
    if (g == ground)
        return;
    // Set before the callback, so code called from there already sees the new ground.
    ground = g;
    repaintAll();
    if (onGroundChanged)
        onGroundChanged (g);
}

//==============================================================================
void AnalyzerView::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    updateCaptureAndRefresh();
}

void AnalyzerView::visibilityChanged()
{
    updateCaptureAndRefresh();
}

// Brings capture and both refreshes in line with the current visibility and activity. It may be
// called at any time and repeatedly, because captureHeld pairs each acquire with one release.
void AnalyzerView::updateCaptureAndRefresh()
{
    if (isVisible() && active)
    {
        if (!captureHeld)
        {
            processor.acquireAnalyzerCapture();
            captureHeld = true;
        }
        startRefresh (kRefreshHz);
        // An open popover needs its watch again after the view was hidden, since hiding stops the
        // watch but leaves the popover open.
        if (popover.isVisible())
            popoverWatch.startRefresh (kPopoverWatchHz);
    }
    else
    {
        // A hidden view ticks nothing, the popover's watch included (it resumes when shown).
        stopRefresh();
        popoverWatch.stopRefresh();
        if (captureHeld)
        {
            processor.releaseAnalyzerCapture();
            captureHeld = false;
        }
    }
}

// For changes that come from outside: it updates the buttons silently and does not call
// onGroundChanged, so an owner reacting to that callback gets no echo.
void AnalyzerView::setGround (model::AnalyzerGround g)
{
    ground = g;
    popover.darkButton.setToggleState (g == model::Dark, juce::dontSendNotification);
    popover.lighterButton.setToggleState (g == model::Lighter, juce::dontSendNotification);
    repaintAll();
}

void AnalyzerView::setBandControlsModeLabel (bool docked)
{
    popover.bandControlsButton.setButtonText (docked ? "Band controls: Dock" : "Band controls: Floating");
}

//==============================================================================
void AnalyzerView::setSettingsPopoverVisible (bool shouldBeVisible)
{
    if (shouldBeVisible)
    {
        popover.setVisible (true);
        popover.toFront (false);
        // A negative time means the pointer is not known to be away. Resetting it gives the new
        // opening its full delay instead of one left from the last.
        popoverLeftAtMs = -1.0;
        // While the view itself is not ticking the watch stays off; updateCaptureAndRefresh starts
        // it later.
        if (isRefreshRunning())
            popoverWatch.startRefresh (kPopoverWatchHz);
    }
    else
    {
        closePopover();
    }
}

void AnalyzerView::closePopover()
{
    // The argument includes child components. Giving the focus away before hiding leaves no
    // invisible control receiving keys.
    if (popover.hasKeyboardFocus (true))
        popover.giveAwayKeyboardFocus();
    popover.setVisible (false);
    popoverWatch.stopRefresh();
}

// Closes the popover once the pointer has been away long enough without a break, and returns true
// on just the tick that closes it. If the pointer is first seen away at 1000 ms, closing happens
// on the first tick at or after 1000 + kPopoverCloseAfterMs.
bool AnalyzerView::tickPopoverAutoClose (bool pointerOver, double nowMs)
{
    if (!popover.isVisible())
    {
        popoverWatch.stopRefresh();
        return false;
    }

    // An open combo-box menu is a modal component in JUCE 7; a text box being typed into holds
    // the keyboard focus. Either keeps the popover open, however long the pointer is away.
    const bool modal = juce::Component::getNumCurrentlyModalComponents() > 0;
    // A drag that began on the slider may leave the popover; the held button keeps it open until
    // release.
    const bool buttonHeld = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The parent test matters: typing in a text box elsewhere must not hold this popover open.
    const bool editing = dynamic_cast<juce::TextEditor*> (focused) != nullptr && popover.isParentOf (focused);

    if (!modal && !buttonHeld && !pointerOver && !editing)
    {
        // Only the first tick away records the time; overwriting it each tick would keep the delay
        // from ever running out.
        if (popoverLeftAtMs < 0.0)
            popoverLeftAtMs = nowMs;
        if (nowMs - popoverLeftAtMs >= kPopoverCloseAfterMs)
        {
            closePopover();
            return true;
        }
        return false;
    }
    // Any reason to stay open restarts the delay from the beginning.
    popoverLeftAtMs = -1.0;
    return false;
}

// Compares in screen coordinates, which works whichever component is the popover's parent. The
// gear button counts as part of the popover, and the margin tolerates a pointer just past the
// edge.
bool AnalyzerView::pointerOverPopover() const
{
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return popover.getScreenBounds().expanded (kPopoverPointerMargin).toFloat().contains (pointer) ||
           gearButton.getScreenBounds().toFloat().contains (pointer);
}

bool AnalyzerView::interactiveAreaContains (juce::Point<int> point) const
{
    if (gearButton.getBounds().contains (point))
        return true;
    if (!popover.isVisible())
        return false;
    // The popover can be a child of another component. Its bounds are then in that parent's
    // coordinates and must be converted before they are compared with a point in this view.
    const auto* parent = popover.getParentComponent();
    const auto area = parent == nullptr || parent == this ? popover.getBounds()
                                                          : getLocalArea (parent, popover.getBounds());
    return area.contains (point);
}

std::optional<model::CursorReadout> AnalyzerView::readoutAt (float x) const
{
    // Without a frame that has a trace there is no level to show; otherwise the readout describes
    // the first trace.
    if (!hasFrame || frame.traceCount == 0)
        return std::nullopt;
    return model::cursorReadoutAt (x, frame, 0, coordMap);
}

//==============================================================================
void AnalyzerView::resized()
{
    // The order matters: the map takes its bounds from plotArea.
    plotArea = getLocalBounds();
    rebuildCoordMap();
    layoutSettingsPopover();
}

void AnalyzerView::rebuildCoordMap()
{
    const double rate = processor.getSampleRate();
    coordMap.bounds = plotArea.toFloat();
    coordMap.sampleRate = rate > 0.0 ? rate : kFallbackSampleRate;
    coordMap.topDb = 0.0f;
    coordMap.bottomDb = (float) -displayRangeDb;
    // Keeps the cached x positions in step with the map; without it, traces would be drawn at the
    // old size beside new grid lines.
    updateTraceX();
}

void AnalyzerView::layoutSettingsPopover()
{
    gearButton.setBounds (getWidth() - 30, 6, 24, 24);
    // Starts at 34, 4 px below the gear button, which ends at 30, and keeps the same 6 px distance
    // from the right edge.
    const juce::Rectangle<int> area (getWidth() - PopoverPanel::kWidth - 6, 34, PopoverPanel::kWidth,
                                     PopoverPanel::kHeight);
    // The area is computed in this view's coordinates and converted when the popover has been
    // moved to another parent.
    if (auto* parent = popover.getParentComponent())
        popover.setBounds (parent == this ? area : parent->getLocalArea (this, area));
}

//==============================================================================
void AnalyzerView::clearDisplay()
{
    hasFrame = false;
    frame = Frame{};
    frameMaxDb = -200.0f;
    // Makes the next tick count as the first, with a time step of 0.
    lastTickSeconds = 0.0;
    for (auto* set : {&avgBallistics, &peakBallistics})
        for (auto& b : *set)
            b.clear();
}

void AnalyzerView::takeFrame()
{
    // A plain copy under the engine's frame mutex, into a member so nothing lands on the heap.
    if (!processor.analysis().getLatestFrame (incoming))
        return;
    // The engine may return the same frame on several ticks; smoothing it again would give the
    // same targets. hasFrame is tested first because the number in a cleared frame means nothing.
    if (hasFrame && incoming.sequence == frame.sequence)
        return;

    frame = incoming;
    hasFrame = true;
    // The x positions come from the frame's own frequencies, so a new frame needs new ones.
    updateTraceX();
    const int traces = std::min (frame.traceCount, Frame::kMaxTraces);

    // Taken over averages and peaks before smoothing, so a narrow line still counts as signal
    // after smoothing has flattened it.
    frameMaxDb = -200.0f;
    for (int s = 0; s < traces; ++s)
        for (int i = 0; i < Frame::kPoints; ++i)
            frameMaxDb = std::max (
                {frameMaxDb, frame.avgDb[(size_t) s][(size_t) i], frame.peakDb[(size_t) s][(size_t) i]});

    // The smoothing width is set in octaves but applied in points, so the half width follows this
    // frame's point density.
    const int h = model::smoothingHalfWidth (smoothingOct, model::pointsPerOctave (frame));
    for (int s = 0; s < traces; ++s)
    {
        model::smoothTriangular (frame.avgDb[(size_t) s], smoothedAvg[(size_t) s], h);
        model::smoothTriangular (frame.peakDb[(size_t) s], smoothedPeak[(size_t) s], h);
    }
}

bool AnalyzerView::tick (double nowSeconds)
{
    if (!isProcessingDisplayEnabled (*this))
    {
        // Read before clearing: the wipe is repainted if there was something to wipe, and
        // otherwise the tick reports that nothing changed.
        const bool shown = hasFrame || avgBallistics[0].primed || lastTickSeconds > 0.0;
        clearDisplay();
        if (shown)
            repaintAll();
        return shown;
    }

    // The first tick gets 0, and so does a clock that steps back. After a pause from 10.0 to 10.6
    // s the step is 0.25 rather than 0.6, so the ballistics do not leap.
    const double dt =
        lastTickSeconds > 0.0 ? std::clamp (nowSeconds - lastTickSeconds, 0.0, kMaxTickSeconds) : 0.0;
    lastTickSeconds = nowSeconds;

    // A host that calls no more leaves the spectra where its last block put them: analyse the
    // silence it plays instead, so they fall as they do when silence plays.
    if (const auto silenceMs = silence.take (refreshClock(), nowSeconds * 1000.0); silenceMs > 0.0)
        processor.analysis().addSilence (silenceMs / 1000.0);
    // Runs after the silence is added and before the frame is taken, so this tick can already show
    // what the added audio did.
    processor.analysis().processPending (kMaxStepsPerTick);
    takeFrame();

    if (frame.traceCount < 1)
        return false;

    bool settled = true;
    const int traces = std::min (frame.traceCount, Frame::kMaxTraces);
    for (int s = 0; s < traces; ++s)
    {
        // step() stands left of && on purpose: the other way round, the first trace still moving
        // would short-circuit the steps of all the later ones and freeze them.
        settled = avgBallistics[(size_t) s].step (smoothedAvg[(size_t) s], dt) && settled;
        settled = peakBallistics[(size_t) s].step (smoothedPeak[(size_t) s], dt) && settled;
    }
    // When no trace moved, the picture on screen is still right and the tick costs no repaint.
    if (settled)
        return false;
    repaintMovedTraces();
    return true;
}

// Forgets the drawn extents, because a changed scale or mode makes them useless for comparison;
// the next moving tick then repaints the whole plot once more. The region is also recorded for
// lastRepaintRegion().
void AnalyzerView::repaintAll()
{
    extentKnown = false;
    dirty[0] = plotArea;
    dirtyCount = 1;
    refreshClock().repaint (*this, plotArea);
}

juce::RectangleList<int> AnalyzerView::lastRepaintRegion() const
{
    juce::RectangleList<int> region;
    for (int i = 0; i < dirtyCount; ++i)
        region.add (dirty[(size_t) i]);
    return region;
}

void AnalyzerView::updateTraceX()
{
    for (int i = 0; i < Frame::kPoints; ++i)
        traceX[(size_t) i] = coordMap.xForFrequency (frame.freqHz[(size_t) i]);
}

// Values below the visible range are raised to its lower limit, so with a range of 120 a level of
// -150 dB is drawn on the bottom edge instead of outside the plot.
float AnalyzerView::traceY (float db) const noexcept
{
    const auto area = plotArea.toFloat();
    return std::clamp (coordMap.yForDb (std::max (db, (float) -displayRangeDb)), area.getY(),
                       area.getBottom());
}

bool AnalyzerView::showsNoSignal() const noexcept
{
    return !hasFrame || frameMaxDb < kNoSignalBelowDb;
}

// Divides the plot into vertical strips and finds for each the highest and lowest y that a visible
// trace reaches there. The result goes to nextExtent for comparison with what was last drawn.
void AnalyzerView::measureTraceExtent()
{
    // Joins of a 1.5 px stroke reach at most 4.5 px past a vertex: widen each segment by that.
    constexpr float kJoinReach = 6.0f;
    nextExtent.fill (Extent{});
    const float left = (float) plotArea.getX();
    const float stripWidth = (float) plotArea.getWidth() / (float) kStrips;
    const int traces = std::min (frame.traceCount, Frame::kMaxTraces);

    const auto add = [&] (const model::SpectrumRow& values)
    {
        float x0 = traceX[0], y0 = traceY (values[0]);
        for (int i = 1; i < Frame::kPoints; ++i)
        {
            const float x1 = traceX[(size_t) i], y1 = traceY (values[(size_t) i]);
            // With strips 10 px wide, a segment from 24 to 27 is widened to 18 to 33 and so
            // belongs to strips 1, 2 and 3.
            const int first = std::max (0, (int) ((std::min (x0, x1) - kJoinReach - left) / stripWidth));
            const int last =
                std::min (kStrips - 1, (int) ((std::max (x0, x1) + kJoinReach - left) / stripWidth));
            for (int k = first; k <= last; ++k)
            {
                auto& e = nextExtent[(size_t) k];
                // The segment's full height counts in each strip it touches. For steep segments
                // that is more than needed, but it leaves out no pixel of the line.
                e.top = std::min ({e.top, y0, y1});
                e.bottom = std::max ({e.bottom, y0, y1});
            }
            x0 = x1;
            y0 = y1;
        }
    };
    for (int s = 0; s < traces; ++s)
    {
        // These conditions must match those in paintTraces: a trace drawn but not measured would
        // leave old pixels behind.
        if (traceMode == Average || traceMode == Both)
            add (avgBallistics[(size_t) s].values);
        if (traceMode == Peak || traceMode == Both)
            add (peakBallistics[(size_t) s].values);
    }
}

// Compares the band each strip showed before with the one it needs now and repaints both together,
// which erases the old line and draws the new one in one go.
void AnalyzerView::repaintMovedTraces()
{
    measureTraceExtent();
    const bool noSignal = showsNoSignal();
    // The "No signal" text lies outside the trace bands, so its appearing or vanishing needs the
    // whole plot, as does the lack of a valid earlier extent.
    if (!extentKnown || noSignal != drewNoSignal)
    {
        repaintAll();
        // Must follow repaintAll(), which resets extentKnown.
        drawnExtent = nextExtent;
        extentKnown = true;
        drewNoSignal = noSignal;
        return;
    }

    // Stroke half-width, anti-aliasing and join spikes around the moved band.
    constexpr int kMargin = 6;
    dirtyCount = 0;
    for (int k = 0; k < kStrips; ++k)
    {
        const auto& before = drawnExtent[(size_t) k];
        const auto& after = nextExtent[(size_t) k];
        const float bandTop = std::min (before.top, after.top);
        const float bandBottom = std::max (before.bottom, after.bottom);
        // A top below the bottom marks a strip that no trace touches, before or now.
        if (bandTop > bandBottom)
            continue;
        // Multiplying before dividing makes the right edge of one strip the left edge of the next,
        // without gaps from rounding: 100 px in three strips gives edges at 0, 33, 66 and 100.
        const int x0 = plotArea.getX() + plotArea.getWidth() * k / kStrips;
        const int x1 = plotArea.getX() + plotArea.getWidth() * (k + 1) / kStrips;
        const int top = (int) std::floor (bandTop) - kMargin;
        const int bottom = (int) std::ceil (bandBottom) + kMargin;
        const auto r = juce::Rectangle<int> (x0, top, x1 - x0, bottom - top).getIntersection (plotArea);
        if (!r.isEmpty())
        {
            dirty[(size_t) dirtyCount++] = r;
            refreshClock().repaint (*this, r);
        }
    }
    drawnExtent = nextExtent;
}

// Out-of-range trace numbers are clamped to the nearest valid one here and in ballistics(), so the
// returned reference is valid for any argument.
const model::SpectrumRow& AnalyzerView::smoothedTarget (int trace, bool peak) const noexcept
{
    const auto s = (size_t) juce::jlimit (0, Frame::kMaxTraces - 1, trace);
    return peak ? smoothedPeak[s] : smoothedAvg[s];
}

const model::TraceBallistics& AnalyzerView::ballistics (int trace, bool peak) const noexcept
{
    const auto s = (size_t) juce::jlimit (0, Frame::kMaxTraces - 1, trace);
    return peak ? peakBallistics[s] : avgBallistics[s];
}

//==============================================================================
void AnalyzerView::releaseLayers()
{
    staticLayer = {};
    staticKey.reset();
    // Swapping with an empty vector also frees its storage, which clear() would keep. With the
    // keys reset, the next paint builds the layers again.
    std::vector<std::pair<juce::Colour, juce::Image>>().swap (fillLayers);
    fillKey = {};
}

void AnalyzerView::ensureLayers()
{
    if (plotArea.isEmpty())
        return;

    // The key has to cover whatever paintStaticLayer and the vignette draw from. A new input that
    // is missing here would leave an outdated background on screen.
    const LayerKey key{plotArea, *theme, ground, displayRangeDb, coordMap.sampleRate};
    if (staticKey && *staticKey == key)
        return;

    // The pixels start uninitialised, which is fine because the background gradient covers the
    // whole image.
    staticLayer = juce::Image (juce::Image::RGB, plotArea.getWidth(), plotArea.getHeight(), false);
    juce::Graphics lg (staticLayer);
    // The image begins at the plot's corner while paintStaticLayer draws in view coordinates; the
    // shift brings the two together.
    lg.addTransform (juce::AffineTransform::translation ((float) -plotArea.getX(), (float) -plotArea.getY()));
    paintStaticLayer (lg);
    // Applied last, so it acts on grid lines and labels as well as on the gradient.
    model::Vignette{plotArea, theme->background}.applyTo (staticLayer);
    staticKey = key;
}

// Keeps one ready-made fill image per colour for the current plot area and background. Use the
// returned reference before the next call: adding a colour can move the vector's elements, and a
// new size or background clears them.
const juce::Image& AnalyzerView::fillLayerFor (juce::Colour colour)
{
    if (fillKey != std::make_pair (plotArea, theme->background))
    {
        fillLayers.clear();
        fillKey = {plotArea, theme->background};
    }
    for (const auto& [c, image] : fillLayers)
        if (c == colour)
            return image;
    fillLayers.emplace_back (colour,
                             model::Vignette{plotArea, theme->background}.fillLayer (colour, kFillTopAlpha));
    return fillLayers.back().second;
}

void AnalyzerView::paintStaticLayer (juce::Graphics& g) const
{
    const auto area = plotArea.toFloat();
    const auto& t = *theme;
    const auto raised = t.backgroundRaised;
    const bool lighter = ground == model::Lighter;
    g.setGradientFill (juce::ColourGradient (raised.brighter (lighter ? 0.16f : 0.03f), 0.0f, area.getY(),
                                             lighter ? raised.brighter (0.06f) : raised, 0.0f,
                                             area.getBottom(), false));
    g.fillRect (area);

    g.setFont (type::semiBoldAt (9.5f));
    // The lower limit is exclusive, so the 10 Hz line is not drawn.
    for (const auto& tick : model::freqTicks (10.0, coordMap.topFrequency()))
    {
        const int x = (int) std::lround (coordMap.xForFrequency (tick.hz));
        g.setColour (t.outline.withAlpha (tick.major ? 0.5f : 0.3f));
        g.fillRect (x, plotArea.getY(), 1, plotArea.getHeight());

        // Centres the label on its line but keeps it off the edges. In a plot from 0 to 800, a
        // line at 790 would put the label at 770; the limit moves it to 740, so it ends 20 px
        // before the right edge.
        const int left = std::max (plotArea.getX(), std::min (x - kLabelW / 2, plotArea.getRight() - 60));
        g.setColour (t.textDim.withAlpha (tick.major ? 0.85f : 0.5f));
        g.drawText (tick.label, left, plotArea.getBottom() - kLabelH, kLabelW, kLabelH,
                    juce::Justification::centred, true);
    }

    for (const auto& tick : model::spectrumDbTicks ((float) displayRangeDb))
    {
        const float y = std::clamp (coordMap.yForDb (tick.db), area.getY(), area.getBottom());
        g.setColour (t.outline.withAlpha (0.38f));
        g.fillRect (plotArea.getX(), (int) std::lround (y), plotArea.getWidth(), 1);

        // Centred on the line where there is room. The 0 dB label at the top edge would start 7 px
        // above the plot and is pushed down to its edge.
        const int top = std::clamp ((int) y - kLabelH / 2, plotArea.getY(), plotArea.getBottom() - kLabelH);
        g.setColour (t.textDim.withAlpha (0.75f));
        g.drawText (tick.label, plotArea.getX() + 3, top, kLabelW, kLabelH, juce::Justification::centredLeft,
                    true);
    }
}

void AnalyzerView::paintTraces (juce::Graphics& g)
{
    const auto& t = *theme;
    const auto area = plotArea.toFloat();
    const int traces = std::min (frame.traceCount, Frame::kMaxTraces);
    const model::Vignette vignette{plotArea, t.background};

    // Fills the shared member path, so its storage is reused from trace to trace. A path must be
    // stroked before the next call replaces it.
    const auto buildPath = [&] (const model::SpectrumRow& values)
    {
        strokePath.clear();
        for (int i = 0; i < Frame::kPoints; ++i)
        {
            const float y = traceY (values[(size_t) i]);
            if (i == 0)
                strokePath.startNewSubPath (traceX[0], y);
            else
                strokePath.lineTo (traceX[(size_t) i], y);
        }
    };

    // Pre lies underneath: first the Pre traces, then all others.
    for (const bool prePass : {true, false})
    {
        for (int s = 0; s < traces; ++s)
        {
            const auto& d = frame.traces[(size_t) s];
            const bool pre = d.source == qb::analysis::Pre;
            if (pre != prePass)
                continue;

            // Pre is dimmed and Delta has its own warning colour; of the remaining traces, channel
            // 0 gets the accent and other channels the deeper accent.
            const auto colour =
                pre ? t.textDim.withAlpha (0.65f)
                    : (d.source == qb::analysis::Delta ? t.danger
                                                       : (d.channel == 0 ? t.accent : t.accentDeep));
            const auto stroke = [&] (juce::Colour c)
            {
                // The static layer has the vignette in its pixels, whereas the strokes are drawn
                // live and take it from this gradient.
                g.setGradientFill (vignette.seen (c));
                g.strokePath (strokePath, juce::PathStrokeType (kTraceWidth));
            };
            if (traceMode == Average || traceMode == Both)
            {
                buildPath (avgBallistics[(size_t) s].values);
                if (!pre && filled)
                {
                    // The fill needs a closed shape down to the bottom edge. Closing a copy leaves
                    // the open curve for the stroke, which would otherwise also outline the sides
                    // and the bottom.
                    fillPath = strokePath;
                    fillPath.lineTo (traceX.back(), area.getBottom());
                    fillPath.lineTo (traceX.front(), area.getBottom());
                    fillPath.closeSubPath();
                    // Clipping to the fill and drawing the layer is cheaper than an image fill.
                    const auto& layer = fillLayerFor (colour);
                    // Ends with this block and restores the clip; without that the stroke below
                    // would be cut off along the upper edge of the fill.
                    juce::Graphics::ScopedSaveState saved (g);
                    g.reduceClipRegion (fillPath);
                    g.setOpacity (1.0f);
                    g.drawImageAt (layer, plotArea.getX(), plotArea.getY());
                }
                // Drawn after the fill, so the line lies on top of it.
                stroke (colour);
            }
            if (traceMode == Peak || traceMode == Both)
            {
                buildPath (peakBallistics[(size_t) s].values);
                // Fainter than the average, so the two can be told apart when both are shown.
                stroke (colour.withMultipliedAlpha (0.7f));
            }
        }
    }
}

void AnalyzerView::paint (juce::Graphics& g)
{
    if (plotArea.isEmpty())
        return;
    ensureLayers();
    // Images are drawn with the context's current opacity: set it before each layer.
    g.setOpacity (1.0f);
    g.drawImageAt (staticLayer, plotArea.getX(), plotArea.getY());

    if (hasFrame && frame.traceCount > 0)
    {
        // A partial repaint's clip is a list of strips. JUCE clips every path it fills to such a
        // list by cutting out each rectangle of its complement, row by row: for ten traces and
        // fills that was most of a steady frame. Clipping to a path turns the list into an edge
        // table once (the same pixels), which each fill then intersects in one pass.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path plot;
        plot.addRectangle (plotArea);
        g.reduceClipRegion (plot);
        paintTraces (g);
    }

    // With the processing display off there is no measurement, so an empty plot must not claim "No
    // signal".
    if (!isProcessingDisplayEnabled (*this))
        return;
    if (!hasFrame || frameMaxDb < kNoSignalBelowDb)
    {
        const int h = plotArea.getHeight();
        g.setColour (theme->textDim);
        g.setFont (type::semiBoldAt (12.5f));
        // The box starts at half height and leaves a sixth free below, which centres the text
        // about two thirds down: for a height of 300 it runs from 150 to 250.
        g.drawText ("No signal", plotArea.getX(), plotArea.getY() + h / 2, plotArea.getWidth(),
                    std::max (0, (h - h / 2) - h / 6), juce::Justification::centred, false);
    }
}

void AnalyzerView::paintOverChildren (juce::Graphics& g)
{
    // Drawn here rather than in paint(), so the gear button and the popover cannot cover the ring.
    paintFocusRing (g, *this, *theme);
}

} // namespace qb::ui
