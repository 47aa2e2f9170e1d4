/*
 * Draws the gate's transfer curve and turns presses on it into threshold or range edits. The curve
 * functions convert between dB and pixels, so painting, hit testing and dragging share one
 * geometry and one gain curve. A tick smooths the detector level into displayedDb and asks for a
 * repaint if something visible changed; paint reads the parameters again and lays the dot and
 * handle over the cached layer. Mouse edits go to the parameters and come back through settings(),
 * never straight into the picture.
 */
#include "modules/gate/ui/CurveView.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/ValueGesture.h"
#include "modules/gate/GateEngine.h"
#include "modules/gate/GateProcessor.h"
#include "modules/gate/ParameterIds.h"

#include <cmath>

namespace gate::ui
{
namespace
{
constexpr const char* kTooltip =
    "Drag near the knee to set the threshold, or drag the lower shelf up or down to set the range.";

// The margins make room for the scale labels: 3 + 28 px of the 34 at the right, 3 + 14 px of the
// 20 below, and the upper half (7 px) of the 0 dB label in the 8 px on top.
constexpr float kInsetLeft = 6.0f, kInsetTop = 8.0f, kInsetRight = 34.0f, kInsetBottom = 20.0f;
constexpr float kGrabRadius = 16.0f;
constexpr float kMaxRangeDb = 100.0f;
constexpr float kRiseSeconds = 0.02f, kFallSeconds = 0.25f;
// The smoothing step follows the refresh rate, not the measured time between ticks, so a late tick
// slows the dot a little.
constexpr float kTickSeconds = 1.0f / static_cast<float> (CurveView::kRefreshHz);
// 241 points make 240 steps of 0.25 dB over the 60 dB scale.
constexpr int kCurvePoints = 241;
constexpr std::array<int, 6> kGridDb{-60, -48, -36, -24, -12, 0};
// A dot that moved less than this (px) is not drawn again.
constexpr float kDotTolerancePx = 0.05f;

// A parameter without a complete read shows its fallback, so the curve can be drawn without it.
float readOr (const qb::parameters::RawParameterRead& read, float fallback)
{
    return read.isComplete() ? read.read (read.context) : fallback;
}
} // namespace

juce::Rectangle<float> curve::plotArea (int width, int height) noexcept
{
    // A 644 × 220 view gives a 604 × 192 plot starting at (6, 8).
    return {kInsetLeft, kInsetTop, std::max (0.0f, static_cast<float> (width) - kInsetLeft - kInsetRight),
            std::max (0.0f, static_cast<float> (height) - kInsetTop - kInsetBottom)};
}

float curve::xFor (juce::Rectangle<float> plot, float db) noexcept
{
    // Not clamped, unlike yFor, so a live level is clamped before it comes here. In a 604 px plot
    // starting at x = 6, −45 dB lies at 6 + 15 / 60 · 604 = 157.
    return plot.getX() + (db - kFloorDb) / -kFloorDb * plot.getWidth();
}

float curve::yFor (juce::Rectangle<float> plot, float db) noexcept
{
    // The clamp matters for closed-gate levels: −50 dB in with 40 dB of reduction is −90 dB out,
    // which is drawn on the bottom edge.
    return plot.getBottom() - std::clamp ((db - kFloorDb) / -kFloorDb, 0.0f, 1.0f) * plot.getHeight();
}

float curve::levelAtX (juce::Rectangle<float> plot, float x) noexcept
{
    // The negated test catches a NaN width as well as zero, before the division below.
    if (!(plot.getWidth() > 0.0f))
        return kFloorDb;
    return std::clamp (kFloorDb + (x - plot.getX()) / plot.getWidth() * -kFloorDb, kFloorDb, 0.0f);
}

float curve::outputDb (const Settings& s, float inputDb) noexcept
{
    return inputDb +
           dsp::GateEngine::staticCurveGainDb (inputDb, s.thresholdDb, s.ratio, s.kneeDb, s.rangeDb);
}

curve::Drag curve::dragAt (juce::Rectangle<float> plot, const Settings& s, juce::Point<float> p,
                           bool hasThreshold, bool hasRange) noexcept
{
    // A non-finite threshold would leave the handle without a position. Paint substitutes the same
    // 0 dB, so the handle is grabbed where it is drawn.
    const auto threshold = std::isfinite (s.thresholdDb) ? s.thresholdDb : 0.0f;
    const juce::Point<float> handle (xFor (plot, threshold), yFor (plot, outputDb (s, threshold)));
    // The handle is tested first and wins where its circle overlaps the curve's grab band.
    if (hasThreshold && p.getDistanceFrom (handle) <= kGrabRadius)
        return Drag::threshold;

    if (hasRange && p.x < handle.x)
    {
        const auto level = levelAtX (plot, p.x);
        // Distance is measured to the curve as drawn, clamped by yFor, so a shelf below the floor
        // can still be grabbed along the bottom edge.
        if (std::abs (p.y - yFor (plot, outputDb (s, level))) <= kGrabRadius)
            return Drag::range;
    }
    return Drag::none;
}

float curve::rangeAfterDrag (juce::Rectangle<float> plot, float startRange, float startY, float y) noexcept
{
    if (!(plot.getHeight() > 0.0f))
        return startRange;
    // Screen y grows downwards, so moving down adds range: in a 192 px plot, 48 px down from 40 dB
    // gives 40 + 48 · 60 / 192 = 55 dB.
    return std::clamp (startRange + (y - startY) * -kFloorDb / plot.getHeight(), 0.0f, kMaxRangeDb);
}

float curve::smoothLevel (float shown, float target) noexcept
{
    const auto seconds = target > shown ? kRiseSeconds : kFallSeconds;
    // One exponential step: about 19 % of the distance remains after a rising tick and 88 % after
    // a falling one. From −60 towards −20 dB the first tick reaches about −27.6; from −20 back
    // towards −60 it reaches about −25.
    return target + (shown - target) * std::exp (-kTickSeconds / seconds);
}

//==============================================================================
CurveView::CurveView (GateProcessor& p, const qb::ui::Theme& t, qb::ui::RefreshClock& clock)
    : qb::ui::RefreshClock::Client (clock)
    , processor (p)
    , theme (t)
    , thresholdParameter (p.parameterForControl (kThresholdDbId))
    , rangeParameter (p.parameterForControl (kRangeDbId))
    , reads{p.rawParameterForControl (kThresholdDbId), p.rawParameterForControl (kRatioId),
            p.rawParameterForControl (kKneeDbId), p.rawParameterForControl (kRangeDbId)}
{
    // Opaque components must cover their whole area; paintStatic does so with its fillAll.
    setOpaque (true);
    setTooltip (kTooltip);
    setWantsKeyboardFocus (false);
    startRefresh (kRefreshHz);
}

CurveView::~CurveView()
{
    cancelDrag();
    stopRefresh();
}

curve::Settings CurveView::settings() const
{
    const curve::Settings defaults;
    // The order of reads set in the constructor must match the member order of Settings, or values
    // land in the wrong fields.
    return {readOr (reads[0], defaults.thresholdDb), readOr (reads[1], defaults.ratio),
            readOr (reads[2], defaults.kneeDb), readOr (reads[3], defaults.rangeDb)};
}

juce::RangedAudioParameter* CurveView::draggedParameter() const noexcept
{
    switch (drag)
    {
        case curve::Drag::threshold:
            return thresholdParameter;
        case curve::Drag::range:
            return rangeParameter;
        case curve::Drag::none:
            break;
    }
    return nullptr;
}

void CurveView::cancelDrag()
{
    // The parameter is found through drag, so its gesture has to end before drag is reset. A
    // second call finds no parameter and does nothing, which lets every exit path call this.
    if (auto* parameter = draggedParameter())
        parameter->endChangeGesture();
    drag = curve::Drag::none;
}

void CurveView::refreshTick (double nowMs)
{
    if (!qb::ui::isProcessingDisplayEnabled (*this))
        displayedDb = kFloorDb;
    else
    {
        // beat() stands left of the && so that it sees the block counter on each tick that gets
        // here, even when the clock reports the audio stopped.
        const auto fresh = heartbeat.beat (processor.blockCounter.load (std::memory_order_relaxed),
                                           BlockHeartbeat::wrapMs (nowMs)) &&
                           !refreshClock().audioStopped();
        const auto detector = processor.detectorDb.load (std::memory_order_relaxed);
        // A NaN must not reach smoothLevel: each step builds on the last displayedDb, so it would
        // never leave again.
        const auto target =
            fresh && std::isfinite (detector) ? std::clamp (detector, kFloorDb, 0.0f) : kFloorDb;
        displayedDb = curve::smoothLevel (displayedDb, target);
    }

    // Repaint only when the curve's settings or the dot moved on screen.
    const auto s = settings();
    auto changed = !(s == shownSettings);
    shownSettings = s;
    // The falling level only approaches the floor, so the dot vanishes 0.5 dB above it; from −20
    // dB that takes about 33 ticks, 1.1 s. While it stays hidden, its position causes no repaints.
    const auto dot = showsDot();
    if (dot)
    {
        const auto r = plot();
        const auto level = std::clamp (displayedDb, kFloorDb, 0.0f);
        const auto x = curve::xFor (r, level);
        const auto y = curve::yFor (r, curve::outputDb (s, level));
        changed = changed || !shownDot || std::abs (x - shownDotX) > kDotTolerancePx ||
                  std::abs (y - shownDotY) > kDotTolerancePx;
        shownDotX = x;
        shownDotY = y;
    }
    changed = changed || dot != shownDot;
    shownDot = dot;
    if (changed)
        refreshClock().repaint (*this);
}

//==============================================================================
void CurveView::resized()
{
    layer.invalidate();
    repaint();
}

void CurveView::lookAndFeelChanged()
{
    // The cached layer has the theme's colours drawn into it, so a repaint alone would show the
    // old ones.
    layer.invalidate();
    repaint();
}

void CurveView::paintStatic (juce::Graphics& g, const curve::Settings& s) const
{
    const auto r = plot();
    g.fillAll (theme.backgroundRaised);

    // Grid and scales.
    g.setFont (qb::ui::type::semiBoldAt (9.5f));
    const auto viewRight = static_cast<float> (getWidth());
    for (const auto v : kGridDb)
    {
        const auto db = static_cast<float> (v);
        const auto x = curve::xFor (r, db);
        const auto y = curve::yFor (r, db);
        g.setColour (theme.outline.withAlpha (0.3f));
        g.drawVerticalLine (static_cast<int> (std::floor (x)), r.getY(), r.getBottom());
        g.drawHorizontalLine (static_cast<int> (std::floor (y)), r.getX(), r.getRight());

        g.setColour (theme.textDim.withAlpha (0.75f));
        // Labels are 32 px wide and centred on their grid line, but kept inside the view: −60 dB
        // at x = 6 would start at −10 and is moved to 0.
        const auto labelX = std::clamp (x - 16.0f, 0.0f, std::max (0.0f, viewRight - 32.0f));
        g.drawText (juce::String (v), juce::Rectangle<float> (labelX, r.getBottom() + 3.0f, 32.0f, 14.0f),
                    juce::Justification::centred, false);
        g.drawText (juce::String (v), juce::Rectangle<float> (r.getRight() + 3.0f, y - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredLeft, false);
    }

    // Unity line.
    {
        const float dashes[] = {5.0f, 5.0f};
        g.setColour (theme.hairline.withAlpha (0.7f));
        g.drawDashedLine (juce::Line<float> (curve::xFor (r, kFloorDb), curve::yFor (r, kFloorDb),
                                             curve::xFor (r, 0.0f), curve::yFor (r, 0.0f)),
                          dashes, 2, 1.0f);
    }

    // The curve.
    juce::Path path;
    // A path stores three floats per point (a marker, x and y), so this avoids regrowing while the
    // points are added.
    path.preallocateSpace (3 * kCurvePoints + 4);
    for (int i = 0; i < kCurvePoints; ++i)
    {
        const auto input =
            kFloorDb + -kFloorDb * static_cast<float> (i) / static_cast<float> (kCurvePoints - 1);
        const juce::Point<float> point (curve::xFor (r, input), curve::yFor (r, curve::outputDb (s, input)));
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    g.setColour (theme.accent);
    g.strokePath (path,
                  juce::PathStrokeType (1.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void CurveView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Paint can run between ticks, for instance after a resize, so it compares the settings itself
    // instead of relying on refreshTick.
    const auto s = settings();
    if (!(s == layerSettings))
    {
        layerSettings = s;
        layer.invalidate();
    }
    // The layer gets the same copy of the settings as the dot and handle below, so they sit on the
    // curve even if a parameter changes during the paint.
    layer.draw (g, getWidth(), getHeight(), [this, s] (juce::Graphics& lg) { paintStatic (lg, s); });

    const auto r = plot();
    if (showsDot())
    {
        const auto level = std::clamp (displayedDb, kFloorDb, 0.0f);
        const juce::Point<float> point (curve::xFor (r, level), curve::yFor (r, curve::outputDb (s, level)));
        g.setColour (theme.accent.withAlpha (0.3f));
        g.drawLine (point.x, point.y, point.x, r.getBottom(), 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // The black disc leaves a 1.4 px dark ring around the 7.2 px dot, keeping it distinct from
        // the curve in the same accent colour.
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (point));
        g.setColour (theme.accent.brighter (0.9f));
        g.fillEllipse (juce::Rectangle<float> (7.2f, 7.2f).withCentre (point));
    }

    // Threshold marker and handle.
    const auto threshold = std::isfinite (s.thresholdDb) ? s.thresholdDb : 0.0f;
    const auto tx = curve::xFor (r, threshold);
    const float dashes[] = {4.0f, 4.0f};
    g.setColour (theme.text.withAlpha (0.4f));
    g.drawDashedLine (juce::Line<float> (tx, r.getY(), tx, r.getBottom()), dashes, 2, 1.0f);
    g.setColour (theme.text);
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f)
                       .withCentre ({tx, curve::yFor (r, curve::outputDb (s, threshold))}));

    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
void CurveView::setParameter (juce::RangedAudioParameter* parameter, float value)
{
    // The host takes normalised values from 0 to 1, so the plain dB value is converted first.
    // Calls belong between the begin and end of a gesture.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void CurveView::mouseDown (const juce::MouseEvent& e)
{
    // Ends a gesture still open from an earlier press, so that begin and end stay paired.
    cancelDrag();
    // The right button drags no handle.
    if (!qb::ui::ValueGesture::isValuePress (e))
        return;
    const auto s = settings();
    // Passing the null checks in means that a drag other than none has a parameter behind it.
    drag = curve::dragAt (plot(), s, e.position, thresholdParameter != nullptr, rangeParameter != nullptr);
    if (drag == curve::Drag::range)
    {
        // Range moves are computed from the press, not from the last event, so rounding does not
        // add up and pointer travel beyond a limit must be undone before the value moves again.
        dragStart = e.position;
        rangeAtStart = s.rangeDb;
    }
    if (auto* parameter = draggedParameter())
        parameter->beginChangeGesture();
}

void CurveView::mouseDrag (const juce::MouseEvent& e)
{
    const auto r = plot();
    // The threshold takes the level under the pointer itself, without the offset from the handle's
    // centre. The range needs a plot height; without one nothing is sent.
    if (drag == curve::Drag::threshold)
        setParameter (thresholdParameter, curve::levelAtX (r, e.position.x));
    else if (drag == curve::Drag::range && r.getHeight() > 0.0f)
        setParameter (rangeParameter, curve::rangeAfterDrag (r, rangeAtStart, dragStart.y, e.position.y));
}

void CurveView::mouseUp (const juce::MouseEvent&)
{
    cancelDrag();
}

} // namespace gate::ui
