/*
 * Draws a horizontal slider and turns mouse input into host gestures on one bound parameter. A
 * press opens a gesture, drags write into it and the release closes it, with the dragging flag
 * marking the time between. Resets and wheel turns go through writeAsGesture, which needs no open
 * gesture. The slider keeps no value of its own: paint reads the parameter, and the attachment's
 * callback asks for the repaint.
 */
#include "modules/delay/ui/AdvSlider.h"

#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"
#include "modules/delay/ui/Palette.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qbdelay_m3::ui
{
namespace
{
constexpr float kCentreSnap = 0.02f;
constexpr float kDimmedAlpha = 0.45f;
} // namespace

AdvSlider::AdvSlider (bool isCentred)
    : centred (isCentred)
{
    setRepaintsOnMouseActivity (true);
    qb::ui::WheelGesture::watch();
}

AdvSlider::~AdvSlider()
{
    // Destruction in the middle of a drag still closes the gesture, so the host does not see a
    // begin without its end.
    if (dragging && attachment != nullptr)
        attachment->endGesture();
}

void AdvSlider::bind (juce::RangedAudioParameter& p)
{
    if (dragging)
    {
        // Replacing the attachment now would send the closing endGesture to another parameter. A
        // second request during the same drag overwrites the first, so the last one wins.
        pendingParameter = &p;
        return;
    }
    parameter = &p;
    auto next = std::make_unique<juce::ParameterAttachment> (
        p,
        [this] (float)
        {
            repaint();
            if (onChange)
                onChange();
        },
        nullptr);
    attachment = std::move (next);
    // Runs the callback for the current value, so binding itself also repaints and calls onChange.
    attachment->sendInitialUpdate();
}

void AdvSlider::setInactive (bool shouldBeInactive)
{
    if (inactive == shouldBeInactive)
        return;
    inactive = shouldBeInactive;
    repaint();
}

float AdvSlider::proportionAt (float x, float width, bool isCentred) noexcept
{
    // Written as a negation so that a NaN width also returns 0.
    if (!(width > 0.0f))
        return 0.0f;
    auto p = std::clamp (x / width, 0.0f, 1.0f);
    // On a 200 px centred slider, x = 103 gives 0.515 and snaps to 0.5, while x = 105 gives 0.525
    // and stays.
    if (isCentred && std::abs (p - 0.5f) < kCentreSnap)
        p = 0.5f;
    return p;
}

void AdvSlider::writeAsGesture (float normalised)
{
    if (attachment == nullptr || parameter == nullptr)
        return;
    // The attachment takes values in the parameter's own range, hence the conversion from 0..1.
    attachment->setValueAsCompleteGesture (parameter->convertFrom0to1 (std::clamp (normalised, 0.0f, 1.0f)));
}

void AdvSlider::mouseDown (const juce::MouseEvent& event)
{
    if (attachment == nullptr || getWidth() <= 0 || !qb::ui::ValueGesture::isMainButtonPress (event))
        return;
    if (qb::ui::ValueGesture::isResetClick (event))
    {
        // A reset; the press's drag does nothing (no gesture is open).
        writeAsGesture (parameter->getDefaultValue());
        return;
    }
    // Set before the call to mouseDrag below, which ignores events while it is false; that call
    // makes the press itself jump to the pointer.
    dragging = true;
    attachment->beginGesture();
    mouseDrag (event);
}

void AdvSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (!dragging || parameter == nullptr || getWidth() <= 0)
        return;
    const auto p = proportionAt ((float) event.x, (float) getWidth(), centred);
    attachment->setValueAsPartOfGesture (parameter->convertFrom0to1 (p));
}

void AdvSlider::mouseUp (const juce::MouseEvent&)
{
    if (!dragging)
        return;
    // The order matters: the gesture ends on the old attachment, then the flag clears, and then
    // the waiting binding is applied. With the flag still set, bind would merely store the
    // parameter as pending again.
    attachment->endGesture();
    dragging = false;
    if (auto* next = std::exchange (pendingParameter, nullptr))
        bind (*next);
    repaint();
}

void AdvSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    // JUCE sends it after the release of the second press, so no drag is open.
    if (dragging || parameter == nullptr || !qb::ui::ValueGesture::isMainButtonDoubleClick (event))
        return;
    writeAsGesture (parameter->getDefaultValue());
}

void AdvSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (dragging || parameter == nullptr || !qb::ui::WheelGesture::takes (*this, event))
    {
        // The base class passes the event on to the parent, so a wheel turn not taken here can
        // still scroll a surrounding view.
        juce::Component::mouseWheelMove (event, wheel);
        return;
    }
    // A zero step opens no gesture, which spares the host an empty edit.
    if (qb::ui::ValueGesture::wheelStep (wheel, *parameter) != 0.0f)
        writeAsGesture (qb::ui::ValueGesture::wheeledValue (wheel, *parameter));
}

void AdvSlider::paint (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (inactive)
        g.beginTransparencyLayer (kDimmedAlpha);

    const auto active = isEnabled() && (isMouseOverOrDragging() || dragging);
    const auto handleWidth = active ? 5.0f : 4.0f;
    g.setColour (active ? p.track.interpolatedWith (p.text, 0.12f).withAlpha (1.0f) : p.track);
    g.fillRect (0.0f, h * 0.5f - 1.0f, w, 2.0f);

    if (parameter != nullptr)
    {
        const auto x = std::clamp (parameter->getValue(), 0.0f, 1.0f) * w;
        g.setColour (p.accentMid);
        if (centred)
        {
            // Minimum and absolute value cover both sides: at w = 200 a value of 0.25 fills from
            // 50 to 100, and 0.75 fills from 100 to 150.
            g.fillRect (std::min (w * 0.5f, x), h * 0.5f - 1.0f, std::abs (x - w * 0.5f), 2.0f);
            g.setColour (p.textDim);
            g.fillRect (w * 0.5f - 0.5f, h * 0.5f - 6.0f, 1.0f, 12.0f);
        }
        else
        {
            g.fillRect (0.0f, h * 0.5f - 1.0f, x, 2.0f);
        }
        g.setColour (p.text);
        g.fillRoundedRectangle (x - handleWidth * 0.5f, h * 0.5f - 7.0f, handleWidth, 14.0f, 1.0f);
    }

    if (inactive)
        g.endTransparencyLayer();
}

} // namespace qbdelay_m3::ui
