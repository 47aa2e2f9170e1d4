/*
 * Draws a panel's frame and its header row, where the title and the live text share one strip.
 * setHeaderRight stores the text and colour and invalidates that strip alone, so paint must keep
 * the live text inside headerStrip.
 */
#include "modules/image/ui/TitledPanel.h"

#include "foundation/ui/BrandTypefaces.h"

namespace qb::image::ui
{
TitledPanel::TitledPanel (const qb::ui::Theme& t, const juce::String& panelTitle)
    : theme (&t)
    , title (panelTitle)
{
    setOpaque (true);
}

TitledPanel::~TitledPanel() = default;

void TitledPanel::setHeaderRight (const juce::String& text, juce::Colour colour)
{
    // The default colour serves as the "use the theme" marker, so an explicit transparent black
    // cannot be told apart from it.
    const auto own = colour != juce::Colour();
    if (text == headerRight && own == hasHeaderColour && colour == headerColour)
        return;
    headerRight = text;
    hasHeaderColour = own;
    headerColour = colour;
    repaint (headerStrip());
}

juce::Colour TitledPanel::headerRightColour() const noexcept
{
    return hasHeaderColour ? headerColour : theme->accentBright;
}

juce::Rectangle<int> TitledPanel::headerStrip() const noexcept
{
    // A panel 30 px high leaves a strip of 10; at 20 or less it is empty and paint stops after the
    // frame.
    return {14, 10, std::max (getWidth() - 28, 0), std::min (std::max (getHeight() - 20, 0), 16)};
}

void TitledPanel::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The corners outside the rounded shape need filling too, since an opaque component must cover
    // all its pixels.
    g.fillAll (t.background);
    g.setColour (t.backgroundRaised);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (t.hairline);
    // The half-pixel inset centres the 1 px stroke on whole pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 10.0f, 1.0f);

    const auto strip = headerStrip().toFloat();
    if (strip.isEmpty())
        return;
    g.setColour (t.textDim);
    g.setFont (qb::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    g.drawText (title.toUpperCase(), strip, juce::Justification::centredLeft, true);

    if (headerRight.isNotEmpty())
    {
        g.setColour (headerRightColour());
        g.setFont (qb::ui::type::semiBoldAt (12.0f));
        g.drawText (headerRight, strip, juce::Justification::centredRight, true);
    }
}

} // namespace qb::image::ui
