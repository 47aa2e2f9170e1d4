#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace qb::ui
{
/** A typeface made of two embedded font files: every character the primary font maps is drawn
    from it (with its kerning), every other character that the symbol font maps is drawn from
    the symbol font, at the same height and on the same baseline. JUCE 7 has no glyph fallback
    of its own, and the brand font lacks symbols the editors use (▾ ↶ ✓ ⚙ …). The few symbols
    neither font has (⤢) are drawn as outlines of their own.

    Other characters neither font maps go to the primary font (its missing-glyph box). The font data
    must stay valid for the life of the typeface (embedded resources do). Used from the message
    thread, like all text drawing of the kit. */
class GlyphFallbackTypeface final : public juce::Typeface
{
public:
    GlyphFallbackTypeface (const juce::String& name, const juce::String& style, const void* primaryData,
                           size_t primarySize, const void* symbolData, size_t symbolSize);
    ~GlyphFallbackTypeface() override;

    /** True when the primary font maps the character. */
    bool primaryHas (juce::juce_wchar c) const;
    /** True when the symbol font maps the character. */
    bool symbolsHave (juce::juce_wchar c) const;
    /** True when the character is one of the symbols drawn as an outline of this typeface. */
    static bool isDrawnSymbol (juce::juce_wchar c);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                            juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;

private:
    struct Coverage;
    enum class Source
    {
        primary,
        symbols,
        drawn
    };

    Source sourceOf (juce::juce_wchar c) const;

    juce::Typeface::Ptr primary;
    juce::Typeface::Ptr symbols;
    std::unique_ptr<Coverage> coverage;
};

} // namespace qb::ui
