#pragma once

#include "foundation/ui/SystemFontFallback.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace qb::ui
{
/** A typeface made of two embedded font files and the installed fonts: every character the
    primary font maps is drawn from it (with its kerning), every other character that the symbol
    font maps is drawn from the symbol font, at the same height and on the same baseline. JUCE 7
    has no glyph fallback of its own, and the brand font lacks symbols the editors use
    (▾ ↶ ✓ ⚙ …). The few symbols neither font has (⤢) are drawn as outlines of their own.

    Other characters neither font maps (Japanese, emoji …) are drawn from the installed font
    fontconfig prefers among those that map them (SystemFontFallback); only a character no
    installed font maps goes to the primary font (its missing-glyph box). Widths come from the
    font that draws each glyph, so measured text is the drawn text.

    The font data must stay valid for the life of the typeface (embedded resources do). Text is
    drawn on the message thread; the fallback's lookups are locked all the same. */
class GlyphFallbackTypeface final : public juce::Typeface
{
public:
    /** `systemWeight` is the weight asked of the installed fonts, as fontconfig counts it
        (FC_WEIGHT_*: 180 semi-bold, 205 extra-bold). */
    GlyphFallbackTypeface (const juce::String& name, const juce::String& style, const void* primaryData,
                           size_t primarySize, const void* symbolData, size_t symbolSize, int systemWeight);
    ~GlyphFallbackTypeface() override;

    /** True when the primary font maps the character. */
    bool primaryHas (juce::juce_wchar c) const;
    /** True when the symbol font maps the character. */
    bool symbolsHave (juce::juce_wchar c) const;
    /** True when the character is one of the symbols drawn as an outline of this typeface. */
    static bool isDrawnSymbol (juce::juce_wchar c);
    /** The installed font file that draws the character, or none when the embedded fonts draw
        it or no installed font maps it. May ask fontconfig the first time for a character. */
    juce::File systemFontFor (juce::juce_wchar c);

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
        drawn,
        system
    };
    struct Origin
    {
        Source source = Source::primary;
        int slot = -1; ///< the system font's slot (Source::system only)
        bool operator== (const Origin& other) const { return source == other.source && slot == other.slot; }
    };

    Origin originOf (juce::juce_wchar c);
    static bool isCombiningMark (juce::juce_wchar c);
    void centreCombiningMarks (const juce::String& text, const juce::Array<int>& glyphs,
                               juce::Array<float>& xOffsets);
    juce::Typeface* systemTypefaceOf (int glyphNumber);

    juce::Typeface::Ptr primary;
    juce::Typeface::Ptr symbols;
    std::unique_ptr<Coverage> coverage;
    juce::CriticalSection systemLock;
    std::unique_ptr<SystemFontFallback> system;
};

} // namespace qb::ui
