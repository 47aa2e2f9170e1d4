/*
 * Lays out and paints a captioned rotary control, and keeps the single word of describe-current
 * mode in step with the slider. The slider's onValueChange leads to wordMaybeChanged, which
 * repaints only the words area when the word differs from currentWord. paint works the word out
 * again from the live value and does not read currentWord. resized sets the words rectangle that
 * painting and the partial repaints both use.
 */
#include "foundation/ui/KnobBlock.h"

#include "foundation/ui/BipolarSliderLookAndFeel.h"
#include "foundation/ui/BrandTypefaces.h"

namespace qb::ui
{
namespace
{
constexpr int kCaptionStrip = 18;
constexpr int kCaptionText = 16;
constexpr int kWordsStrip = 16;
constexpr int kValueBoxWidth = 84;
constexpr int kValueBoxHeight = 20;
// The 20 px value box plus 6 px to spare.
constexpr int kBelowKnob = 26;
constexpr int kMinimumKnobWidth = 88;
/** Share of the range around its centre that describe-current mode calls changeWord. */
constexpr double kNoChangeShare = 0.02;
} // namespace

KnobBlock::KnobBlock (const Theme& t, juce::LookAndFeel& look, const juce::String& parameterId,
                      const juce::String& captionText, const juce::String& left, const juce::String& right)
    : ControlBlock (t, look, parameterId, captionText, left, right)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, kValueBoxWidth, kValueBoxHeight);
    knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                              true);
    knob.onValueChange = [this] { wordMaybeChanged(); };
}

void KnobBlock::setAccent (juce::Colour colour)
{
    accent = colour;
    hasAccent = true;
    BipolarSliderLookAndFeel::setAccent (knob, colour);
    knob.repaint();
    repaint (words);
}

void KnobBlock::setBipolar (bool bipolar)
{
    knob.getProperties().set (BipolarSliderLookAndFeel::kBipolarProperty, bipolar);
    knob.repaint();
}

void KnobBlock::setDescribeCurrent (bool on)
{
    describeCurrent = on;
    // Primed here, so the next value change is compared with the word this switch puts on screen.
    currentWord = on ? wordForValue() : juce::String();
    repaint (words);
}

juce::String KnobBlock::wordForValue() const
{
    const auto low = knob.getMinimum();
    const auto high = knob.getMaximum();
    const auto mid = (low + high) / 2.0;
    const auto value = knob.getValue();
    // On a range of -12 to 12 the band is 0.02 × 24 = 0.48 either side of 0: 0.4 gives changeWord,
    // 0.6 the right word.
    if (std::abs (value - mid) <= kNoChangeShare * (high - low))
        return changeWord;
    return value > mid ? rightEndWord() : leftEndWord();
}

void KnobBlock::wordMaybeChanged()
{
    if (!describeCurrent)
        return;
    auto word = wordForValue();
    if (word == currentWord)
        return;
    currentWord = std::move (word);
    repaint (words);
}

void KnobBlock::paint (juce::Graphics& g)
{
    paintTexts (g,
                {0.0f, 0.0f, static_cast<float> (getWidth()),
                 static_cast<float> (std::min (getHeight(), kCaptionText))},
                juce::Justification::centred, !describeCurrent);
    if (!describeCurrent || words.isEmpty())
        return;

    const auto word = wordForValue();
    auto colour =
        word == changeWord ? theme->textDim.withMultipliedAlpha (0.6f) : (hasAccent ? accent : theme->accent);
    g.setColour (colour.withMultipliedAlpha (isEnabled() ? 1.0f : 0.45f));
    g.setFont (type::semiBoldAt (11.0f));
    g.drawText (word, words.toFloat(), juce::Justification::centred, true);
}

void KnobBlock::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (std::min (area.getHeight(), kCaptionStrip));
    juce::Rectangle<int> strip;
    if (hasWords())
        strip = area.removeFromBottom (std::min (area.getHeight(), kWordsStrip));

    // With words, a 120 × 150 block leaves 116 px between the strips, so avail is min (90, 120) =
    // 90 and the knob component is 90 × 116. An area height under 26 makes size negative, but
    // knobHeight then comes back to the area's height.
    const auto avail = std::min (area.getHeight() - kBelowKnob, area.getWidth());
    const auto size = maxKnobSize > 0 && maxKnobSize < avail ? maxKnobSize : avail;
    const auto knobWidth = std::max (size, kMinimumKnobWidth);
    const auto knobHeight = size + kBelowKnob;
    knob.setBounds (area.getX() + (area.getWidth() - knobWidth) / 2,
                    area.getY() + (area.getHeight() - knobHeight) / 2, knobWidth, knobHeight);

    if (!hasWords())
    {
        // An empty rectangle keeps paint from drawing a described word where no strip was
        // reserved.
        words = {};
        return;
    }
    const auto wordsWidth = std::min (std::max (size, 96) + 24, getWidth());
    words = {(getWidth() - wordsWidth) / 2, strip.getY(), wordsWidth, strip.getHeight()};
}

} // namespace qb::ui
