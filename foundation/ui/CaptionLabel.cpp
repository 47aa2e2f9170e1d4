/*
 * Draws a label's text as one upper-case line in the semi-bold brand font, working out its colour
 * afresh on each paint, so a changed colour or enablement shows at the next repaint.
 */
#include "foundation/ui/CaptionLabel.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"

namespace qb::ui
{
CaptionLabel::CaptionLabel (const juce::String& name, const juce::String& labelText)
    : juce::Label (name, labelText)
{
    setFont (type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    setBorderSize ({1, 0, 1, 0});
}

CaptionLabel::~CaptionLabel() = default;

juce::Colour CaptionLabel::captionColour() const
{
    // The label's own colour has to be asked for first, since the look-and-feel does not know of
    // colours set on a single component.
    auto& lf = getLookAndFeel();
    auto colour = isColourSpecified (juce::Label::textColourId) ? findColour (juce::Label::textColourId)
                  : lf.isColourSpecified (kCaptionColourId)     ? lf.findColour (kCaptionColourId)
                                                                : lf.findColour (juce::Label::textColourId);
    return isEnabled() ? colour : colour.withMultipliedAlpha (0.5f);
}

void CaptionLabel::paint (juce::Graphics& g)
{
    g.setColour (captionColour());
    g.setFont (getFont());
    // Captions narrow by at most 8 % to fit, unless the owner allows more for a tight box.
    const auto minimumScale = getMinimumHorizontalScale() > 0.0f ? getMinimumHorizontalScale() : 0.92f;
    // Only the drawn copy is upper-cased; getText still returns the text as it was set.
    g.drawFittedText (getText().toUpperCase(), getBorderSize().subtractedFrom (getLocalBounds()),
                      getJustificationType(), 1, minimumScale);
}

} // namespace qb::ui
