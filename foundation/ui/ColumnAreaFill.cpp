/*
 * Blends up to four translucent column areas into an image so that a pixel fully inside several of
 * them is written once for all of them. The public call checks its input, grows the column plan
 * and picks the pixel type. The colour of each combination of areas is then mixed in advance, and
 * each column is cut into bands that carry a bit mask of the areas covering them. A walk over the
 * rows looks up the mixed colour by that mask, and the partly covered boundary rows are blended
 * last.
 */
#include "foundation/ui/ColumnAreaFill.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qb::ui
{
namespace
{
/** A colour ready to be blended "over" a pixel: premultiplied components and the kept share of
    what is below, in 1/256 steps. */
struct Blend
{
    // The defaults leave a pixel as it is: nothing is added and 256/256 of it is kept.
    int r = 0, g = 0, b = 0, a = 0, keep = 256;
};

// Takes premultiplied r, g and b in 0 to 255 and a in 0 to 1. White at alpha 0.5 gives r = 127.5 *
// 256 = 32640 and keep = 128; over a channel of 255 that is (32640 + 32640) >> 8 = 255. Rounding
// adds at most 128 to such a sum, so the result still fits a byte.
Blend blendOf (float r, float g, float b, float a)
{
    const auto scale = [] (float v) { return static_cast<int> (std::lround (v * 256.0f)); };
    Blend out;
    out.r = scale (r);
    out.g = scale (g);
    out.b = scale (b);
    out.a = scale (a * 255.0f);
    out.keep = 256 - scale (a);
    return out;
}

/** `colour` at `coverage` of its alpha. */
Blend blendOf (juce::Colour colour, float coverage)
{
    const auto a = colour.getFloatAlpha() * coverage;
    return blendOf (colour.getRed() * a, colour.getGreen() * a, colour.getBlue() * a, a);
}

/** Blends `c` over the pixel at `p` (the pixel type's component order, premultiplied for ARGB). */
template<typename Pixel>
inline void blendPixel (juce::uint8* p, const Blend& c) noexcept
{
    p[Pixel::indexR] = static_cast<juce::uint8> ((c.r + p[Pixel::indexR] * c.keep) >> 8);
    p[Pixel::indexG] = static_cast<juce::uint8> ((c.g + p[Pixel::indexG] * c.keep) >> 8);
    p[Pixel::indexB] = static_cast<juce::uint8> ((c.b + p[Pixel::indexB] * c.keep) >> 8);
    // An RGB pixel has no alpha byte, so this must be decided at compile time.
    if constexpr (std::is_same_v<Pixel, juce::PixelARGB>)
        p[Pixel::indexA] = static_cast<juce::uint8> ((c.a + p[Pixel::indexA] * c.keep) >> 8);
}
} // namespace

void ColumnAreaFill::fill (juce::Image& image, const ColumnArea* areas, int numAreas)
{
    numAreas = std::clamp (numAreas, 0, kMaxAreas);
    if (numAreas == 0 || !image.isValid())
        return;
    const auto width = static_cast<size_t> (image.getWidth());
    // The plan only grows; for a narrower image the entries past its width stay unused.
    if (columns.size() < width)
    {
        columns.resize (width);
        bandEnd.resize (width);
        bandMask.resize (width);
    }

    // Blending reads the old pixel as well, hence readWrite. An image of another format than the
    // two below is left untouched.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    if (image.getFormat() == juce::Image::RGB)
        fillAll<juce::PixelRGB> (data, areas, numAreas);
    else if (image.getFormat() == juce::Image::ARGB)
        fillAll<juce::PixelARGB> (data, areas, numAreas);
}

// Indexes the plan vectors and the composites unchecked, so it relies on fill having sized the
// vectors to the image width and limited numAreas to kMaxAreas.
template<typename Pixel>
void ColumnAreaFill::fillAll (const juce::Image::BitmapData& data, const ColumnArea* areas, int numAreas)
{
    // The composite of every subset of the areas, in their order.
    std::array<Blend, 1 << kMaxAreas> composite;
    // Bit i of the mask stands for areas[i]. Later areas go over earlier ones: two at alpha 0.5
    // give a = 0.5, then 0.5 + 0.5 * 0.5 = 0.75.
    for (int mask = 0; mask < (1 << numAreas); ++mask)
    {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        for (int i = 0; i < numAreas; ++i)
            if ((mask & (1 << i)) != 0)
            {
                const auto& c = areas[i].colour;
                const auto ai = c.getFloatAlpha();
                r = c.getRed() * ai + r * (1.0f - ai);
                g = c.getGreen() * ai + g * (1.0f - ai);
                b = c.getBlue() * ai + b * (1.0f - ai);
                a = ai + a * (1.0f - ai);
            }
        composite[static_cast<size_t> (mask)] = blendOf (r, g, b, a);
    }

    const auto width = data.width;
    const auto height = data.height;

    // Plan every column: the rows each area covers fully, the row its boundary crosses, and the
    // bands between all those cuts with the areas covering each.
    for (int x = 0; x < width; ++x)
    {
        auto& col = columns[static_cast<size_t> (x)];
        std::array<std::int32_t, kMaxAreas> from{}, to{};
        col.numCuts = 0;
        // Two outer cuts plus two for each area make at most 2 + 2 * 4 = 10, which is kMaxCuts.
        col.cuts[static_cast<size_t> (col.numCuts++)] = 0;
        col.cuts[static_cast<size_t> (col.numCuts++)] = height;
        for (int i = 0; i < numAreas; ++i)
        {
            const auto idx = static_cast<size_t> (i);
            // Set before the finite check, so a skipped area has an empty range and no boundary
            // row rather than values left from an earlier fill.
            col.edgeRows[idx] = -1;
            from[idx] = to[idx] = 0;
            auto y = areas[i].boundaryY[x];
            if (!std::isfinite (y))
                continue;
            // A boundary outside the image becomes an empty or a full column. At y = height the
            // fraction is 0, so no boundary row past the last one is recorded.
            y = std::clamp (y, 0.0f, static_cast<float> (height));
            const auto row = static_cast<std::int32_t> (std::floor (y));
            const auto fraction = y - static_cast<float> (row);
            const auto partial = fraction > 0.0f && row < height;
            // With y = 3.25 an area from the top fully covers rows 0 to 2 and a quarter of row 3;
            // one below its boundary covers three quarters of row 3 and all rows from 4 on.
            if (areas[i].fromTop)
            {
                to[idx] = row;
                col.edgeCoverage[idx] = fraction;
            }
            else
            {
                from[idx] = partial ? row + 1 : row;
                to[idx] = height;
                col.edgeCoverage[idx] = 1.0f - fraction;
            }
            if (partial)
                col.edgeRows[idx] = row;
            col.cuts[static_cast<size_t> (col.numCuts++)] = from[idx];
            col.cuts[static_cast<size_t> (col.numCuts++)] = to[idx];
        }

        // A handful of values: insertion sort.
        for (int i = 1; i < col.numCuts; ++i)
            for (int j = i;
                 j > 0 && col.cuts[static_cast<size_t> (j - 1)] > col.cuts[static_cast<size_t> (j)]; --j)
                std::swap (col.cuts[static_cast<size_t> (j - 1)], col.cuts[static_cast<size_t> (j)]);

        // Each from and to is itself a cut, so a band lies wholly inside or outside an area. With
        // height 10 and one area from row 4 down, the cuts 0, 4, 10, 10 give masks 0 and 1 and
        // then a band without rows.
        for (int c = 0; c + 1 < col.numCuts; ++c)
        {
            const auto top = col.cuts[static_cast<size_t> (c)];
            const auto bottom = col.cuts[static_cast<size_t> (c + 1)];
            std::uint8_t mask = 0;
            for (int i = 0; i < numAreas; ++i)
                if (from[static_cast<size_t> (i)] <= top && bottom <= to[static_cast<size_t> (i)] &&
                    from[static_cast<size_t> (i)] < to[static_cast<size_t> (i)])
                    mask = static_cast<std::uint8_t> (mask | (1 << i));
            col.masks[static_cast<size_t> (c)] = mask;
        }
        col.band = 0;
        bandEnd[static_cast<size_t> (x)] = col.cuts[1];
        bandMask[static_cast<size_t> (x)] = col.masks[0];
    }

    // Row by row (the image's memory order), each pixel blended once with its band's composite.
    for (int y = 0; y < height; ++y)
    {
        auto* p = data.getLinePointer (y);
        for (int x = 0; x < width; ++x, p += data.pixelStride)
        {
            const auto xi = static_cast<size_t> (x);
            if (y >= bandEnd[xi])
            {
                auto& col = columns[xi];
                // Equal cuts make bands without rows, so several may be passed at once. The last
                // cut is the height, which y never reaches, so the loop ends inside the array.
                while (y >= col.cuts[static_cast<size_t> (col.band + 1)])
                    ++col.band;
                bandEnd[xi] = col.cuts[static_cast<size_t> (col.band + 1)];
                bandMask[xi] = col.masks[static_cast<size_t> (col.band)];
            }
            if (const auto mask = bandMask[xi])
                blendPixel<Pixel> (p, composite[mask]);
        }
    }

    // The boundary rows, at each area's coverage.
    for (int x = 0; x < width; ++x)
    {
        const auto& col = columns[static_cast<size_t> (x)];
        // An area's boundary row is left out of its full range, so the area is not blended there
        // twice.
        for (int i = 0; i < numAreas; ++i)
            if (const auto row = col.edgeRows[static_cast<size_t> (i)]; row >= 0)
                blendPixel<Pixel> (data.getPixelPointer (x, row),
                                   blendOf (areas[i].colour, col.edgeCoverage[static_cast<size_t> (i)]));
    }
}

} // namespace qb::ui
