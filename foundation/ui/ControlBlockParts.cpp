#include "foundation/ui/ControlBlockParts.h"

#include "foundation/ui/BrandTypefaces.h"

namespace qb::ui::controls
{
float enabledAlpha (const juce::Component& block)
{
    return block.isEnabled() ? 1.0f : kDisabledAlpha;
}

void paintCaption (juce::Graphics& g, const Theme& theme, const juce::String& caption,
                   juce::Rectangle<float> area, juce::Justification justification, float alpha)
{
    g.setColour (theme.textDim.withMultipliedAlpha (alpha));
    g.setFont (type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    g.drawText (caption.toUpperCase(), area, justification, true);
}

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

} // namespace qb::ui::controls
