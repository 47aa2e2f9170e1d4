/*
 * Draws the scrolling level traces with the transfer curve over them, and turns a drag of the
 * threshold line into a parameter change. Each clock tick drains the processor's history into the
 * columns, smooths the detector level and requests a repaint of the area that changed. Painting
 * then stacks the cached background, the trace image and, drawn fresh, the curve and the threshold
 * line. The trace image is scrolled and partly redrawn where possible, so a change to the columns
 * has to set tracesDirty, and one that is not a plain scroll has to clear traceLayerValid as well.
 */
#include "modules/comp/ui/LevelHistoryView.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ColumnAreaFill.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/ValueGesture.h"
#include "modules/comp/ParameterIds.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"

#include <array>
#include <cmath>
#include <limits>

namespace qb::comp::ui
{
namespace
{
// These four stand in for a parameter whose raw read is incomplete; they equal the defaults in
// CurveInputs.
constexpr float kFallbackThresholdDb = -20.0f;
constexpr float kFallbackKneeDb = 6.0f;
constexpr float kFallbackRatio = 3.0f;
constexpr float kFallbackRangeDb = 60.0f;
constexpr float kFloorDb = -60.0f;
// The detector smoothing assumes this tick length, so it has to stay the reciprocal of kRefreshHz.
constexpr double kTickSeconds = 1.0 / 30.0;
// 96 steps over 60 dB put a curve vertex at every 0.625 dB of input.
constexpr int kCurveSteps = 96;
constexpr std::array<int, 6> kGridDb{-60, -48, -36, -24, -12, 0};
/** Strokes reach this far outside the plot; repaints cover it. */
constexpr int kStrokeOverhang = 2;
/** The operating point counts as moved when it moves this far (px). */
constexpr float kPointResolution = 0.125f;

float readOr (const qb::parameters::RawParameterRead& read, float fallback)
{
    return read.isComplete() ? read() : fallback;
}

float roundHalfAway (float v)
{
    return static_cast<float> (std::lround (v));
}

/** Columns at least this wide (px) are joined by the quadratic smoothing; narrower ones, where it
    would move the trace by less than a pixel, by straight segments. */
constexpr float kSmoothedColumnWidth = 1.5f;

/** The trace through `points` from points[0]: with wide columns, quadratic segments through each
    inner point to the midpoint of it and the next, then a line to the last point; with narrow
    ones, straight segments. */
void buildTrace (juce::Path& path, const std::vector<juce::Point<float>>& points, size_t n, float columnWidth)
{
    // Needs n of at least 1, because points[0] is read unconditionally. Entries past n may be left
    // from an earlier render and are ignored.
    path.clear();
    path.startNewSubPath (points[0]);
    if (n == 1)
    {
        path.lineTo (points[0]);
        return;
    }
    const auto smoothed = columnWidth >= kSmoothedColumnWidth;
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const auto& p = points[i];
        if (!smoothed)
        {
            // A point inside a level run adds nothing to straight segments (and costs stroking time).
            if (p.y != points[i - 1].y || p.y != points[i + 1].y)
                path.lineTo (p);
            continue;
        }
        const auto& q = points[i + 1];
        // The inner point is the control point and the midpoint to its successor is the end, so
        // neighbouring segments meet with the same tangent and the trace shows no corners.
        path.quadraticTo (p.x, p.y, (p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f);
    }
    path.lineTo (points[n - 1]);
}

/** The trace's y at the centre of every pixel column from `left` on, for an area that spans
    x_0 … x_(n−1) + columnWidth (not finite outside it). */
void sampleColumns (const std::vector<juce::Point<float>>& points, size_t n, float columnWidth, int left,
                    float topY, std::vector<float>& out)
{
    // Each point marks the left edge of its column, so the area runs one column width past the
    // last point.
    const auto start = points[0].x;
    const auto end = points[n - 1].x + columnWidth;
    for (size_t c = 0; c < out.size(); ++c)
    {
        const auto x = static_cast<float> (left) + static_cast<float> (c) + 0.5f;
        // NaN marks a pixel column the area does not cover; 0 would be a real y at the top of the
        // region.
        if (x < start || x >= end)
        {
            out[c] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        // Position in columns: with columnWidth 2 and x 5 px past start, t is 2.5, so y lies
        // halfway between points 2 and 3. Past the last point there is no neighbour and its y is
        // held.
        const auto t = (x - start) / columnWidth;
        // The min guards against float rounding lifting t to n just below the end, which would
        // index past the last valid point.
        const auto i = std::min (static_cast<size_t> (t), n - 1);
        const auto y = i + 1 < n
                           ? points[i].y + (points[i + 1].y - points[i].y) * (t - static_cast<float> (i))
                           : points[i].y;
        // Made relative to topY because the areas are filled straight into the image part, whose
        // row 0 is topY in the view.
        out[c] = y - topY;
    }
}

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

LevelHistoryView::LevelHistoryView (QuillbrookCompAudioProcessor& p, const qb::ui::Theme& t,
                                    qb::ui::RefreshClock& clock)
    : qb::ui::RefreshClock::Client (clock)
    , processor (p)
    , theme (t)
    , thresholdParameter (p.parameterForControl (kThresholdDbId))
    , thresholdRead (p.rawParameterForControl (kThresholdDbId))
    , kneeRead (p.rawParameterForControl (kKneeDbId))
    , ratioRead (p.rawParameterForControl (kRatioId))
    , rangeRead (p.rawParameterForControl (kRangeDbId))
{
    // Being opaque obliges paint to cover the whole view: the static layer fills everything
    // outside the plot clip and the trace image fills the clip itself.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setTooltip ("Drag the threshold line to set the Threshold; the shaded band around it is the knee.");
    shownCurve = currentCurveInputs();
    startRefresh (kRefreshHz);
}

LevelHistoryView::~LevelHistoryView()
{
    // An open drag is closed first, so the host still receives the end that matches its begin.
    interruptGesture();
    stopRefresh();
}

void LevelHistoryView::interruptGesture()
{
    // The dragging flag makes this safe to call repeatedly: the gesture is ended once, and calls
    // without an open drag do nothing.
    if (dragging && thresholdParameter != nullptr)
        thresholdParameter->endChangeGesture();
    dragging = false;
}

float LevelHistoryView::thresholdDb() const
{
    return readOr (thresholdRead, kFallbackThresholdDb);
}

//==============================================================================
void LevelHistoryView::refreshTick (double nowMs)
{
    // Pulled before the display switch is looked at, so the read position keeps advancing while
    // the display is off and no backlog builds up.
    const auto pulled = model::pullHistory (processor, history);
    auto tracesChanged = pulled.merged > 0;
    const auto stopped = refreshClock().audioStopped();
    if (const auto silenceMs = silence.take (refreshClock(), nowMs); silenceMs > 0.0)
    {
        // The host calls no more: scroll on at the same speed with silence, from the last block.
        const auto before = history.completedColumns();
        history.add (model::HistorySnapshot{}, silenceMs / 1000.0);
        // Silence that completes no column leaves the picture as it is and does not count as a
        // change by itself.
        tracesChanged = tracesChanged || history.completedColumns() != before;
    }

    if (!qb::ui::isProcessingDisplayEnabled (*this))
    {
        // This runs on each tick while the display is off. The blank check below lets the first
        // clearing through and suppresses the repaints after it.
        history.clear();
        smoothedDetectorDb = kFloorDb;
        tracesChanged = true;
        traceLayerValid = false; // the columns were replaced, not scrolled
    }
    else
    {
        const auto detector = stopped ? kFloorDb : processor.detectorDb.load (std::memory_order_relaxed);
        // A non-finite level is replaced by the floor here; once in the smoothed value, a NaN
        // would stay there for good.
        const auto target =
            !std::isfinite (detector) || detector < kFloorDb ? kFloorDb : std::min (detector, 0.0f);
        const auto tau = target > smoothedDetectorDb ? riseSeconds : fallSeconds;
        // One-pole smoothing towards the target. Rising, exp(-(1/30)/0.02) is about 0.19, so a
        // step from -60 to -12 dB reads about -21 dB after one tick. Falling, the factor is about
        // 0.88, so the point sinks slowly.
        smoothedDetectorDb =
            target + (smoothedDetectorDb - target) * static_cast<float> (std::exp (-kTickSeconds / tau));
    }

    // Blank columns scrolling past blank columns change nothing on screen.
    const auto blank = history.isBlank();
    // Both the shown and the new state must be blank. When the last visible column scrolls out,
    // shownBlank is still false, so one more repaint goes out and erases it.
    tracesChanged = tracesChanged && !(shownBlank && blank);
    shownBlank = blank;

    const auto curve = currentCurveInputs();
    // The threshold line and the knee band span the whole plot, so moving them needs the full plot
    // region. Ratio, range, makeup and the operating point affect the curve alone, which stays in
    // its left share.
    const auto lineMoved = curve.thresholdDb != shownCurve.thresholdDb || curve.kneeDb != shownCurve.kneeDb;
    const auto curveMoved = !(curve == shownCurve);
    shownCurve = curve;

    const auto plotRegion = mapping.plot.getSmallestIntegerContainer()
                                .expanded (kStrokeOverhang)
                                .getIntersection (getLocalBounds());
    // Stays set until a paint has rendered the traces, since several ticks may pass before one
    // paint.
    if (tracesChanged)
        tracesDirty = true;
    if (tracesChanged || lineMoved)
        refreshClock().repaint (*this, plotRegion);
    else if (curveMoved)
        refreshClock().repaint (*this, curveRegion());
}

LevelHistoryView::CurveInputs LevelHistoryView::currentCurveInputs() const
{
    CurveInputs c;
    c.thresholdDb = readOr (thresholdRead, kFallbackThresholdDb);
    c.kneeDb = readOr (kneeRead, kFallbackKneeDb);
    c.ratio = readOr (ratioRead, kFallbackRatio);
    c.rangeDb = readOr (rangeRead, kFallbackRangeDb);
    c.makeupDb = processor.makeupDb.load (std::memory_order_relaxed);
    // Computed last because the point lies on the curve that the fields above define.
    const auto p = operatingPoint (c);
    // Snapping to eighths of a pixel keeps tiny drifts of the detector from causing repaints: x of
    // 100.07 and 100.10 both become 100.125, so the two sets of inputs compare equal.
    c.point = {std::round (p.x / kPointResolution) * kPointResolution,
               std::round (p.y / kPointResolution) * kPointResolution};
    return c;
}

juce::Rectangle<int> LevelHistoryView::curveRegion() const
{
    const auto& plot = mapping.plot;
    return juce::Rectangle<float> (plot.getX(), plot.getY(), plot.getWidth() * model::kCurveWidthShare,
                                   plot.getHeight())
        .getSmallestIntegerContainer()
        .expanded (kStrokeOverhang)
        .getIntersection (getLocalBounds());
}

float LevelHistoryView::curveY (float inputDb, const CurveInputs& c) const
{
    // Output level is input plus gain plus makeup. With threshold -20, ratio 3, no knee and no
    // makeup, an input of -8 dB is 12 dB over, is reduced by 8 dB and lands at -16 dB.
    return mapping.yOf (static_cast<double> (inputDb) +
                        model::curveGainDb (inputDb, c.thresholdDb, c.ratio, c.kneeDb, c.rangeDb) +
                        c.makeupDb);
}

// The plot rounded outwards to whole pixels. paint excludes this rectangle from the background and
// renderTraceLayer sizes its image by it, so both have to use the same one or a seam appears.
juce::Rectangle<int> LevelHistoryView::plotClip() const
{
    const auto& plot = mapping.plot;
    return juce::Rectangle<int>::leftTopRightBottom (
        static_cast<int> (std::floor (plot.getX())), static_cast<int> (std::floor (plot.getY())),
        static_cast<int> (std::ceil (plot.getRight())), static_cast<int> (std::ceil (plot.getBottom())));
}

juce::Point<float> LevelHistoryView::operatingPoint (const CurveInputs& c) const
{
    // Fraction of the 60 dB scale: -15 dB gives 0.75, which puts the point at 0.75 × 0.45, about
    // 34 % of the plot width.
    const auto f = std::clamp ((smoothedDetectorDb - kFloorDb) / 60.0f, 0.0f, 1.0f);
    const auto& plot = mapping.plot;
    return {plot.getX() + f * model::kCurveWidthShare * plot.getWidth(), curveY (f * 60.0f - 60.0f, c)};
}

//==============================================================================
void LevelHistoryView::resized()
{
    // The mapping comes first: the column count, the buffer sizes and the operating point below
    // are derived from it.
    mapping.plot = model::plotAreaFor (getLocalBounds());
    history.setColumnCount (model::columnCountFor (mapping.plot.getWidth()));
    const auto n = static_cast<size_t> (history.size());
    for (auto* points : {&inputPoints, &outputPoints, &grPoints, &detectorPoints})
        points->resize (n);
    staticLayer.invalidate();
    traceLayerValid = false;
    // Takes the operating point at its new pixel position, so the next tick does not mistake the
    // resize for a movement.
    shownCurve = currentCurveInputs();
}

void LevelHistoryView::lookAndFeelChanged()
{
    // Both images have theme colours baked in, so a repaint alone would show the old ones.
    staticLayer.invalidate();
    traceLayerValid = false;
    repaint();
}

void LevelHistoryView::paintStaticLayer (juce::Graphics& g) const
{
    // Filled before the early return, so the view is covered even when it is too small for a plot.
    g.fillAll (theme.backgroundRaised);
    const auto& plot = mapping.plot;
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;

    g.setFont (qb::ui::type::semiBoldAt (9.5f));
    for (const auto db : kGridDb)
    {
        const auto y = mapping.yOf (db);
        g.setColour (theme.outline.withAlpha (0.3f));
        // Rounded to a whole pixel row, which keeps the line crisp; the label is centred on the
        // unrounded y.
        g.drawHorizontalLine (static_cast<int> (roundHalfAway (y)), plot.getX(), plot.getRight());
        g.setColour (theme.textDim.withAlpha (0.75f));
        // The label box ends 31 px right of the plot, inside the 34 px margin, and its 14 px
        // height is centred on the grid level.
        g.drawText (juce::String (db),
                    juce::Rectangle<float> (plot.getRight() + 3.0f, y - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredLeft, false);
    }

    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);
}

void LevelHistoryView::paint (juce::Graphics& g)
{
    const auto paintStatic = [this] (juce::Graphics& layer) { paintStaticLayer (layer); };
    const auto& plot = mapping.plot;
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
    {
        staticLayer.draw (g, getWidth(), getHeight(), paintStatic);
        return;
    }

    // The painted values are re-read here, so a paint between ticks draws what is current.
    const auto curve = currentCurveInputs();
    const auto clip = plotClip();
    {
        // The saved state restores the clip at the end of this scope; otherwise the trace image
        // below would be clipped away too.
        juce::Graphics::ScopedSaveState saved (g);
        // The trace image carries its own copy of the background, so painting it here as well
        // would be wasted work.
        g.excludeClipRegion (clip);
        staticLayer.draw (g, getWidth(), getHeight(), paintStatic);
    }
    if (tracesDirty || !traceLayerValid || curve.thresholdDb != layerThresholdDb ||
        curve.kneeDb != layerKneeDb || traceLayer.getBounds() != clip.withZeroOrigin())
        renderTraceLayer (curve);
    tracesDirty = false;
    g.drawImageAt (traceLayer, clip.getX(), clip.getY());

    // The line where output equals input, from -60 dB at the bottom left to 0 dB at the top of the
    // curve's share. The curve's vertical distance from it is the net gain.
    const juce::Line<float> unity (plot.getX(), plot.getBottom(),
                                   plot.getX() + model::kCurveWidthShare * plot.getWidth(), plot.getY());
    const float dashes[] = {3.0f, 3.0f};
    g.setColour (theme.hairline.withAlpha (0.7f));
    g.drawDashedLine (unity, dashes, 2, 1.0f);

    paintCurve (g, curve);

    g.setColour (theme.text.withAlpha (0.75f));
    g.drawHorizontalLine (static_cast<int> (roundHalfAway (mapping.yOf (curve.thresholdDb))), plot.getX(),
                          plot.getRight());
}

void LevelHistoryView::renderTraceLayer (const CurveInputs& curve)
{
    const auto& plot = mapping.plot;
    const auto clip = plotClip();
    const auto n = static_cast<size_t> (history.size());
    // The plot width is positive here, as paint returns early otherwise, so with any columns cw
    // can be divided by.
    const auto cw = n > 0 ? plot.getWidth() / static_cast<float> (n) : 0.0f;

    // With one column per whole pixel the newest column's slide is kept to whole pixels (at most
    // half a pixel from where it would be), so that from one render to the next the traces move by
    // whole pixels: the layer is scrolled and only the columns that can have changed (the newest
    // one of the last render and everything after it) are drawn again.
    const auto wholePixels = n > 0 && cw == 1.0f;
    const auto offsetPx = static_cast<int> (std::lround (1.0 - history.fillFraction()));
    const auto offset =
        wholePixels ? static_cast<float> (offsetPx) : cw * static_cast<float> (1.0 - history.fillFraction());
    const auto completed = history.completedColumns();

    auto from = 0; // the first layer column drawn again
    // Old pixels can be reused only if the size and the knee band are unchanged, because the band
    // is drawn into the image beneath the traces.
    const auto sameLayer = traceLayerValid && traceLayer.getBounds() == clip.withZeroOrigin() &&
                           curve.thresholdDb == layerThresholdDb && curve.kneeDb == layerKneeDb;
    // The last condition also keeps the unsigned subtraction below from wrapping round.
    if (sameLayer && wholePixels && layerWholePixels && completed >= layerCompleted)
    {
        // Pixels the traces moved left since the last render, one for each completed column plus
        // the change in offset: two columns completed and an offset going from 1 to 0 give 1.
        const auto shift = static_cast<std::int64_t> (completed - layerCompleted) + offsetPx - layerOffsetPx;
        // The last render's newest column, where it lies now (view x), less the strokes' reach.
        const auto newestX = plot.getX() + static_cast<float> (n - 1) -
                             static_cast<float> (completed - layerCompleted) - offset;
        // With plot and clip at x 6, 400 columns, two completed since and offset 0, the old newest
        // column now lies at 403. Redrawing then starts at layer column 403 - 6 - 2 - 1 = 394,
        // leaving the 394 columns before it as scrolled.
        from = static_cast<int> (std::floor (newestX)) - clip.getX() - kStrokeOverhang - 1;
        // A move to the right, a move of the full width or a start at the left edge leaves nothing
        // worth keeping, so the whole layer is drawn.
        if (shift < 0 || shift >= clip.getWidth() || from <= 0)
            from = 0;
        else if (shift > 0)
            traceLayer.moveImageSection (0, 0, static_cast<int> (shift), 0,
                                         clip.getWidth() - static_cast<int> (shift), clip.getHeight());
    }
    // A new image need not be cleared or have an alpha channel: a size change forces from to 0,
    // and the opaque background then covers all of it.
    if (traceLayer.getBounds() != clip.withZeroOrigin())
        traceLayer = juce::Image (juce::Image::RGB, clip.getWidth(), clip.getHeight(), false);

    // Recorded after the scroll decision above, which still needs the previous render's values.
    traceLayerValid = true;
    layerWholePixels = wholePixels;
    layerCompleted = completed;
    layerOffsetPx = offsetPx;
    layerThresholdDb = curve.thresholdDb;
    layerKneeDb = curve.kneeDb;

    // The region drawn again, in view coordinates and as a part of the layer.
    const auto region = clip.withTrimmedLeft (from);
    // The clipped image shares its pixels with traceLayer, so drawing into it updates the layer
    // and cannot touch the columns kept to its left.
    auto part = traceLayer.getClippedImage (region.translated (-clip.getX(), -clip.getY()));
    {
        juce::Graphics layer (part);
        layer.setOrigin (-region.getPosition());
        // Repainting the background wipes the old traces in this region; without it the
        // translucent areas would build up with each render.
        staticLayer.draw (layer, getWidth(), getHeight(),
                          [this] (juce::Graphics& g) { paintStaticLayer (g); });
        if (curve.kneeDb > 0.0f)
        {
            // A threshold of -20 dB with a 6 dB knee shades -17 to -23 dB. yOf clamps, so a band
            // reaching past the scale ends at the plot's edge.
            const auto top = mapping.yOf (curve.thresholdDb + curve.kneeDb * 0.5f);
            const auto bottom = mapping.yOf (curve.thresholdDb - curve.kneeDb * 0.5f);
            layer.setColour (theme.text.withAlpha (0.08f));
            layer.fillRect (juce::Rectangle<float> (plot.getX(), top, plot.getWidth(), bottom - top));
        }
    }
    if (n == 0)
        return;

    // Points from a little left of the region on, so the strokes entering it are whole.
    const auto firstX = plot.getX() - offset;
    // For a region at x 400, a plot at x 6, offset 0 and 1 px columns this is 394 - 2 = 392. The
    // upper clamp leaves at least one point, which buildTrace and sampleColumns rely on.
    const auto first = static_cast<size_t> (std::clamp (
        static_cast<int> (std::floor ((static_cast<float> (region.getX()) - firstX) / cw)) - kStrokeOverhang,
        0, static_cast<int> (n) - 1));
    const auto count = n - first;
    for (auto* points : {&inputPoints, &outputPoints, &grPoints, &detectorPoints})
        if (points->size() != n)
            points->resize (n);
    for (size_t i = 0; i < count; ++i)
    {
        // Points are packed from index 0, so points[i] belongs to column first + i and the entries
        // from count on are stale. Hence count, not n, is passed on below.
        const auto& column = history[static_cast<int> (first + i)];
        const auto x = firstX + static_cast<float> (first + i) * cw;
        inputPoints[i] = {x, mapping.yOf (column.inputDb)};
        outputPoints[i] = {x, mapping.yOf (column.outputDb)};
        grPoints[i] = {x, mapping.grY (column.grDb)};
        detectorPoints[i] = {x, mapping.yOf (column.detectorDb)};
    }

    // The areas under the input, output and detector traces, and the reduction hanging from the top.
    const auto width = static_cast<size_t> (region.getWidth());
    const auto top = static_cast<float> (region.getY());
    for (auto* tops : {&inputTops, &outputTops, &detectorTops, &grBottoms})
        tops->resize (width);
    sampleColumns (inputPoints, count, cw, region.getX(), top, inputTops);
    sampleColumns (outputPoints, count, cw, region.getX(), top, outputTops);
    sampleColumns (detectorPoints, count, cw, region.getX(), top, detectorTops);
    sampleColumns (grPoints, count, cw, region.getX(), top, grBottoms);
    const auto colours = model::traceColours (theme);
    const qb::ui::ColumnArea areas[] = {
        {colours.input.withAlpha (0.1f), inputTops.data(), false},
        {colours.output.withAlpha (0.32f), outputTops.data(), false},
        {colours.detector.withAlpha (0.14f), detectorTops.data(), false},
        {theme.danger.withAlpha (0.08f), grBottoms.data(), true},
    };
    areaFill.fill (part, areas, 4);

    // A second context on the same part, opened after the fill so the lines lie on top of the
    // areas. The input level gets an area but no line.
    juce::Graphics layer (part);
    layer.setOrigin (-region.getPosition());
    auto& path = scratchPath;
    buildTrace (path, detectorPoints, count, cw);
    layer.setColour (colours.detector.withAlpha (0.62f));
    layer.strokePath (path, juce::PathStrokeType (1.2f));

    buildTrace (path, outputPoints, count, cw);
    layer.setColour (colours.output);
    layer.strokePath (path, juce::PathStrokeType (1.5f));

    buildTrace (path, grPoints, count, cw);
    layer.setColour (theme.danger);
    layer.strokePath (path, roundStroke (1.5f));
}

void LevelHistoryView::paintCurve (juce::Graphics& g, const CurveInputs& c) const
{
    const auto f = std::clamp ((smoothedDetectorDb - kFloorDb) / 60.0f, 0.0f, 1.0f);
    const auto point = operatingPoint (c);
    // Index of the first step at or beyond the operating point. A fraction of 0.33 gives 31.68,
    // hence 32: the lit part takes steps 0 to 31 and the unlit part 32 to 96, and both meet at the
    // exact point.
    const auto lit =
        std::clamp (static_cast<int> (std::ceil (f * static_cast<float> (kCurveSteps))), 0, kCurveSteps);
    const auto inputAt = [] (int j)
    { return static_cast<float> (j) / static_cast<float> (kCurveSteps) * 60.0f - 60.0f; };
    const auto pointAt = [&] (int j)
    {
        const auto x = inputAt (j);
        return juce::Point<float> (mapping.curveX (x), curveY (x, c));
    };

    juce::Path unlitPath;
    unlitPath.startNewSubPath (point);
    for (int j = lit; j <= kCurveSteps; ++j)
        unlitPath.lineTo (pointAt (j));
    g.setColour (theme.accent.withAlpha (0.55f));
    g.strokePath (unlitPath, roundStroke (1.8f));

    // At the floor lit is 0 and the whole curve stays unlit. The lit part is drawn second, so its
    // brighter stroke covers the join.
    if (lit >= 1)
    {
        juce::Path litPath;
        litPath.startNewSubPath (pointAt (0));
        for (int j = 1; j < lit; ++j)
            litPath.lineTo (pointAt (j));
        litPath.lineTo (point);
        g.setColour (theme.accent.brighter (0.5f));
        g.strokePath (litPath, roundStroke (2.2f));
    }
}

//==============================================================================
void LevelHistoryView::mouseDown (const juce::MouseEvent& event)
{
    // A second press while a drag is open (another button) closes that gesture first.
    interruptGesture();
    // The right button drags no line (it auditions, in the editor around the view).
    if (thresholdParameter == nullptr || !qb::ui::ValueGesture::isValuePress (event))
        return;

    const auto& plot = mapping.plot;
    const auto lineY = mapping.yOf (thresholdDb());
    const auto at = event.position;
    // The press itself changes no value; it opens the gesture, and the first drag event sets the
    // threshold from the pointer's y.
    if (std::abs (at.y - lineY) <= kGrabDistance && at.x >= plot.getX() && at.x <= plot.getRight())
    {
        dragging = true;
        thresholdParameter->beginChangeGesture();
    }
}

void LevelHistoryView::mouseDrag (const juce::MouseEvent& event)
{
    if (!dragging || thresholdParameter == nullptr)
        return;
    const auto db = mapping.thresholdAt (event.position.y);
    // The host takes a normalised 0 to 1 value, so the dB value goes through the parameter's own
    // range first.
    thresholdParameter->setValueNotifyingHost (thresholdParameter->convertTo0to1 (db));
    // Repaints without waiting for the next tick; paint reads the parameters again, so the line
    // keeps up with the pointer.
    repaint (mapping.plot.getSmallestIntegerContainer().expanded (kStrokeOverhang));
}

void LevelHistoryView::mouseUp (const juce::MouseEvent&)
{
    interruptGesture();
}

} // namespace qb::comp::ui
