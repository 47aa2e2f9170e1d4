/*
 * Draws one vertical fader with an optional level meter and turns drags, wheel turns and reset
 * clicks into parameter changes that the host sees as complete gestures. Two things feed the
 * picture: pumpMeter moves the smoothed level and the held peak, and applyDb moves the parameter;
 * both compare against the state last drawn and repaint when it differs. A drag runs from
 * mouseDown through mouseDrag to endGestures, and the begin and end calls on the parameter must
 * stay paired along every way out, including destruction. A linked partner is driven through
 * applyDb alone, which does not pass the change on, so two columns may name each other as partners
 * without a loop.
 */
#include "modules/limit/ui/FaderColumn.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MeterPainters.h"
#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace qb::limit::ui
{
namespace
{
// The scale is stored as its top and its length, so the bottom is derived: a top of 0 dB with a
// span of 30 dB gives −30 dB.
constexpr float kMeterBottomDb = column::kMeterScale.topDb - column::kMeterScale.spanDb;
constexpr float kMeterTopDb = column::kMeterScale.topDb;
constexpr float kTrackRadius = 5.0f;
constexpr int kThumbHalfWidth = 16;
constexpr int kThumbHalfHeight = 7;
constexpr float kThumbRadius = 4.0f;
constexpr float kThumbLineHalfWidth = 11.0f;
constexpr float kThumbLineThickness = 1.6f;

column::Scale scaleOf (ThumbScale s) noexcept
{
    return s == ThumbScale::trim ? column::kTrimScale : column::kLevelScale;
}

/** A meter value as the fill and the peak line draw it: all levels at or below the bottom look
    empty, all at or above the top look full with the clip cap. */
float drawnLevel (float db) noexcept
{
    return std::clamp (db, kMeterBottomDb, kMeterTopDb);
}
} // namespace

FaderColumn::FaderColumn (QuillbrookLimitAudioProcessor& processor, const juce::String& parameterId,
                          const qb::ui::Theme& t, qb::ui::RefreshClock& refreshClock, juce::String caption,
                          ThumbScale thumbScale, bool showMeter)
    : theme (t)
    , clock (refreshClock)
    , param (processor.parameterForControl (parameterId))
    , read (processor.rawParameterForControl (parameterId))
    , captionText (std::move (caption))
    , scale (thumbScale)
    , meterShown (showMeter)
    , smoothedDb (kMeterBottomDb)
{
    // Starts from what the first paint shows, so the first pump repaints only if something has
    // moved since.
    drawn = drawnNow();
}

FaderColumn::~FaderColumn()
{
    // Both directions unlink while both columns are whole: this column's drag ends its partner's
    // gesture too, and every column dragging this one along ends the gesture on this parameter.
    interruptGesture();
    dropPartner();
    // Each dropPartner() takes its column out of linkedFrom, so the list shrinks until the loop
    // ends. Taking the last entry afresh each time avoids iterating over an array that is being
    // changed.
    while (!linkedFrom.isEmpty())
        linkedFrom.getLast()->dropPartner();
}

void FaderColumn::setLinkPartner (FaderColumn& p, std::function<bool()> isLinked)
{
    // An open drag has to end while the old partner is still known; afterwards nothing would be
    // left to end the gesture begun on its parameter.
    interruptGesture();
    dropPartner();
    // This test stands after dropPartner(), so passing the column itself leaves it with no partner
    // at all.
    if (&p == this)
        return;
    partner = &p;
    p.linkedFrom.addIfNotAlreadyThere (this);
    linked = std::move (isLinked);
}

void FaderColumn::dropPartner()
{
    if (partner == nullptr)
        return;
    // True here only when the partner goes away in the middle of a drag, since endGestures()
    // clears the flag. This column's own dragging flag stays set, so the next mouseDrag carries on
    // through the unlinked branch.
    if (partnerDragging && partner->param != nullptr)
        partner->param->endChangeGesture();
    partnerDragging = false;
    partner->linkedFrom.removeAllInstancesOf (this);
    partner = nullptr;
    linked = nullptr;
}

float FaderColumn::currentValue() const
{
    return read.isComplete() ? read() : 0.0f;
}

juce::Rectangle<int> FaderColumn::liveArea() noexcept
{
    // The track, and the thumb (32 × 14 around the track's centre line) at both ends of the scale,
    // with a pixel for the anti-aliased outline.
    const auto track = column::track();
    const auto cx = track.getCentreX();
    return juce::Rectangle<int>::leftTopRightBottom (
               cx - kThumbHalfWidth - 1, column::kScaleTopY - kThumbHalfHeight - 1, cx + kThumbHalfWidth + 1,
               column::kScaleBottomY + kThumbHalfHeight + 1)
        .getUnion (track);
}

FaderColumn::Drawn FaderColumn::drawnNow() const
{
    // Levels are compared after clamping, so a meter falling from −40 to −50 dB counts as
    // unchanged: both draw as −30 dB and no repaint follows. The parameter value is compared as it
    // is.
    return {drawnLevel (smoothedDb), drawnLevel (peak.shown), currentValue()};
}

//==============================================================================
void FaderColumn::pumpMeter (float levelDb, double dtSeconds, double nowMs)
{
    if (meterShown)
    {
        if (!qb::ui::isProcessingDisplayEnabled (*this))
            resetMeter();
        else
        {
            // A NaN or infinite level is replaced by −100 dB, well below the bottom of the scale,
            // before it can enter the smoothed value that later updates build on.
            smoothedDb = column::follow (smoothedDb, std::isfinite (levelDb) ? levelDb : -100.0f, dtSeconds);
            // The hold is fed the smoothed level rather than the incoming one, so the peak line
            // marks heights the fill itself reached.
            peak.update (smoothedDb, nowMs);
        }
    }

    // This check also runs for a column without a meter, because it is how a parameter change made
    // elsewhere reaches the thumb.
    const auto now = drawnNow();
    if (now == drawn)
        return;
    // Must be read before drawn is overwritten. The value text lies in its own area and is
    // repainted only when the parameter moved, not on each meter change.
    const auto valueMoved = now.value != drawn.value;
    drawn = now;
    clock.repaint (*this, liveArea());
    if (valueMoved)
        clock.repaint (*this, column::value());
}

void FaderColumn::resetMeter()
{
    smoothedDb = kMeterBottomDb;
    peak.reset();
}

//==============================================================================
void FaderColumn::applyDb (float db)
{
    if (param == nullptr)
        return;
    const auto& range = param->getNormalisableRange();
    // The host takes normalised values from 0 to 1, so the dB value is clamped to the parameter's
    // range first and then converted. This call opens no gesture of its own; mouseDrag and
    // mouseWheelMove have one open around it.
    param->setValueNotifyingHost (param->convertTo0to1 (std::clamp (db, range.start, range.end)));
    if (drawnNow() != drawn)
    {
        // Recording the new state here keeps the next pump from repainting the same change a
        // second time.
        drawn = drawnNow();
        repaint (liveArea());
        repaint (column::value());
    }
}

// Callers check param first, as it is used here without a test. The partner's gesture is ended
// only if this column began one on it.
void FaderColumn::endGestures()
{
    // Cleared before the host is told, so a listener that calls back into interruptGesture() finds
    // no open drag and cannot end the gesture twice.
    dragging = false;
    param->endChangeGesture();
    if (partnerDragging && partner != nullptr && partner->param != nullptr)
        partner->param->endChangeGesture();
    partnerDragging = false;
}

void FaderColumn::interruptGesture()
{
    // Does nothing without an open drag, so it may be called at any time and repeatedly.
    if (dragging && param != nullptr)
        endGestures();
}

void FaderColumn::resetToDefault()
{
    // An open drag has already begun a gesture, and begin calls must not nest, so the default is
    // set inside it. Otherwise the reset is a short gesture of its own.
    if (dragging)
    {
        param->setValueNotifyingHost (param->getDefaultValue());
    }
    else
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->getDefaultValue());
        param->endChangeGesture();
    }
    drawn = drawnNow();
    repaint (liveArea());
    repaint (column::value());
}

bool FaderColumn::hitTest (int, int y)
{
    // The whole width counts, but points above kHitTopY are not part of the column for the mouse.
    return y >= column::kHitTopY;
}

void FaderColumn::mouseDown (const juce::MouseEvent& event)
{
    if (!qb::ui::ValueGesture::isMainButtonPress (event) || param == nullptr)
        return;

    // With no drag open, a reset click leaves dragging false, so the mouse moves and the release
    // that follow it change nothing.
    if (qb::ui::ValueGesture::isResetClick (event))
    {
        resetToDefault();
        return;
    }

    if (dragging) // a press while a drag is still open (a lost release) closes that one first
        endGestures();

    dragging = true;
    dragStartDb = currentValue();
    // The answer is kept for the whole drag, so switching the link meanwhile has no effect until
    // the next press. The predicate is tested for being set before it is called, because calling
    // an empty std::function throws.
    partnerDragging = partner != nullptr && partner->param != nullptr && linked != nullptr && linked();
    // The press only opens the gesture; the value first changes in mouseDrag.
    param->beginChangeGesture();
    if (partnerDragging)
    {
        partnerStartDb = partner->currentValue();
        partner->param->beginChangeGesture();
    }
}

void FaderColumn::mouseDrag (const juce::MouseEvent& event)
{
    if (!dragging || param == nullptr)
        return;

    // The pointer's position is taken as an absolute place on the scale, so the thumb goes to the
    // pointer rather than moving by the distance dragged.
    const auto wanted = column::dbForY (event.position.y, scaleOf (scale));
    if (partnerDragging)
    {
        const auto& range = param->getNormalisableRange();
        // Both columns move by one shared step, measured from their values at the press, so the
        // offset does not drift over many small moves. With a range ending at 0 dB, starts of −6
        // and −1 and a wanted −2, the step stops at +1, giving −5 and 0. The range used is this
        // column's; the partner still clamps to its own in applyDb.
        const auto d = column::linkedStep (wanted, dragStartDb, partnerStartDb, range.start, range.end);
        applyDb (dragStartDb + d);
        partner->applyDb (partnerStartDb + d);
    }
    else
    {
        applyDb (wanted);
    }
}

void FaderColumn::mouseUp (const juce::MouseEvent&)
{
    // A release that follows a reset click or an interrupted drag finds dragging false and ends
    // nothing.
    if (dragging && param != nullptr)
        endGestures();
}

void FaderColumn::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // During a drag the wheel must not open a second gesture on the same parameter, so the turn
    // goes to the parent instead.
    if (dragging || param == nullptr || !qb::ui::WheelGesture::takes (*this, event))
    {
        juce::Component::mouseWheelMove (event, wheel);
        return;
    }
    // A turn too small to give a step is swallowed here, so the host sees no gesture without a
    // change.
    if (qb::ui::ValueGesture::wheelStep (wheel, *param) == 0.0f)
        return;

    // One step is a complete gesture that moves a linked partner as a drag would.
    const auto& range = param->getNormalisableRange();
    const auto startDb = currentValue();
    const auto wanted = range.convertFrom0to1 (qb::ui::ValueGesture::wheeledValue (wheel, *param));
    // The link is asked anew for every wheel turn, as each is a gesture of its own and no state is
    // kept between them.
    const bool withPartner = partner != nullptr && partner->param != nullptr && linked != nullptr && linked();
    param->beginChangeGesture();
    if (withPartner)
    {
        const auto partnerStart = partner->currentValue();
        partner->param->beginChangeGesture();
        const auto d = column::linkedStep (wanted, startDb, partnerStart, range.start, range.end);
        applyDb (startDb + d);
        partner->applyDb (partnerStart + d);
        partner->param->endChangeGesture();
    }
    else
    {
        applyDb (wanted);
    }
    param->endChangeGesture();
}

void FaderColumn::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (qb::ui::ValueGesture::isMainButtonDoubleClick (event) && param != nullptr)
        resetToDefault();
}

//==============================================================================
void FaderColumn::paint (juce::Graphics& g)
{
    const auto track = column::track();
    const auto trackF = track.toFloat();

    qb::ui::meter::paintHeader (g, captionText, column::caption().toFloat(), theme);

    g.setColour (theme.backgroundRaised);
    g.fillRoundedRectangle (trackF, kTrackRadius);

    if (meterShown)
    {
        const auto inner = trackF.reduced (2.0f);
        qb::ui::meter::paintLevelFill (
            g, inner.withSize (std::max (inner.getWidth(), 0.0f), std::max (inner.getHeight(), 0.0f)), theme,
            smoothedDb, peak.shown, kMeterBottomDb, kMeterTopDb);
    }

    // The thumb's scale is marked left of the track. A meter on another scale (the In column's
    // dBFS beside its trim) gets its own marks on the right, so neither reads against the other's.
    g.setFont (qb::ui::type::semiBoldAt (9.5f));
    // Ticks are 5 px wide and stand 2 px clear of the track on either side, hence the 7 px offset
    // on the left. Each label box is 12 px high and starts 6 px above its tick, so the text is
    // centred on it. Positions come from the marked scale, not from the thumb's.
    const auto drawMarks = [&] (column::Scale marked, bool onRight)
    {
        const auto marks = column::marksOf (marked);
        for (int i = 0; i < marks.count; ++i)
        {
            const auto mark = marks.db[static_cast<size_t> (i)];
            const auto y = column::yForDb (static_cast<float> (mark), marked);
            const auto tickX = onRight ? track.getRight() + 2 : track.getX() - 7;
            const auto label = onRight ? juce::Rectangle<int> (track.getRight() + 8, y - 6,
                                                               column::kWidth - track.getRight() - 8, 12)
                                       : juce::Rectangle<int> (0, y - 6, track.getX() - 8, 12);
            g.setColour (theme.outline.withMultipliedAlpha (0.5f));
            g.fillRect (juce::Rectangle<int> (tickX, y, 5, 1));
            g.setColour (theme.textDim);
            g.drawText (column::markText (mark), label,
                        onRight ? juce::Justification::centredLeft : juce::Justification::centredRight,
                        false);
        }
    };
    drawMarks (scaleOf (scale), false);
    // On a level column the left marks already fit the meter, so a second set would only repeat
    // them.
    if (meterShown && scale != ThumbScale::level)
        drawMarks (column::kMeterScale, true);

    g.setColour (theme.hairline);
    g.drawRoundedRectangle (trackF.reduced (0.5f), kTrackRadius, 1.0f);

    // Uses the same mapping as the left marks, so the thumb's centre line falls exactly on a tick
    // at a marked value. It is drawn after the meter, marks and outline to lie on top of them.
    const auto y = column::yForDb (currentValue(), scaleOf (scale));
    const auto cx = track.getX() + track.getWidth() / 2;
    const auto thumb = juce::Rectangle<int> (cx - kThumbHalfWidth, y - kThumbHalfHeight, 2 * kThumbHalfWidth,
                                             2 * kThumbHalfHeight)
                           .toFloat();
    g.setGradientFill (juce::ColourGradient (theme.panel.brighter (0.25f), 0.0f, thumb.getY(),
                                             theme.panel.darker (0.15f), 0.0f, thumb.getBottom(), false));
    g.fillRoundedRectangle (thumb, kThumbRadius);
    g.setColour (theme.hairline.withMultipliedAlpha (0.9f));
    g.drawRoundedRectangle (thumb.reduced (0.5f), kThumbRadius, 1.0f);
    g.setColour (theme.accent);
    const auto lineY = static_cast<float> (y);
    g.drawLine (static_cast<float> (cx) - kThumbLineHalfWidth, lineY,
                static_cast<float> (cx) + kThumbLineHalfWidth, lineY, kThumbLineThickness);

    if (param != nullptr)
    {
        g.setColour (theme.text);
        g.setFont (qb::ui::type::semiBoldAt (11.5f));
        g.drawText (param->getCurrentValueAsText(), column::value(), juce::Justification::centred, false);
    }
}

} // namespace qb::limit::ui
