/*
 * Draws a band's detector level and threshold on a vertical bar and turns mouse input into
 * host-automated threshold edits. Presses, resets and wheel turns go through editableThreshold(),
 * which switches Auto off before the threshold's own gesture begins. A drag keeps one gesture open
 * from mouseDown until flushActiveDrag(), with `dragging` recording that it is open; the other
 * edits are complete gestures made by writeAsGesture(). For display, refreshLevel() compares fresh
 * values with lastDrawn, which paint() also updates, and skips repaints too small to see.
 */
#include "modules/eq/ui/ThresholdLevelSlider.h"

#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/BandParameters.h"

#include <algorithm>

namespace qb::ui
{
using namespace qb::ui::model;

ThresholdLevelSlider::ThresholdLevelSlider (const Theme& t)
    : theme (&t)
{
    WheelGesture::watch();
}

// An open drag reaches into the processor here, so the processor must still exist unless setTarget
// (nullptr, −1) came first.
ThresholdLevelSlider::~ThresholdLevelSlider()
{
    flushActiveDrag();
}

void ThresholdLevelSlider::setTarget (Processor* newProcessor, int band)
{
    // Flushed before the members change, because the end of gesture must go to the parameter that
    // received the beginning.
    flushActiveDrag();
    processor = newProcessor;
    slot = band;
    repaint();
}

juce::RangedAudioParameter* ThresholdLevelSlider::thresholdParameter() const
{
    return processor != nullptr ? bandParameter (*processor, slot, qb::plugin::kBandDynThresholdPart)
                                : nullptr;
}

float ThresholdLevelSlider::thresholdForY (float y, float h) noexcept
{
    if (h <= 0.0f)
        return kFloorDb;
    // Screen y grows downwards, so the fraction is flipped: y = 25 on a 100 px bar gives 0.75,
    // hence −15 dB. A y above the bar is capped at 0 dB.
    const float f = 1.0f - y / h;
    return f < 0.0f ? kFloorDb : std::min (f, 1.0f) * 60.0f - 60.0f;
}

float ThresholdLevelSlider::scaleFraction (float db) noexcept
{
    // The inverse of thresholdForY() within the scale: −15 dB gives 0.75, and a silent detector at
    // −200 dB gives 0.
    return std::clamp ((db + 60.0f) / 60.0f, 0.0f, 1.0f);
}

// Opens no gesture itself; during a drag the one begun in mouseDown() covers these writes.
void ThresholdLevelSlider::applyFromY (float y)
{
    if (processor == nullptr || slot < 0)
        return;
    if (auto* p = thresholdParameter())
    {
        p->setValueNotifyingHost (p->convertTo0to1 (thresholdForY (y, (float) getHeight())));
        repaint();
    }
}

void ThresholdLevelSlider::flushActiveDrag()
{
    if (!dragging)
        return;
    // Cleared before the host is notified, so a callback that leads back here finds nothing left
    // to end.
    dragging = false;
    if (processor != nullptr && slot >= 0)
    {
        if (auto* p = thresholdParameter())
            p->endChangeGesture();
        processor->flushParameterState();
    }
}

// Has a side effect, so call it once an edit is certain: merely asking for the parameter this way
// turns Auto off.
juce::RangedAudioParameter* ThresholdLevelSlider::editableThreshold()
{
    if (!isEnabled() || processor == nullptr || slot < 0)
        return nullptr;
    auto* p = thresholdParameter();
    if (p == nullptr)
        return nullptr;
    if (isOn (readBandValue (*processor, slot, qb::plugin::kBandDynAutoPart)))
        writeBandValue (*processor, slot, qb::plugin::kBandDynAutoPart, 0.0f);
    return p;
}

// Dereferences `processor` unchecked; callers first get a non-null parameter from
// editableThreshold(), which guarantees one. Must not run during a drag, or its gesture would nest
// inside the open one.
void ThresholdLevelSlider::writeAsGesture (juce::RangedAudioParameter& threshold, float normalised)
{
    threshold.beginChangeGesture();
    threshold.setValueNotifyingHost (normalised);
    threshold.endChangeGesture();
    processor->flushParameterState();
    repaint();
}

void ThresholdLevelSlider::mouseDown (const juce::MouseEvent& e)
{
    // A further press while a drag is open is ignored, so a second gesture is not begun on the
    // same parameter.
    if (dragging || !ValueGesture::isValuePress (e))
        return;
    auto* p = editableThreshold();
    if (p == nullptr)
        return;
    if (ValueGesture::isResetClick (e))
    {
        // A reset; the press's drag does nothing (no gesture is open).
        writeAsGesture (*p, p->getDefaultValue());
        return;
    }

    dragging = true;
    p->beginChangeGesture();
    // The press already sets the value, so a click without movement is a complete edit.
    applyFromY (e.position.y);
}

void ThresholdLevelSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        applyFromY (e.position.y);
}

void ThresholdLevelSlider::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        flushActiveDrag();
        repaint();
    }
}

void ThresholdLevelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE sends it after the release of the second press, so no drag is open.
    if (dragging || !ValueGesture::isMainButtonDoubleClick (e))
        return;
    if (auto* p = editableThreshold())
        writeAsGesture (*p, p->getDefaultValue());
}

void ThresholdLevelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Looked up without editableThreshold(), so a wheel event that is passed on leaves Auto as it
    // was.
    auto* p = dragging ? nullptr : thresholdParameter();
    if (p == nullptr || !isEnabled() || !WheelGesture::takes (*this, e))
    {
        // The base class hands the event to the parent, which lets a surrounding view scroll.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // A zero step is consumed here, before editableThreshold() could switch Auto off for a turn
    // that changes nothing.
    if (ValueGesture::wheelStep (wheel, *p) == 0.0f)
        return;
    if (auto* threshold = editableThreshold())
        writeAsGesture (*threshold, ValueGesture::wheeledValue (wheel, *threshold));
}

juce::String ThresholdLevelSlider::getTooltip()
{
    // While the threshold is automatic no line shows: the tooltip says what setting one does.
    const bool automatic = processor != nullptr && slot >= 0 &&
                           isOn (readBandValue (*processor, slot, qb::plugin::kBandDynAutoPart));
    return withGestures (
        automatic ? "Dynamics threshold over the band's detector level (the fill); while Auto is on "
                    "the threshold is automatic and no line shows, and setting one here switches "
                    "Auto off."
                  : "Dynamics threshold (the line) over the band's detector level (the fill).",
        {ControlGestures::Typing::none});
}

void ThresholdLevelSlider::visibilityChanged()
{
    if (!isVisible())
        flushActiveDrag();
}

std::pair<float, float> ThresholdLevelSlider::drawnState() const
{
    // Real shares lie in 0 … 1, so −1 can mean "nothing to draw"; a threshold of −60 dB gives 0
    // and still has a line.
    if (processor == nullptr || slot < 0)
        return {-1.0f, -1.0f};
    const float level = scaleFraction (processor->dynDetectorDb (slot));
    const float line =
        isOn (readBandValue (*processor, slot, qb::plugin::kBandDynAutoPart))
            ? -1.0f
            : scaleFraction (readBandValue (*processor, slot, qb::plugin::kBandDynThresholdPart));
    return {level, line};
}

bool ThresholdLevelSlider::refreshLevel()
{
    // On a 120 px bar a quarter pixel is 0.125 dB.
    const auto now = drawnState();
    // Sub-pixel movement of the fill or line draws the same bar.
    const auto moved = [h = (float) getHeight()] (float a, float b) { return std::abs (a - b) * h >= 0.25f; };
    // The comparison is with the last drawn state, not the last reading, so slow drift adds up
    // until it triggers a repaint.
    if (!moved (now.first, lastDrawn.first) && !moved (now.second, lastDrawn.second))
        return false;
    lastDrawn = now;
    repaint();
    return true;
}

void ThresholdLevelSlider::paint (juce::Graphics& g)
{
    // Recorded here as well, since repaints from edits or the window system bypass refreshLevel().
    lastDrawn = drawnState();
    if (processor == nullptr || slot < 0)
        return;

    const auto b = getLocalBounds().toFloat();
    const float r = 0.5f * b.getWidth();
    const auto& t = *theme;

    g.setColour (t.outline.withAlpha (0.3f));
    g.fillRoundedRectangle (b, r);

    const float level = lastDrawn.first;
    if (level > 0.0f)
    {
        // A level share of 0.75 on a 100 px bar puts the top of the fill at y = 25, matching
        // thresholdForY().
        const float top = b.getBottom() - level * b.getHeight();
        g.setColour (t.accent.withAlpha (dragging ? 0.75f : 0.55f));
        g.fillRoundedRectangle (b.withTop (top).withHeight (std::max (0.0f, b.getBottom() - top)), r);
    }

    if (lastDrawn.second < 0.0f)
        return;
    const float y = b.getY() + b.getHeight() - lastDrawn.second * b.getHeight();
    g.setColour (t.text.withAlpha (0.85f));
    g.drawLine (b.getX() - 2.0f, y, b.getRight() + 2.0f, y, 1.5f);
}

} // namespace qb::ui
