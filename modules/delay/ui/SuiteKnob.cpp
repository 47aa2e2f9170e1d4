#include "modules/delay/ui/SuiteKnob.h"

#include "foundation/ui/ControlBindings.h"
#include "foundation/ui/ValueGesture.h"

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

    // A press under way ends on the old parameter and its rest is ignored, so the new parameter
    // never hears the end of a gesture it did not begin.
    interruptPress();
    if (isMouseButtonDown())
        suppressDrag = true;
    parameter = &p;
    qb::ui::bindSlider (*this, attachment, &p, nullptr);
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

void SuiteKnob::valueMouseDown (const juce::MouseEvent& e)
{
    // A reset press (Option- or Command-click) sets the default as one complete gesture in the
    // suite slider; the drag that may follow is ignored.
    suppressDrag = qb::ui::ValueGesture::isResetClick (e) && resetsToDefault;
    qb::ui::SuiteSlider::valueMouseDown (e);
}

void SuiteKnob::valueMouseDrag (const juce::MouseEvent& e)
{
    if (!suppressDrag)
        qb::ui::SuiteSlider::valueMouseDrag (e);
}

void SuiteKnob::valueMouseUp (const juce::MouseEvent& e)
{
    suppressDrag = false;
    qb::ui::SuiteSlider::valueMouseUp (e);
}

void SuiteKnob::valueMouseDoubleClick (const juce::MouseEvent& e)
{
    suppressDrag = true;
    if (onDoubleClick)
        onDoubleClick();
    else
        qb::ui::SuiteSlider::valueMouseDoubleClick (e);
}

} // namespace qbdelay_m3::ui
