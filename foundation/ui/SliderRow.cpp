#include "foundation/ui/SliderRow.h"

#include "foundation/ui/BipolarSliderLookAndFeel.h"
#include "foundation/ui/RefusedTextNote.h"

namespace qb::ui
{
namespace
{
constexpr int kHeader = 22;
constexpr int kLabelWidth = 76;
constexpr int kWordsStrip = 14;
constexpr int kWordsInset = 2;
} // namespace

SliderRow::SliderRow (const Theme& t, juce::LookAndFeel& look, const juce::String& parameterId,
                      const juce::String& captionText, const juce::String& left, const juce::String& right)
    : ControlBlock (t, look, parameterId, captionText, left, right)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setEditable (false, true, false);
    valueLabel.onTextChange = [this] { applyTypedText(); };
    addAndMakeVisible (valueLabel);

    slider.onValueChange = [this] { showSliderText(); };
    // The value is typed in the label beside the slider (on its own double click).
    slider.typedElsewhere = ControlGestures::Typing::doubleClickOnValue;
    lookAndFeelChanged();
}

void SliderRow::bind (ControlBinding binding)
{
    ControlBlock::bind (binding);
    showSliderText();
}

void SliderRow::setAccent (juce::Colour colour)
{
    BipolarSliderLookAndFeel::setAccent (slider, colour);
    slider.repaint();
}

void SliderRow::applyTypedText()
{
    // Text that holds no value reads as the slider's own value (the binding's reading), and
    // nothing is written for it; the refusal is said beside the label it was typed into.
    const RefusedTextAnchor typedInto (valueLabel);
    if (const auto typed = slider.getValueFromText (valueLabel.getText()); typed != slider.getValue())
    {
        // Begin and end around the change, so the parameter records one whole gesture.
        const juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (typed, juce::sendNotificationSync);
    }
    // The canonical text of what was set, also when the value was clamped or did not change.
    showSliderText();
}

void SliderRow::showSliderText()
{
    valueLabel.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void SliderRow::lookAndFeelChanged()
{
    valueLabel.setColour (juce::Label::backgroundColourId, theme->surface);
    valueLabel.setColour (juce::Label::outlineColourId, theme->hairline);
    valueLabel.setColour (juce::Label::textColourId, theme->text);
    ControlBlock::lookAndFeelChanged();
}

void SliderRow::enablementChanged()
{
    valueLabel.setEnabled (isEnabled());
    ControlBlock::enablementChanged();
}

void SliderRow::paint (juce::Graphics& g)
{
    paintTexts (g, captionBox.toFloat(), juce::Justification::centredLeft);
}

void SliderRow::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop (std::min (area.getHeight(), kHeader));
    valueLabel.setBounds (header.removeFromRight (std::min (header.getWidth(), kLabelWidth)));
    captionBox = header;

    juce::Rectangle<int> strip;
    if (hasWords())
        strip = area.removeFromBottom (std::min (area.getHeight(), kWordsStrip));
    slider.setBounds (area);
    words = {slider.getX() + kWordsInset, strip.getY(), std::max (slider.getWidth() - 2 * kWordsInset, 0),
             strip.getHeight()};
}

} // namespace qb::ui
