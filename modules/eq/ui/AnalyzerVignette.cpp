/*
 * Darkens the plot towards its edges by blending the background colour in, more strongly the
 * further a pixel lies from the centre. The same radial falloff is available as a gradient to
 * paint, as an alpha for one pixel, and as pixel loops that either blend an existing image or
 * build a trace fill. All of them start from geometryOf, so a change to the centre or radius there
 * moves every form together; a change to the falloff itself must be repeated in the gradients,
 * alphaAtSquared and rowAlphas.
 */
#include "modules/eq/ui/AnalyzerVignette.h"

#include <cmath>
#include <vector>

namespace qb::ui::model
{
namespace
{
struct Geometry
{
    float cx, cy, r;

    /** The vignette's alpha at a pixel, from its squared distance to the centre. */
    float alphaAtSquared (float dSquared) const noexcept
    {
        // The gradients end at (cx + r, cy + r), a distance of r * sqrt(2), so the pixel loops
        // must use that reach to match. For an 800 x 600 area r is 500 and reach about 707, so a
        // corner gets about 0.71 of kEdgeAlpha.
        const float reach = r * juce::MathConstants<float>::sqrt2;
        return reach > 0.0f ? Vignette::kEdgeAlpha * std::min (1.0f, std::sqrt (dSquared) / reach) : 0.0f;
    }
};

Geometry geometryOf (juce::Rectangle<int> area)
{
    // The centre uses integer halves and so falls on a whole pixel, while r is the exact half
    // diagonal.
    return {(float) (area.getX() + area.getWidth() / 2), (float) (area.getY() + area.getHeight() / 2),
            std::hypot ((float) area.getWidth() / 2.0f, (float) area.getHeight() / 2.0f)};
}

/** The vignette's alpha along row y of `area` (this file is built without errno from sqrt, so
    the loop vectorises). */
void rowAlphas (const Geometry& g, juce::Rectangle<int> area, int y, std::vector<float>& out)
{
    // y and the index into out count from the area's top left corner, unlike alphaAt, which takes
    // coordinates in the area's own space.
    const float dy = (float) (area.getY() + y) - g.cy;
    const float x0 = (float) area.getX() - g.cx;
    const float reach = g.r * juce::MathConstants<float>::sqrt2;
    const float scale = reach > 0.0f ? Vignette::kEdgeAlpha / reach : 0.0f;
    for (size_t x = 0; x < out.size(); ++x)
    {
        const float dx = x0 + (float) x;
        out[x] = std::min (Vignette::kEdgeAlpha, scale * std::sqrt (dx * dx + dy * dy));
    }
}
} // namespace

juce::ColourGradient Vignette::shading() const
{
    const auto g = geometryOf (area);
    return juce::ColourGradient (juce::Colours::transparentBlack, g.cx, g.cy,
                                 background.withAlpha (kEdgeAlpha), g.cx + g.r, g.cy + g.r, true);
}

float Vignette::alphaAt (int x, int y) const noexcept
{
    const auto g = geometryOf (area);
    const float dx = (float) x - g.cx, dy = (float) y - g.cy;
    return g.alphaAtSquared (dx * dx + dy * dy);
}

void Vignette::applyTo (juce::Image& layer) const
{
    const float br = background.getFloatRed() * 255.0f, bgn = background.getFloatGreen() * 255.0f,
                bb = background.getFloatBlue() * 255.0f;
    const auto g = geometryOf (area);
    juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
    std::vector<float> alphas ((size_t) pixels.width);
    for (int y = 0; y < pixels.height; ++y)
    {
        rowAlphas (g, area, y, alphas);
        auto* line = pixels.getLinePointer (y);
        for (int x = 0; x < pixels.width; ++x)
        {
            const float a = alphas[(size_t) x];
            // Stepping by pixelStride allows for RGB images that pad their pixels. The layer has
            // to be in a format that PixelRGB can address.
            auto* p = reinterpret_cast<juce::PixelRGB*> (line + x * pixels.pixelStride);
            const auto mix = [a] (juce::uint8 v, float towards)
            { return (juce::uint8) ((float) v + (towards - (float) v) * a + 0.5f); };
            p->setARGB (255, mix (p->getRed(), br), mix (p->getGreen(), bgn), mix (p->getBlue(), bb));
        }
    }
}

juce::ColourGradient Vignette::seen (juce::Colour c) const
{
    const auto g = geometryOf (area);
    const auto opaque = c.withAlpha (1.0f);
    // Only the opaque colours are mixed; c's own alpha is put back afterwards, so the vignette
    // shifts the hue without changing the trace's opacity.
    const auto edge = opaque.interpolatedWith (background.withAlpha (1.0f), kEdgeAlpha);
    return juce::ColourGradient (c, g.cx, g.cy, edge.withAlpha (c.getFloatAlpha()), g.cx + g.r, g.cy + g.r,
                                 true);
}

juce::Image Vignette::fillLayer (juce::Colour c, float topAlpha) const
{
    // At least one pixel each way keeps the image valid for an empty area.
    const int w = std::max (1, area.getWidth());
    const int h = std::max (1, area.getHeight());
    juce::Image layer (juce::Image::ARGB, w, h, false);
    juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::writeOnly);
    const float cr = c.getFloatRed() * 255.0f, cg = c.getFloatGreen() * 255.0f,
                cb = c.getFloatBlue() * 255.0f;
    const float br = background.getFloatRed() * 255.0f, bgn = background.getFloatGreen() * 255.0f,
                bb = background.getFloatBlue() * 255.0f;
    const auto g = geometryOf (area);
    std::vector<float> alphas ((size_t) w);
    for (int y = 0; y < h; ++y)
    {
        // The same linear fall of alpha a vertical gradient from the top to the bottom edge gives;
        // the layer holds premultiplied colour, as JUCE's ARGB images do.
        const float alpha = topAlpha * (1.0f - (float) y / (float) h);
        // With topAlpha 0.5 and h 200, row 100 has alpha 0.25, stored as 64. The alpha of c is
        // ignored.
        const auto alphaByte = (juce::uint8) (alpha * 255.0f + 0.5f);
        rowAlphas (g, area, y, alphas);
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < w; ++x)
        {
            const float a = alphas[(size_t) x];
            const auto channel = [a, alpha] (float from, float towards)
            { return (juce::uint8) ((from + (towards - from) * a) * alpha + 0.5f); };
            line[x].setARGB (alphaByte, channel (cr, br), channel (cg, bgn), channel (cb, bb));
        }
    }
    return layer;
}

} // namespace qb::ui::model
