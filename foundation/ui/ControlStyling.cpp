/*
 * Sets up the look of knobs and linear sliders in two steps, and feeds a detector's level to a
 * knob. The style functions choose the slider type, look-and-feel and value box; the colour
 * functions set only colours, so they can run again for another theme without rebuilding the
 * control. The detector level travels as a component property, which a look-and-feel can read
 * while it draws.
 */
#include "foundation/ui/ControlStyling.h"

#include "foundation/ui/InterfaceIds.h"

#include <cmath>

namespace qb::ui
{
namespace
{
void styleValueBox (juce::Slider& slider, juce::LookAndFeel& look)
{
    slider.setLookAndFeel (&look);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, kValueBoxWidth, kValueBoxHeight);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void applyValueBoxColours (juce::Slider& slider, const Theme& theme)
{
    slider.setColour (juce::Slider::textBoxTextColourId, theme.text);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, theme.surface);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}
} // namespace

void styleKnob (juce::Slider& knob, juce::LookAndFeel& look)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    styleValueBox (knob, look);
}

void styleLinearSlider (juce::Slider& slider, juce::LookAndFeel& look)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    styleValueBox (slider, look);
}

void applyKnobColours (juce::Slider& knob, const Theme& theme)
{
    applyValueBoxColours (knob, theme);
    knob.setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, theme.outline);
}

void setSliderTooltip (juce::Slider& slider, const juce::String& text, juce::Label* valueLabel)
{
    // Set on the slider first, because the text read back below may be longer than the one passed
    // in.
    slider.setTooltip (text);
    // A kit slider's tooltip adds its gestures to the text; its labels show the same.
    const auto shown = slider.getTooltip();
    // The value box is a child label that covers part of the slider, and JUCE takes a tooltip from
    // the component under the mouse, so the label needs its own copy.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setTooltip (shown);
    if (valueLabel != nullptr)
        valueLabel->setTooltip (shown);
}

void applyLinearSliderColours (juce::Slider& slider, const Theme& theme)
{
    applyValueBoxColours (slider, theme);
    slider.setColour (juce::Slider::trackColourId, theme.accent);
    slider.setColour (juce::Slider::backgroundColourId, theme.outline);
    slider.setColour (juce::Slider::thumbColourId, theme.text);
}

bool showDetectionLevel (juce::Slider& thresholdKnob, float detectorDb, bool displayEnabled)
{
    auto level = 0.0;
    if (displayEnabled)
    {
        // NaN would pass through std::clamp, so any non-finite level, +infinity included, becomes
        // the knob's minimum and shows 0. On a linear −60 to 0 knob, −15 gives 0.75, and +6 is
        // clamped to 0 and gives 1.
        const auto detector = static_cast<double> (detectorDb);
        const auto clamped = std::isfinite (detector) ? std::clamp (detector, thresholdKnob.getMinimum(),
                                                                    thresholdKnob.getMaximum())
                                                      : thresholdKnob.getMinimum();
        level = std::clamp (thresholdKnob.valueToProportionOfLength (clamped), 0.0, 1.0);
    }
    // Rounding through float makes differences too small for a float store the same number, for
    // which set returns false. The first call adds the property and so returns true even for level
    // 0.
    return thresholdKnob.getProperties().set (kDetectionLevelProperty,
                                              static_cast<double> (static_cast<float> (level)));
}

} // namespace qb::ui
