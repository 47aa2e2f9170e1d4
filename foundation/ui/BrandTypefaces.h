#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qb::ui
{
/** The semi-bold brand typeface (Archivo SemiBold, symbols it lacks from DejaVu Sans), made once
    from the embedded font files and shared until JUCE shuts down. Thread-safe first call. */
juce::Typeface::Ptr brandTypefaceSemiBold();

/** The extra-bold brand typeface (Archivo ExtraBold, symbols from DejaVu Sans); as above. */
juce::Typeface::Ptr brandTypefaceExtraBold();

namespace type
{
/** The smallest font height of the kit. */
inline constexpr float kMinimumHeight = 9.5f;

/** A semi-bold brand font of the given height, never below 9.5 (not a number gives 9.5). */
juce::Font semiBoldAt (float height);

/** An extra-bold brand font of the given height, never below 9.5 (not a number gives 9.5). */
juce::Font extraBoldAt (float height);

/** The height semiBoldAt and extraBoldAt use for a requested height. */
float clampedHeight (float height) noexcept;
} // namespace type

} // namespace qb::ui
