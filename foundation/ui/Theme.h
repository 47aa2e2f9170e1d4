#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qb::ui
{
/** The colour themes; display names are kThemeNames at the same index. The rack interface
    forward-declares this as `enum class ThemeId : int`, so it stays a scoped enumeration over int. */
enum class ThemeId : int
{
    verdant = 0,
    aqua = 1,
    violet = 2,
    amber = 3,
    neutral = 4,
};

/** The theme used wherever none has been chosen. */
inline constexpr ThemeId kDefaultTheme = ThemeId::aqua;

/** A theme id as a preference file stores it: a whole number 0 … 4, spaces around it allowed;
    anything else (empty, a fraction, trailing letters, out of range) is the default theme. */
ThemeId themeIdFromText (const juce::String& text);

/** A theme together with the muted-colours choice. */
struct ThemeChoice
{
    ThemeId id = kDefaultTheme;
    bool muted = false;

    bool operator== (const ThemeChoice&) const = default;
};

/** The display names of the themes in ThemeId order. */
inline const juce::StringArray kThemeNames{"Verdant", "Aqua", "Violet", "Amber", "Neutral"};

/** The colours given to bands by index (EQ and Attack bands); read through Theme::bandColour. */
inline const std::array<juce::Colour, 8> kBandColours{
    juce::Colour (0xFFFF5252), juce::Colour (0xFFFF9D33), juce::Colour (0xFFFFCC29),
    juce::Colour (0xFF4ADE68), juce::Colour (0xFF22D3EE), juce::Colour (0xFF3B9EFF),
    juce::Colour (0xFFA374FC), juce::Colour (0xFFF9548F),
};

/** The colours of the EQ's channel placements Left, Right, Mid and Side, in that order (Stereo
    bands use kCurveRestNeutral). */
inline const std::array<juce::Colour, 4> kPlacementColours{
    juce::Colour (0xFFFF9838),
    juce::Colour (0xFF29B6FF),
    juce::Colour (0xFF4DDB84),
    juce::Colour (0xFFF07AAB),
};

/** The neutral grey of the EQ's curve views at rest. */
inline const juce::Colour kCurveRestNeutral{0xFF7D848C};

/** The palette of one theme, shared by every editor. Editors own one by value; look-and-feels
    and painters keep a pointer to it and read it at paint time, so a re-tint overwrites the
    owner's object in place. Message thread only. */
struct Theme
{
    juce::Colour background;       ///< darkest window background tone
    juce::Colour backgroundRaised; ///< second, slightly lighter background tone
    juce::Colour surface;          ///< popup menus, tooltips and raised panels
    juce::Colour text;             ///< primary text
    juce::Colour textDim;          ///< captions, section headers, arrows, scrollbar thumbs
    juce::Colour accent;           ///< tracks, highlighted rows, switched-on toggles, value arcs
    juce::Colour accentDeep;       ///< darker accent tone
    juce::Colour accentBright;     ///< lighter accent tone
    juce::Colour outline;          ///< neutral mid grey
    juce::Colour accentSecondary;  ///< second accent slot (equal to accent, muted with it)
    juce::Colour danger;           ///< over and clip marks
    juce::Colour white;            ///< pure white
    juce::Colour hairline;         ///< faint white of one-pixel outlines
    juce::Colour panel;            ///< tinted fill of panels and plain buttons
    bool muted = false;            ///< the muted-colours variant

    /** The palette of `id`, not muted. Ids other than 1 to 4 give "Verdant". */
    static Theme forId (ThemeId id);

    /** The palette of `id`; when `muted`, with desaturated accents (fixed accents for "Amber"). */
    static Theme forId (ThemeId id, bool muted);

    /** The palette of a choice. */
    static Theme forChoice (ThemeChoice choice) { return forId (choice.id, choice.muted); }

    /** The colour of band `index` (negative counts as 0, then only the low three bits count),
        desaturated when the theme is muted. */
    juce::Colour bandColour (int index) const;

    bool operator== (const Theme&) const = default;
};

} // namespace qb::ui
