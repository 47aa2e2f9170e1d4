#include "foundation/ui/KnobBlock.h"

#include <cmath>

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
    : theme (&t)
    , id (parameterId)
    , caption (captionText)
    , leftWord (left)
    , rightWord (right)
{
    setLookAndFeel (&look);
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, kValueBoxWidth, kValueBoxHeight);
    knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                              true);
}

KnobBlock::~KnobBlock()
{
    attachment.reset();
    setLookAndFeel (nullptr);
}

void KnobBlock::bind (ControlBinding binding)
{
    attachment.reset();
    knob.resetsToDefault = false;
    jassert (binding.parameter != nullptr);
    if (binding.parameter == nullptr)
        return;

    auto& parameter = *binding.parameter;
    attachment = std::make_unique<ParameterSliderAttachment> (parameter, knob, binding.undoManager);
    knob.defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    knob.resetsToDefault = true;
}

void KnobBlock::interruptGesture()
{
    if (attachment != nullptr)
        attachment->interruptGesture();
}

void KnobBlock::lookAndFeelChanged()
{
    repaint();
}

void KnobBlock::enablementChanged()
{
    repaint();
}

void KnobBlock::paint (juce::Graphics& g)
{
    const auto alpha = controls::enabledAlpha (*this);
    const auto w = static_cast<float> (getWidth());
    controls::paintCaption (g, *theme, caption,
                            {0.0f, 0.0f, w, static_cast<float> (std::min (getHeight(), kCaptionText))},
                            juce::Justification::centred, alpha);
    controls::paintEndWords (g, *theme, leftWord, rightWord, words.toFloat(), alpha);
}

void KnobBlock::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (std::min (area.getHeight(), kCaptionStrip));
    juce::Rectangle<int> strip;
    if (leftWord.isNotEmpty() || rightWord.isNotEmpty())
        strip = area.removeFromBottom (std::min (area.getHeight(), kWordsStrip));

    const auto avail = std::min (area.getHeight() - kBelowKnob, area.getWidth());
    const auto size = maxKnobSize > 0 && maxKnobSize < avail ? maxKnobSize : avail;
    const auto knobWidth = std::max (size, kMinimumKnobWidth);
    const auto knobHeight = size + kBelowKnob;
    knob.setBounds (area.getX() + (area.getWidth() - knobWidth) / 2,
                    area.getY() + (area.getHeight() - knobHeight) / 2, knobWidth, knobHeight);

    if (leftWord.isEmpty() && rightWord.isEmpty())
    {
        words = {};
        return;
    }
    const auto wordsWidth = std::min (std::max (size, 96) + 24, getWidth());
    words = {(getWidth() - wordsWidth) / 2, strip.getY(), wordsWidth, strip.getHeight()};
}

} // namespace qb::ui
