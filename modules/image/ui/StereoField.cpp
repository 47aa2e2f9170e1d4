/*
 * Draws the output's stereo spread by frequency in layers. The grid, walls and scale texts are
 * rendered into an image that is reused until its StaticKey changes, while the dots are drawn anew
 * in each paint from the analysis bands, with the centre word and the mono label on top. For
 * repainting, drawnState takes a snapshot of all that affects the picture, and takeChangedArea
 * compares it with the previous one to find the area to redraw. New inputs and analysis must
 * therefore be in place before takeChangedArea is called. paint records the device scale, which
 * later snapshots reuse.
 */
#include "modules/image/ui/StereoField.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"

#include <cmath>

namespace qb::image::ui
{
namespace
{
// Upper limit for the weighted pixel count in currentKey; beyond it the cache is rendered at a
// lower scale.
constexpr float kScalePixelBudget = 22.0e6f;
constexpr float kInactiveDim = 0.4f;
constexpr float kWordHeight = 20.0f;

struct FrequencyLabel
{
    float hz;
    const char* text;
};
constexpr FrequencyLabel kFrequencyLabels[] = {{50.0f, "50"},   {100.0f, "100"},  {200.0f, "200"},
                                               {500.0f, "500"}, {1000.0f, "1k"},  {2000.0f, "2k"},
                                               {5000.0f, "5k"}, {10000.0f, "10k"}};

// The tolerance is relative for values above 1 and a fixed 1e-5 below that, so rounding noise in a
// scale does not count as a change.
bool nearlyEqual (float a, float b) noexcept
{
    return std::abs (a - b) <= 1.0e-5f * std::max ({a, b, 1.0f});
}

juce::Path polyline (const std::array<juce::Point<float>, FieldWalls::kPoints>& points)
{
    // Left open on purpose: closing it would make the stroke join the last point to the first.
    juce::Path p;
    p.startNewSubPath (points.front());
    for (size_t k = 1; k < points.size(); ++k)
        p.lineTo (points[k]);
    return p;
}

/** The shade between the plot edge at `edgeX` and a wall. */
juce::Path shadeBeside (const std::array<juce::Point<float>, FieldWalls::kPoints>& wall, float edgeX)
{
    // Runs from the edge along the wall and back to the edge, so one routine serves the left and
    // the right side, depending on edgeX.
    juce::Path p;
    p.startNewSubPath (edgeX, wall.front().y);
    for (const auto& point : wall)
        p.lineTo (point);
    p.lineTo (edgeX, wall.back().y);
    p.closeSubPath();
    return p;
}

// The lengths alternate between drawn and skipped, so {3, 4} draws 3 and skips 4, counted from the
// line's start. createDashedStroke returns the outline of the dashes, which is why the result is
// filled and not stroked.
void fillDashedLine (juce::Graphics& g, juce::Line<float> line, float width,
                     std::initializer_list<float> dashes)
{
    juce::Path source, dashed;
    source.startNewSubPath (line.getStart());
    source.lineTo (line.getEnd());
    const std::vector<float> lengths (dashes);
    juce::PathStrokeType (width).createDashedStroke (dashed, source, lengths.data(), (int) lengths.size());
    g.fillPath (dashed);
}

juce::Font monoLabelFont()
{
    return qb::ui::type::semiBoldAt (10.0f);
}

juce::Font centreWordFont()
{
    return qb::ui::type::semiBoldAt (13.0f);
}
} // namespace

bool StereoField::StaticKey::matches (const StaticKey& o) const noexcept
{
    // Only the two scales are compared with a tolerance. Width and monoHz must match exactly, so
    // even a tiny parameter move redraws the static layer.
    return size == o.size && pixelSize == o.pixelSize && stereoInput == o.stereoInput &&
           inactive == o.inactive && colours == o.colours && width == o.width && monoHz == o.monoHz &&
           topHz == o.topHz && nearlyEqual (requestedScale, o.requestedScale) && nearlyEqual (scale, o.scale);
}

StereoField::StereoField (QuillbrookImageAudioProcessor& processor, const qb::ui::Theme& t)
    : fieldAnalysis (processor)
    , theme (&t)
    , jitter (StereoFieldDots::makeJitter())
{
    // Mouse events stay with this component, which lets its tooltip appear.
    setInterceptsMouseClicks (true, false);
    // Gives the first takeChangedArea a state to compare with.
    drawn = drawnState();
}

StereoField::~StereoField() = default;

void StereoField::update()
{
    fieldAnalysis.update();
}

void StereoField::setModuleOff (bool off)
{
    // Repeated calls do nothing, so the analysis is reset once per switch to off. Switching on
    // resets nothing here; the editor follows it with retarget.
    if (off == moduleOff)
        return;
    moduleOff = off;
    if (off)
        fieldAnalysis.resetAnalysis();
}

void StereoField::retarget (QuillbrookImageAudioProcessor& processor)
{
    fieldAnalysis.retarget (processor);
}

FieldGeometry StereoField::geometry() const noexcept
{
    return FieldGeometry::of (getLocalBounds().toFloat());
}

bool StereoField::showsDots() const noexcept
{
    // Dots remain through short silences, until the count of silent updates reaches the limit, but
    // vanish at once when the module is off.
    return fieldAnalysis.silentUpdates() < StereoFieldAnalysis::kSilentUpdates && !moduleOff;
}

float StereoField::dotBrightness() const noexcept
{
    // Maps −60 to −6 dB linearly onto 0.45 to 1 and holds the end values outside that range. At
    // −33 dB the result is 0.45 + 0.55 × 27 / 54 = 0.725. Zero gain reads as −120 dB and gives
    // 0.45.
    const auto level = fieldAnalysis.level();
    const auto db = juce::Decibels::gainToDecibels (level, -120.0f);
    return db < -60.0f ? 0.45f : 0.45f + 0.55f * (std::min (db, -6.0f) + 60.0f) / 54.0f;
}

StereoField::StaticKey StereoField::currentKey (float requestedScale) const
{
    const auto g = geometry();
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The weighted pixel count at scale 1. The lower bound of 1 keeps the division below valid.
    const auto pixels =
        std::max (1.0f, 4.0f * w * h + 5.0f * (g.plot.getWidth() + 6.0f) * (g.plot.getHeight() + 6.0f));

    StaticKey key;
    key.size = {getWidth(), getHeight()};
    key.requestedScale = requestedScale;
    // Pixels grow with the square of the scale, hence the root. For a 448 × 194 view whose plot
    // filled it, the count would be about 802,000 and the cap would start near scale 5.2.
    key.scale = std::min (requestedScale, std::sqrt (kScalePixelBudget / pixels));
    // Rounded up so that a partly covered last pixel is kept, and at least 1 because an image
    // needs a size. At scale 1.7, 448 × 194 becomes 762 × 330.
    key.pixelSize = {std::max (1, (int) std::ceil (w * key.scale)),
                     std::max (1, (int) std::ceil (h * key.scale))};
    key.width = in.width;
    // Settings at or below the off limit share one value, so moving between them does not alter
    // the key.
    key.monoHz = in.monoHz <= kMonoRangeOffHz ? 20.0f : in.monoHz;
    key.topHz = fieldAnalysis.topHz();
    key.stereoInput = in.stereoInput;
    // Bypass and module off dim the layer alike, so one flag covers both.
    key.inactive = in.bypassed || moduleOff;
    const auto& t = *theme;
    // These are the theme colours the static layer uses, so a theme change replaces the cache. The
    // dots' accent is left out because they are not cached.
    key.colours = {t.surface.getARGB(),      t.hairline.getARGB(), t.outline.getARGB(),
                   t.accentBright.getARGB(), t.text.getARGB(),     t.textDim.getARGB()};
    return key;
}

juce::String StereoField::monoLabelText() const
{
    return "Mono Range " + qb::ui::units::hertz (monoRangeShownHz (in.monoHz));
}

juce::Rectangle<float> StereoField::monoLabelLayout() const
{
    // An empty rectangle means no label. Written as a negated comparison, the test also rejects
    // NaN.
    if (!in.stereoInput || !(in.monoHz > kMonoRangeOffHz))
        return {};
    const auto g = geometry();
    const auto top = fieldAnalysis.topHz();
    const auto walls = FieldWalls::build (g, top, in.width, in.monoHz);
    // The extra 8 leaves 4 on each side of the centred text.
    const auto labelWidth = std::ceil (qb::ui::type::stringWidth (monoLabelFont(), monoLabelText())) + 8.0f;
    return monoLabelPlacement (g, walls, g.yOf (in.monoHz, top), labelWidth);
}

juce::String StereoField::centreWord() const
{
    // Module off wins over a missing signal, since its analysis has just been reset.
    if (moduleOff)
        return "Not processing";
    if (!fieldAnalysis.hasSignal())
        return "No signal";
    return {};
}

juce::Rectangle<float> StereoField::centreWordBox() const
{
    const auto word = centreWord();
    if (word.isEmpty())
        return {};
    const auto& plot = geometry().plot;
    const auto width = std::ceil (qb::ui::type::stringWidth (centreWordFont(), word)) + 12.0f;
    return {plot.getX() + (plot.getWidth() - width) * 0.5f,
            plot.getY() + (plot.getHeight() - kWordHeight) * 0.5f, width, kWordHeight};
}

void StereoField::drawStaticLayer (juce::Graphics& g) const
{
    const auto& t = *theme;
    const auto geo = geometry();
    const auto& plot = geo.plot;
    const auto top = fieldAnalysis.topHz();
    // Applies to the shades, walls and mono line; the grid and texts keep their strength.
    const auto dim = in.bypassed || moduleOff ? kInactiveDim : 1.0f;

    // Drawing runs from back to front: surface, grid, shades, walls, then the texts, so later
    // items stay readable over earlier ones.
    g.setColour (t.surface);
    g.fillRoundedRectangle (geo.bounds, 6.0f);

    g.setColour (t.hairline);
    // Frequencies at or above the top of the scale are skipped; with a top of 8000 Hz the 10 kHz
    // line is not drawn. The 0.5 offset centres the line on its frequency.
    for (const auto hz : {100.0f, 1000.0f, 10000.0f})
        if (top > hz)
            g.fillRect (
                juce::Rectangle<float> (plot.getX(), geo.yOf (hz, top) - 0.5f, plot.getWidth(), 1.0f));

    g.setColour (t.outline);
    g.fillRect (juce::Rectangle<float> (geo.quarterLeftX - 0.5f, plot.getY(), 1.0f, plot.getHeight()));
    g.fillRect (juce::Rectangle<float> (geo.quarterRightX - 0.5f, plot.getY(), 1.0f, plot.getHeight()));
    fillDashedLine (g, {geo.centreX, geo.bottom(), geo.centreX, plot.getY()}, 1.0f, {3.0f, 4.0f});

    // A mono input has no walls, shades or mono line.
    if (in.stereoInput)
    {
        const auto walls = FieldWalls::build (geo, top, in.width, in.monoHz);
        g.setColour (t.accentBright.withAlpha (0.06f * dim));
        g.fillPath (shadeBeside (walls.left, plot.getX()));
        g.fillPath (shadeBeside (walls.right, plot.getRight()));

        g.setColour (t.text.withAlpha (0.65f * dim));
        const juce::PathStrokeType wallStroke (1.3f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded);
        g.strokePath (polyline (walls.left), wallStroke);
        g.strokePath (polyline (walls.right), wallStroke);

        if (in.monoHz > kMonoRangeOffHz)
        {
            const auto y = geo.yOf (in.monoHz, top);
            g.setColour (t.accentBright.withAlpha (0.85f * dim));
            fillDashedLine (g, {plot.getX(), y, plot.getRight(), y}, 1.3f, {4.0f, 3.0f});
        }
    }

    g.setFont (qb::ui::type::semiBoldAt (9.5f));
    g.setColour (t.textDim.withMultipliedAlpha (0.6f));
    for (const auto& label : kFrequencyLabels)
        if (top > label.hz)
            g.drawText (label.text,
                        juce::Rectangle<float> (geo.bounds.getX() + 2.0f, geo.yOf (label.hz, top) - 6.0f,
                                                28.0f, 12.0f),
                        juce::Justification::centredRight, true);

    g.setFont (qb::ui::type::semiBoldAt (10.0f).withExtraKerningFactor (0.06f));
    g.setColour (t.textDim);
    const auto lcrY = geo.bottom() + 3.0f;
    g.drawText ("L", juce::Rectangle<float> (geo.quarterLeftX - 10.0f, lcrY, 20.0f, 13.0f),
                juce::Justification::centred, true);
    g.drawText ("C", juce::Rectangle<float> (geo.centreX - 10.0f, lcrY, 20.0f, 13.0f),
                juce::Justification::centred, true);
    g.drawText ("R", juce::Rectangle<float> (geo.quarterRightX - 10.0f, lcrY, 20.0f, 13.0f),
                juce::Justification::centred, true);
}

void StereoField::drawStaticCache (const StaticKey& key)
{
    // An image of the right size is reused to avoid an allocation. It must be cleared, because the
    // rounded surface leaves the corners uncovered and old pixels would remain there.
    if (staticCache.isValid() && staticCache.getWidth() == key.pixelSize.x &&
        staticCache.getHeight() == key.pixelSize.y)
        staticCache.clear (staticCache.getBounds());
    else
        staticCache = juce::Image (juce::Image::ARGB, key.pixelSize.x, key.pixelSize.y, true);
    {
        // The inner scope ends the drawing before the image is used. The transform lets
        // drawStaticLayer work in component units.
        juce::Graphics layer (staticCache);
        layer.addTransform (juce::AffineTransform::scale (key.scale));
        drawStaticLayer (layer);
    }

    // The label is prepared here but drawn by paint, as it has to lie above the dots. Its text and
    // place depend on values in the key, so it needs no layout in between.
    monoLabelRect = monoLabelLayout();
    monoLabelGlyphs.clear();
    if (monoLabelRect.getWidth() > 0.0f && monoLabelRect.getHeight() > 0.0f)
    {
        monoLabelGlyphs.addCurtailedLineOfText (monoLabelFont(), monoLabelText(), 0.0f, 0.0f,
                                                monoLabelRect.getWidth(), true);
        monoLabelGlyphs.justifyGlyphs (0, monoLabelGlyphs.getNumGlyphs(), monoLabelRect.getX(),
                                       monoLabelRect.getY(), monoLabelRect.getWidth(),
                                       monoLabelRect.getHeight(), juce::Justification::centred);
    }
    // Stored last, together with the valid flag, so they describe a finished image.
    storedKey = key;
    cacheValid = true;
    ++staticDraws;
}

void StereoField::drawDotsRasterised (juce::Graphics& g, const FieldGeometry& geo, float s, float peak,
                                      float brightness)
{
    dotLayer.draw (g, geo, s, peak, brightness, fieldAnalysis.bands(), fieldAnalysis.topHz(), jitter,
                   theme->accent);
}

void StereoField::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    const auto geo = geometry();
    // The lower bound keeps the scale above zero, since paint divides by it when drawing the
    // image.
    const auto requested = std::max (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Kept for drawnState, which runs outside paint and has no graphics context to ask.
    lastRequestedScale = requested;

    const auto key = currentKey (requested);
    if (!cacheValid || !staticCache.isValid() || !key.matches (storedKey))
        drawStaticCache (key);
    {
        // The cache is at device resolution: nearest-neighbour copies its pixels, where the
        // default bilinear filter costs several milliseconds per frame for the same result.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Dividing the pixel size by the scale maps image pixels one to one onto the device unless
        // the scale was capped. At scale 1.7, 762 pixels span about 448.2 units, slightly past the
        // component's 448.
        g.drawImage (staticCache, {0.0f, 0.0f, (float) staticCache.getWidth() / storedKey.scale,
                                   (float) staticCache.getHeight() / storedKey.scale});
    }

    if (showsDots())
    {
        // The strongest band is the reference handed to the dot layer; a peak that is practically
        // zero skips the dots.
        auto peak = 0.0f;
        for (const auto& band : fieldAnalysis.bands())
            peak = std::max (peak, band.energy);
        const auto brightness = dotBrightness();
        if (peak > 1.0e-12f && brightness > 0.0f)
            drawDotsRasterised (g, geo, storedKey.scale, peak, brightness);
    }

    // Drawn after the dots on a nearly opaque box, so dots still showing do not run through the
    // word.
    if (const auto word = centreWord(); word.isNotEmpty())
    {
        const auto box = centreWordBox();
        g.setColour (t.surface.withAlpha (0.85f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (t.textDim.withMultipliedAlpha (0.6f));
        g.setFont (centreWordFont());
        g.drawText (word, box, juce::Justification::centred, true);
    }

    if (monoLabelRect.getWidth() > 0.0f && monoLabelRect.getHeight() > 0.0f)
    {
        g.setColour (t.surface.withAlpha (0.85f));
        g.fillRoundedRectangle (monoLabelRect, 3.0f);
        // When inactive the label keeps 70 % of its strength (0.595 / 0.85), more than the 40 %
        // left to the walls.
        g.setColour (t.accentBright.withAlpha (in.bypassed || moduleOff ? 0.595f : 0.85f));
        monoLabelGlyphs.draw (g);
    }
}

void StereoField::resized()
{
    // JUCE repaints a resized component itself, so the new size is taken as drawn and not reported
    // again.
    drawn = drawnState();
}

StereoField::Drawn StereoField::drawnState() const
{
    Drawn state;
    state.key = currentKey (lastRequestedScale);
    state.dots = showsDots();
    // Bands and brightness are filled in only while dots show, so changes in hidden data cause no
    // repaint.
    if (state.dots)
    {
        state.bands = fieldAnalysis.bands();
        state.brightness = dotBrightness();
    }
    state.word = centreWord();
    return state;
}

juce::Rectangle<int> StereoField::takeChangedArea()
{
    const auto now = drawnState();
    juce::Rectangle<int> area;
    // A new key or word can affect any part of the view. A change in the dots alone needs just the
    // plot, widened by the dot margin, and with no difference the area stays empty.
    if (!now.key.matches (drawn.key) || now.word != drawn.word)
        area = getLocalBounds();
    else if (now.dots != drawn.dots || now.bands != drawn.bands || now.brightness != drawn.brightness)
        area = geometry()
                   .plot.expanded (StereoFieldDots::kMargin + 1.0f)
                   .getSmallestIntegerContainer()
                   .getIntersection (getLocalBounds());
    // Asking also marks the state as drawn, so the caller has to repaint the returned area; a
    // second call right after would return nothing.
    drawn = now;
    return area;
}

} // namespace qb::image::ui
