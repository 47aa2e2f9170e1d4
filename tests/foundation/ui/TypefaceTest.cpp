#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/GlyphFallbackTypeface.h"
#include "foundation/ui/PopupMenuCompat.h"
#include "foundation/ui/TextMetrics.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace qb::ui;

TEST (BrandFonts, HeightsNeverFallBelowNineAndAHalfAndNotANumberGivesTheFloor)
{
    struct Row
    {
        const char* label;
        float requested;
        float expected;
    };
    const Row rows[] = {
        {"below the floor", 8.0f, 9.5f}, {"at the floor", 9.5f, 9.5f},
        {"above", 14.0f, 14.0f},         {"zero", 0.0f, 9.5f},
        {"negative", -3.0f, 9.5f},       {"not a number", std::numeric_limits<float>::quiet_NaN(), 9.5f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_FLOAT_EQ (type::semiBoldAt (row.requested).getHeight(), row.expected);
        EXPECT_FLOAT_EQ (type::extraBoldAt (row.requested).getHeight(), row.expected);
    }
}

TEST (BrandFonts, BothWeightsAreTheEmbeddedArchivoFacesSharedByEveryCaller)
{
    EXPECT_EQ (brandTypefaceSemiBold().get(), brandTypefaceSemiBold().get());
    EXPECT_EQ (brandTypefaceExtraBold().get(), brandTypefaceExtraBold().get());
    EXPECT_NE (brandTypefaceSemiBold().get(), brandTypefaceExtraBold().get());
    EXPECT_EQ (brandTypefaceSemiBold()->getName(), "Archivo");
    EXPECT_EQ (type::semiBoldAt (12.0f).getTypefacePtr().get(), brandTypefaceSemiBold().get());
    EXPECT_EQ (type::extraBoldAt (12.0f).getTypefacePtr().get(), brandTypefaceExtraBold().get());

    // The extra-bold weight sets the same word wider than the semi-bold one.
    EXPECT_GT (type::stringWidth (type::extraBoldAt (20.0f), "QUILLBROOK"),
               type::stringWidth (type::semiBoldAt (20.0f), "QUILLBROOK"));
}

TEST (BrandFonts, SymbolsArchivoLacksComeFromTheSymbolFontAndItsOwnGlyphsStayArchivo)
{
    auto* face = dynamic_cast<GlyphFallbackTypeface*> (brandTypefaceSemiBold().get());
    ASSERT_NE (face, nullptr);

    // What the brand font has (per its character map) stays with it.
    for (auto c : juce::String (
             juce::CharPointer_UTF8 ("A\xe2\x88\x9e\xe2\x88\x92\xc2\xb7\xc3\x97\xc2\xb1\xe2\x80\xb9\xe2\x80"
                                     "\xba\xe2\x80\xa2\xc2\xb0\xc2\xb5\xe2\x80\x93\xe2\x80\x94\xe2\x80\xa6")))
        EXPECT_TRUE (face->primaryHas (c)) << static_cast<int> (c);

    // ▾ ▴ ↶ ↷ ◉ ✕ ⚙ ✓: missing from Archivo, present in the symbol font; ⤢ is in neither and
    // is drawn by the typeface itself.
    const juce::juce_wchar symbols[] = {0x25BE, 0x25B4, 0x21B6, 0x21B7, 0x25C9, 0x2715, 0x2699, 0x2713};
    for (auto c : symbols)
    {
        SCOPED_TRACE (static_cast<int> (c));
        EXPECT_FALSE (face->primaryHas (c));
        EXPECT_TRUE (face->symbolsHave (c));
    }
    EXPECT_FALSE (face->primaryHas (0x2922));
    EXPECT_FALSE (face->symbolsHave (0x2922));
    EXPECT_TRUE (GlyphFallbackTypeface::isDrawnSymbol (0x2922));

    // A symbol draws its real shape, not the brand font's missing-glyph box: two different
    // symbols must give different pixels, and each must give some.
    const auto font = type::semiBoldAt (24.0f);
    const auto draw = [&] (juce::juce_wchar c)
    {
        return qb::test::paintInto (40, 40,
                                    [&] (juce::Graphics& g)
                                    {
                                        g.setColour (juce::Colours::white);
                                        g.setFont (font);
                                        g.drawSingleLineText (juce::String::charToString (c), 6, 30);
                                    });
    };
    const auto check = draw (0x2713);
    const auto cross = draw (0x2715);
    const auto expand = draw (0x2922);
    const auto missing = draw (0xE000); // private use: the brand font's missing-glyph box
    for (const auto* image : {&check, &cross, &expand})
    {
        EXPECT_GT (qb::test::countInked (*image, image->getBounds()), 20);
        EXPECT_TRUE (qb::test::differ (*image, missing));
    }
    EXPECT_TRUE (qb::test::differ (check, cross));
    EXPECT_GT (type::stringWidth (font, juce::String::charToString (0x2713)), 0.0f);

    // Mixed text keeps the widths of its parts (the runs are measured by their own font).
    const auto mixed = juce::String ("Ok ") + juce::String::charToString (0x2713);
    EXPECT_NEAR (font.getStringWidthFloat (mixed),
                 font.getStringWidthFloat ("Ok ") +
                     font.getStringWidthFloat (juce::String::charToString (0x2713)),
                 0.01f);
}

namespace
{
/** A glyph's own outline drawn alone at a fixed spot, so glyphs of different places compare. */
juce::Image drawGlyphAlone (const juce::PositionedGlyph& glyph)
{
    juce::Path outline;
    glyph.createPath (outline);
    return qb::test::paintInto (64, 44,
                                [&] (juce::Graphics& g)
                                {
                                    g.setColour (juce::Colours::white);
                                    g.fillPath (outline,
                                                juce::AffineTransform::translation (
                                                    6.0f - glyph.getLeft(), 32.0f - glyph.getBaselineY()));
                                });
}

/** The left and right edges of the ink in an image (x), or an empty range when blank. */
juce::Range<int> inkedColumns (const juce::Image& image)
{
    int left = image.getWidth(), right = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        if (qb::test::countInked (image, {x, 0, 1, image.getHeight()}, 40) > 0)
        {
            left = std::min (left, x);
            right = x + 1;
        }
    return left < right ? juce::Range<int> (left, right) : juce::Range<int>();
}
} // namespace

// Names typed in scripts the brand font lacks: every glyph is drawn from a font that has it
// (the embedded symbol font or an installed one: scripts/setup.sh installs one for Japanese and
// one for emoji), never as the brand font's missing-glyph box, in both weights; and the measured
// width is the drawn one, so a layout sized by it neither clips nor pads such a name.
TEST (BrandFonts, NamesInScriptsTheBrandFontLacksDrawEveryGlyphAndMeasureWhatIsDrawn)
{
    struct Row
    {
        const char* label;
        const char* utf8;
    };
    const Row rows[] = {
        {"Japanese", "\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab"}, // ボーカル
        {"Greek", "\xce\xa6\xcf\x89\xce\xbd\xce\xae"},                    // Φωνή
        {"Arabic", "\xd8\xb5\xd9\x88\xd8\xaa"},                           // صوت
        {"emoji", "\xf0\x9f\x8e\xb8 Guitar"},                             // 🎸 Guitar
        {"combining accent", "Cafe\xcc\x81"},                             // Cafe + U+0301
        {"mixed", "Mix \xe3\x83\x9c\xce\xa6\xd8\xb5\xf0\x9f\x8e\xb8 2"},
    };
    const std::pair<const char*, juce::Font> fonts[] = {{"semi-bold", type::semiBoldAt (24.0f)},
                                                        {"extra-bold", type::extraBoldAt (24.0f)}};

    for (const auto& [weight, weightFont] : fonts)
    {
        const auto& font = weightFont; // a lambda below captures it
        SCOPED_TRACE (weight);
        // U+0378 is unassigned: no font maps it, so it is the brand font's missing-glyph box.
        juce::GlyphArrangement missing;
        missing.addLineOfText (font, juce::String::charToString (0x0378), 0.0f, 0.0f);
        ASSERT_EQ (missing.getNumGlyphs(), 1);
        const auto box = drawGlyphAlone (missing.getGlyph (0));
        ASSERT_GT (qb::test::countInked (box, box.getBounds()), 20);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.label);
            const auto text = juce::String::fromUTF8 (row.utf8);
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, text, 0.0f, 0.0f);
            ASSERT_EQ (glyphs.getNumGlyphs(), text.length());

            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            {
                const auto& glyph = glyphs.getGlyph (i);
                if (glyph.isWhitespace())
                    continue;
                SCOPED_TRACE (
                    juce::String::toHexString (static_cast<int> (glyph.getCharacter())).toStdString());
                const auto drawn = drawGlyphAlone (glyph);
                EXPECT_GT (qb::test::countInked (drawn, drawn.getBounds()), 8)
                    << "nothing drawn (is a font for it installed? scripts/setup.sh)";
                EXPECT_TRUE (qb::test::differ (drawn, box))
                    << "the missing-glyph box (is a font for it installed? scripts/setup.sh)";
            }

            // The ink of the whole name lies within its measured width, and fills most of it.
            const auto width = type::stringWidth (font, text);
            const auto image = qb::test::paintInto (static_cast<int> (width) + 40, 44,
                                                    [&] (juce::Graphics& g)
                                                    {
                                                        g.setColour (juce::Colours::white);
                                                        g.setFont (font);
                                                        g.drawSingleLineText (text, 20, 32);
                                                    });
            const auto ink = inkedColumns (image);
            EXPECT_GE (ink.getStart(), 20 - 2);
            EXPECT_LE (ink.getEnd(), 20 + static_cast<int> (std::ceil (width)) + 2);
            EXPECT_GT (static_cast<float> (ink.getLength()), 0.75f * width);
        }
    }
}

TEST (BrandFonts, LatinNextToAnInstalledFontsGlyphKeepsTheBrandFontsWidths)
{
    const auto font = type::semiBoldAt (20.0f);
    const auto guitar = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8 Guitar");
    EXPECT_NEAR (type::stringWidth (font, guitar),
                 type::stringWidth (font, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8 ")) +
                     type::stringWidth (font, "Guitar"),
                 0.01f);
    // The emoji takes room of its own: about a square, not the narrow box.
    EXPECT_GT (type::stringWidth (font, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8")),
               0.7f * font.getHeight());
}

TEST (TextMetrics, BoundsCountLeadingAndTrailingSpaces)
{
    const auto font = type::semiBoldAt (14.0f);
    const auto word = type::stringWidth (font, "RACK");
    const auto spaced = type::stringWidth (font, " RACK");
    const auto trailing = type::stringWidth (font, "RACK ");
    EXPECT_GT (word, 0.0f);
    EXPECT_GT (spaced, word + 1.0f);
    EXPECT_GT (trailing, word + 1.0f);
    EXPECT_NEAR (type::stringWidth (font, " "), spaced - word, 0.5f);
    EXPECT_EQ (type::stringWidth (font, ""), 0.0f);
    EXPECT_NEAR (type::stringBounds (font, "RACK").getHeight(), font.getHeight(), 0.01f);
}

TEST (PopupMenuCompat, SectionHeaderSizesSurviveJuceSevensEnlargement)
{
    EXPECT_TRUE (compat::isSectionHeaderRequest (false, -1));
    EXPECT_FALSE (compat::isSectionHeaderRequest (true, -1));
    EXPECT_FALSE (compat::isSectionHeaderRequest (false, 0));

    for (int height = 1; height <= 60; ++height)
        for (int width = 1; width <= 400; ++width)
        {
            auto w = width;
            auto h = height;
            compat::preCompensateSectionHeader (w, h);
            // What JUCE 7's header item does with the answer.
            const auto finalW = w + w / 4;
            const auto finalH = h + h / 2;
            ASSERT_GE (finalH, height) << height;
            ASSERT_LE (finalH, height + 1) << height;
            ASSERT_GE (finalW, width) << width;
            ASSERT_LE (finalW, width + 1) << width;
        }
    auto w = 120, h = 22; // both reachable exactly
    compat::preCompensateSectionHeader (w, h);
    EXPECT_EQ (h + h / 2, 22);
    EXPECT_EQ (w + w / 4, 120);
}
