/*
 * Derives the panel's colours from a theme and lets a widget find the palette that applies to it
 * by searching upward through its parents. makePalette copies the theme's colours and mixes the
 * others with moveToward.
 */
#include "modules/delay/ui/Palette.h"

#include "foundation/ui/BrandTypefaces.h"

namespace qbdelay_m3::ui
{
juce::Colour moveToward (juce::Colour a, juce::Colour b, float t)
{
    // Moving 0.2 toward 0.6 by 0.4 gives 0.36. Alpha is not mixed: the result is opaque even when
    // an input is translucent.
    const auto channel = [t] (float x, float y) { return x + (y - x) * t; };
    return juce::Colour::fromFloatRGBA (channel (a.getFloatRed(), b.getFloatRed()),
                                        channel (a.getFloatGreen(), b.getFloatGreen()),
                                        channel (a.getFloatBlue(), b.getFloatBlue()), 1.0f);
}

Palette makePalette (const qb::ui::Theme& theme)
{
    Palette p;
    p.background = theme.background;
    p.backgroundRaised = theme.backgroundRaised;
    p.surface = theme.surface;
    p.text = theme.text;
    p.textDim = theme.textDim;
    p.accent = theme.accent;
    p.accentDeep = theme.accentDeep;
    p.accentBright = theme.accentBright;
    p.outline = theme.outline;
    p.panel = theme.panel;
    p.edge = juce::Colours::white.withAlpha (0.086f);
    p.edgeStrong = juce::Colours::white.withAlpha (0.14f);
    p.track = moveToward (theme.panel, theme.outline, 0.4f);
    p.accentMid = moveToward (theme.accent, theme.accentBright, 0.5f);
    p.washMedium = moveToward (theme.backgroundRaised, theme.accent, 0.035f);
    p.washStrong = moveToward (theme.backgroundRaised, theme.accent, 0.07f);
    p.washLight = moveToward (theme.backgroundRaised, theme.accent, 0.02f);
    return p;
}

const Palette& paletteFor (const juce::Component& component)
{
    // The search starts at the component itself, so a provider gets its own palette, and the
    // nearest provider wins.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (auto* provider = dynamic_cast<const PaletteProvider*> (c))
            return provider->palette();

    // Being static, the fallback outlives the call and can be returned by reference.
    static const Palette fallback = makePalette (qb::ui::Theme::forId (qb::ui::ThemeId::verdant));
    return fallback;
}

juce::Font archivo (float height, bool bold)
{
    return juce::Font (bold ? qb::ui::brandTypefaceExtraBold() : qb::ui::brandTypefaceSemiBold())
        .withHeight (height);
}

} // namespace qbdelay_m3::ui
