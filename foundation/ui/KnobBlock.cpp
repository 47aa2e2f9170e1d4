#include "foundation/ui/KnobBlock.h"

namespace qb::ui
{
namespace
{
constexpr int kCaptionStrip = 18;
constexpr int kCaptionText = 16;
constexpr int kWordsStrip = 16;
constexpr int kValueBoxWidth = 84;
constexpr int kValueBoxHeight = 20;
constexpr int kBelowKnob = 26;
constexpr int kMinimumKnobWidth = 88;
} // namespace

KnobBlock::KnobBlock (const Theme& t, juce::LookAndFeel& look, const juce::String& parameterId,
                      const juce::String& captionText, const juce::String& left, const juce::String& right)
    : ControlBlock (t, look, parameterId, captionText, left, right)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, kValueBoxWidth, kValueBoxHeight);
    knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                              true);
}

void KnobBlock::paint (juce::Graphics& g)
{
    paintTexts (g,
                {0.0f, 0.0f, static_cast<float> (getWidth()),
                 static_cast<float> (std::min (getHeight(), kCaptionText))},
                juce::Justification::centred);
}

void KnobBlock::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (std::min (area.getHeight(), kCaptionStrip));
    juce::Rectangle<int> strip;
    if (hasWords())
        strip = area.removeFromBottom (std::min (area.getHeight(), kWordsStrip));

    const auto avail = std::min (area.getHeight() - kBelowKnob, area.getWidth());
    const auto size = maxKnobSize > 0 && maxKnobSize < avail ? maxKnobSize : avail;
    const auto knobWidth = std::max (size, kMinimumKnobWidth);
    const auto knobHeight = size + kBelowKnob;
    knob.setBounds (area.getX() + (area.getWidth() - knobWidth) / 2,
                    area.getY() + (area.getHeight() - knobHeight) / 2, knobWidth, knobHeight);

    if (!hasWords())
    {
        words = {};
        return;
    }
    const auto wordsWidth = std::min (std::max (size, 96) + 24, getWidth());
    words = {(getWidth() - wordsWidth) / 2, strip.getY(), wordsWidth, strip.getHeight()};
}

} // namespace qb::ui
