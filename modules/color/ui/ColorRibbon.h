#pragma once

#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/Theme.h"
#include "modules/color/ui/ColorGlowMotion.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::color
{
/** Where the ribbon draws at a size (ribbon pixels). */
struct RibbonGeometry
{
    /** The width of the In and Out meters' bars. */
    static constexpr float kMeterWidth = 5.0f;

    float centreX = 0.0f, centreY = 0.0f;
    float radiusY = 0.0f, radiusX = 0.0f; ///< the glow's radii before the spread factor
    float meterBarHeight = 0.0f;
    int meterLabelY = 0;
    float inMeterX = 0.0f, outMeterX = 0.0f;

    /** The ribbon's drawing at `width` × `height`: centre (w / 2, (h + 5) / 2), ry = clamp (0.47 h,
        60, 168), rx = min (2.9 ry, 0.46 w), bars max (h − 59, 10) high from y 32, labels at h − 23,
        meters at x 14 and w − 19. */
    static RibbonGeometry forSize (int width, int height) noexcept;
};

/** The live band of the Color editor: a warm radial glow whose strength and size follow the
    measured colour activity, In and Out level meters at its ends, the title and the dynamics
    gain. The glow's colours are fixed (warm whatever the theme); the rest follows the theme.

    The editor writes the fields each refresh and calls refreshShown, which repaints only what
    the new values change on screen (the glow, a meter, the text), so an idle ribbon repaints
    nothing. The background, the glow and the static marks are kept as one opaque image, rendered
    again only when the glow's drawn intensity or size moves (or on resize, retint and the
    animation switch); the glow is rendered by a row loop (JUCE's transformed radial gradient
    costs about 4 ms at the largest size, the loop about a quarter of that). Message thread only. */
class ColorRibbon final : public juce::Component, public qb::ui::ReleasableLayers
{
public:
    /** Frees the cached ribbon. */
    void releaseLayers() override
    {
        base = {};
        baseKey = {};
    }

    /** What the ribbon shows; the editor writes it every refresh. */
    ColorGlowMotion motion;
    float inputLevel = 0.0f;  ///< linear
    float outputLevel = 0.0f; ///< linear
    float dynamicsDb = 0.0f;
    double lastTickMs = 0.0;
    bool animationOn = true;

    /** `theme` must outlive the ribbon. */
    explicit ColorRibbon (const qb::ui::Theme& theme);
    ~ColorRibbon() override;

    /** Requests repaints, through `repaintArea` (ribbon coordinates), of the parts whose drawing
        the current fields change; nothing when nothing shown changed. */
    void refreshShown (const std::function<void (juce::Rectangle<int>)>& repaintArea);

    /** Drops the cached layers (the owner calls it after a retint). */
    void invalidateCaches();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** The quantities drawn, rounded to what changes pixels. */
    struct Shown
    {
        int glowAlpha = -1, glowScale = -1, inFill = -1, outFill = -1;
        juce::String dynamicsText;
        bool animationOn = true;

        bool operator== (const Shown&) const = default;
    };
    Shown shownNow() const;
    void renderBase();
    void paintStatic (juce::Graphics& g) const;
    void paintMeterFill (juce::Graphics& g, float x, float level) const;
    juce::Rectangle<int> meterArea (float x) const;

    const qb::ui::Theme& theme;
    Shown shown;

    /** Background, glow and the static marks (outline, title, meter wells and labels) as one
        opaque image, rendered again only when the glow's drawn intensity or size, the size, the
        theme or the animation flag changed. */
    juce::Image base;
    struct BaseKey
    {
        int width = 0, height = 0, intensity = -1, spread = -1;
        bool animationOn = true;
        bool operator== (const BaseKey&) const = default;
    } baseKey;
};

} // namespace qb::color
