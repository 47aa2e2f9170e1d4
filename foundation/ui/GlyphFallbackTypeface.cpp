/*
 * Splits a text into runs by the font that can draw each character, lays out every run with that
 * font, and tags the glyph numbers so that later drawing calls return to the same font. originOf
 * makes the choice, getGlyphPositions writes it into the high bits, and getOutlineForGlyph and
 * getEdgeTableForGlyph read those bits and strip them before passing the number on. What the two
 * embedded fonts cover is read from FreeType faces opened on the same data as the JUCE typefaces.
 * The installed-font lookup is shared state, and calls into it are made under systemLock.
 */
#include "foundation/ui/GlyphFallbackTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace qb::ui
{
namespace
{
// Glyph numbers handed out for symbol-font, drawn and installed-font glyphs carry these bits;
// JUCE's glyph numbers of a FreeType face are character codes (at most 0x10FFFF, 21 bits), so
// they never collide. An installed font's glyph carries its slot + 1 in bits 22 to 28.
constexpr int kSymbolGlyphBit = 0x40000000;
constexpr int kDrawnGlyphBit = 0x20000000;
constexpr int kSystemSlotShift = 22;
constexpr int kSystemSlotBits = 0x7F << kSystemSlotShift;
// The low 22 bits, 0x3FFFFF, which leave room for any Unicode character below the slot field.
constexpr int kCharacterBits = (1 << kSystemSlotShift) - 1;
constexpr int kSourceBits = kSymbolGlyphBit | kDrawnGlyphBit | kSystemSlotBits;
static_assert (SystemFontFallback::kMaxSlots < 0x7F, "the slot + 1 must fit its bits");

constexpr juce::juce_wchar kNorthEastSouthWestArrow = 0x2922; // ⤢

bool isSymbolGlyph (int glyphNumber)
{
    return (glyphNumber & kSymbolGlyphBit) != 0;
}
bool isDrawnGlyph (int glyphNumber)
{
    return (glyphNumber & kDrawnGlyphBit) != 0;
}
/** The installed font's slot a glyph number carries, or -1. */
int systemSlotOf (int glyphNumber)
{
    // The field holds slot + 1, so an empty field means no installed font and gives -1. Character
    // 0x3042 in slot 2 is numbered 0xC03042: the field reads 3, and the slot is 2 again.
    return ((glyphNumber & kSystemSlotBits) >> kSystemSlotShift) - 1;
}

/** Advance of a drawn symbol, in font-height units. */
constexpr float kDrawnAdvance = 0.72f;

/** The outline of a drawn symbol in font-height units (baseline at y = 0, up is negative). */
juce::Path drawnOutline (juce::juce_wchar c)
{
    juce::Path outline;
    // An empty path tells getOutlineForGlyph that there is nothing to draw.
    if (c != kNorthEastSouthWestArrow)
        return outline;

    // A diagonal shaft between two arrow heads, inside the cap height.
    const juce::Point<float> low{0.12f, -0.06f};
    const juce::Point<float> high{0.60f, -0.54f};
    juce::Path shaft;
    // The shaft stops short of both tips, running from (0.20, -0.14) to (0.52, -0.46), so its flat
    // ends lie inside the heads and do not blunt the points.
    shaft.startNewSubPath (low + juce::Point<float> (0.08f, -0.08f));
    shaft.lineTo (high + juce::Point<float> (-0.08f, 0.08f));
    // Stroking replaces what the destination path held, so it must come before the heads are
    // added.
    juce::PathStrokeType (0.07f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (outline, shaft);

    const auto head = [&] (juce::Point<float> tip, float dx, float dy)
    {
        // Dx, dy point back along the shaft; the head's sides are 0.2 long.
        outline.addTriangle (tip, tip + juce::Point<float> (dx * 0.2f, 0.0f),
                             tip + juce::Point<float> (0.0f, dy * 0.2f));
    };
    // With the tip at (0.60, -0.54), the other two corners fall at (0.40, -0.54) and (0.60,
    // -0.34).
    head (high, -1.0f, 1.0f);
    head (low, 1.0f, -1.0f);
    // The shaft overlaps both heads, and even-odd filling would leave those overlaps out.
    outline.setUsingNonZeroWinding (true);
    return outline;
}
} // namespace

/** Character maps of both fonts, read through FreeType (JUCE's own face wrapper is private). */
struct GlyphFallbackTypeface::Coverage
{
    FT_Library library = nullptr;
    FT_Face primaryFace = nullptr;
    FT_Face symbolFace = nullptr;

    Coverage (const void* primaryData, size_t primarySize, const void* symbolData, size_t symbolSize)
    {
        // After a failure both faces stay null, so maps answers false for each character and
        // originOf goes on to the drawn symbols and installed fonts.
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }
        primaryFace = open (primaryData, primarySize);
        symbolFace = open (symbolData, symbolSize);
    }

    ~Coverage()
    {
        // Faces belong to the library, so they are closed before it.
        if (primaryFace != nullptr)
            FT_Done_Face (primaryFace);
        if (symbolFace != nullptr)
            FT_Done_Face (symbolFace);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FT_Face open (const void* data, size_t size) const
    {
        FT_Face face = nullptr;
        // FreeType reads the memory in place and makes no copy, so the data must outlive the face.
        if (library == nullptr || data == nullptr || size == 0 ||
            FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (size), 0,
                                &face) != 0)
            return nullptr;
        return face;
    }

    static bool maps (FT_Face face, juce::juce_wchar c)
    {
        // FreeType returns index 0 for a character the face does not map. A face that failed to
        // open maps nothing.
        return face != nullptr && FT_Get_Char_Index (face, static_cast<FT_ULong> (c)) != 0;
    }

    JUCE_DECLARE_NON_COPYABLE (Coverage)
};

GlyphFallbackTypeface::GlyphFallbackTypeface (const juce::String& typefaceName,
                                              const juce::String& typefaceStyle, const void* primaryData,
                                              size_t primarySize, const void* symbolData, size_t symbolSize,
                                              int systemWeight)
    : juce::Typeface (typefaceName, typefaceStyle)
    , primary (juce::Typeface::createSystemTypefaceFor (primaryData, primarySize))
    , symbols (juce::Typeface::createSystemTypefaceFor (symbolData, symbolSize))
    , coverage (std::make_unique<Coverage> (primaryData, primarySize, symbolData, symbolSize))
    , system (std::make_unique<SystemFontFallback> (systemWeight))
{
}

// Defined here because deleting the Coverage needs its full type, which the header only declares.
GlyphFallbackTypeface::~GlyphFallbackTypeface() = default;

bool GlyphFallbackTypeface::primaryHas (juce::juce_wchar c) const
{
    return Coverage::maps (coverage->primaryFace, c);
}

bool GlyphFallbackTypeface::symbolsHave (juce::juce_wchar c) const
{
    return Coverage::maps (coverage->symbolFace, c);
}

bool GlyphFallbackTypeface::isCombiningMark (juce::juce_wchar c)
{
    // The Unicode blocks of general combining marks. Marks outside them, such as Hebrew points,
    // keep the position their font gives them.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool GlyphFallbackTypeface::isDrawnSymbol (juce::juce_wchar c)
{
    return c == kNorthEastSouthWestArrow;
}

juce::File GlyphFallbackTypeface::systemFontFor (juce::juce_wchar c)
{
    const auto origin = originOf (c);
    if (origin.source != Source::system)
        return {};
    const juce::ScopedLock lock (systemLock);
    return system->fileOf (origin.slot);
}

// The first source that matches wins, and the embedded fonts and drawn symbols are tried before
// the lock is taken and the installed fonts are searched.
GlyphFallbackTypeface::Origin GlyphFallbackTypeface::originOf (juce::juce_wchar c)
{
    // Control characters and spaces always stay with the primary font.
    if (c <= 0x20 || primaryHas (c))
        return {Source::primary};
    if (symbolsHave (c))
        return {Source::symbols};
    if (isDrawnSymbol (c))
        return {Source::drawn};
    // A larger value would spill into the slot bits and be decoded as another font's glyph.
    if (c > kCharacterBits)
        return {Source::primary};

    const juce::ScopedLock lock (systemLock);
    const auto slot = system->slotFor (c);
    return slot < 0 ? Origin{Source::primary} : Origin{Source::system, slot};
}

// Callers test the drawn and symbol bits first, so null here leaves only the primary font.
juce::Typeface* GlyphFallbackTypeface::systemTypefaceOf (int glyphNumber)
{
    const auto slot = systemSlotOf (glyphNumber);
    if (slot < 0)
        return nullptr;
    const juce::ScopedLock lock (systemLock);
    return &system->typeface (slot);
}

// Line metrics come from the primary font alone, so a fallback glyph does not change the height of
// a line.
float GlyphFallbackTypeface::getAscent() const
{
    return primary->getAscent();
}

float GlyphFallbackTypeface::getDescent() const
{
    return primary->getDescent();
}

float GlyphFallbackTypeface::getHeightToPointsFactor() const
{
    return primary->getHeightToPointsFactor();
}

float GlyphFallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The offsets start with 0, so an empty text measures 0. Centring marks never moves the last
    // offset, so it leaves the width alone.
    return offsets.getLast();
}

void GlyphFallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                               juce::Array<float>& xOffsets)
{
    // Offsets hold one entry more than glyphs: entry i is where glyph i starts, and the last is
    // the end of the text. Both arrays must arrive empty, since this method appends while
    // centreCombiningMarks indexes from 0.
    xOffsets.add (0.0f);
    float x = 0.0f;

    // Runs of characters from one font, so each font keeps its kerning inside a run.
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        const auto origin = originOf (*p);
        if (origin.source == Source::drawn)
        {
            // Drawn symbols have no font to lay them out, so each is placed alone. The arrow
            // 0x2922 becomes 0x20002922, and at x = 1.0 the next glyph starts at 1.72.
            glyphs.add (static_cast<int> (*p) | kDrawnGlyphBit);
            x += kDrawnAdvance;
            xOffsets.add (x);
            ++p;
            continue;
        }

        const auto start = p;
        // Two installed fonts differ by slot, so a change of slot ends the run as a change of
        // source does.
        while (!p.isEmpty() && originOf (*p) == origin)
            ++p;

        juce::Typeface* face = primary.get();
        int sourceBits = 0;
        if (origin.source == Source::symbols)
        {
            face = symbols.get();
            sourceBits = kSymbolGlyphBit;
        }
        else if (origin.source == Source::system)
        {
            const juce::ScopedLock lock (systemLock);
            face = &system->typeface (origin.slot);
            sourceBits = (origin.slot + 1) << kSystemSlotShift;
        }

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face->getGlyphPositions (juce::String (start, p), runGlyphs, runOffsets);

        // Run offsets count from the run's own start. With x = 2.0 and run offsets 0, 0.5, 1.1,
        // the text gains 2.5 and 3.1, and the next run starts at 3.1.
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs[i] | sourceBits);
            xOffsets.add (x + runOffsets[i + 1]);
        }
        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    }

    // Done after all runs, because a mark and its letter may come from different fonts.
    centreCombiningMarks (text, glyphs, xOffsets);
}

void GlyphFallbackTypeface::centreCombiningMarks (const juce::String& text, const juce::Array<int>& glyphs,
                                                  juce::Array<float>& xOffsets)
{
    // Without mark positioning (JUCE 7 has no shaping) a zero-width accent sits where its font
    // put it relative to the pen, often past the letter it belongs to; centre its ink over that
    // letter instead, so it is drawn on it and inside the measured width.
    auto p = text.getCharPointer();
    // Glyph i is paired with character i, which relies on each character giving one glyph.
    for (int i = 0; i < glyphs.size() && !p.isEmpty(); ++i, ++p)
    {
        // A mark at the start has no letter to sit on, and one with an advance of its own already
        // has its place.
        if (i == 0 || !isCombiningMark (*p) || xOffsets[i + 1] != xOffsets[i])
            continue;
        juce::Path mark;
        if (!getOutlineForGlyph (glyphs[i], mark) || mark.isEmpty())
            continue;
        // For a letter from 1.0 to 1.6 the centre is 1.3. A mark whose ink is centred at -0.1 is
        // moved to 1.4, which puts the ink at 1.3. An ink centre of -0.5 would ask for 1.8 and is
        // held at 1.6.
        const auto baseCentre = (xOffsets[i - 1] + xOffsets[i]) * 0.5f;
        const auto x =
            juce::jlimit (xOffsets[i - 1], xOffsets[i], baseCentre - mark.getBounds().getCentreX());
        xOffsets.set (i, x);
    }
}

bool GlyphFallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (isDrawnGlyph (glyphNumber))
    {
        // Clearing the source bits gives back the character that getGlyphPositions tagged.
        path = drawnOutline (static_cast<juce::juce_wchar> (glyphNumber & ~kSourceBits));
        return !path.isEmpty();
    }
    if (isSymbolGlyph (glyphNumber))
        return symbols->getOutlineForGlyph (glyphNumber & ~kSymbolGlyphBit, path);
    if (auto* face = systemTypefaceOf (glyphNumber))
        return face->getOutlineForGlyph (glyphNumber & kCharacterBits, path);
    // No source bit is set, so the number is the primary font's own and passes unchanged.
    return primary->getOutlineForGlyph (glyphNumber, path);
}

// Decodes in the same order as getOutlineForGlyph; the two must agree, or a glyph would be filled
// from one font and outlined from another.
juce::EdgeTable* GlyphFallbackTypeface::getEdgeTableForGlyph (int glyphNumber,
                                                              const juce::AffineTransform& transform,
                                                              float fontHeight)
{
    if (isDrawnGlyph (glyphNumber))
        return juce::Typeface::getEdgeTableForGlyph (glyphNumber, transform, fontHeight); // via the outline
    if (isSymbolGlyph (glyphNumber))
        return symbols->getEdgeTableForGlyph (glyphNumber & ~kSymbolGlyphBit, transform, fontHeight);
    if (auto* face = systemTypefaceOf (glyphNumber))
        return face->getEdgeTableForGlyph (glyphNumber & kCharacterBits, transform, fontHeight);
    return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

} // namespace qb::ui
