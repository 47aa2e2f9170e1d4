#include "foundation/ui/ControlBlockParts.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ControlBindings.h"

namespace qb::ui
{
namespace
{
/** Opacity of a disabled block's texts. */
constexpr float kDisabledAlpha = 0.45f;

/** Upper-cased, in textDim × `alpha`, semiBoldAt (10.5) with kerning 0.06, one line with an ellipsis. */
void paintCaption (juce::Graphics& g, const Theme& theme, const juce::String& caption,
                   juce::Rectangle<float> area, juce::Justification justification, float alpha)
{
    g.setColour (theme.textDim.withMultipliedAlpha (alpha));
    g.setFont (type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    g.drawText (caption.toUpperCase(), area, justification, true);
}

/** Left- and right-aligned, vertically centred, in textDim × 0.6 × `alpha`, semiBoldAt (10.5). */
void paintEndWords (juce::Graphics& g, const Theme& theme, const juce::String& left,
                    const juce::String& right, juce::Rectangle<float> area, float alpha)
{
    if (left.isEmpty() && right.isEmpty())
        return;
    g.setColour (theme.textDim.withMultipliedAlpha (0.6f).withMultipliedAlpha (alpha));
    g.setFont (type::semiBoldAt (10.5f));
    g.drawText (left, area, juce::Justification::centredLeft, true);
    g.drawText (right, area, juce::Justification::centredRight, true);
}
} // namespace

ControlBlock::ControlBlock (const Theme& t, juce::LookAndFeel& look, const juce::String& controlId,
                            const juce::String& captionText, const juce::String& left,
                            const juce::String& right)
    : theme (&t)
    , id (controlId)
    , caption (captionText)
    , leftWord (left)
    , rightWord (right)
{
    setLookAndFeel (&look);
    addAndMakeVisible (control);
}

ControlBlock::~ControlBlock()
{
    attachment.reset();
    setLookAndFeel (nullptr);
}

void ControlBlock::bind (ControlBinding binding)
{
    jassert (binding.parameter != nullptr);
    // The one rule: a double click on the slider, an Option-click and a Command-click reset to
    // the parameter's default; the value box types.
    bindSlider (control, attachment, binding.parameter, binding.undoManager);
}

void ControlBlock::interruptGesture()
{
    if (attachment != nullptr)
        attachment->interruptGesture();
}

void ControlBlock::lookAndFeelChanged()
{
    repaint();
}

void ControlBlock::enablementChanged()
{
    repaint();
}

void ControlBlock::paintTexts (juce::Graphics& g, juce::Rectangle<float> captionArea,
                               juce::Justification captionJustification, bool withEndWords)
{
    const auto alpha = isEnabled() ? 1.0f : kDisabledAlpha;
    paintCaption (g, *theme, caption, captionArea, captionJustification, alpha);
    if (withEndWords)
        paintEndWords (g, *theme, leftWord, rightWord, words.toFloat(), alpha);
}

} // namespace qb::ui
