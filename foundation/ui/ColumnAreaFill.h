#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qb::ui
{
/** One translucent area of a column display (a level trace's area, a reduction hanging from the
    top), given by its boundary in every pixel column. */
struct ColumnArea
{
    /** The fill colour, with its alpha. */
    juce::Colour colour;
    /** The boundary's y in each pixel column of the image (image rows, fractions allowed); a value
        that is not finite leaves that column of this area empty. Must hold the image's width. */
    const float* boundaryY = nullptr;
    /** The area lies above its boundary (hangs from the top) instead of below it. */
    bool fromTop = false;
};

/** Fills up to four translucent areas of a column display into an image at once.

    Each pixel is blended once, with the composite of the areas that cover it in the order given,
    so several overlapping areas cost about as much as one (JUCE's path fills blend every area
    over the whole of it: milliseconds per frame on a wide history display). The row a boundary
    crosses gets that area at its coverage, so edges are smooth vertically; horizontally each area
    is exact to the pixel column (the displays sample one value per column). Works on RGB and
    premultiplied ARGB images, row by row.

    The owner (a view) keeps one and reuses it from paint to paint; it holds the per-column plan,
    which grows to the widest image once. Message thread (paint). */
class ColumnAreaFill
{
public:
    static constexpr int kMaxAreas = 4;

    /** Fills `areas` (at most four; more are ignored) into `image`. */
    void fill (juce::Image& image, const ColumnArea* areas, int numAreas);

private:
    static constexpr int kMaxCuts = 2 * kMaxAreas + 2;

    /** One column: its rows cut into bands, the areas covering each band, and the partly covered
        rows at the boundaries. */
    struct Column
    {
        std::array<std::int32_t, kMaxCuts> cuts{};
        std::array<std::uint8_t, kMaxCuts> masks{};
        std::array<std::int32_t, kMaxAreas> edgeRows{};
        std::array<float, kMaxAreas> edgeCoverage{};
        std::int32_t numCuts = 0;
        std::int32_t band = 0;
    };

    template<typename Pixel>
    void fillAll (const juce::Image::BitmapData& data, const ColumnArea* areas, int numAreas);

    std::vector<Column> columns;
    // The row pass reads only these, one entry per column: the row where the column's current band
    // ends and the areas covering it.
    std::vector<std::int32_t> bandEnd;
    std::vector<std::uint8_t> bandMask;
};

} // namespace qb::ui
