#pragma once

#include "modules/image/ui/StereoFieldAnalysis.h"
#include "modules/image/ui/StereoFieldGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qb::image::ui
{
/** The band dots of the stereo field, rasterised at device resolution: each of the 40 bands is a
    cloud of 40 square dots (2.4 px in component units) at the band's height, centred on its
    balance and spread wider as its correlation falls, as opaque as its level relative to the
    loudest band allows.

    Coverage is computed per pixel (within one band overlapping dots take the larger coverage, not
    the sum) and each band is composited over the earlier ones with integer source-over in the
    accent colour. The image covers the plot plus a 3 px margin (half a dot's overhang); each pass
    erases only what the previous one wrote and blits only what it wrote itself.

    The image, the coverage map and the touched-pixel list are kept between passes and grow only
    when the pixel size or the scale grows. Message thread (paint). */
class StereoFieldDots
{
public:
    static constexpr int kDotsPerBand = 40;
    static constexpr float kDotSize = 2.4f;
    static constexpr float kMargin = 3.0f;
    /** At most this many pixel columns and rows per dot, whatever the scale. */
    static constexpr int kMaxDotPixels = 40;

    using Jitter = std::array<juce::Point<float>, (size_t) (StereoFieldAnalysis::kBands* kDotsPerBand)>;
    using Bands = std::array<FieldBand, (size_t) StereoFieldAnalysis::kBands>;

    /** The jitter table: dot j of band i at 40·i + j, x in [−1, 1), y in [−0.5, 0.5), from
        juce::Random seeded with 20823. */
    static Jitter makeJitter();

    /** The pixel size of the image for a plot of `plotSize` (component units) at scale `s`. */
    static juce::Point<int> pixelSizeFor (juce::Point<float> plotSize, float s) noexcept;

    /** The opacity of a band of `energy` next to the loudest band's `peak`: brightness ×
        min ((dB + 40)/40, 1)^1.2, 0 at 40 dB below the peak and under. */
    static float bandAlpha (float energy, float peak, float brightness) noexcept;

    /** One pass: draws the bands into the image at scale `s` and blits the touched area into g. */
    void draw (juce::Graphics& g, const FieldGeometry& geometry, float s, float peak, float brightness,
               const Bands& bands, float topHz, const Jitter& jitter, juce::Colour accent);

    //==============================================================================
    // The pass in steps (draw runs them; tests drive them directly). Pixel coordinates.

    /** Makes the image W × H (a new, cleared one when the size changes, with nothing to erase),
        sizes the coverage map, reserves the touched list for scale `s`, and erases the previous
        pass's pixels. */
    void beginPass (int width, int height, float s);
    /** Covers the square of side `side` whose top-left corner is `topLeft` (pixels). */
    void addDot (juce::Point<float> topLeft, float side);
    /** Composites the pixels covered since the last band in `accent` at `alpha` and clears them. */
    void compositeBand (juce::Colour accent, float alpha);
    /** Ends the pass: the dirty area becomes what this pass touched. */
    void endPass();

    const juce::Image& image() const noexcept { return dotImage; }

    /** Frees the image, the coverage map and the touched list (the view is hidden); the next pass
        starts from a new, cleared image. */
    void release() noexcept
    {
        dotImage = {};
        std::vector<std::uint8_t>().swap (coverage);
        std::vector<int>().swap (touched);
        dirty = {};
    }
    /** The area the last pass wrote (image pixels); empty when it wrote nothing. */
    juce::Rectangle<int> dirtyArea() const noexcept { return dirty; }
    /** Room of the touched list (it holds one band's pixels). */
    size_t touchedCapacity() const noexcept { return touched.capacity(); }

private:
    juce::Image dotImage;
    std::vector<std::uint8_t> coverage;
    std::vector<int> touched;
    juce::Rectangle<int> dirty;
    // The pass's bounding box of touched pixels.
    int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    bool boxEmpty = true;
    // Open while a pass runs.
    std::optional<juce::Image::BitmapData> pixels;
};

} // namespace qb::image::ui
