/*
 * Finds an installed font file that maps a character and keeps the typeface made from it. slotFor
 * answers from its cache; on a miss it asks the candidate list for a file and passes it to load,
 * and a file that fails is marked unusable before the list is asked again. Slots are indices into
 * a vector that only grows, so a slot stays valid once handed out. Outside Linux and BSD the
 * candidate list is empty and every lookup gives -1.
 */
#include "foundation/ui/SystemFontFallback.h"

#if JUCE_LINUX || JUCE_BSD
#include <fontconfig/fontconfig.h>
#endif

#include <set>

namespace qb::ui
{
#if JUCE_LINUX || JUCE_BSD
/** Fontconfig's installed fonts in order of preference for one sans-serif weight. */
struct SystemFontFallback::Candidates
{
    // Owned by this struct. Stays null when fontconfig does not start or no pattern can be made,
    // and firstMapping then finds nothing.
    FcFontSet* sorted = nullptr;
    std::set<juce::String> unusable; // files that failed to load

    explicit Candidates (int fontWeight)
    {
        if (FcInit() != FcTrue)
            return;
        auto* pattern = FcPatternCreate();
        if (pattern == nullptr)
            return;
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcPatternAddInteger (pattern, FC_WEIGHT, fontWeight);
        FcPatternAddInteger (pattern, FC_SLANT, FC_SLANT_ROMAN);
        // FcFontSort expects a pattern that has been through both substitutions, so these two
        // calls must stay ahead of it.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;
        // Untrimmed: every installed font, so a character any of them maps is found.
        sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy (pattern);
    }

    ~Candidates()
    {
        if (sorted != nullptr)
            FcFontSetDestroy (sorted);
    }

    /** The first font file, in order of preference, that maps `c` and JUCE can draw from. */
    juce::File firstMapping (juce::juce_wchar c) const
    {
        if (sorted == nullptr)
            return {};
        for (int i = 0; i < sorted->nfont; ++i)
        {
            auto* font = sorted->fonts[i];
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet (font, FC_CHARSET, 0, &charset) != FcResultMatch ||
                FcCharSetHasChar (charset, static_cast<FcChar32> (c)) != FcTrue)
                continue;

            // JUCE 7 draws outlines only, and loads a font file's first face only.
            FcBool outline = FcFalse;
            if (FcPatternGetBool (font, FC_OUTLINE, 0, &outline) != FcResultMatch || outline != FcTrue)
                continue;
            FcBool colour = FcFalse;
            // A font that does not state FC_COLOR counts as uncoloured, whereas one that does not
            // state FC_OUTLINE was already passed over above.
            if (FcPatternGetBool (font, FC_COLOR, 0, &colour) == FcResultMatch && colour == FcTrue)
                continue;
            int index = 0;
            if (FcPatternGetInteger (font, FC_INDEX, 0, &index) == FcResultMatch && index != 0)
                continue;

            FcChar8* path = nullptr;
            if (FcPatternGetString (font, FC_FILE, 0, &path) != FcResultMatch || path == nullptr)
                continue;
            const auto file = juce::String::fromUTF8 (reinterpret_cast<const char*> (path));
            if (unusable.count (file) == 0)
                return juce::File (file);
        }
        return {};
    }
};
#else
struct SystemFontFallback::Candidates
{
    std::set<juce::String> unusable;
    explicit Candidates (int) {}
    juce::File firstMapping (juce::juce_wchar) const { return {}; }
};
#endif

SystemFontFallback::SystemFontFallback (int fontconfigWeight)
    : weight (fontconfigWeight)
{
}

SystemFontFallback::~SystemFontFallback() = default;

int SystemFontFallback::slotFor (juce::juce_wchar c)
{
    if (const auto known = slotByChar.find (c); known != slotByChar.end())
        return known->second;

    if (candidates == nullptr)
        candidates = std::make_unique<Candidates> (weight);

    int slot = -1;
    for (;;)
    {
        const auto file = candidates->firstMapping (c);
        if (file == juce::File())
            break;
        slot = load (file);
        if (slot >= 0)
            break;
        // firstMapping skips the paths in this set, which is what moves the search on. The path
        // stored here must be spelt as fontconfig gives it, or the same file would come back each
        // round.
        candidates->unusable.insert (file.getFullPathName());
    }
    // A -1 is remembered too, so a character without a font is searched for only once.
    slotByChar.emplace (c, slot);
    return slot;
}

int SystemFontFallback::load (const juce::File& file)
{
    for (size_t i = 0; i < loaded.size(); ++i)
        if (loaded[i].file == file)
            return static_cast<int> (i);
    // Checked after the search above, so files already loaded still serve new characters when all
    // 64 slots are taken. A new file is then refused, and slotFor moves on to the next candidate.
    if (loaded.size() >= static_cast<size_t> (kMaxSlots))
        return -1;

    // JUCE keeps its own copy of the data; a face FreeType cannot open comes back nameless.
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || data.isEmpty())
        return -1;
    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (typeface == nullptr || typeface->getName().isEmpty())
        return -1;
    loaded.push_back ({file, typeface});
    return static_cast<int> (loaded.size() - 1);
}

juce::Typeface& SystemFontFallback::typeface (int slot) const
{
    // The reference is to the typeface the Ptr holds, not to the vector's element, so it survives
    // later growth of the vector. The slot is not checked: callers must rule out -1 first.
    return *loaded[static_cast<size_t> (slot)].typeface;
}

juce::File SystemFontFallback::fileOf (int slot) const
{
    return loaded[static_cast<size_t> (slot)].file;
}

} // namespace qb::ui
