/*
 * Draws the detection band over its spectrum and turns mouse input into writes to the two edge
 * parameters. A press stores the band and the pointer's x, each drag event computes a new band
 * from that stored start, and write sends both edges to the host between beginGestures and
 * endGestures. Drawing runs separately: a tick collects the visible state with readDrawn and
 * requests a repaint only if it differs from the last one requested, and paint collects it again
 * for itself. The flag gestureOpen is shared by the drag, wheel and reset paths, so whichever
 * opened the gesture closes it.
 */
#include "modules/deess/ui/BandStrip.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ParameterIds.h"

#include <cmath>

namespace deess::ui
{
namespace
{
using Mode = qb::ui::model::AuditionUiModel::Mode;

constexpr float kBandAlpha = 0.18f, kBandAuditionAlpha = 0.32f;
constexpr float kOutlineAlpha = 0.6f, kOutlineAuditionAlpha = 0.95f;
constexpr float kOutlineThickness = 1.5f;
constexpr float kHandleWidth = 3.0f;
constexpr float kHandleAlpha = 0.85f;
constexpr float kSpectrumAlpha = 0.42f;
constexpr float kLabelHeight = 11.5f;
constexpr float kLabelWidth = 70.0f;
} // namespace

BandStrip::BandStrip (DeEssProcessor& p, const qb::ui::Theme& t, qb::ui::model::AuditionUiModel& a,
                      qb::ui::RefreshClock& clock)
    : qb::ui::RefreshClock::Client (clock)
    , processor (p)
    , theme (t)
    , listening (a)
    , lowParameter (p.parameterForControl (kBandLoHzId))
    , highParameter (p.parameterForControl (kBandHiHzId))
    , lowRead (p.rawParameterForControl (kBandLoHzId))
    , highRead (p.rawParameterForControl (kBandHiHzId))
{
    // An opaque component must cover its whole area; paint does so with its first fill.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setTooltip (qb::ui::withGestures ("Sibilance detection band: drag an edge to set it, the middle to move "
                                      "the band, scroll to widen or narrow it; hold the right button to "
                                      "hear what is removed.",
                                      {qb::ui::ControlGestures::Typing::none}));
    qb::ui::WheelGesture::watch();
    // Started last, when the parameters and reads used by a tick are in place.
    startRefresh (kRefreshHz);
}

BandStrip::~BandStrip()
{
    // A strip destroyed in mid-drag still closes its gesture, so the host is not left with a begin
    // that has no end.
    endGesture();
    stopRefresh();
}

band::Axis BandStrip::axis() const
{
    return {0.0f, static_cast<float> (getWidth()), band::axisTopHz (processor.preparedSampleRate())};
}

std::pair<juce::String, juce::String> BandStrip::edgeLabels (band::Band b)
{
    return {qb::ui::units::hertz (b.lowHz), qb::ui::units::hertz (b.highHz)};
}

band::Band BandStrip::currentBand() const
{
    // An edge whose read is not complete keeps the default from Band, independently of the other
    // edge.
    band::Band b;
    if (lowRead.isComplete())
        b.lowHz = static_cast<double> (lowRead());
    if (highRead.isComplete())
        b.highHz = static_cast<double> (highRead());
    return b;
}

void BandStrip::beginGestures()
{
    // A second begin does nothing, so a wheel step or reset during a drag cannot nest gestures on
    // the parameters.
    if (gestureOpen)
        return;
    // Both edges are opened even when one is dragged, because write sets both.
    for (auto* p : {lowParameter, highParameter})
        if (p != nullptr)
            p->beginChangeGesture();
    gestureOpen = true;
}

void BandStrip::endGestures()
{
    if (!gestureOpen)
        return;
    for (auto* p : {lowParameter, highParameter})
        if (p != nullptr)
            p->endChangeGesture();
    gestureOpen = false;
}

void BandStrip::endGesture()
{
    endGestures();
    // The rest of the press must not write outside a gesture.
    drag = band::DragMode::none;
}

void BandStrip::write (band::Band b)
{
    // The host takes normalised values, so Hz are converted through the parameter's own range,
    // which also limits them to what the parameter allows.
    if (lowParameter != nullptr)
        lowParameter->setValueNotifyingHost (lowParameter->convertTo0to1 (static_cast<float> (b.lowHz)));
    if (highParameter != nullptr)
        highParameter->setValueNotifyingHost (highParameter->convertTo0to1 (static_cast<float> (b.highHz)));
    repaint();
}

//==============================================================================
void BandStrip::resetToDefaults()
{
    // Remembers whether the gesture is opened here; if a drag already holds it open, it must stay
    // open until that drag ends.
    const auto ownGesture = !gestureOpen;
    beginGestures();
    band::Band defaults;
    if (lowParameter != nullptr)
        defaults.lowHz = qb::ui::ValueGesture::plainDefault (*lowParameter);
    if (highParameter != nullptr)
        defaults.highHz = qb::ui::ValueGesture::plainDefault (*highParameter);
    write (defaults);
    if (ownGesture)
        endGestures();
}

void BandStrip::mouseDown (const juce::MouseEvent& event)
{
    // Tested before anything is grabbed, so a reset click works anywhere on the strip, outside the
    // band too.
    if (qb::ui::ValueGesture::isResetClick (event))
    {
        // A reset; the press's drag does nothing (no gesture stays open).
        resetToDefaults();
        return;
    }
    const auto x = event.position.x;
    const auto grabbed = band::grabAt (axis(), currentBand(), x);
    if (grabbed == band::DragMode::none)
        return;

    // The right button (or Control) held on the band plays what the de-esser removes, and moves
    // nothing.
    if (!qb::ui::ValueGesture::isValuePress (event))
    {
        listening.request (Mode::momentary, audition::kRemovedSignal);
        repaint();
        return;
    }
    // The band and x at the press stay fixed for the whole drag. Each event starts from them
    // again, so rounding does not add up, and a band pushed against an end of the axis regains its
    // place when the pointer comes back.
    drag = grabbed;
    pressBand = currentBand();
    pressX = x;
    beginGestures();
    repaint();
}

void BandStrip::mouseDrag (const juce::MouseEvent& event)
{
    // After endGesture has let go in mid-press, the remaining drag events end here.
    if (drag == band::DragMode::none || !gestureOpen)
        return;
    write (band::dragged (axis(), drag, pressBand, pressX, event.position.x));
}

void BandStrip::mouseUp (const juce::MouseEvent& event)
{
    // A mouse-up's modifiers name the button that was released.
    if (event.mods.isRightButtonDown() || listening.mode == Mode::momentary)
    {
        // The test on the mode also ends an audition started with Control and the main button,
        // whose release does not name the right button.
        listening.cancel();
        repaint();
    }
    if (drag != band::DragMode::none)
        endGestures();
    drag = band::DragMode::none;
}

void BandStrip::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Only a wheel turn that starts on the strip widens the band; a scroll passing over it goes
    // on to the view that scrolls.
    if (!qb::ui::WheelGesture::takes (*this, event))
    {
        // The base class hands the event to the parent component.
        juce::Component::mouseWheelMove (event, wheel);
        return;
    }
    const auto amount = qb::ui::ValueGesture::wheelAmount (wheel);
    if (amount == 0.0f)
        return;
    // Its own gesture, unless a drag's gesture is open (that one stays open for the drag).
    const auto ownGesture = !gestureOpen;
    beginGestures();
    write (band::wheeled (axis().topHz, currentBand(), amount));
    if (ownGesture)
        endGestures();
}

std::vector<juce::Point<float>> BandStrip::grabPoints() const
{
    // Uses the same axis and band as mouseDown, so the points move with the parameters and the
    // strip's width.
    const auto a = axis();
    const auto b = currentBand();
    const auto y = (float) getHeight() * 0.5f;
    return {{a.xOf (b.lowHz), y}, {a.xOf (b.highHz), y}};
}

void BandStrip::mouseDoubleClick (const juce::MouseEvent& event)
{
    // JUCE sends it after the release of the second press, so no drag is open.
    if (qb::ui::ValueGesture::isMainButtonDoubleClick (event) && drag == band::DragMode::none)
        resetToDefaults();
}

//==============================================================================
void BandStrip::readDrawn (Drawn& out) const
{
    out.band = currentBand();
    out.axis = axis();
    out.auditionLook = listening.mode != Mode::off;
    // Cleared before the early return, so a stopped display compares as empty. The vector keeps
    // its capacity, which lets ticks and paints reuse it.
    out.spectrum.clear();
    // A host that calls no more leaves the last block's spectrum: silence shows none.
    if (!processor.spectrumReady.load (std::memory_order_relaxed) ||
        !qb::ui::isProcessingDisplayEnabled (*this) || refreshClock().audioStopped())
        return;

    // Each bin is loaded on its own without ordering, so the copy may mix two updates; it serves
    // the display only. The array takes its size from the processor's spectrum.
    std::array<float, std::tuple_size_v<decltype (processor.spectrum)>> bins{};
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = processor.spectrum[i].load (std::memory_order_relaxed);
    band::spectrumColumns (out.axis, out.band, bins.data(), processor.preparedSampleRate(), out.spectrum);
}

void BandStrip::refreshTick (double)
{
    readDrawn (scratch);
    if (scratch == shown)
        return;
    // The new state becomes the reference for the next tick, and the old one's storage is reused
    // as scratch.
    std::swap (scratch, shown);
    refreshClock().repaint (*this);
}

void BandStrip::resized()
{
    // Needed for a change of height alone: Drawn holds the axis width but no height, so the tick
    // would not notice it.
    repaint();
}

void BandStrip::paint (juce::Graphics& g)
{
    // Reads current values into scratch and leaves shown alone, so ticks go on comparing with the
    // state of their own last request.
    readDrawn (scratch);
    const auto& d = scratch;
    const auto h = static_cast<float> (getHeight());

    g.fillAll (theme.backgroundRaised);

    for (const auto& column : d.spectrum)
    {
        // The level acts twice, on the colour mix and on the opacity: level 255 gives accentDeep
        // at 0.42, level 51 (a = 0.2) mostly textDim at 0.084.
        const auto a = static_cast<float> (column.level) / 255.0f;
        g.setColour (theme.textDim.interpolatedWith (theme.accentDeep, a).withAlpha (kSpectrumAlpha * a));
        g.fillRect (juce::Rectangle<float> (column.x, 0.0f, column.width, h));
    }

    const auto low = d.axis.xOf (d.band.lowHz);
    const auto high = d.axis.xOf (d.band.highHz);
    const juce::Rectangle<float> bandArea (low, 0.0f, high - low, h);
    g.setColour (theme.accent.withAlpha (d.auditionLook ? kBandAuditionAlpha : kBandAlpha));
    g.fillRect (bandArea);
    g.setColour (theme.accent.withAlpha (d.auditionLook ? kOutlineAuditionAlpha : kOutlineAlpha));
    g.drawRect (bandArea, kOutlineThickness);

    g.setColour (theme.text.withAlpha (kHandleAlpha));
    // Each handle is centred on its edge, 1.5 px to either side.
    for (const auto x : {low, high})
        g.fillRect (juce::Rectangle<float> (x - kHandleWidth * 0.5f, 0.0f, kHandleWidth, h));

    g.setColour (theme.textDim);
    g.setFont (qb::ui::type::semiBoldAt (kLabelHeight));
    const auto [lowLabel, highLabel] = edgeLabels (d.band);
    // Both labels keep 2 px inside the band: the low text starts at low + 2, and the high text's
    // box ends at high - 72 + 70 = high - 2.
    g.drawText (lowLabel, juce::Rectangle<float> (low + 2.0f, 0.0f, kLabelWidth, h),
                juce::Justification::centredLeft, false);
    g.drawText (highLabel, juce::Rectangle<float> (high - 72.0f, 0.0f, kLabelWidth, h),
                juce::Justification::centredRight, false);

    // Drawn last so that the band's fill and the handles do not cover the frame.
    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);
}

} // namespace deess::ui
