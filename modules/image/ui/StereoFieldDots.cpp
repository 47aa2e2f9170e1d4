/*
 * Renders the bands as clouds of small antialiased dots in a cached image and blits it over the
 * plot. draw runs one pass: beginPass opens the pixels and erases the last dots, addDot gathers
 * one band's dots in a coverage mask, compositeBand blends that mask in the accent colour, and
 * endPass closes the pixels. The mask must be all zero between bands, which compositeBand ensures
 * through the list of touched pixels. The dirty rectangle limits both this pass's blit and the
 * next pass's erase.
 */
#include "modules/image/ui/StereoFieldDots.h"

#include <algorithm>
#include <cmath>

namespace qb::image::ui
{
namespace
{
// A fixed seed gives every table the same pattern, so the dots sit alike in every view.
constexpr int kJitterSeed = 20823;
constexpr float kMinimumAlpha = 0.02f;
// A band this far below the peak, or further, gets alpha 0.
constexpr float kDynamicRangeDb = 40.0f;
} // namespace

StereoFieldDots::Jitter StereoFieldDots::makeJitter()
{
    Jitter table;
    juce::Random random (kJitterSeed);
    for (auto& point : table)
    {
        // x runs from −1 to 1 and is scaled by a band's decorrelation; y runs from −0.5 to 0.5 of
        // the band spacing.
        point.x = random.nextFloat() * 2.0f - 1.0f;
        point.y = random.nextFloat() - 0.5f;
    }
    return table;
}

// The margin is added on both sides before scaling. Each side is at least 1 pixel, so even an
// empty plot gives a valid image.
juce::Point<int> StereoFieldDots::pixelSizeFor (juce::Point<float> plotSize, float s) noexcept
{
    const auto side = [s] (float extent)
    { return std::max (1, (int) std::nearbyint (std::max (0.0f, extent + 2.0f * kMargin) * s)); };
    return {side (plotSize.x), side (plotSize.y)};
}

// Needs a peak above zero. Energy is a power, so its root is taken before the decibel conversion:
// a hundredth of the peak is −20 dB, v = 0.5, and alpha about 0.435 × brightness. The test of v
// comes before the power because a negative base would give NaN.
float StereoFieldDots::bandAlpha (float energy, float peak, float brightness) noexcept
{
    const auto e = std::sqrt (energy / peak);
    const auto db = juce::Decibels::gainToDecibels (e, -120.0f);
    const auto v = (db + kDynamicRangeDb) / kDynamicRangeDb;
    return v >= 0.0f ? brightness * std::pow (std::min (v, 1.0f), 1.2f) : 0.0f;
}

void StereoFieldDots::draw (juce::Graphics& g, const FieldGeometry& geometry, float s, float peak,
                            float brightness, const Bands& bands, float topHz, const Jitter& jitter,
                            juce::Colour accent)
{
    const auto& plot = geometry.plot;
    const juce::Point<float> origin (plot.getX() - kMargin, plot.getY() - kMargin);
    const auto size = pixelSizeFor ({plot.getWidth(), plot.getHeight()}, s);
    beginPass (size.x, size.y, s);

    const auto spacing = plot.getHeight() / (float) StereoFieldAnalysis::kBands;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& band = bands[i];
        const auto alpha = bandAlpha (band.energy, peak, brightness);
        const auto a = band.rmsLeft, b = band.rmsRight;
        // The second test keeps the pan's divisor above zero.
        if (alpha < kMinimumAlpha || !(a + b > 0.0f))
            continue;

        const auto pan = (b - a) / (a + b);
        const auto yBand = geometry.yOf (band.centreHz, topHz);
        for (size_t j = 0; j < (size_t) kDotsPerBand; ++j)
        {
            // A dot keeps its table entry from paint to paint, so it moves only with its band's
            // pan and correlation or the geometry.
            const auto jit = jitter[i * (size_t) kDotsPerBand + j];
            // Keeps the outermost bands' dots from scattering past the plot's top and bottom.
            const auto y = std::clamp (yBand + jit.y * spacing, plot.getY(), plot.getBottom());
            // Correlation 1 puts all dots at half the pan, so a left-only band sits at −0.5. With
            // centred pan, correlation 0 spreads them over ±0.5 and −1 over the full ±1.
            const auto offset = std::clamp ((jit.x * (1.0f - band.correlation) + pan) * 0.5f, -1.0f, 1.0f);
            const auto x = geometry.centreX + offset * geometry.halfWidth;
            const auto half = kDotSize * 0.5f;
            addDot ({(x - half - origin.x) * s, (y - half - origin.y) * s}, kDotSize * s);
        }
        // Blended before the next band starts, because the mask holds one band at a time and each
        // has its own alpha.
        compositeBand (accent, alpha);
    }
    // Closes the pixel access before drawImage reads the image.
    endPass();

    if (dirty.isEmpty())
        return;
    const juce::Graphics::ScopedSaveState state (g);
    // The clip takes whole component units, so the dirty pixels are rounded outwards to keep the
    // edge dots uncut.
    const auto clipLeft = (int) std::floor (origin.x + (float) dirty.getX() / s);
    const auto clipTop = (int) std::floor (origin.y + (float) dirty.getY() / s);
    const auto clipRight = (int) std::ceil (origin.x + (float) dirty.getRight() / s);
    const auto clipBottom = (int) std::ceil (origin.y + (float) dirty.getBottom() / s);
    g.reduceClipRegion (clipLeft, clipTop, clipRight - clipLeft, clipBottom - clipTop);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality); // device-resolution pixels
    // The target is the pixel size divided by s, not the plot's size, so rounding in pixelSizeFor
    // does not stretch the image: 301 pixels at scale 1.5 cover about 200.67 units.
    g.drawImage (dotImage, {origin.x, origin.y, (float) size.x / s, (float) size.y / s});
}

void StereoFieldDots::beginPass (int width, int height, float s)
{
    if (!dotImage.isValid() || dotImage.getWidth() != width || dotImage.getHeight() != height)
    {
        dotImage = juce::Image (juce::Image::ARGB, width, height, true);
        // The new image starts cleared, so there is nothing to erase.
        dirty = {};
    }
    const auto area = (size_t) width * (size_t) height;
    // An equal area in another shape needs no clearing: the mask is already all zero and is
    // indexed with the current width.
    if (coverage.size() != area)
        coverage.assign (area, 0);

    // One band touches at most 40 dots of (⌈2.4·s⌉ + 1)² pixels each (and never more than 40 × 40).
    const auto perDot = std::min ((int) std::ceil (kDotSize * s) + 1, kMaxDotPixels);
    touched.reserve ((size_t) (kDotsPerBand * perDot * perDot));
    touched.clear();

    // Stays open for the whole pass; compositeBand writes through it until endPass.
    pixels.emplace (dotImage, juce::Image::BitmapData::readWrite);
    const auto erase = dirty.getIntersection (dotImage.getBounds());
    for (int y = erase.getY(); y < erase.getBottom(); ++y)
        std::fill_n (pixels->getPixelPointer (erase.getX(), y),
                     (size_t) erase.getWidth() * (size_t) pixels->pixelStride, (juce::uint8) 0);
    boxEmpty = true;
}

// Takes the top left corner and side in image pixels, fractions included; parts outside the image
// are cut off.
void StereoFieldDots::addDot (juce::Point<float> t, float side)
{
    const auto width = dotImage.getWidth(), height = dotImage.getHeight();
    const juce::Point<float> b (t.x + side, t.y + side);
    const auto kx = std::max ((int) std::floor (t.x), 0), ky = std::max ((int) std::floor (t.y), 0);
    const auto ex = std::min ((int) std::ceil (b.x), width), ey = std::min ((int) std::ceil (b.y), height);
    if (kx < ex && ky < ey)
    {
        boxLeft = boxEmpty ? kx : std::min (boxLeft, kx);
        boxTop = boxEmpty ? ky : std::min (boxTop, ky);
        boxRight = boxEmpty ? ex : std::max (boxRight, ex);
        boxBottom = boxEmpty ? ey : std::max (boxBottom, ey);
        boxEmpty = false;
    }

    // Zero or negative for a dot outside the image, which skips the loops.
    const auto columns = std::min (ex - kx, kMaxDotPixels);
    const auto rows = std::min (ey - ky, kMaxDotPixels);
    for (int r = 0; r < rows; ++r)
    {
        const auto row = (float) (ky + r);
        // The overlap of the pixel row with the dot: a dot from 2.25 to 4.65 covers 0.75 of row 2,
        // all of row 3 and 0.65 of row 4.
        const auto rowCover = 255.0f * (std::min (row + 1.0f, b.y) - std::max (row, t.y));
        if (rowCover <= 0.0f)
            continue;
        for (int c = 0; c < columns; ++c)
        {
            const auto column = (float) (kx + c);
            const auto columnCover = std::min (column + 1.0f, b.x) - std::max (column, t.x);
            if (columnCover <= 0.0f)
                continue;
            auto q = (int) (columnCover * rowCover + 0.5f);
            if (q < 1)
                continue;
            q = std::min (q, 255);
            const auto k = (ky + r) * width + kx + c;
            auto& cover = coverage[(size_t) k];
            // Since q is at least 1, a pixel is non-zero after its first hit and enters the list
            // once, so it is blended once.
            if (cover == 0)
                touched.push_back (k);
            // The maximum rather than the sum, so overlapping dots of one band do not grow
            // brighter.
            cover = (std::uint8_t) std::max ((int) cover, q);
        }
    }
}

void StereoFieldDots::compositeBand (juce::Colour accent, float alpha)
{
    const auto width = dotImage.getWidth();
    for (const auto k : touched)
    {
        const auto j = (int) coverage[(size_t) k];
        // Cleared before the skip below, so that faint pixels also leave the mask at zero.
        coverage[(size_t) k] = 0;
        // Full coverage at alpha 0.4 gives 102. The accent's own alpha plays no part.
        const auto f = (int) ((float) j * alpha + 0.5f);
        if (f < 1)
            continue;
        const auto a = std::min (f, 255);
        // Adding 127 rounds to nearest: channel 200 at a = 102 gives 80.
        const auto premultiplied = [a] (juce::uint8 channel) { return (a * channel + 127) / 255; };
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels->getPixelPointer (k % width, k / width));
        // Source-over on premultiplied values: with a = 102 an old value of 200 keeps 120, to
        // which the source is added.
        const auto over = [a] (int src, int dst)
        { return (juce::uint8) std::min (255, src + dst * (256 - a) / 256); };
        pixel->setARGB (over (a, pixel->getAlpha()), over (premultiplied (accent.getRed()), pixel->getRed()),
                        over (premultiplied (accent.getGreen()), pixel->getGreen()),
                        over (premultiplied (accent.getBlue()), pixel->getBlue()));
    }
    touched.clear();
}

void StereoFieldDots::endPass()
{
    // A pass without dots leaves this empty, so draw blits nothing and the next pass erases
    // nothing.
    dirty = boxEmpty ? juce::Rectangle<int>()
                     : juce::Rectangle<int>::leftTopRightBottom (boxLeft, boxTop, boxRight, boxBottom);
    pixels.reset();
}

} // namespace qb::image::ui
