#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qb::ui::model
{
/** The analyzer's vignette: over the whole plot, a radial blend towards the theme's background,
    from nothing at the centre to alpha 0.28 at (centre + r, centre + r), r being half the plot's
    diagonal. It lies over everything in the plot, traces included; drawing it as a full-plot
    layer every frame costs about 2 ms in JUCE 7's software renderer.

    Per pixel it is an affine blend, v(x) = x (1 − a) + B a, so the vignette of a colour c drawn
    with alpha α over a layer u equals c seen through the vignette, v(c), drawn with alpha α over
    v(u). The view therefore bakes the vignette into its cached background and draws each trace
    in its vignetted colour (a radial gradient), which gives the same pixels without the layer.
    A plain value; message thread. */
struct Vignette
{
    static constexpr float kEdgeAlpha = 0.28f;

    juce::Rectangle<int> area; ///< the plot
    juce::Colour background;   ///< the colour it blends towards

    /** The vignette itself as a gradient to draw over a layer: transparent black at the centre
        to the background at 0.28. */
    juce::ColourGradient shading() const;

    /** The vignette's alpha at pixel (x, y): 0.28 × distance from the centre / (r √2). */
    float alphaAt (int x, int y) const noexcept;

    /** Blends an opaque layer covering `area` towards the background as the vignette would be
        drawn over it (computed directly: JUCE 7's radial gradient costs ~8 ms for a plot). */
    void applyTo (juce::Image& layer) const;

    /** How colour `c` (with its own alpha) looks through the vignette: a radial gradient from c
        at the centre to c blended 28 % towards the background, keeping c's alpha. */
    juce::ColourGradient seen (juce::Colour c) const;

    /** A layer of the plot's size filled with `c` as seen through the vignette, its alpha
        falling linearly from `topAlpha` at the top to 0 at the bottom: the trace fill, exact
        under the vignette. */
    juce::Image fillLayer (juce::Colour c, float topAlpha) const;
};

} // namespace qb::ui::model
