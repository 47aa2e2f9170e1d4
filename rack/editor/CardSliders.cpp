/*
 * Decides what a press, drag, release or double click on a card's slider does before the kit
 * slider sees it. A press with Command or Option runs the reset action, if one is set, and a flag
 * carries that choice through the rest of the press so the base class does not get a drag without
 * its start. The bar-shaped variant also sets its colours and takes its text and default from a
 * parameter.
 */
#include "rack/editor/CardSliders.h"

#include "foundation/ui/MacModifiers.h"

namespace qb::rack::ui
{
namespace
{
constexpr int kChipTextBoxWidth = 64;
constexpr int kChipTextBoxHeight = 14;
constexpr float kChipTrackAlpha = 0.3f;
constexpr float kChipCornerRadius = 3.0f;
} // namespace

CardSlider::~CardSlider() = default;

void CardSlider::valueMouseDown (const juce::MouseEvent& e)
{
    // SuiteSlider passes on no press of the right button or with Control.
    const auto keys = qb::ui::MacModifiers::from (e.mods);
    // Worked out afresh at each press that arrives, so a flag left over from an earlier press
    // cannot swallow this one.
    swallowPress = (keys.command || keys.option) && resetAction;
    if (swallowPress)
    {
        resetAction();
        return;
    }
    qb::ui::SuiteSlider::valueMouseDown (e);
}

void CardSlider::valueMouseDrag (const juce::MouseEvent& e)
{
    if (!swallowPress)
        qb::ui::SuiteSlider::valueMouseDrag (e);
}

void CardSlider::valueMouseUp (const juce::MouseEvent& e)
{
    if (swallowPress)
    {
        // Cleared at the release, which ends the swallowed press; the base class saw no press and
        // so must not see its release.
        swallowPress = false;
        return;
    }
    qb::ui::SuiteSlider::valueMouseUp (e);
}

//==============================================================================
GroupKnob::GroupKnob()
    : CardSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
}

GroupKnob::~GroupKnob() = default;

void GroupKnob::valueMouseDoubleClick (const juce::MouseEvent& e)
{
    if (resetAction)
        resetAction();
    else
        CardSlider::valueMouseDoubleClick (e);
}

//==============================================================================
ValueChip::ValueChip (const qb::ui::Theme& theme)
    : CardSlider (juce::Slider::LinearBar, juce::Slider::TextBoxAbove)
{
    // The false means not read-only, which is what lets the box open for typing.
    setTextBoxStyle (juce::Slider::TextBoxAbove, false, kChipTextBoxWidth, kChipTextBoxHeight);
    // The text box lies across the bar, so its background and outline are transparent to let the
    // fill show through.
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    applyTheme (theme);
}

ValueChip::~ValueChip() = default;

void ValueChip::valueMouseDoubleClick (const juce::MouseEvent&)
{
    // The value box across the chip opens for typing on its own double click.
}

void ValueChip::applyTheme (const qb::ui::Theme& theme)
{
    setColour (juce::Slider::backgroundColourId, theme.surface);
    setColour (juce::Slider::trackColourId, theme.accent.withAlpha (kChipTrackAlpha));
    setColour (juce::Slider::textBoxTextColourId, theme.text);
    repaint();
}

void ValueChip::bindTo (juce::RangedAudioParameter& parameter)
{
    // The parameter's own text, which carries its unit: what the module's editor and the host show.
    textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 (static_cast<float> (value)), 0); };

    // Stored in plain units, like the slider's value, not normalised.
    defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    resetsToDefault = true;
    // Replacing the text function does not redraw the text already shown, so it is rebuilt here.
    updateText();
}

void ValueChip::paint (juce::Graphics& g)
{
    // Drawn before the base class, so the bar and text land on top of the rounded surface.
    g.setColour (findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kChipCornerRadius);
    CardSlider::paint (g);
}

} // namespace qb::rack::ui
