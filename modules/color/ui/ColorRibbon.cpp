/*
 * Paints a panel with a glow, two level meters and a dynamics readout, redrawing as little as it
 * can. refreshShown reduces the current state to rounded numbers, compares them with the last set
 * and reports the areas that changed through a callback. paint then draws a cached image holding
 * the glow, frames and labels, and puts the meter fills and the readout on top. renderBase
 * rebuilds that image only when its key changes. The sizes come from RibbonGeometry::forSize, so
 * painting and repaint areas agree.
 */
#include "modules/color/ui/ColorRibbon.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/MeterPainters.h"
#include "modules/color/ui/ColorEditorText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qb::color
{
namespace
{
constexpr float kCorner = 6.0f;
constexpr float kGlowVisible = 0.001f;
constexpr float kSpreadGrowth = 0.22f;
constexpr float kMeterTop = 32.0f;
constexpr float kMeterFloorDb = -60.0f;
constexpr float kMeterNoPeakDb = -100.0f;
constexpr float kSilentLevel = 1.0e-6f;
constexpr float kLabelKerning = 0.06f;

const juce::Rectangle<int> kTitleArea{16, 8, 180, 16};
// Serves both as the text's box and as its repaint area, so the two stay in step.
const juce::Rectangle<int> kDynamicsArea{150, 8, 180, 16};

/** A glow stop: position, colour and alpha at full intensity. */
struct GlowStop
{
    double position;
    juce::uint8 r, g, b;
    float alpha;
};
constexpr GlowStop kGlowStops[] = {
    {0.0, 255, 197, 138, 0.72f}, {0.25, 255, 163, 91, 0.62f}, {0.5, 255, 163, 91, 0.34f},
    {0.76, 207, 120, 57, 0.09f}, {0.97, 207, 120, 57, 0.0f},  {1.0, 207, 120, 57, 0.0f},
};
constexpr float kBrightestGlowAlpha = 0.72f;

float levelDb (float level)
{
    // The lower limit keeps log10 away from 0 and makes silence −120 dB, well below the meter
    // floor.
    return 20.0f * std::log10 (std::max (level, kSilentLevel));
}

/** The glow's colour over `background` at a distance from the centre (0 to 1 of the radius). */
juce::ColourGradient glowGradient (float gi)
{
    juce::ColourGradient gradient;
    // Intensity scales the alphas and leaves the colours alone: at gi 0.5 the centre stop has
    // alpha 0.36. renderGlow does the blending over the background.
    for (const auto& stop : kGlowStops)
        gradient.addColour (stop.position, juce::Colour (stop.r, stop.g, stop.b).withAlpha (stop.alpha * gi));
    return gradient;
}

/** Writes the ribbon's background with the glow (intensity gi, radii scaled by k) over it into
    `image` (RGB, the ribbon's size): an elliptical radial gradient centred on the geometry's
    centre, the same colours as a JUCE radial gradient with these stops, through a table of 1024
    steps (under a pixel apart even at the largest radius). Rows below the centre mirror the rows
    above it. */
void renderGlow (juce::Image& image, juce::Colour background, const RibbonGeometry& geometry, float k,
                 float gi)
{
    constexpr int kSteps = 1024;
    // One entry more than the steps, so that a distance that rounds up to exactly 1.0 still
    // indexes inside the table.
    std::array<juce::PixelRGB, kSteps + 1> table;
    const auto gradient = glowGradient (gi);
    for (int i = 0; i <= kSteps; ++i)
    {
        const auto c = background.overlaidWith (gradient.getColourAtPosition ((double) i / kSteps));
        table[(size_t) i].setARGB (255, c.getRed(), c.getGreen(), c.getBlue());
    }
    const auto outside = table[kSteps];

    const int w = image.getWidth();
    const int h = image.getHeight();
    // Write-only access needs every pixel written, as the image is created uncleared. The two
    // loops together cover all rows as long as the centre is not above the middle, which forSize
    // ensures.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    const auto sx = 1.0f / (geometry.radiusX * k);
    const auto sy = 1.0f / (geometry.radiusY * k);
    // The mirroring is exact only for a whole-number centreY, which forSize delivers through its
    // integer division.
    const int cy = static_cast<int> (geometry.centreY);

    const auto row = [&] (int y) { return reinterpret_cast<juce::PixelRGB*> (data.getLinePointer (y)); };
    for (int y = std::max (cy, 0); y < h; ++y)
    {
        auto* line = row (y);
        const auto dy = ((float) y + 0.5f - geometry.centreY) * sy;
        const auto dy2 = dy * dy;
        for (int x = 0; x < w; ++x)
        {
            const auto dx = ((float) x + 0.5f - geometry.centreX) * sx;
            const auto d2 = dx * dx + dy2;
            line[x] = d2 < 1.0f ? table[(size_t) (std::sqrt (d2) * (float) kSteps)] : outside;
        }
        // Rows y and 2 × cy − 1 − y have centres equally far from cy, so their pixels are the
        // same. At height 200, cy is 102: row 102 is copied to 101 and row 199 to 4, which leaves
        // rows 0 to 3 for the loop below.
        const int mirror = 2 * cy - 1 - y;
        if (mirror >= 0 && mirror < h)
            std::memcpy (row (mirror), line, (size_t) w * sizeof (juce::PixelRGB));
    }
    for (int y = 0; y < std::min (2 * cy - h, h); ++y) // rows above the mirrored band (a centre below h / 2)
    {
        auto* line = row (y);
        const auto dy = ((float) y + 0.5f - geometry.centreY) * sy;
        for (int x = 0; x < w; ++x)
        {
            const auto dx = ((float) x + 0.5f - geometry.centreX) * sx;
            const auto d2 = dx * dx + dy * dy;
            line[x] = d2 < 1.0f ? table[(size_t) (std::sqrt (d2) * (float) kSteps)] : outside;
        }
    }
}

juce::Font labelFont()
{
    return qb::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (kLabelKerning);
}
} // namespace

// An 800 × 200 ribbon gets centreY 102, radiusY 94, radiusX 272.6 and bars 141 px high. The bars
// start at 32 and end at height − 27, 4 px above their labels; below a height of 69 they stay 10
// px high.
RibbonGeometry RibbonGeometry::forSize (int width, int height) noexcept
{
    RibbonGeometry r;
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    r.centreX = 0.5f * w;
    r.centreY = static_cast<float> ((height + 5) / 2);
    r.radiusY = std::clamp (0.47f * h, 60.0f, 168.0f);
    r.radiusX = std::min (2.9f * r.radiusY, 0.46f * w);
    r.meterBarHeight = std::max (h - 59.0f, 10.0f);
    r.meterLabelY = height - 23;
    r.inMeterX = 14.0f;
    r.outMeterX = w - 19.0f;
    return r;
}

ColorRibbon::ColorRibbon (const qb::ui::Theme& t)
    : theme (t)
{
    // Neither the ribbon nor its children take clicks, so these reach whatever lies behind.
    setInterceptsMouseClicks (false, false);
}

ColorRibbon::~ColorRibbon() = default;

void ColorRibbon::invalidateCaches()
{
    // The key holds no theme colours, so a change of theme needs this call before the next paint.
    // The image itself stays and is reused if the size is unchanged.
    baseKey = {};
}

void ColorRibbon::resized()
{
    invalidateCaches();
    // Clearing the snapshot makes the next refreshShown compare against a blank state instead of
    // one measured for the old size.
    shown = {};
}

ColorRibbon::Shown ColorRibbon::shownNow() const
{
    Shown s;
    // ColorGlowMotion squares its target, so the square root brings a settled value back to the
    // unsquared scale.
    const auto gi = static_cast<float> (std::sqrt (motion.glowIntensity));
    s.glowAlpha = gi > kGlowVisible ? juce::roundToInt (kBrightestGlowAlpha * gi * 255.0f) : 0;
    s.glowScale =
        s.glowAlpha > 0 ? juce::roundToInt (std::sqrt (motion.glowSpread) * 1000.0) : 0; // as renderBase

    // The same inner height that paintMeterFill draws into; if the two differ, a visible change
    // could go unreported.
    const auto bar = RibbonGeometry::forSize (getWidth(), getHeight()).meterBarHeight - 2.0f;
    const auto fill = [bar] (float level)
    {
        const auto db = levelDb (level);
        const auto f = std::clamp ((db - kMeterFloorDb) / -kMeterFloorDb, 0.0f, 1.0f);
        // Doubling frees the lowest bit for the clip flag. With an 87 px bar, level 0.5 (−6.02 dB)
        // gives 313 quarter pixels and the value 626; level 1.0 gives 348 and 697.
        return juce::roundToInt (f * bar * 4.0f) * 2 + (db >= 0.0f ? 1 : 0); // quarter pixels, clip cap
    };
    s.inFill = fill (inputLevel);
    s.outFill = fill (outputLevel);
    s.dynamicsText = editor_text::dynamicsGainText (dynamicsDb);
    s.animationOn = animationOn;
    return s;
}

juce::Rectangle<int> ColorRibbon::meterArea (float x) const
{
    const auto geometry = RibbonGeometry::forSize (getWidth(), getHeight());
    // Covers the whole bar rather than the changed part, so a falling level also clears its old
    // fill.
    return juce::Rectangle<float> (x, kMeterTop, RibbonGeometry::kMeterWidth, geometry.meterBarHeight)
        .getSmallestIntegerContainer();
}

void ColorRibbon::refreshShown (const std::function<void (juce::Rectangle<int>)>& repaintArea)
{
    const auto now = shownNow();
    if (now == shown)
        return;

    // The glow and the animation label are part of the cached image, so a change to either needs
    // the full area, which already includes the meters and the text.
    if (now.glowAlpha != shown.glowAlpha || now.glowScale != shown.glowScale ||
        now.animationOn != shown.animationOn)
    {
        repaintArea (getLocalBounds());
    }
    else
    {
        const auto geometry = RibbonGeometry::forSize (getWidth(), getHeight());
        if (now.inFill != shown.inFill)
            repaintArea (meterArea (geometry.inMeterX));
        if (now.outFill != shown.outFill)
            repaintArea (meterArea (geometry.outMeterX));
        if (now.dynamicsText != shown.dynamicsText)
            repaintArea (kDynamicsArea);
    }
    // Stored after the comparisons, which still need the previous values.
    shown = now;
}

void ColorRibbon::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    renderBase();

    {
        // The base image is RGB and has no transparency, so the clip is what rounds its corners.
        // The scope ends the clip before the meters and the text are drawn.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path outline;
        outline.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, kCorner);
        g.reduceClipRegion (outline);
        g.drawImageAt (base, 0, 0);
    }

    const auto geometry = RibbonGeometry::forSize (w, h);
    paintMeterFill (g, geometry.inMeterX, inputLevel);
    paintMeterFill (g, geometry.outMeterX, outputLevel);

    g.setFont (qb::ui::type::semiBoldAt (11.5f));
    g.setColour (theme.textDim);
    g.drawText (editor_text::dynamicsGainText (dynamicsDb), kDynamicsArea, juce::Justification::centredLeft);
}

void ColorRibbon::renderBase()
{
    const int w = getWidth();
    const int h = getHeight();
    auto gi = static_cast<float> (std::sqrt (motion.glowIntensity));
    // Written as a negation so that NaN also counts as no glow.
    if (!(gi > kGlowVisible))
        gi = 0.0f;
    const auto spread = gi > 0.0f ? static_cast<float> (std::sqrt (motion.glowSpread)) : 0.0f;
    // Rounding keeps tiny movements from rebuilding the image. An intensity of 0.25 gives gi 0.5
    // and a key alpha of 92; a spread of 0.25 gives 500 and radii 11 % larger.
    const BaseKey key{w, h, juce::roundToInt (kBrightestGlowAlpha * gi * 255.0f),
                      juce::roundToInt (spread * 1000.0f), animationOn};
    if (key == baseKey && base.isValid())
        return;

    if (base.getWidth() != w || base.getHeight() != h)
        base = juce::Image (juce::Image::RGB, w, h, false);
    if (gi > 0.0f)
        renderGlow (base, theme.backgroundRaised, RibbonGeometry::forSize (w, h),
                    1.0f + kSpreadGrowth * spread, gi);
    else
        base.clear (base.getBounds(), theme.backgroundRaised);

    // The frames and labels go over the glow and are baked into the image, so a plain meter update
    // does not draw them again.
    juce::Graphics g (base);
    paintStatic (g);
    baseKey = key;
}

void ColorRibbon::paintStatic (juce::Graphics& g) const
{
    const int w = getWidth();
    const int h = getHeight();
    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);

    g.setColour (theme.hairline);
    // The half-pixel inset centres the 1 px line on the outer pixels, which keeps it sharp and
    // inside the image.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (fw - 1.0f, 0.0f), std::max (fh - 1.0f, 0.0f), kCorner,
                            1.0f);

    g.setFont (labelFont());
    g.setColour (theme.textDim);
    g.drawText (juce::String ("Color Response").toUpperCase(), kTitleArea, juce::Justification::centredLeft,
                true);
    if (!animationOn)
        g.drawText (juce::String ("Animation Off").toUpperCase(), juce::Rectangle<int> (w - 180, 8, 164, 16),
                    juce::Justification::centredRight, true);

    const auto geometry = RibbonGeometry::forSize (w, h);
    const auto hb = geometry.meterBarHeight;
    for (const auto& [x, text] : {std::pair{geometry.inMeterX, "In"}, std::pair{geometry.outMeterX, "Out"}})
    {
        g.setColour (theme.surface);
        g.fillRoundedRectangle (x, kMeterTop, RibbonGeometry::kMeterWidth, hb, 2.0f);
        g.setColour (theme.hairline);
        g.drawRoundedRectangle (x + 0.5f, kMeterTop + 0.5f, RibbonGeometry::kMeterWidth - 1.0f,
                                std::max (hb - 1.0f, 0.0f), 2.0f, 1.0f);
        g.setColour (theme.textDim);
        // The 32 px label box is centred on x + 3. For the right meter it runs from w − 32 to w,
        // ending exactly at the ribbon's edge.
        g.drawText (juce::String (text).toUpperCase(),
                    juce::Rectangle<int> (static_cast<int> (x) - 13, geometry.meterLabelY, 32, 12),
                    juce::Justification::centred, false);
    }
}

void ColorRibbon::paintMeterFill (juce::Graphics& g, float x, float level) const
{
    const auto hb = RibbonGeometry::forSize (getWidth(), getHeight()).meterBarHeight;
    // The 1 px inset keeps the fill inside the frame that paintStatic drew.
    qb::ui::meter::paintLevelFill (g, {x + 1.0f, kMeterTop + 1.0f, 3.0f, std::max (hb - 2.0f, 0.0f)}, theme,
                                   levelDb (level), kMeterNoPeakDb, kMeterFloorDb, 0.0f);
}

} // namespace qb::color
