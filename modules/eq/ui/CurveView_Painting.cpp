// The curve view's painting. Grid, curves, regions, the panel's drop shadow and the nodes form one
// cached layer, drawn again only when one of them changed (the analyzer under the view repaints
// at 60 Hz and takes this view's paint along for the regions it repaints); the overlays that
// follow the pointer or the listening state are drawn over it on every paint.

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/BandParameters.h"
#include "modules/eq/ui/CurveView.h"
#include "modules/eq/ui/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qb::ui
{
namespace
{
// The band rows, the total curves and the paths built here all use this one count, so a single
// index j means the same horizontal position in each of them.
constexpr int kPoints = model::ResponseCurveModel::kPoints;
/** Curves run off the bottom edge; this far below it they are held, so no point is infinite. */
constexpr float kFarBelowPx = 10000.0f;
// The shadow is drawn with a radius of 16 px and moved 6 px down, so it can reach 16 + 6 = 22 px
// beyond the panel. A larger blur or offset needs a larger margin, or the image cuts the shadow
// off.
constexpr int kShadowMargin = 22;
// The literal offsets in paintNodes (5.2, 9.2, 10.2 and so on) are placed around the resulting
// radius of 6.2 px and do not follow a change made here.
constexpr float kNodeDiameter = 12.4f;
// At or below this gap the two ends of the gradient would practically coincide, so paintRegion
// uses a flat colour instead.
constexpr float kRegionGradientMinPx = 1.0f;

// The bytes are UTF-8, so they go through CharPointer_UTF8; juce::String takes a plain char
// pointer as ASCII.
const juce::String kMiddleDot = juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")); // ·

// Removes the hue and darkens what is left: a brightness of 0.8 becomes 0.52. Alpha is untouched,
// so callers apply their own afterwards.
juce::Colour bypassedLook (juce::Colour c)
{
    return c.withSaturation (0.0f).withMultipliedBrightness (0.65f);
}
} // namespace

//==============================================================================
float CurveView::curveY (float db) const noexcept
{
    // The clamp is uneven on purpose. A curve above the range runs flat along the top edge, while
    // one below it leaves through the bottom; clamping at the bottom edge too would draw a false
    // line there. A level of minus infinity ends at the held depth.
    const float y = coords.yForDb (db);
    return std::clamp (y, coords.bounds.getY(), coords.bounds.getBottom() + kFarBelowPx);
}

// Unlike curveY this holds both ends inside the plot, which suits things that must stay in view:
// grid lines and the 0 dB baseline that fills close against.
float CurveView::clampedY (float db) const noexcept
{
    return std::clamp (coords.yForDb (db), coords.bounds.getY(), coords.bounds.getBottom());
}

// Replaces whatever the path held, so callers can reuse the member paths strokePath and regionPath
// as scratch space. The values must be sampled at even steps across the plot width, since x comes
// from the index alone.
void CurveView::buildCurvePath (juce::Path& path, const std::array<float, kPoints>& db) const
{
    path.clear();
    // A JUCE path stores each line point as a marker plus x and y, hence three floats per point.
    // The 8 extra leave room for closing elements.
    path.preallocateSpace (3 * kPoints + 8);
    const auto& b = coords.bounds;
    // There is one interval fewer than there are points, which puts the first point on the left
    // edge and the last one on the right edge.
    const float step = b.getWidth() / (float) (kPoints - 1);
    path.startNewSubPath (b.getX(), curveY (db[0]));
    for (int j = 1; j < kPoints; ++j)
        path.lineTo (b.getX() + step * (float) j, curveY (db[(size_t) j]));
}

// Collects the state that decides how the cached layer looks. Anything new that paintCurveLayer or
// its helpers read has to be added here too, otherwise the old picture stays on screen after a
// change.
CurveView::LayerKey CurveView::layerKeyNow() const
{
    LayerKey k;
    k.size = getLocalBounds();
    k.theme = *theme;
    // The curves, node positions and node flags are not compared themselves; this number stands
    // for them and has to change whenever they do.
    k.revision = curveRevision;
    k.displayedRangeDb = displayedRangeDb;
    k.selected = selectedBand;
    k.hover = hoverBand;
    k.auditioned = auditionedBand;
    k.soloed = soloedBand;
    for (int b = 0; b < kBands; ++b)
        k.multi[(size_t) b] = controller.isMultiSelected (b);
    // The panel fields are filled only while the panel shows, so moving a hidden panel does not
    // cause a redraw.
    if (isHudShowing())
    {
        k.numbered = hud.getShownBand();
        k.shadowBounds = hud.getBounds();
        k.shadowOnLeft = hud.isOnLeft();
        k.shadowTipY = hud.getTip().y;
    }
    return k;
}

void CurveView::releaseLayers()
{
    // Swapping with an empty temporary also gives back the vector's own storage, which clear()
    // would keep. With both keys reset, the next paint builds the layer and, if needed, the shadow
    // again.
    std::vector<InkedPiece>().swap (curvePieces);
    curveLayerKey.reset();
    shadowImage = {};
    shadowKey.reset();
}

// Compares the current key with the one the pieces were built from and returns at once if they
// match. Otherwise it paints the full layer, finds the tiles with ink and copies each area into an
// image of its own; the full-size image is dropped on return.
void CurveView::ensureCurveLayer()
{
    const auto key = layerKeyNow();
    if (curveLayerKey && *curveLayerKey == key)
        return;
    // Painted whole into a layer that lives only here; the pieces with ink are copied out.
    const juce::Image layer (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        // The inner scope ends the Graphics object before the pixels are read below, so drawing is
        // finished by then.
        juce::Graphics g (layer);
        paintCurveLayer (g);
    }
    curveLayerKey = key;
    ++sceneBuilds;

    curvePieces.clear();
    const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readOnly);
    for (const auto& area : findInkedTiles (layer))
    {
        // The new image is left uncleared because the row copies below overwrite every pixel of
        // it.
        InkedPiece piece{area, juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false)};
        juce::Image::BitmapData to (piece.image, juce::Image::BitmapData::writeOnly);
        // Copied row by row, since the rows of the narrow piece and of the full layer lie at
        // different distances in memory. Both images are ARGB, so the pixels themselves can be
        // copied as they are.
        for (int y = 0; y < area.getHeight(); ++y)
            std::memcpy (to.getLinePointer (y), from.getPixelPointer (area.getX(), area.getY() + y),
                         (size_t) (area.getWidth() * from.pixelStride));
        curvePieces.push_back (std::move (piece));
    }
}

// Scans the layer in rows of tiles and joins neighbouring inked tiles of a row into one rectangle,
// so a curve crossing the view gives a few wide pieces instead of many small ones. Runs are not
// joined across rows. A fully transparent layer gives an empty list.
juce::RectangleList<int> CurveView::findInkedTiles (const juce::Image& layer)
{
    // Most of the layer is transparent (between grid lines and away from the curves); blending
    // those pixels costs as much as the drawn ones, and holding them costs memory, so only the
    // tiles with ink are kept.
    constexpr int kTileW = 32, kTileH = 16;
    juce::RectangleList<int> inkedTiles;
    const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readOnly);
    for (int ty = 0; ty < pixels.height; ty += kTileH)
    {
        // The last row may be shorter: with a height of 100 it starts at 96 and is 4 px high.
        const int th = std::min (kTileH, pixels.height - ty);
        int runStart = -1;
        // Rounded up so that a partial tile at the right counts: a width of 100 gives (100 + 31) /
        // 32 = 4 columns, the last one 4 px wide.
        const int columns = (pixels.width + kTileW - 1) / kTileW;
        for (int column = 0; column <= columns; ++column) // one past the last closes a run
        {
            const int tx = column * kTileW;
            bool inked = false;
            if (column < columns)
            {
                const int tw = std::min (kTileW, pixels.width - tx);
                for (int y = ty; y < ty + th && !inked; ++y)
                {
                    // The cast relies on the layer being an ARGB image, as ensureCurveLayer
                    // creates it.
                    const auto* row =
                        reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y)) + tx;
                    for (int x = 0; x < tw; ++x)
                        if (row[x].getAlpha() != 0)
                        {
                            inked = true;
                            // This leaves only the current pixel row; the !inked test in the loop
                            // above ends the search of the tile.
                            break;
                        }
                }
            }
            if (inked && runStart < 0)
                runStart = tx;
            else if (!inked && runStart >= 0)
            {
                // The end is held to the image width. With a width of 100, a run started at 64 is
                // closed at tx = 128 and becomes 100 - 64 = 36 px wide.
                inkedTiles.add ({runStart, ty, std::min (tx, pixels.width) - runStart, th});
                runStart = -1;
            }
        }
    }
    return inkedTiles;
}

void CurveView::paint (juce::Graphics& g)
{
    // A view without area has no layer to build, so this check has to come before
    // ensureCurveLayer.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    ensureCurveLayer();
    // Images are drawn with the opacity of the current fill, so it is set to full before the
    // pieces are drawn.
    g.setOpacity (1.0f);
    // Pieces outside the area being repainted are skipped, which keeps the analyzer's frequent
    // partial repaints cheap.
    for (const auto& piece : curvePieces)
        if (g.clipRegionIntersects (piece.area))
            g.drawImageAt (piece.image, piece.area.getX(), piece.area.getY());

    // None of the overlays from here on is part of the layer key, so they can change on every
    // paint without a rebuild.
    paintRangeHandle (g);
    paintCursorReadout (g);
    paintDeltaBadge (g);
    paintDragChip (g);

    if (lassoActive)
    {
        g.setColour (theme->accent.withAlpha (0.12f));
        g.fillRect (lassoRect);
        g.setColour (theme->accent.withAlpha (0.8f));
        g.drawRect (lassoRect, 1.0f);
    }
}

void CurveView::paintOverChildren (juce::Graphics& g)
{
    // The cover dims the whole view, its range box, band panel and delete pill included.
    if (globalBypassShown)
        paintBypassCover (g);
    // The band shortcuts (arrows, Delete, 1 … 9) act while the view has the keyboard focus.
    if (hasKeyboardFocus (false))
    {
        g.setColour (theme->accentBright);
        g.drawRect (getLocalBounds().toFloat().reduced (0.75f), 1.5f);
    }
}

void CurveView::focusGained (FocusChangeType)
{
    // The focus frame is drawn in paintOverChildren and is not in the layer key, so this repaint
    // draws the cached pieces again without rebuilding them.
    repaint();
}

void CurveView::focusLost (FocusChangeType)
{
    repaint();
}

// The order is the stacking order: each step paints over the ones before it, so the nodes end up
// above the curves and above the panel's shadow.
void CurveView::paintCurveLayer (juce::Graphics& g)
{
    paintGrid (g);
    paintBandCurves (g);
    paintDynamicRegions (g);
    paintSums (g);
    paintHudShadow (g);
    paintNodes (g);
}

//==============================================================================
void CurveView::paintGrid (juce::Graphics& g) const
{
    const auto& t = *theme;
    // Major lines lie at multiples of half the displayed range. With a range of 12 dB that is
    // every 6 dB: 6 and 12 are major, 3 and 9 are not. The lower limit of 1 keeps fmod from
    // dividing by zero.
    const float major = std::max (1.0f, displayedRangeDb) / 2.0f;
    const int labelFloor = levelRangeBox.getBottom() + 2;
    g.setFont (type::semiBoldAt (9.5f));
    for (const auto& tick : model::curveDbTicks (coords.topDb, coords.bottomDb, displayedRangeDb))
    {
        const float y = clampedY (tick.db);
        float lineAlpha = 0.1f, labelAlpha = 0.55f;
        const float remainder = std::fmod (std::abs (tick.db), major);
        // Zero is tested first, because its remainder is 0 too and it would otherwise pass for an
        // ordinary major line.
        if (std::abs (tick.db) < 0.000001f)
        {
            lineAlpha = 0.4f;
            // Both ends of the remainder are checked, since rounding can leave a multiple just
            // short: 5.9999 with a major step of 6 has a remainder of 5.9999 but is only 0.0001
            // away.
            labelAlpha = 0.8f;
        }
        else if (remainder <= 0.001f || major - remainder <= 0.001f)
        {
            lineAlpha = 0.22f;
            labelAlpha = 0.8f;
        }
        g.setColour (t.outline.withAlpha (lineAlpha));
        g.fillRect (0, (int) std::lround (y), getWidth(), 1);

        // Centres the 14 px label on its line and keeps it inside the view. At a height of 300, a
        // line at 299 would put the label at 292, so it is held at 286.
        const int ty = (int) y < 7 ? 0 : std::min (getHeight() - 14, (int) y - 7);
        // Labels that would start above the lower edge of the range box, plus 2 px, are left out;
        // their grid lines are still drawn.
        if (ty < labelFloor)
            continue;
        g.setColour (t.textDim.withAlpha (labelAlpha));
        g.drawText (tick.label, getWidth() - 44, ty, 40, 14, juce::Justification::centredRight, false);
    }
}

// Draws one curve for each active band that is not bypassed, in one of three looks. While
// listening, the heard band stands out and the rest nearly vanish. With a selected or hovered
// band, that band gets a fill and a glow and the others a thin coloured line. Otherwise all are a
// neutral grey.
void CurveView::paintBandCurves (juce::Graphics& g)
{
    const bool listening = isListening();
    // Listening takes precedence: selection and hover do not highlight a curve while it lasts.
    const bool focus = !listening && (selectedBand >= 0 || hoverBand >= 0);
    const int listened = listenedBand();
    const float y0 = clampedY (0.0f);

    for (int b = 0; b < kBands; ++b)
    {
        if (!nodeActive[(size_t) b] || nodeBypassed[(size_t) b])
            continue;
        const auto& row = staticModel.bandDb[(size_t) b];
        const auto colour = model::curveColourFor (nodePlacement[(size_t) b]);
        buildCurvePath (strokePath, row);

        if (listening)
        {
            const bool heard = b == listened;
            g.setColour (colour.withAlpha (heard ? 1.0f : 0.1f));
            g.strokePath (strokePath, juce::PathStrokeType (heard ? 1.5f : 1.0f));
        }
        else if (focus && (b == selectedBand || b == hoverBand))
        {
            // Fill between the curve and 0 dB, brightest where the curve is farthest from it.
            int farIndex = 0;
            // Starting below zero makes the first point always count, so farIndex is valid even
            // for a flat curve at 0 dB.
            float farGap = -1.0f;
            for (int j = 0; j < kPoints; ++j)
            {
                const float gap = std::abs (curveY (row[(size_t) j]) - y0);
                if (gap > farGap)
                {
                    farGap = gap;
                    farIndex = j;
                }
            }
            // Below half a pixel there is nothing visible to fill, and the gradient's two ends
            // would almost meet.
            if (farGap >= 0.5f)
            {
                // The copied curve ends at the right edge, so the outline goes down or up to the
                // baseline there, back along it to the left edge, and closes.
                regionPath = strokePath;
                regionPath.lineTo (coords.bounds.getRight(), y0);
                regionPath.lineTo (coords.bounds.getX(), y0);
                regionPath.closeSubPath();
                const float farX = coords.bounds.getX() +
                                   coords.bounds.getWidth() * (float) farIndex / (float) (kPoints - 1);
                g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.24f), farX,
                                                         curveY (row[(size_t) farIndex]),
                                                         colour.withAlpha (0.0672f), farX, y0, false));
                g.fillPath (regionPath);
            }
            g.setColour (colour.withAlpha (0.18f));
            g.strokePath (strokePath, juce::PathStrokeType (4.0f));
            g.setColour (colour.withAlpha (0.95f));
            g.strokePath (strokePath, juce::PathStrokeType (1.8f));
        }
        else if (focus)
        {
            // Placements outside 1 to 4 have no tag in paintNodes either; their curves step back
            // further than the tagged ones.
            const bool stereo = nodePlacement[(size_t) b] < 1 || nodePlacement[(size_t) b] > 4;
            g.setColour (colour.withAlpha (stereo ? 0.22f : 0.45f));
            g.strokePath (strokePath, juce::PathStrokeType (1.0f));
        }
        else
        {
            g.setColour (kCurveRestNeutral.withAlpha (0.3f));
            g.strokePath (strokePath, juce::PathStrokeType (1.0f));
        }
    }
}

// Fills the area between a band's curve in staticModel and its curve in rangeModel. The names
// lower and upper do not say which is higher on screen. The gradient runs at the widest gap, from
// topAlpha on the static curve to topAlpha * bottomShare on the other: 0.2 and 0.28 give 0.056. It
// overwrites regionPath but leaves strokePath alone.
void CurveView::paintRegion (juce::Graphics& g, int band, float topAlpha, float bottomShare, float solidAlpha)
{
    const auto& lower = staticModel.bandDb[(size_t) band];
    const auto& upper = rangeModel.bandDb[(size_t) band];
    buildCurvePath (regionPath, lower);
    const auto& b = coords.bounds;
    const float step = b.getWidth() / (float) (kPoints - 1);
    // The second curve is walked from right to left, so the outline goes round the region; walking
    // it left to right would make the outline cross itself.
    for (int j = kPoints - 1; j >= 0; --j)
        regionPath.lineTo (b.getX() + step * (float) j, curveY (upper[(size_t) j]));
    regionPath.closeSubPath();

    int at = 0;
    float gapPx = -1.0f;
    for (int j = 0; j < kPoints; ++j)
    {
        const float d = std::abs (curveY (lower[(size_t) j]) - curveY (upper[(size_t) j]));
        if (d > gapPx)
        {
            gapPx = d;
            at = j;
        }
    }
    const auto accent = theme->accent;
    if (gapPx > kRegionGradientMinPx)
    {
        const float x = b.getX() + step * (float) at;
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (topAlpha), x, curveY (lower[(size_t) at]),
                                                 accent.withAlpha (topAlpha * bottomShare), x,
                                                 curveY (upper[(size_t) at]), false));
    }
    else
    {
        g.setColour (accent.withAlpha (solidAlpha));
    }
    g.fillPath (regionPath);
}

void CurveView::paintDynamicRegions (juce::Graphics& g)
{
    const bool listening = isListening();
    for (int b = 0; b < kBands; ++b)
    {
        // When both rows are exactly equal, the region has no area and is skipped.
        if (!nodeActive[(size_t) b] || nodeBypassed[(size_t) b] ||
            staticModel.bandDb[(size_t) b] == rangeModel.bandDb[(size_t) b])
            continue;
        paintRegion (g, b, listening ? 0.08f : 0.2f, 0.28f, listening ? 0.04f : 0.1f);
    }
}

// Draws the total curves from back to front: the range total if it differs, the hovered band's
// region, the static total if the live one has moved away from it, and the live total on top.
// While listening, only the range total and a faint live total remain.
void CurveView::paintSums (juce::Graphics& g)
{
    const auto& t = *theme;
    const bool listening = isListening();
    if (rangeModel.totalDb != staticModel.totalDb)
    {
        buildCurvePath (strokePath, rangeModel.totalDb);
        g.setColour (t.accent.withAlpha (listening ? 0.12f : 0.3f));
        g.strokePath (strokePath, juce::PathStrokeType (1.0f));
    }

    if (listening)
    {
        buildCurvePath (strokePath, liveModel.totalDb);
        g.setColour (t.white.withAlpha (0.15f));
        g.strokePath (strokePath, juce::PathStrokeType (1.7f));
        return;
    }

    // hoverBand is negative when no band is hovered, so it is tested before it serves as an index.
    const int h = hoverBand;
    if (h >= 0 && nodeActive[(size_t) h] && !nodeBypassed[(size_t) h] && nodeDynActive[(size_t) h] &&
        rangeModel.bandDb[(size_t) h] != staticModel.bandDb[(size_t) h])
    {
        // This goes over the fainter region that paintDynamicRegions has already drawn for the
        // same band, which makes the hovered one stand out.
        paintRegion (g, h, 0.32f, 0.28f, 0.32f);
        buildCurvePath (strokePath, rangeModel.bandDb[(size_t) h]);
        g.setColour (t.accent.withAlpha (0.75f));
        g.strokePath (strokePath, juce::PathStrokeType (1.6f));
    }
    if (liveModel.totalDb != staticModel.totalDb)
    {
        buildCurvePath (strokePath, staticModel.totalDb);
        g.setColour (t.white.withAlpha (0.25f));
        g.strokePath (strokePath, juce::PathStrokeType (1.0f));
    }
    // One path is stroked twice: a wide faint line as a glow, then the solid line over it.
    buildCurvePath (strokePath, liveModel.totalDb);
    g.setColour (t.white.withAlpha (0.16f));
    g.strokePath (strokePath, juce::PathStrokeType (4.4f));
    g.setColour (t.white);
    g.strokePath (strokePath, juce::PathStrokeType (1.7f));
}

void CurveView::paintHudShadow (juce::Graphics& g)
{
    if (!isHudShowing())
        return;
    // The panel's position is not in this key, so dragging the panel rebuilds the layer but reuses
    // the shadow image.
    const ShadowKey key{hud.getWidth(), hud.getHeight(), hud.isOnLeft(), hud.getTip().y};
    if (!shadowKey || *shadowKey != key)
    {
        // A blurred drop shadow costs milliseconds: made once per panel size and shape.
        shadowImage = juce::Image (juce::Image::ARGB, key.width + 2 * kShadowMargin,
                                   key.height + 2 * kShadowMargin, true);
        juce::Graphics sg (shadowImage);
        auto outline = hud.shapePath().createPathWithRoundedCorners (4.0f);
        // Moves the outline in by the margin, leaving room for the blur on all sides. The negative
        // offset at drawImageAt takes it back, so shadow and panel line up.
        outline.applyTransform (
            juce::AffineTransform::translation ((float) kShadowMargin, (float) kShadowMargin));
        juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 16, {0, 6}).drawForPath (sg, outline);
        shadowKey = key;
    }
    g.setOpacity (1.0f);
    g.drawImageAt (shadowImage, hud.getX() - kShadowMargin, hud.getY() - kShadowMargin);
}

// Draws the nodes in band order, so where two overlap the higher band lies on top. Bypassed bands
// keep their node, greyed, although their curve is not drawn.
void CurveView::paintNodes (juce::Graphics& g) const
{
    const auto& t = *theme;
    const bool listening = isListening();
    const int numbered = isHudShowing() ? hud.getShownBand() : -1;
    constexpr float r = kNodeDiameter / 2.0f;
    static const char* const kTags[] = {"L", "R", "M", "S"};

    for (int b = 0; b < kBands; ++b)
    {
        if (!nodeActive[(size_t) b])
            continue;
        const auto p = nodePos[(size_t) b];
        const float x = p.x, y = p.y;
        const bool bypassed = nodeBypassed[(size_t) b];
        const bool heard = b == auditionedBand || b == soloedBand;
        const bool marked = b == selectedBand || controller.isMultiSelected (b);
        auto c = t.bandColour (b);
        if (bypassed)
            c = bypassedLook (c);

        if (heard)
        {
            const std::pair<float, float> rings[] = {{0.35f, 20.4f}, {0.25f, 27.4f}, {0.15f, 34.4f}};
            for (const auto& [alpha, d] : rings)
            {
                g.setColour (c.withAlpha (alpha));
                g.drawEllipse (x - d / 2.0f, y - d / 2.0f, d, d, 2.0f);
            }
        }
        if (marked)
        {
            g.setColour (t.accentBright);
            g.drawEllipse (x - 9.2f, y - 9.2f, 18.4f, 18.4f, 2.0f);
        }

        // Bypassed wins over marked and hovered, and the listening rule below overrides them all.
        // The rings above do not use this value, so a marked node keeps its full ring even when
        // dimmed.
        float a = bypassed ? 0.6f : ((marked || b == hoverBand) ? 1.0f : 0.85f);
        if (listening && !heard)
            a = 0.15f;

        const auto d = c.darker (0.38f).withMultipliedSaturation (1.15f);
        g.setColour (juce::Colours::black.withAlpha (a * 0.3f));
        // Offset from the node by 1 px to the right and 2.2 px down, as a small drop shadow.
        g.fillEllipse (x - 5.2f, y - 4.0f, kNodeDiameter, kNodeDiameter);
        g.setGradientFill (juce::ColourGradient (c.brighter (0.5f).withAlpha (a), x, y - r, d.withAlpha (a),
                                                 x, y + r, false));
        g.fillEllipse (x - r, y - r, kNodeDiameter, kNodeDiameter);
        g.setColour (juce::Colours::white.withAlpha (a * 0.22f));
        g.fillEllipse (x - 5.27f, y - 5.27f, 6.2f, 6.2f);
        g.setColour (d.darker (0.3f).withAlpha (a));
        g.drawEllipse (x - r, y - r, kNodeDiameter, kNodeDiameter, 1.3f);

        if (b == numbered)
        {
            g.setColour (t.background.withAlpha (a));
            g.setFont (type::extraBoldAt (9.5f));
            g.drawText (juce::String (b + 1), juce::Rectangle<float> (x - r, y - r, 12.0f, 12.0f),
                        juce::Justification::centred, false);
        }

        const int placement = nodePlacement[(size_t) b];
        if (placement >= 1 && placement <= 4)
        {
            auto tagColour = kPlacementColours[(size_t) placement - 1];
            if (bypassed)
                tagColour = bypassedLook (tagColour);
            // The tag normally sits 10.2 px right of the node's centre and ends at 10.2 + 13 =
            // 23.2. If that comes within 2 px of the plot's edge, it goes to the mirrored place on
            // the left. With the edge at 600 and a node at 580, 603.2 exceeds 598, so the tag runs
            // from 556.8 to 569.8.
            const float tx = x + 23.2f > coords.bounds.getRight() - 2.0f ? x - 23.2f : x + 10.2f;
            const juce::Rectangle<float> tag (tx, y - 6.0f, 13.0f, 12.0f);
            g.setColour (tagColour.withAlpha (a));
            g.fillRoundedRectangle (tag, 3.5f);
            g.setColour (juce::Colours::black.withAlpha (a * 0.4f));
            g.drawRoundedRectangle (tag.reduced (0.35f), 3.5f, 0.7f);
            g.setColour (t.background.withAlpha (a));
            g.setFont (type::extraBoldAt (9.5f));
            g.drawText (kTags[placement - 1], tag, juce::Justification::centred, false);
        }
    }
}

//==============================================================================
void CurveView::paintRangeHandle (juce::Graphics& g) const
{
    const int band = rangeFocusBand();
    // Has to come before the lookup below, which uses the band as an index.
    if (!rangeHandleShownFor (band))
        return;
    const auto h = rangeHandlePos[(size_t) band];
    g.setColour (theme->accent);
    g.drawEllipse (h.x - 5.0f, h.y - 5.0f, 10.0f, 10.0f, 1.5f);
    juce::Path arrows;
    arrows.addTriangle (h.x - 3.0f, h.y - 8.0f, h.x + 3.0f, h.y - 8.0f, h.x, h.y - 12.0f);
    arrows.addTriangle (h.x - 3.0f, h.y + 8.0f, h.x + 3.0f, h.y + 8.0f, h.x, h.y + 12.0f);
    g.fillPath (arrows);
}

// Returns an empty string when the pointer is outside, no source is set or the source has no
// reading; paintCursorReadout then draws nothing.
juce::String CurveView::cursorReadoutText() const
{
    if (!mouseInside || !readoutSource)
        return {};
    const auto readout = readoutSource (mousePos.x);
    if (!readout)
        return {};
    const auto gap = "  " + kMiddleDot + "  ";
    return units::hertz (readout->freqHz) + gap + readout->note + gap + juce::String (readout->levelDb, 1) +
           " dB";
}

void CurveView::paintCursorReadout (juce::Graphics& g) const
{
    const auto text = cursorReadoutText();
    if (text.isEmpty())
        return;
    const auto area = readoutArea();
    g.setColour (theme->background.withAlpha (0.72f));
    g.fillRoundedRectangle (area.toFloat(), 6.0f);
    g.setColour (theme->textDim);
    g.setFont (type::semiBoldAt (11.5f));
    // Only the vertical place follows readoutArea; the text's left edge, width and height are
    // fixed here and have to fit the box drawn from that area.
    g.drawText (text, 16, area.getY(), 214, 22, juce::Justification::centredLeft, false);
}

juce::Rectangle<float> CurveView::deltaBadgeArea() const
{
    const auto text = model::deltaBadgeText (soloedBand, auditionedBand, globalDeltaShown);
    if (text.isEmpty())
        return {};
    // The width is measured in the same font and size that paintDeltaBadge draws with; change both
    // together or the text no longer fits its badge.
    return model::deltaBadgeBounds (type::stringWidth (type::semiBoldAt (12.5f), text), getWidth());
}

juce::Rectangle<float> CurveView::bypassPillArea() const
{
    if (!globalBypassShown)
        return {};
    return model::bypassPillBounds (type::stringWidth (type::semiBoldAt (12.5f), "BYPASSED"),
                                    {getWidth(), getHeight()});
}

// Gives the places of the labels showing at the moment, taken from the same functions the painting
// uses. A hidden label reports an empty area and is left out.
std::vector<juce::Rectangle<float>> CurveView::drawnLabelAreas() const
{
    std::vector<juce::Rectangle<float>> areas;
    for (const auto& area : {deltaBadgeArea(), bypassPillArea()})
        if (!area.isEmpty())
            areas.push_back (area);
    return areas;
}

void CurveView::paintDeltaBadge (juce::Graphics& g) const
{
    const auto text = model::deltaBadgeText (soloedBand, auditionedBand, globalDeltaShown);
    if (text.isEmpty())
        return;
    const auto& t = *theme;
    const auto font = type::semiBoldAt (12.5f);
    const auto badge = deltaBadgeArea();
    g.setColour (t.background.withAlpha (0.88f));
    g.fillRoundedRectangle (badge, 5.0f);
    // A soloed band takes precedence over an auditioned one for the frame colour. With neither,
    // the badge is there for the global delta and takes the accent colour.
    const int band = soloedBand >= 0 ? soloedBand : auditionedBand;
    g.setColour (band >= 0 ? t.bandColour (band) : t.accent);
    g.drawRoundedRectangle (badge, 5.0f, 1.5f);
    g.setColour (t.text);
    g.setFont (font);
    g.drawText (text, badge, juce::Justification::centred, false);
}

// The chip shows values only while the panel is disabled. A node drag is checked before a range
// drag, and dragChipArea picks its anchor in the same order.
juce::String CurveView::dragChipTextNow() const
{
    if (hudEnabled)
        return {};
    if (dragBand >= 0)
        return model::dragChipText (model::readBandValue (processor, dragBand, qb::plugin::kBandFreqPart),
                                    model::readBandValue (processor, dragBand, qb::plugin::kBandGainPart));
    if (rangeDragBand >= 0)
        return "Range " + model::formatGain (
                              model::readBandValue (processor, rangeDragBand, qb::plugin::kBandDynRangePart));
    return {};
}

juce::Rectangle<float> CurveView::dragChipArea() const
{
    const auto text = dragChipTextNow();
    if (text.isEmpty())
        return {};
    // A text that is not empty means that one of the two drag bands is set, so the index is valid
    // here.
    const auto anchor = dragBand >= 0 ? nodePos[(size_t) dragBand] : rangeHandlePos[(size_t) rangeDragBand];
    const auto chip = model::dragChipBounds (
        anchor, type::stringWidth (type::semiBoldAt (11.5f), text) + 20.0f, coords.bounds);
    // Moves the chip off the fixed areas where a free place is found; otherwise it stays at its
    // first position, overlapping.
    return model::clearOfFixedAreas (chip, fixedAreas(), coords.bounds, model::kFixedAreaGap).value_or (chip);
}

void CurveView::paintDragChip (juce::Graphics& g) const
{
    const auto text = dragChipTextNow();
    if (text.isEmpty())
        return;
    const auto& t = *theme;
    const auto font = type::semiBoldAt (11.5f);
    const auto chip = dragChipArea();
    g.setColour (t.backgroundRaised.withAlpha (0.95f));
    g.fillRoundedRectangle (chip, 5.0f);
    g.setColour (t.hairline);
    // The half-pixel inset puts the 1 px line on whole pixels. The height is a constant, not read
    // from the chip, so it has to be kept in step with model::dragChipBounds.
    g.drawRoundedRectangle (chip.getX() + 0.5f, chip.getY() + 0.5f, std::max (chip.getWidth() - 1.0f, 0.0f),
                            21.0f, 5.0f, 1.0f);
    g.setColour (t.text);
    g.setFont (font);
    g.drawText (text, chip, juce::Justification::centred, false);
}

void CurveView::paintBypassCover (juce::Graphics& g) const
{
    const auto& t = *theme;
    g.setColour (t.background.withAlpha (0.65f));
    g.fillRect (getLocalBounds());

    const juce::String text ("BYPASSED");
    const auto font = type::semiBoldAt (12.5f);
    // bypassPillArea is empty unless globalBypassShown is set, so this method relies on the check
    // in paintOverChildren.
    const auto pill = bypassPillArea();
    const float w = pill.getWidth();
    g.setColour (t.background.withAlpha (0.85f));
    g.fillRoundedRectangle (pill, 13.0f);
    g.setColour (t.danger);
    // As with the drag chip, the frame's height is fixed and has to match model::bypassPillBounds;
    // the width is kept from going negative.
    g.drawRoundedRectangle (pill.getX() + 0.5f, pill.getY() + 0.5f, std::max (w - 1.0f, 0.0f), 25.0f, 13.0f,
                            1.0f);
    g.setColour (t.danger.brighter (0.2f));
    g.setFont (font);
    g.drawText (text, pill, juce::Justification::centred, false);
}

} // namespace qb::ui
