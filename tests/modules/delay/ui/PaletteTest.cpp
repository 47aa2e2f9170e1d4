// The Delay palette: derived from a theme, found through the nearest provider, else theme 0's.

#include "modules/delay/ui/Palette.h"
#include "modules/delay/ui/Segmented.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

namespace
{
using namespace qbdelay_m3::ui;
using qb::ui::Theme;
using qb::ui::ThemeId;

// Compares what makePalette builds with the theme it came from, then checks which palette a widget
// paints with. A widget with no provider above it falls back to the verdant theme's palette; once
// parented, it climbs past plain components to a PaletteProvider. The provider hands out a
// reference to its own member, so assigning a new palette to that member recolours the widget with
// no further call.
struct Provider : juce::Component, PaletteProvider
{
    Palette own = makePalette (Theme::forId (ThemeId::amber));
    const Palette& palette() const override { return own; }
};

/** Blends within one step of 8 bits. */
void expectMix (juce::Colour actual, juce::Colour a, juce::Colour b, float t)
{
    // The bytes promote to int, so a falling channel gives a negative difference: from 200 towards
    // 100 at 0.4 is 160.
    const auto channel = [t] (juce::uint8 x, juce::uint8 y) { return x + (y - x) * t; };
    EXPECT_NEAR (actual.getRed(), channel (a.getRed(), b.getRed()), 1.0f);
    EXPECT_NEAR (actual.getGreen(), channel (a.getGreen(), b.getGreen()), 1.0f);
    EXPECT_NEAR (actual.getBlue(), channel (a.getBlue(), b.getBlue()), 1.0f);
    EXPECT_EQ (actual.getAlpha(), 255);
}
} // namespace

TEST (DelayPalette, DerivesHairlinesTrackAccentAndWashesFromTheTheme)
{
    for (const auto id : {ThemeId::verdant, ThemeId::aqua, ThemeId::neutral})
    {
        const auto t = Theme::forId (id, id == ThemeId::neutral);
        const auto p = makePalette (t);
        EXPECT_EQ (p.background, t.background);
        EXPECT_EQ (p.panel, t.panel);
        EXPECT_EQ (p.edge, juce::Colours::white.withAlpha (0.086f));
        EXPECT_EQ (p.edgeStrong, juce::Colours::white.withAlpha (0.14f));
        expectMix (p.track, t.panel, t.outline, 0.4f);
        expectMix (p.accentMid, t.accent, t.accentBright, 0.5f);
        expectMix (p.washMedium, t.backgroundRaised, t.accent, 0.035f);
        expectMix (p.washStrong, t.backgroundRaised, t.accent, 0.07f);
        expectMix (p.washLight, t.backgroundRaised, t.accent, 0.02f);
    }
}

TEST (DelayPalette, AWidgetUsesTheNearestProviderElseThemeZero)
{
    Segmented loose{{"A", "B"}, {40, 40}, 12.0f};
    EXPECT_EQ (paletteFor (loose), makePalette (Theme::forId (ThemeId::verdant)));

    Provider outer;
    juce::Component middle;
    outer.addChildComponent (middle);
    middle.addChildComponent (loose);
    // Comparing addresses proves that the lookup returns the provider's own object rather than an
    // equal copy, and that the plain component in between does not stop it.
    EXPECT_EQ (&paletteFor (loose), &outer.own);

    // A re-tint in place shows on the widget's next paint.
    loose.setBounds (0, 0, 80, 24);
    const auto before = qb::test::paintComponent (loose);
    outer.own = makePalette (Theme::forId (ThemeId::violet));
    EXPECT_TRUE (qb::test::differ (before, qb::test::paintComponent (loose)));
}
