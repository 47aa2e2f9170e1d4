#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qb::ui::type
{
/** The bounds of `text` set on one line in `font` from the origin, trailing and leading spaces
    included: the one measuring helper of the kit (JUCE 7 has no static string-bounds call). */
juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text);

/** The width of stringBounds. */
float stringWidth (const juce::Font& font, const juce::String& text);

} // namespace qb::ui::type
