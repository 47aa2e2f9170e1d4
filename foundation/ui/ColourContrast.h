#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qb::ui::contrast
{
/** Two colours a display draws together for different meanings (a trace and the trace it is read
    against, an overlay and the shape it tints) must be told apart at a glance in every theme.
    Measured in CIELAB (D65, the colours taken as opaque sRGB): the pair is at least
    kMinDistance apart, and a pair that differs in little but lightness (less than kHueDistance
    apart in a* and b*, as in the Neutral theme, whose accent is a grey) needs kMinLightnessStep
    of lightness: a lighter grey on a grey reads as more of the same, not as something else. */
inline constexpr float kMinDistance = 25.0f;
inline constexpr float kHueDistance = 10.0f;
inline constexpr float kMinLightnessStep = 40.0f;

/** CIELAB coordinates of an opaque colour (its alpha is ignored). */
struct Lab
{
    float l = 0.0f, a = 0.0f, b = 0.0f;
};
Lab toLab (juce::Colour colour) noexcept;

/** The CIE76 distance of two colours (alpha ignored); about 2.3 is the least people notice. */
float distance (juce::Colour first, juce::Colour second) noexcept;

/** True when `first` and `second` can be told apart as the rule above says. */
bool distinguishable (juce::Colour first, juce::Colour second) noexcept;

/** `reference` with its lightness moved away from `signal` just far enough for the two to be
    distinguishable, toward black or white, whichever needs the smaller step (its alpha kept);
    `reference` itself when they already are. The display keeps its signal colour (the theme's
    accent) and gives way with the colour it is read against. */
juce::Colour apartFrom (juce::Colour reference, juce::Colour signal) noexcept;

} // namespace qb::ui::contrast
