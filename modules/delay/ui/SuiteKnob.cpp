#include "modules/delay/ui/SuiteKnob.h"

#include "foundation/ui/MacModifiers.h"

#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
constexpr int kDragPixels = 160;
constexpr double kVelocitySensitivity = 0.7;
constexpr int kVelocityThreshold = 1;
constexpr double kVelocityOffset = 0.09;
} // namespace

SuiteKnob::SuiteKnob()
    : qb::ui::SuiteSlider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setBufferedToImage (true);
    setMouseDragSensitivity (kDragPixels);
    setVelocityModeParameters (kVelocitySensitivity, kVelocityThreshold, kVelocityOffset, true,
                               juce::ModifierKeys::shiftModifier);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

SuiteKnob::~SuiteKnob()
{
    // The attachment ends an open gesture and stops listening while the slider still exists.
    attachment.reset();
}

void SuiteKnob::bind (juce::RangedAudioParameter& p)
{
    if (parameter == &p)
        return;

    attachment.reset();
    if (isMouseButtonDown())
        suppressDrag = true;
    parameter = &p;
    attachment = std::make_unique<qb::ui::ParameterSliderAttachment> (p, *this);
    defaultValue = p.convertFrom0to1 (p.getDefaultValue());
    // A double click and an Option-click reset too (the one rule of every value control).
    setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
    resetsToDefault = true;
}

double SuiteKnob::snapValue (double value, DragMode mode)
{
    if (mode == absoluteDrag && snapRadius > 0.0 && std::abs (value - snapTarget) < snapRadius)
        return snapTarget;
    return value;
}

void SuiteKnob::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    if (markProportion < 0.0f)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto s = std::min (bounds.getWidth(), bounds.getHeight());
    const auto rotary = getRotaryParameters();
    const auto a =
        rotary.startAngleRadians + (rotary.endAngleRadians - rotary.startAngleRadians) * markProportion;
    const auto c = bounds.getCentre();
    const auto at = [&] (float d)
    { return juce::Point<float> (c.x + d * std::sin (a), c.y - d * std::cos (a)); };
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawLine ({at (0.355f * s), at (0.45f * s)}, std::max (0.016f * s, 1.2f));
}

void SuiteKnob::mouseDown (const juce::MouseEvent& e)
{
    const auto keys = qb::ui::MacModifiers::from (e.mods);
    if (keys.option && !keys.command && !keys.control && !e.mods.isRightButtonDown())
    {
        // The slider's press resets to the double-click value; the drag that may follow is ignored.
        suppressDrag = true;
        juce::Slider::mouseDown (e);
        return;
    }
    if (keys.command && !keys.control && !e.mods.isRightButtonDown())
    {
        suppressDrag = resetsToDefault;
        if (resetsToDefault)
        {
            // One complete gesture around the change; the drag that may follow is ignored.
            const ScopedDragNotification gesture (*this);
            setValue (defaultValue, juce::sendNotificationSync);
            return;
        }
    }
    else
    {
        suppressDrag = false;
    }
    juce::Slider::mouseDown (e);
}

void SuiteKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (!suppressDrag)
        juce::Slider::mouseDrag (e);
}

void SuiteKnob::mouseUp (const juce::MouseEvent& e)
{
    suppressDrag = false;
    juce::Slider::mouseUp (e);
}

void SuiteKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    suppressDrag = true;
    if (onDoubleClick)
        onDoubleClick();
    else
        juce::Slider::mouseDoubleClick (e);
}

} // namespace qbdelay_m3::ui
