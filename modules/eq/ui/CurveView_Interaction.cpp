// The curve view's mouse, wheel and keyboard handling, selection, listening and the floating
// panel's target, placement and fading.

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/SwallowedPress.h"
#include "foundation/ui/TextMetrics.h"
#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/CurveView.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qb::ui
{
namespace
{
constexpr float kNodeHitRadius = 16.0f;
constexpr float kListenHitRadius = 20.0f;
constexpr float kHandleHitRadius = 10.0f;
constexpr float kHandleOffNodeRadius = 6.2f;
/** A press becomes a drag (a lasso, a node's or a range handle's) once the pointer has moved
    this far from it (px): JUCE's own drag distance. A wobble of the hand within it changes
    nothing. */
constexpr float kDragStartPx = 4.0f;
constexpr double kNudgeGestureSeconds = 0.3;
/** A move that brings the pointer this much closer to the panel heads for it (px). */
constexpr float kHeadingForHudPx = 0.25f;
} // namespace

//==============================================================================
int CurveView::hitNode (juce::Point<float> p, float radius) const
{
    return model::nearestNode (nodePos, nodeActive, p, radius * radius);
}

int CurveView::focusBand() const noexcept
{
    return dragBand >= 0 ? dragBand : (hoverBand >= 0 ? hoverBand : selectedBand);
}

int CurveView::rangeFocusBand() const noexcept
{
    return rangeDragBand >= 0 ? rangeDragBand : focusBand();
}

bool CurveView::rangeHandleShownFor (int band) const
{
    if (band < 0 || band >= kBands || !nodeActive[(size_t) band] ||
        !model::GestureController::isGainType (nodeType[(size_t) band]))
        return false;
    return band == rangeDragBand ||
           (nodeDynActive[(size_t) band] && (band == hoverBand || band == selectedBand));
}

void CurveView::setSelected (int band)
{
    if (band == selectedBand)
        return;
    selectedBand = band;
    lastActivityMs = nowMs();
    updateAccessibleName();
    refreshClock().repaint (*this);
}

void CurveView::syncSelectionFromController()
{
    setSelected (controller.selectedBand());
}

void CurveView::forgetVanishedBands()
{
    // Whatever switched the band off, the panel, the dock and the rack's card follow the
    // selection: left on a band that is gone they would edit values nothing plays.
    const auto gone = [this] (int band) { return band >= 0 && band < kBands && !nodeActive[(size_t) band]; };

    std::vector<int> kept;
    bool multiLost = false;
    for (const int b : controller.multiSelection())
    {
        if (gone (b))
            multiLost = true;
        else
            kept.push_back (b);
    }

    // A drag on a band that went away ends (the mouse-up then finds nothing to end).
    if ((multiDragging && multiLost) || (!multiDragging && gone (dragBand)))
    {
        controller.endGesture();
        dragBand = -1;
        multiDragging = false;
        dragDuplicates = false;
    }
    if (gone (rangeDragBand))
    {
        controller.endGesture(); // without endRangeDrag, which writes to the band
        rangeDragBand = -1;
    }
    if (gone (hoverBand))
        hoverBand = -1;

    if (multiLost)
        controller.setLassoSelection (kept);
    if (gone (controller.selectedBand()))
        controller.setSelectedBand (-1);
    if (multiLost || gone (selectedBand))
        syncSelectionFromController();
}

void CurveView::selectBandFromKey (int band)
{
    controller.setSelectedBand (band);
    controller.clearMultiSelection();
    setSelected (band);
    updateHudTarget();
    refreshClock().repaint (*this);
}

//==============================================================================
// Listening

void CurveView::sendAudition (int band)
{
    auditionSentBand = band;
    if (auditionSink)
        auditionSink (band);
}

void CurveView::endAudition()
{
    const bool wasHeard = auditionSentBand != -1;
    auditionMode = auditionNone;
    auditionModeBand = -1;
    if (wasHeard)
        sendAudition (-1);
}

void CurveView::endBandSolo()
{
    if (soloedBand < 0)
        return;
    processor.setBandSoloSlot (-1);
    soloedBand = -1;
    refreshClock().repaint (*this);
}

void CurveView::toggleLatchedAudition (int band)
{
    if (auditionMode == auditionLatched && auditionModeBand == band)
    {
        endAudition();
    }
    else
    {
        auditionMode = auditionLatched;
        auditionModeBand = band;
        if (band != auditionSentBand)
            sendAudition (band);
    }
    refreshClock().repaint (*this);
}

void CurveView::escapeLatch()
{
    // Whatever the processor reports ends, also what an earlier view of this EQ left behind.
    auditionMode = auditionNone;
    auditionModeBand = -1;
    if (auditionSentBand != -1 || processor.auditionBand() >= 0)
        sendAudition (-1);
    if (soloedBand >= 0 || processor.bandSoloSlot() >= 0)
    {
        processor.setBandSoloSlot (-1);
        soloedBand = -1;
    }
    setSelected (-1);
    controller.setSelectedBand (-1);
    controller.clearMultiSelection();
    updateHudTarget();
    refreshClock().repaint (*this);
}

bool CurveView::takePressMeantForLabelOrPanel (const juce::MouseEvent& e)
{
    const auto press = e.position;
    // A popover open over the plot closes, and that is all the click does.
    if (closePopoverOverPlot && closePopoverOverPlot())
        return true;

    // The second press of a double click on a label goes with its first, also when the label has
    // gone in between (the badge of an audition the first click ended). A press after the click
    // that closed a menu is a click of its own.
    if (SwallowedPress::clicksOf (e) >= 2 && lastPressTaken)
        return true;

    if (deltaBadgeArea().contains (press))
    {
        if (e.mods.isLeftButtonDown())
            endWhatTheBadgeNames();
        return true;
    }
    for (const auto& area : drawnLabelAreas())
        if (area.contains (press))
            return true;

    // The panel faded out as the pointer reached it: the click was meant for one of its controls.
    // It comes back for the next click instead of a band appearing where the control was.
    if (hudEnabled && hudBand >= 0 && !hud.isVisible() && hudFadedArea.contains (press) &&
        nowMs() - hudFadedMs < model::kPanelGraceMs)
    {
        lastActivityMs = nowMs();
        updateHudTarget();
        refreshClock().repaint (*this);
        return true;
    }
    return false;
}

std::vector<juce::Rectangle<float>> CurveView::fixedAreas() const
{
    std::vector<juce::Rectangle<float>> areas{levelRangeBox.getBounds().toFloat()};
    if (const auto badge = deltaBadgeArea(); !badge.isEmpty())
        areas.push_back (badge);
    if (controlsOverPlot)
        for (const auto& area : controlsOverPlot())
            areas.push_back (area.toFloat());
    return areas;
}

void CurveView::endWhatTheBadgeNames()
{
    // A band solo lasts while its button is held and ends with it; the badge ends the rest.
    if (soloedBand >= 0)
        return;
    if (auditionedBand >= 0 || auditionSentBand != -1)
    {
        auditionMode = auditionNone;
        auditionModeBand = -1;
        sendAudition (-1);
        auditionedBand = -1;
    }
    else if (globalDeltaShown)
    {
        processor.setGlobalDelta (false);
        globalDeltaShown = false;
    }
    updateHudTarget();
    refreshClock().repaint (*this);
}

juce::String CurveView::getTooltip()
{
    if (!mouseInside || !deltaBadgeArea().contains (mousePos))
        return {};
    return model::deltaBadgeTooltip (soloedBand, auditionedBand, globalDeltaShown);
}

void CurveView::notePointerNearHud()
{
    if (!hudEnabled || hudBand < 0 || !hud.isVisible())
    {
        lastHudDistance = 0.0f;
        return;
    }
    const auto area = hud.getBounds().toFloat();
    const float distance = mousePos.getDistanceFrom (area.getConstrainedPoint (mousePos));
    if (distance < lastHudDistance - kHeadingForHudPx)
        lastActivityMs = nowMs(); // heading back to the panel: it stays while the pointer comes
    lastHudDistance = distance;
}

void CurveView::endDrags()
{
    if (rangeDragBand >= 0)
    {
        // A press on the handle that never moved switches nothing on or off.
        if (dragMoving)
            controller.endRangeDrag (rangeDragBand);
        else
            controller.endGesture();
        rangeDragBand = -1;
    }
    if (dragBand >= 0 || multiDragging)
    {
        controller.endGesture();
        dragBand = -1;
        multiDragging = false;
    }
    dragMoving = dragDuplicates = false;
    lassoPending = lassoActive = false;
    lassoRect = {};
    if (nudgeGestureOpen)
    {
        nudgeGestureOpen = false;
        controller.endGesture();
    }
}

//==============================================================================
// Band requests

void CurveView::deleteBand (int band)
{
    std::vector<int> set;
    if (band < 0)
    {
        if (controller.multiSelectionCount() < 2)
            return;
        set = controller.multiSelection();
    }
    else
    {
        set = {band};
        controller.setSelectedBand (band);
        controller.clearMultiSelection();
    }
    controller.deleteSelected();

    for (const int b : set)
    {
        if (auditionMode != auditionNone && auditionModeBand == b)
            endAudition();
        else if (auditionSentBand == b)
            endAudition();
        if (b == soloedBand)
            endBandSolo();
    }
    syncSelectionFromController();
    refreshFromParameters();
    updateHudTarget();
    refreshClock().repaint (*this);
}

void CurveView::invertGain (int band)
{
    if (band < 0)
        return;
    controller.invertGain (band);
    lastActivityMs = nowMs();
    refreshFromParameters();
    updateHudTarget();
    refreshClock().repaint (*this);
}

bool CurveView::cycleSelectedBand (int step)
{
    const int b = model::nextActiveBand (nodeActive, controller.selectedBand(), step);
    if (b < 0)
        return false;
    selectBandFromKey (b);
    return true;
}

//==============================================================================
// Mouse

void CurveView::mouseDown (const juce::MouseEvent& e)
{
    const auto press = e.position;
    const auto keys = MacModifiers::from (e.mods);
    const bool right = e.mods.isRightButtonDown();
    mousePos = press;
    dragPress = press;
    dragMoving = dragDuplicates = false;
    const bool taken = takePressMeantForLabelOrPanel (e);
    lastPressTaken = taken;
    if (taken)
        return;
    if (SwallowedPress::clicksOf (e) < 2)
        bandCreatedByClick = -1;

    // 1. The range handle of the band in focus.
    if (!right && !keys.control && !keys.option && !keys.command)
    {
        const int band = rangeFocusBand();
        if (rangeHandleShownFor (band) &&
            press.getDistanceFrom (rangeHandlePos[(size_t) band]) <= kHandleHitRadius &&
            press.getDistanceFrom (nodePos[(size_t) band]) > kHandleOffNodeRadius)
        {
            setSelected (band);
            controller.setSelectedBand (band);
            controller.clearMultiSelection();
            rangeDragBand = band;
            controller.beginRangeDrag (band, press);
            updateHudTarget();
            refreshClock().repaint (*this);
            return;
        }
    }

    // The second press of a double click whose first click made a band acts on that band, also
    // where its node lies away from the pointer (a pass band made near either end of the plot
    // sits on the 0 dB line): it must not make a second band beside it.
    const bool secondPressOnMadeBand = SwallowedPress::clicksOf (e) >= 2 && bandCreatedByClick >= 0 &&
                                       nodeActive[(size_t) bandCreatedByClick];
    const int hit = secondPressOnMadeBand ? bandCreatedByClick : hitNode (press, kNodeHitRadius);
    const bool left = e.mods.isLeftButtonDown();

    // 2. Band solo while held: Shift with the right button (or Shift + Control).
    if ((right && keys.shift) || (left && keys.shift && keys.control))
    {
        const int band = hitNode (press, kListenHitRadius);
        if (band < 0)
            return;
        processor.setBandSoloSlot (band);
        soloedBand = band;
        setSelected (band);
        controller.setSelectedBand (band);
        controller.clearMultiSelection();
        updateHudTarget();
        refreshClock().repaint (*this);
        return;
    }

    // 3. Delta audition while held: the right button (or Control). The band can be moved while
    //    it is heard: this drag is the one value the right button changes anywhere (it opens
    //    menus and holds auditions and solos, and sets nothing else). Like a left drag it writes
    //    nothing until the pointer has moved kDragStartPx, and its gesture ends with the release
    //    or when the view goes inactive or away.
    if ((right && !keys.shift) || (left && keys.control && !keys.shift))
    {
        const int band = hitNode (press, kListenHitRadius);
        if (band < 0)
            return;
        auditionMode = auditionHeld;
        auditionModeBand = band;
        if (band != auditionSentBand)
            sendAudition (band);
        setSelected (band);
        controller.setSelectedBand (band);
        controller.clearMultiSelection();
        dragBand = band;
        controller.beginGesture (dragBand, "Move band");
        updateHudTarget();
        refreshClock().repaint (*this);
        return;
    }

    // 4. Shift marks or unmarks a node for the multi-selection.
    if (keys.shift && !keys.option)
    {
        if (hit < 0)
            return;
        controller.toggleMultiSelection (hit);
        syncSelectionFromController();
        updateHudTarget();
        refreshClock().repaint (*this);
        return;
    }

    // 5. Every other press.
    if (hit >= 0 && keys.command)
    {
        controller.resetNodeGain (hit);
        refreshFromParameters();
        return;
    }
    if (hit >= 0 && controller.multiSelectionCount() >= 2 && controller.isMultiSelected (hit))
    {
        setSelected (-1);
        dragBand = hit;
        multiDragging = true;
        controller.beginMultiDrag (hit);
        updateHudTarget();
        refreshClock().repaint (*this);
        return;
    }

    setSelected (hit);
    controller.setSelectedBand (hit);
    controller.clearMultiSelection();
    updateHudTarget();

    if (hit >= 0)
    {
        // With Option the drag moves a copy, made once the pointer moves (dragHasMoved).
        dragBand = hit;
        dragDuplicates = keys.option;
        controller.beginGesture (dragBand, "Move band");
        updateHudTarget();
    }
    else if (!keys.command && !keys.option)
    {
        lassoPending = true;
        lassoStart = press;
        pressWhileScaleSettling = nowMs() - scaleMovedMs < model::kScaleSettleMs;
    }
    refreshClock().repaint (*this);
}

bool CurveView::dragHasMoved (juce::Point<float> pointer)
{
    if (dragMoving)
        return true;
    if (pointer.getDistanceFrom (dragPress) < kDragStartPx)
        return false;
    dragMoving = true;
    if (rangeDragBand >= 0 || (dragBand < 0 && !multiDragging))
        return true;

    // The drag moves the band from the values its gesture recorded (dragOrigin). A nudge's end
    // may have closed the press's gesture meanwhile: it opens again on the values of now.
    if (!controller.isGestureOpen())
    {
        if (multiDragging)
            controller.beginMultiDrag (dragBand);
        else
            controller.beginGesture (dragBand, "Move band");
    }
    if (dragDuplicates)
    {
        // The copy starts on the band's values; the drag then moves it as it would the band.
        dragDuplicates = false;
        const int copy = controller.optionDragDuplicate (dragBand, dragOrigin());
        if (copy >= 0)
        {
            dragBand = copy;
            setSelected (copy);
        }
        controller.beginGesture (dragBand, "Move band");
    }
    return true;
}

juce::Point<float> CurveView::dragOrigin() const
{
    // The node is drawn held at the plot's edge when its frequency or level lies beyond it: the
    // drag starts from the band's own values, not from where the node is drawn. Taken on the
    // scales shown now: when the display range changes during the drag, the pointer's movement
    // counts at the new scale instead of throwing the band to where its old point lies on it.
    return controller.dragStartPoint().value_or (nodePos[(size_t) dragBand]);
}

void CurveView::mouseDrag (const juce::MouseEvent& e)
{
    mousePos = e.position;
    const bool fine = MacModifiers::from (e.mods).shift;
    const bool dragging = rangeDragBand >= 0 || multiDragging || dragBand >= 0;
    if (dragging && !dragHasMoved (e.position))
        return;

    if (rangeDragBand >= 0)
    {
        controller.dragRange (rangeDragBand, e.position, fine);
        refreshFromParameters();
        updateHudTarget();
    }
    if (lassoPending && e.position.getDistanceFrom (lassoStart) >= kDragStartPx)
    {
        lassoPending = false;
        lassoActive = true;
    }
    if (lassoActive)
    {
        lassoRect = juce::Rectangle<float> (lassoStart, e.position);
        refreshClock().repaint (*this);
    }
    if (multiDragging || dragBand >= 0)
    {
        const auto target = dragOrigin() + (e.position - dragPress);
        if (multiDragging)
            controller.dragMultiSelected (target, fine);
        else
            controller.dragNode (dragBand, target, fine);
        refreshFromParameters();
        updateHudTarget();
    }
}

void CurveView::mouseUp (const juce::MouseEvent& e)
{
    if (lastPressTaken)
        return;
    if (soloedBand >= 0)
        endBandSolo();
    if (e.mods.isRightButtonDown() || auditionMode == auditionHeld)
    {
        // The right button's release also ends an audition latched from the panel.
        endAudition();
        refreshClock().repaint (*this);
    }

    if (rangeDragBand >= 0)
    {
        if (dragMoving)
            controller.endRangeDrag (rangeDragBand);
        else
            controller.endGesture();
        rangeDragBand = -1;
        refreshFromParameters();
        updateHudTarget();
        refreshClock().repaint (*this);
        return;
    }

    if (lassoActive)
    {
        lassoActive = false;
        std::vector<int> inside;
        for (int b = 0; b < kBands; ++b)
        {
            const auto p = nodePos[(size_t) b];
            if (nodeActive[(size_t) b] && p.x >= lassoRect.getX() && p.x < lassoRect.getRight() &&
                p.y >= lassoRect.getY() && p.y < lassoRect.getBottom())
                inside.push_back (b);
        }
        controller.setLassoSelection (inside);
        syncSelectionFromController();
        updateHudTarget();
        lassoRect = {};
        refreshClock().repaint (*this);
        return;
    }

    if (lassoPending && pressWhileScaleSettling)
    {
        // The nodes had just moved under the pointer (the display range changed): the click was
        // aimed at what lay there before.
        lassoPending = false;
        bandCreatedByClick = -1;
        refreshClock().repaint (*this);
        return;
    }

    if (lassoPending)
    {
        lassoPending = false;
        // A pass band's node sits on the 0 dB line, away from the pointer: where a node is drawn
        // there already, the click selects it instead of hiding a new band under it.
        const int under = hitNode (controller.nodeOfBandMadeAt (lassoStart), kNodeHitRadius);
        if (under >= 0)
        {
            bandCreatedByClick = -1;
            setSelected (under);
            controller.setSelectedBand (under);
            controller.clearMultiSelection();
            updateHudTarget();
            refreshClock().repaint (*this);
            return;
        }
        const int created = controller.doubleClickEmpty (lassoStart);
        bandCreatedByClick = created;
        if (created >= 0)
        {
            setSelected (created);
            refreshFromParameters();
            updateHudTarget();
        }
        refreshClock().repaint (*this);
        return;
    }

    if (dragBand >= 0)
    {
        controller.endGesture();
        dragBand = -1;
        multiDragging = false;
        dragMoving = dragDuplicates = false;
        updateHudTarget();
        refreshClock().repaint (*this);
    }
}

void CurveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Not one here: the right button's (an audition), or one whose first press closed a menu
    // (its second press was a click of its own, which may have made a band).
    if (!ValueGesture::isValueDoubleClick (e))
        return;
    // A double click on empty space makes one band with its first click; the double click must
    // then neither bypass that band nor any other node near the pointer.
    const bool madeABand = bandCreatedByClick >= 0;
    bandCreatedByClick = -1;
    if (lastPressTaken)
        return;
    const int band = hitNode (e.position, kNodeHitRadius);
    if (band < 0 || madeABand)
        return;
    controller.toggleNodeBypass (band);
    syncSelectionFromController();
    refreshFromParameters();
}

void CurveView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel turn that starts on a node turns its Q; anywhere else, or a scroll passing over
    // the plot, goes on to the parent, which may scroll.
    const int band = hitNode (e.position, kNodeHitRadius);
    if (band < 0 || !WheelGesture::takes (*this, e))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    controller.beginGesture (band, "Q");
    controller.wheelOverBand (band, ValueGesture::wheelAmount (wheel), MacModifiers::from (e.mods).shift);
    controller.endGesture();
    refreshFromParameters();
}

void CurveView::mouseMove (const juce::MouseEvent& e)
{
    mousePos = e.position;
    mouseInside = true;
    readoutShown = cursorReadoutText();
    refreshClock().repaint (*this, readoutArea());

    int hover = hitNode (e.position, kNodeHitRadius);
    if (hover < 0)
    {
        const int band = rangeFocusBand();
        if (rangeHandleShownFor (band) &&
            e.position.getDistanceFrom (rangeHandlePos[(size_t) band]) <= kHandleHitRadius &&
            e.position.getDistanceFrom (nodePos[(size_t) band]) > kHandleOffNodeRadius)
            hover = band;
    }
    if (hover != hoverBand)
    {
        hoverBand = hover;
        updateHudTarget();
        refreshClock().repaint (*this);
    }
    notePointerNearHud();
}

void CurveView::mouseExit (const juce::MouseEvent&)
{
    if (mouseInside)
    {
        mouseInside = false;
        readoutShown = {};
        refreshClock().repaint (*this, readoutArea());
    }
    if (hoverBand >= 0)
    {
        hoverBand = -1;
        updateHudTarget();
        refreshClock().repaint (*this);
    }
}

bool CurveView::hitTest (int x, int y)
{
    return !(passThroughAt && passThroughAt ({x, y}));
}

//==============================================================================
// Keys

void CurveView::nudge (bool frequency, bool up, bool fine)
{
    const int band = controller.selectedBand();
    if (!nudgeGestureOpen)
        controller.beginGesture (band, "Nudge");
    nudgeGestureOpen = true;
    lastNudgeSeconds = nowMs() * 0.001;
    if (frequency)
        controller.nudgeFrequency (band, up, fine);
    else
        controller.nudgeGain (band, up, fine);
    lastActivityMs = nowMs();
    refreshFromParameters();
    updateHudTarget();
}

void CurveView::closeIdleNudgeGesture()
{
    if (nudgeGestureOpen && nowMs() * 0.001 - lastNudgeSeconds >= kNudgeGestureSeconds)
    {
        nudgeGestureOpen = false;
        controller.endGesture();
    }
}

bool CurveView::keyPressed (const juce::KeyPress& key)
{
    const auto keys = MacModifiers::from (key.getModifiers());
    const int code = key.getKeyCode();
    const int selected = controller.selectedBand();

    if (keys.none())
    {
        if (code == juce::KeyPress::escapeKey)
        {
            escapeLatch();
            return true;
        }
        if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        {
            deleteBand (selected);
            return true;
        }
    }

    const bool arrowsAllowed = keys.none() || (keys.shift && !keys.command && !keys.option && !keys.control);
    if (arrowsAllowed && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
    {
        if (selected < 0)
            return false;
        nudge (true, code == juce::KeyPress::rightKey, keys.shift);
        return true;
    }
    if (arrowsAllowed && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey))
    {
        if (selected < 0 || !model::GestureController::isGainType (nodeType[(size_t) selected]))
            return false;
        nudge (false, code == juce::KeyPress::upKey, keys.shift);
        return true;
    }

    const auto c = key.getTextCharacter();
    if (c >= '1' && c <= '9')
    {
        const int band = (int) (c - '1');
        if (!nodeActive[(size_t) band])
            return false;
        selectBandFromKey (band);
        return true;
    }
    if (c == '[' || c == ']')
        return cycleSelectedBand (c == ']' ? 1 : -1);
    if (c == 'i')
    {
        if (selected < 0)
            return false;
        invertGain (selected);
        return true;
    }
    return false;
}

//==============================================================================
// The floating panel and the delete pill

bool CurveView::isHudShowing() const noexcept
{
    return hudEnabled && hud.isVisible() && hud.getShownBand() >= 0;
}

void CurveView::updateHudTarget()
{
    updateMultiDeletePill();
    if (onFocusBandChanged)
        onFocusBandChanged (focusBand());

    const int previous = lastSelectedBand;
    lastSelectedBand = selectedBand;
    // A panel in use (text being typed, a menu open) keeps its band: passing over another node
    // must not take it away, nor what was typed into it.
    const bool inUse = hudBand >= 0 && nodeActive[(size_t) hudBand] && hud.isInUse();
    int target = selectedBand;
    if (inUse)
        target = hudBand;
    else if (dragBand >= 0)
        target = dragBand;
    else if (hoverBand >= 0)
        target = hoverBand;
    else if (selectedBand == previous)
        target = hudBand >= 0 && nodeActive[(size_t) hudBand] ? hudBand : -1;

    if (target == hudBand)
    {
        hud.refresh();
    }
    else
    {
        hudBand = target;
        hud.showForBand (target);
        hudOnLeft = false;
        hudHeightAtShow = (float) hud.preferredSize().y;
    }

    if (target < 0)
    {
        hud.setLatched (false);
        hud.setVisible (false);
        return;
    }

    hud.setLatched (target == auditionedBand);
    const auto placement = model::placePennant (nodePos[(size_t) target], hud.preferredSize(),
                                                hudHeightAtShow, coords.bounds, hudOnLeft, fixedAreas());
    hudOnLeft = placement.onLeft;
    hud.setPlacement (placement);

    const double now = nowMs();
    // The pointer inside the panel's area holds it, also over the parts that pass clicks through
    // to a node beneath.
    const bool pointerInHud = mouseInside && hud.isVisible() && hud.getBounds().toFloat().contains (mousePos);
    if (inUse || hoverBand >= 0 || dragBand >= 0 || rangeDragBand >= 0 || multiDragging ||
        hud.isPennantHovered() || pointerInHud)
        lastActivityMs = now;
    const float alpha = model::pennantAlpha (now - lastActivityMs);
    const bool visible = hudEnabled && controller.multiSelectionCount() < 2 && alpha > 0.0f;
    if (visible && hud.getAlpha() != alpha)
        hud.setAlpha (alpha);
    if (!visible && alpha <= 0.0f && hud.isVisible())
    {
        hudFadedArea = hud.getBounds().toFloat();
        hudFadedMs = now;
    }
    hud.setVisible (visible);
}

void CurveView::updateMultiDeletePill()
{
    const int count = controller.multiSelectionCount();
    if (count < 2)
    {
        deleteSelectedPill.setVisible (false);
        return;
    }

    const auto text = model::multiDeleteText (count);
    const int width = (int) std::ceil (type::stringWidth (type::semiBoldAt (12.5f), text)) + 24;
    // The nodes' bounding box (points have no area, so juce's union would drop them).
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool first = true;
    for (int b = 0; b < kBands; ++b)
    {
        if (!controller.isMultiSelected (b))
            continue;
        const auto p = nodePos[(size_t) b];
        left = first ? p.x : std::min (left, p.x);
        right = first ? p.x : std::max (right, p.x);
        top = first ? p.y : std::min (top, p.y);
        bottom = first ? p.y : std::max (bottom, p.y);
        first = false;
    }
    const auto span = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
    auto pill = model::multiDeletePillBounds (span, width, {getWidth(), getHeight()}).toFloat();
    if (const auto clear =
            model::clearOfFixedAreas (pill, fixedAreas(), getLocalBounds().toFloat(), model::kFixedAreaGap))
        pill = *clear;
    deleteSelectedPill.setButtonText (text);
    deleteSelectedPill.setBounds (pill.toNearestInt());
    deleteSelectedPill.setVisible (true);
    deleteSelectedPill.toFront (false);
}

void CurveView::updateAccessibleName()
{
    if (selectedBand < 0)
    {
        setTitle ("EQ curve");
        setDescription (
            "No band selected. Click a band, press a digit key, or press bracket keys to select one.");
        return;
    }
    const auto parameters = qb::plugin::buildSnapshot (raw);
    const auto& band = parameters.bands[(size_t) selectedBand];
    const auto title = model::formatBandAccessibleName (selectedBand, (qb::FilterType) band.type, band.freq);
    setTitle (title);
    setDescription (title +
                    ". Arrow keys nudge frequency and gain, Shift for fine adjustment, Delete removes the "
                    "band, Escape exits delta solo. Digits select a band, brackets cycle to the next or "
                    "previous one.");
}

} // namespace qb::ui
