/*
 * Builds palettes from a constant table and reads stored theme ids. The plain forId picks a row
 * and adds the colours all themes share; the muted overload starts from that result and replaces
 * only the four accents. It also sets the flag by which bandColour later desaturates band colours
 * with the same factor.
 */
#include "foundation/ui/Theme.h"

#include <algorithm>

namespace qb::ui
{
namespace
{
// The share of saturation kept: 0.8 becomes 0.44.
constexpr float kMutedSaturation = 0.55f;

// The rows of kPalettes fill these fields by position, and all have one type, so a changed order
// here would compile and silently swap colours.
struct Palette
{
    juce::uint32 background, backgroundRaised, surface, text, textDim, accent, accentDeep, accentBright,
        outline, panel;
};

// Index = ThemeId. accentSecondary equals accent in every palette; danger, white and hairline
// are the same everywhere.
constexpr std::array<Palette, 5> kPalettes{{
    {0xFF060807, 0xFF0A0D0C, 0xFF0F1311, 0xFFEAEFEC, 0xFF9CA6A1, 0xFF3DDC84, 0xFF2A9D63, 0xFF6AF0A6,
     0xFF545957, 0xFF151A18},
    {0xFF060708, 0xFF0A0C0E, 0xFF0E1214, 0xFFE9F1F4, 0xFF9AA7AC, 0xFF38BDF8, 0xFF278FC0, 0xFF6CD8FF,
     0xFF52595D, 0xFF15191D},
    {0xFF070609, 0xFF0B0A0E, 0xFF100E14, 0xFFEEEAF4, 0xFFA59EAC, 0xFFA78BFA, 0xFF7C5CD4, 0xFFC3B0FF,
     0xFF56515D, 0xFF17141C},
    {0xFF080706, 0xFF0D0B08, 0xFF12100B, 0xFFF3EEE6, 0xFFABA294, 0xFFFAAC27, 0xFFC48300, 0xFFFFC576,
     0xFF5A544B, 0xFF1A1713},
    {0xFF070707, 0xFF0B0B0C, 0xFF101012, 0xFFEDEDEE, 0xFFA2A2A5, 0xFFD8DADC, 0xFFA4A7AA, 0xFFF2F3F4,
     0xFF565658, 0xFF161619},
}};
} // namespace

ThemeId themeIdFromText (const juce::String& text)
{
    // Checked as text first: getIntValue reads "3abc" as 3 and wraps numbers beyond an int.
    const auto trimmed = text.trim();
    // Both tests are needed: "12" has only allowed digits but is too long, and "7" has the right
    // length but is no theme. " 3 " gives amber.
    if (trimmed.length() != 1 || !trimmed.containsOnly ("01234"))
        return kDefaultTheme;
    return static_cast<ThemeId> (trimmed.getIntValue());
}

Theme Theme::forId (ThemeId id)
{
    const auto index = static_cast<int> (id);
    // An id outside the table, such as 7, falls back to row 0, not to kDefaultTheme, which is row
    // 1.
    const auto& p = kPalettes[index >= 1 && index <= 4 ? static_cast<size_t> (index) : 0u];

    Theme t;
    t.background = juce::Colour (p.background);
    t.backgroundRaised = juce::Colour (p.backgroundRaised);
    t.surface = juce::Colour (p.surface);
    t.text = juce::Colour (p.text);
    t.textDim = juce::Colour (p.textDim);
    t.accent = juce::Colour (p.accent);
    t.accentDeep = juce::Colour (p.accentDeep);
    t.accentBright = juce::Colour (p.accentBright);
    t.outline = juce::Colour (p.outline);
    t.accentSecondary = juce::Colour (p.accent);
    t.danger = juce::Colour (0xFFFF6B6B);
    t.white = juce::Colour (0xFFFFFFFF);
    t.hairline = juce::Colour (0x16FFFFFF);
    t.panel = juce::Colour (p.panel);
    t.muted = false;
    return t;
}

Theme Theme::forId (ThemeId id, bool muted)
{
    auto t = forId (id);
    if (!muted)
        return t;

    t.muted = true;
    if (id == ThemeId::amber)
    {
        // Amber desaturated by the factor turns muddy; it has its own hand-picked accents.
        t.accent = juce::Colour (0xFFE4B474);
        // Copies the accent just replaced, so it must follow that assignment.
        t.accentSecondary = t.accent;
        t.accentDeep = juce::Colour (0xFFB28A54);
        t.accentBright = juce::Colour (0xFFEECA9C);
    }
    else
    {
        t.accent = t.accent.withMultipliedSaturation (kMutedSaturation);
        t.accentDeep = t.accentDeep.withMultipliedSaturation (kMutedSaturation);
        t.accentBright = t.accentBright.withMultipliedSaturation (kMutedSaturation);
        t.accentSecondary = t.accentSecondary.withMultipliedSaturation (kMutedSaturation);
    }
    return t;
}

juce::Colour Theme::bandColour (int index) const
{
    // The mask wraps over the eight colours: 10 gives entry 2, -3 gives entry 0.
    const auto colour = kBandColours[static_cast<size_t> (std::max (index, 0) & 7)];
    return muted ? colour.withMultipliedSaturation (kMutedSaturation) : colour;
}

} // namespace qb::ui
