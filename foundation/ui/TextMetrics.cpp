/*
 * Measures text by laying it out as one line of glyphs and taking the box around them.
 */
#include "foundation/ui/TextMetrics.h"

namespace qb::ui::type
{
juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The -1 means all glyphs from index 0 on; true counts whitespace.
    return glyphs.getBoundingBox (0, -1, true);
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
    return stringBounds (font, text).getWidth();
}

} // namespace qb::ui::type
