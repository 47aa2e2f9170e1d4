#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::ui
{
/** A static layer of a view (background, grid, scale labels) painted once into an image and then
    blitted: JUCE 7's software renderer makes gradients and text costly to repeat at 30 Hz.

    The owner invalidates it when what it shows changes (resize, theme or look-and-feel change)
    and draws it at the start of its paint; the painter runs again only after an invalidation or
    when the requested size differs. Message thread (paint). */
class CachedLayer
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    /** An opaque layer (one that fills its whole area) is kept without alpha, so drawing it is a
        plain copy rather than a blend. */
    explicit CachedLayer (bool opaqueLayer = false) noexcept
        : opaque (opaqueLayer)
    {
    }

    /** The layer is painted again on its next draw. */
    void invalidate() noexcept { valid = false; }

    /** Frees the image (while its view is hidden); the next draw paints it again. */
    void release() noexcept
    {
        image = {};
        valid = false;
    }

    bool isValid() const noexcept { return valid; }

    /** Draws the layer at (0, 0) with `width` × `height`; first repaints it with `painter` (into a
        cleared image of that size, in the owner's coordinates) when invalid or resized. */
    void draw (juce::Graphics& g, int width, int height, const Painter& painter)
    {
        if (width <= 0 || height <= 0)
            return;
        if (!valid || image.getWidth() != width || image.getHeight() != height)
        {
            image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, width, height, true);
            juce::Graphics layer (image);
            painter (layer);
            valid = true;
        }
        g.drawImageAt (image, 0, 0);
    }

private:
    juce::Image image;
    bool opaque = false;
    bool valid = false;
};

} // namespace qb::ui
