// The one-pass fill of a column display's translucent areas: it must look like JUCE filling the
// same areas one after another, with partial rows at the boundaries and empty columns where a
// boundary is not finite.

#include "foundation/ui/ColumnAreaFill.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using qb::ui::ColumnArea;

namespace
{
constexpr int kW = 6, kH = 20;
const juce::Colour kBackground (0xFF102030);

juce::Image background (juce::Image::PixelFormat format)
{
    juce::Image image (format, kW, kH, false);
    juce::Graphics (image).fillAll (kBackground);
    return image;
}

/** The same areas drawn by JUCE one after another, one pixel-column rectangle each. */
juce::Image reference (const std::vector<ColumnArea>& areas)
{
    auto image = background (juce::Image::RGB);
    juce::Graphics g (image);
    for (const auto& a : areas)
        for (int x = 0; x < kW; ++x)
        {
            const auto y = a.boundaryY[x];
            if (!std::isfinite (y))
                continue;
            g.setColour (a.colour);
            g.fillRect (a.fromTop ? juce::Rectangle<float> ((float) x, 0.0f, 1.0f, y)
                                  : juce::Rectangle<float> ((float) x, y, 1.0f, (float) kH - y));
        }
    return image;
}
} // namespace

TEST (ColumnAreaFill, LooksLikeTheAreasFilledOneAfterAnother)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> input{4.0f, 4.5f, 10.25f, 0.0f, 20.0f, nan};
    const std::vector<float> output{8.0f, 2.0f, 12.75f, 19.5f, -5.0f, 3.0f};
    const std::vector<float> reduction{3.0f, 0.0f, 6.6f, 20.0f, 1.5f, nan};
    const std::vector<ColumnArea> areas{
        {juce::Colour (0x1AC0C8D0), input.data(), false},
        {juce::Colour (0x5238BDF8), output.data(), false},
        {juce::Colour (0x14FF5050), reduction.data(), true},
    };

    qb::ui::ColumnAreaFill fill;
    for (auto format : {juce::Image::RGB, juce::Image::ARGB})
    {
        auto image = background (format);
        fill.fill (image, areas.data(), (int) areas.size());
        const auto expected = reference (areas);
        for (int x = 0; x < kW; ++x)
            for (int y = 0; y < kH; ++y)
            {
                SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
                // Rounding in 1/256 steps, and a boundary row gets its area after the others.
                EXPECT_LE (qb::test::colourDistance (image.getPixelAt (x, y), expected.getPixelAt (x, y)), 8);
            }
    }

    // Above every boundary and outside every area the background is untouched.
    auto image = background (juce::Image::RGB);
    fill.fill (image, areas.data(), (int) areas.size());
    EXPECT_EQ (image.getPixelAt (5, 1), kBackground); // column 5: only the output area, from row 3
    EXPECT_NE (image.getPixelAt (5, 3), kBackground);
}
