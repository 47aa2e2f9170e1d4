/*
 * Edits a low and a high cut as two handles on one logarithmic axis from 20 Hz to 20 kHz. A press
 * picks the nearer handle, opens a host gesture and moves that handle to the pointer; drags update
 * it and the release closes the gesture. Wheel steps and resets are complete gestures of their own
 * and are refused while a drag is open. The parameters hold the only copy of the values: every
 * calculation and paint reads them back, and the attachments only write and report changes.
 * `dragging` is true exactly while a gesture is open, and `draggingHigh` says whose it is.
 */
#include "modules/delay/ui/ToneRange.h"

#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/SwallowedPress.h"
#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/delay/ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
// The natural logarithm of 1000, the ratio of kMaxHz to kMinHz; it must change with them.
constexpr float kLnThousand = 6.9077554f;
constexpr float kMinHz = 20.0f;
constexpr float kMaxHz = 20000.0f;
constexpr float kHandleTop = 4.0f, kHandleHeight = 16.0f;

float plainValueOf (const juce::RangedAudioParameter& p)
{
    // getValue() is normalised to 0..1, while all the arithmetic here is in Hz.
    return p.convertFrom0to1 (p.getValue());
}
} // namespace

ToneRange::ToneRange()
{
    setRepaintsOnMouseActivity (true);
    setTooltip (qb::ui::withGestures ("Low and high cut on every repeat: the end nearer the pointer moves.",
                                      {qb::ui::ControlGestures::Typing::none}));
    qb::ui::WheelGesture::watch();
}

ToneRange::~ToneRange()
{
    // A drag cut short by the panel going away still ends its host gesture.
    if (dragging)
        if (auto* a = activeAttachment())
            a->endGesture();
}

void ToneRange::bind (juce::RangedAudioParameter& lowCut, juce::RangedAudioParameter& highCut)
{
    low = &lowCut;
    high = &highCut;
    // The new value is ignored because paint() reads both parameters itself. `low` and `high` are
    // set before the initial updates below, so an onChange they trigger already finds both.
    const auto changed = [this] (float)
    {
        repaint();
        if (onChange)
            onChange();
    };
    lowAttachment = std::make_unique<juce::ParameterAttachment> (lowCut, changed, nullptr);
    highAttachment = std::make_unique<juce::ParameterAttachment> (highCut, changed, nullptr);
    lowAttachment->sendInitialUpdate();
    highAttachment->sendInitialUpdate();
}

float ToneRange::xForHz (float hz, float width) noexcept
{
    // The position is the logarithm of the distance from 20 Hz over that of the whole range: 200
    // Hz gives ln 10 / ln 1000, a third of the way along. Anything below 20 Hz goes to the left
    // end, which also keeps zero and negative values out of the logarithm.
    const auto p = hz < kMinHz ? 0.0f : std::log (std::min (hz, kMaxHz) / kMinHz) / kLnThousand;
    return kInset + (width - 2.0f * kInset) * p;
}

float ToneRange::hzForX (float x, float width) noexcept
{
    // `t` is the position in thousandths of the span between the insets. The middle, t = 500,
    // gives 20 × √1000, about 632 Hz.
    const auto t = (x - kInset) / (width - 2.0f * kInset) * 1000.0f;
    // Written as a negation so that a NaN, as from 0 / 0 when the span is zero, also ends at 20
    // Hz.
    if (!(t >= 0.0f))
        return kMinHz;
    return kMinHz * std::pow (1000.0f, std::min (t, 1000.0f) / 1000.0f);
}

float ToneRange::draggedValue (bool isHigh, float pointerHz, float lowHz, float highHz) noexcept
{
    // The moving cut stops at kMinRatio from the other one, which is never pushed along. The clamp
    // comes last, so at the ends of the range the limits win over the ratio.
    const auto v =
        isHigh ? std::max (lowHz * kMinRatio, pointerHz) : std::min (highHz / kMinRatio, pointerHz);
    return std::clamp (v, kMinHz, kMaxHz);
}

bool ToneRange::highIsNearer (float x) const
{
    const auto w = (float) getWidth();
    // On a tie, as when both handles stand at the same place, the low one is taken. Both
    // parameters must be bound; the callers check that first.
    return std::abs (x - xForHz (plainValueOf (*low), w)) > std::abs (x - xForHz (plainValueOf (*high), w));
}

void ToneRange::reset (bool isHigh)
{
    // The cut goes to its own default; the other one moves only when it would be nearer than
    // the ratio a drag keeps, so low never passes high.
    const auto value = qb::ui::ValueGesture::plainDefault (isHigh ? *high : *low);
    const auto other = isHigh ? std::min (plainValueOf (*low), value / kMinRatio)
                              : std::max (plainValueOf (*high), value * kMinRatio);
    auto& attachment = isHigh ? *highAttachment : *lowAttachment;
    auto& otherAttachment = isHigh ? *lowAttachment : *highAttachment;
    // The other cut is written first, and only if it has to move. With the high cut at 15 kHz, its
    // default at 8 kHz and the low cut at 10 kHz, writing the high cut first would leave it below
    // the low one for a moment.
    if (other != plainValueOf (isHigh ? *low : *high))
        otherAttachment.setValueAsCompleteGesture (std::clamp (other, kMinHz, kMaxHz));
    attachment.setValueAsCompleteGesture (value);
    repaint();
}

void ToneRange::mouseDown (const juce::MouseEvent& event)
{
    if (low == nullptr || high == nullptr || !hasSpan() || dragging ||
        !qb::ui::ValueGesture::isValuePress (event))
        return;
    const auto x = (float) event.x;
    if (qb::ui::ValueGesture::isResetClick (event))
    {
        // A reset; the press's drag does nothing (no gesture is open).
        reset (highIsNearer (x));
        return;
    }
    // The second press of a double click keeps the handle the first one took, which may have
    // jumped away from the pointer: the double click resets that one.
    if (qb::ui::SwallowedPress::clicksOf (event) < 2)
        draggingHigh = highIsNearer (x);
    dragging = true;
    activeAttachment()->beginGesture();
    // The press counts as the first drag step, so the handle jumps to the pointer without waiting
    // for a movement.
    mouseDrag (event);
}

void ToneRange::mouseDrag (const juce::MouseEvent& event)
{
    if (!dragging || !hasSpan())
        return;
    const auto f = hzForX ((float) event.x, (float) getWidth());
    // The other cut is read anew at each step, so the limit holds even if the host moves that cut
    // during the drag.
    activeAttachment()->setValueAsPartOfGesture (
        draggedValue (draggingHigh, f, plainValueOf (*low), plainValueOf (*high)));
}

void ToneRange::mouseUp (const juce::MouseEvent&)
{
    // A reset press or a refused one opened no gesture, so there is none to end.
    if (!dragging)
        return;
    dragging = false;
    activeAttachment()->endGesture();
    repaint();
}

void ToneRange::mouseDoubleClick (const juce::MouseEvent& event)
{
    // JUCE sends it after the release of the second press, so no drag is open.
    if (low == nullptr || high == nullptr || dragging ||
        !qb::ui::ValueGesture::isMainButtonDoubleClick (event))
        return;
    // `draggingHigh` still names the handle that the double click's presses took.
    reset (draggingHigh);
}

void ToneRange::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A wheel event not taken here goes to the base class, which passes it on to the parent.
    if (low == nullptr || high == nullptr || dragging || !hasSpan() ||
        !qb::ui::WheelGesture::takes (*this, event))
    {
        juce::Component::mouseWheelMove (event, wheel);
        return;
    }
    const auto isHigh = highIsNearer (event.position.x);
    auto& parameter = isHigh ? *high : *low;
    // A step of zero writes nothing, and the event is not passed on either.
    if (qb::ui::ValueGesture::wheelStep (wheel, parameter) == 0.0f)
        return;
    // The step is made on the normalised value and converted to Hz, so that draggedValue() can
    // apply the same limits as for a drag.
    const auto wanted = parameter.convertFrom0to1 (qb::ui::ValueGesture::wheeledValue (wheel, parameter));
    auto& attachment = isHigh ? *highAttachment : *lowAttachment;
    attachment.setValueAsCompleteGesture (
        draggedValue (isHigh, wanted, plainValueOf (*low), plainValueOf (*high)));
    repaint();
}

void ToneRange::paint (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    const auto w = (float) getWidth();

    g.setColour (p.track);
    g.fillRect (kInset, 11.0f, std::max (w - 2.0f * kInset, 0.0f), 2.0f);
    if (low == nullptr || high == nullptr)
        return;

    const auto active = isEnabled() && (isMouseOverOrDragging() || dragging);
    const auto alpha = active ? 0.4f : 0.3f;
    const auto handleWidth = active ? 5.0f : 4.0f;
    const auto xLow = xForHz (plainValueOf (*low), w);
    const auto xHigh = xForHz (plainValueOf (*high), w);
    // Host automation can set the low cut above the high one; taking the minimum and the absolute
    // difference keeps the bar's width from going negative.
    const auto left = std::min (xLow, xHigh);
    const auto span = std::abs (xHigh - xLow);

    g.setColour (p.accent.withAlpha (alpha));
    g.fillRect (left, 8.5f, span, 7.0f);
    g.setColour (p.accentMid);
    g.fillRect (left, 10.0f, span, 4.0f);
    g.setColour (p.text);
    for (const auto x : {xLow, xHigh})
        g.fillRoundedRectangle (x - handleWidth * 0.5f, kHandleTop, handleWidth, kHandleHeight, 1.0f);
}

std::vector<juce::Point<float>> ToneRange::grabPoints() const
{
    if (low == nullptr || high == nullptr)
        return {};
    const auto w = (float) getWidth();
    // The middle of the handles, 4 + 16 / 2 = 12, which is also the centre line of the track and
    // both bars in paint().
    const auto y = kHandleTop + kHandleHeight * 0.5f;
    return {{xForHz (plainValueOf (*low), w), y}, {xForHz (plainValueOf (*high), w), y}};
}

} // namespace qbdelay_m3::ui
