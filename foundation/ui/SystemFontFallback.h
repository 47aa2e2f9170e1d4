#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace qb::ui
{
/** The installed fonts that draw characters the embedded fonts lack (Japanese, emoji …), found
    through fontconfig: its list of fonts in order of preference for a sans-serif face of one
    weight is read once; the first outline font in it that maps a character draws that character.
    Each font file is loaded once, when a character first needs it, and kept; the answer for each
    character is kept too, so drawing never asks fontconfig again. Colour-bitmap fonts and faces
    other than the first of a collection file are passed over (JUCE 7 draws neither).

    Used by the glyph-fallback typeface under its lock; not thread-safe on its own. */
class SystemFontFallback final
{
public:
    /** Weight as fontconfig counts it (FC_WEIGHT_*: 180 semi-bold, 205 extra-bold). */
    explicit SystemFontFallback (int fontconfigWeight);
    ~SystemFontFallback();

    /** The slot of the loaded font that draws `c` (0, 1 …), or -1 when no installed font can. */
    int slotFor (juce::juce_wchar c);

    /** The typeface loaded in `slot` (a value slotFor returned). */
    juce::Typeface& typeface (int slot) const;

    /** The file the font in `slot` was loaded from. */
    juce::File fileOf (int slot) const;

    /** The most fonts kept (glyph numbers carry the slot in a few bits). */
    static constexpr int kMaxSlots = 64;

private:
    struct Candidates;
    struct Loaded
    {
        juce::File file;
        juce::Typeface::Ptr typeface;
    };

    int load (const juce::File& file);

    const int weight;
    std::unique_ptr<Candidates> candidates; // made on the first lookup
    std::vector<Loaded> loaded;
    std::unordered_map<juce::juce_wchar, int> slotByChar;

    JUCE_DECLARE_NON_COPYABLE (SystemFontFallback)
};

} // namespace qb::ui
