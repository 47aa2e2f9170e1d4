#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::test
{
/** A transparent ARGB image of the given size with `paint` drawn into it. */
inline juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** A component painted (with its children) over a transparent background. */
inline juce::Image paintComponent (juce::Component& c)
{
    return paintInto (std::max (c.getWidth(), 1), std::max (c.getHeight(), 1),
                      [&] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
}

/** True when every pixel of the image is fully transparent. */
inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** Number of pixels in `area` whose alpha is above `minAlpha`. */
inline int countInked (const juce::Image& image, juce::Rectangle<int> area, int minAlpha = 0)
{
    area = area.getIntersection (image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > minAlpha)
                ++n;
    return n;
}

/** Channel-wise distance of two colours (alpha included). */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
           std::abs (a.getBlue() - b.getBlue()) + std::abs (a.getAlpha() - b.getAlpha());
}

/** Number of pixels in `area` that differ clearly (channel distance above `minDistance`) from
    `background`: what a sheet or a paint test counts as drawn on it. */
inline int countMarked (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                        int minDistance = 60)
{
    area = area.getIntersection (image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += colourDistance (image.getPixelAt (x, y), background) > minDistance ? 1 : 0;
    return n;
}

/** True when the two images differ in at least one pixel. */
inline bool differ (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return true;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}

/** A look every gallery sheet is painted in; `name` ends the sheet's file name. */
struct GalleryLook
{
    const char* name;
    qb::ui::ThemeId theme;
    bool muted;
};

/** The default theme, a neutral one and a muted variant. */
inline const GalleryLook kGalleryLooks[] = {
    {"aqua", qb::ui::ThemeId::aqua, false},
    {"neutral", qb::ui::ThemeId::neutral, false},
    {"amber-muted", qb::ui::ThemeId::amber, true},
};

/** Writes `image` as the PNG file `name` in `folder` (made when missing), replacing an older
    file: how every gallery sheet is saved. True when written. */
inline bool writePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    if (!folder.createDirectory())
        return false;
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace qb::test
