/*
 * Draws the Gate's scrolling level history and decides when it needs redrawing. Each refresh tick
 * moves level data, or silence when no blocks arrive, into the decimator's columns, then compares
 * the result with what was last shown and requests a repaint only on a difference. Painting has
 * two stages: renderLayer draws grid, areas and outline into a cached image, and paint puts the
 * threshold line and texts over it. Moving the threshold therefore costs no new layer, while new
 * columns, a resize or a look change mark the layer stale.
 */
#include "modules/gate/ui/ActivityLane.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/ColourContrast.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/gate/GateProcessor.h"
#include "modules/gate/ParameterIds.h"
#include "modules/gate/ParameterLayout.h"

#include <cmath>

namespace gate::ui
{
namespace
{
constexpr int kInitialColumns = 100;
constexpr float kDefaultThresholdDb = -45.0f;
constexpr float kLineWidth = 1.6f;
constexpr std::array<int, 4> kLabelledDb{-12, -24, -36, -48}; // top down
constexpr float kLabelX = 3.0f, kLabelWidth = 26.0f, kLabelHeight = 12.0f;
constexpr float kBandHalf = 2.0f;
constexpr float kBandClearance = 1.0f; // between a label's box and the threshold band
constexpr float kValueWidth = 52.0f, kValueHeight = 12.0f, kValueRightInset = 5.0f;

// Maps the floor to the lane's bottom edge and 0 dB to its top, clamping levels outside. With a
// floor of −60 and a height of 100, −45 is a quarter of the way up, so y is 75.
float yOf (float db, float height) noexcept
{
    return height - std::clamp ((db - kFloorDb) / -kFloorDb, 0.0f, 1.0f) * height;
}
} // namespace

LaneColours LaneColours::of (const qb::ui::Theme& theme)
{
    // Only the detector colour is adjusted; the accent passes through unchanged.
    return {qb::ui::contrast::apartFrom (theme.textDim, theme.accent), theme.accent};
}

// Worked case, 200 × 100 at −45 dB: the line lies at y 75, the band covers 73 to 77 and the value
// 61 to 73. The −48 label would cover 74 to 86, hits the band and is dropped; the other three
// show.
LaneText LaneText::place (int width, int height, float thresholdDb)
{
    LaneText t;
    const auto w = static_cast<float> (std::max (width, 0));
    const auto h = static_cast<float> (std::max (height, 0));
    const auto yT = std::round (yOf (thresholdDb, h));
    t.band = {0.0f, yT - kBandHalf, w, 2.0f * kBandHalf};
    t.withText = width >= kMinTextWidth;
    if (!t.withText)
        return t;

    // The value sits just above the band; where the lane's top would cut it, just below.
    const auto above = t.band.getY() - kValueHeight;
    // At 0 dB the band spans −2 to 2 and a box above would start at −14, so it moves to 2; the
    // minimum keeps its bottom inside a short lane.
    const auto top = above >= 0.0f ? above : std::min (t.band.getBottom(), h - kValueHeight);
    t.thresholdBox = {w - kValueRightInset - kValueWidth, top, kValueWidth, kValueHeight};

    // Every label when they keep their gap, else every second (or fourth) one: of those, the set
    // that loses the fewest to the band and the value.
    const auto pitch = h * 0.2f;
    // Labels are 12 dB apart, a fifth of the 60 dB scale. A 12 px label plus the 2 px gap needs 14
    // px, so every label fits from about 70 px of height, every second from about 35, and below
    // that a single one is tried.
    const auto stride =
        pitch - kLabelHeight >= kTextGap ? 1 : (2.0f * pitch - kLabelHeight >= kTextGap ? 2 : 4);
    const auto labelBox = [h] (int db)
    {
        return juce::Rectangle<float> (kLabelX, yOf (static_cast<float> (db), h) - kLabelHeight * 0.5f,
                                       kLabelWidth, kLabelHeight);
    };
    const auto clear = [&t, h] (juce::Rectangle<float> box)
    {
        return !box.expanded (0.0f, kBandClearance).intersects (t.band) && !box.intersects (t.thresholdBox) &&
               box.getY() >= 0.0f && box.getBottom() <= h;
    };
    // Starting at −1 lets phase 0 win even when no label is clear, and the strict comparison below
    // leaves ties with the earlier phase. At height 50 and −45 dB, −12 and −24 each survive alone
    // in their set, so −12 is kept.
    auto bestPhase = 0, bestCount = -1;
    for (int phase = 0; phase < stride; ++phase)
    {
        auto count = 0;
        for (size_t i = static_cast<size_t> (phase); i < kLabelledDb.size();
             i += static_cast<size_t> (stride))
            count += clear (labelBox (kLabelledDb[i])) ? 1 : 0;
        if (count > bestCount)
        {
            bestPhase = phase;
            bestCount = count;
        }
    }
    for (size_t i = static_cast<size_t> (bestPhase); i < kLabelledDb.size();
         i += static_cast<size_t> (stride))
        if (const auto box = labelBox (kLabelledDb[i]); clear (box))
            t.labels[(size_t) t.labelCount++] = {kLabelledDb[i], box};
    return t;
}

ActivityLane::ActivityLane (GateProcessor& p, const qb::ui::Theme& t, qb::ui::RefreshClock& clock)
    : qb::ui::RefreshClock::Client (clock)
    , processor (p)
    , theme (t)
    , thresholdRead (p.rawParameterForControl (kThresholdDbId))
    , decimator (kFloorDb, kFloorDb, kInitialColumns, kSpanSeconds, qb::ui::decimation::LaneA::maximum)
{
    // An opaque component must cover all its pixels; the layer's full background fill does that.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
    shownThresholdDb = thresholdDb();
    startRefresh (kRefreshHz);
}

ActivityLane::~ActivityLane()
{
    // Ends the ticks while the columns and the layer still exist; the Client base is destroyed
    // only after these members.
    stopRefresh();
}

double ActivityLane::samplesPerColumn() const
{
    // With 100 columns over 4 s at 48 kHz this is 0.04 × 48000 = 1920 samples.
    return columns().columnLength() * qb::ui::decimation::displayRate (processor.preparedSampleRate());
}

float ActivityLane::thresholdDb() const
{
    return thresholdRead.isComplete() ? thresholdRead.read (thresholdRead.context) : kDefaultThresholdDb;
}

bool ActivityLane::showsNoSignal() const
{
    return columns().isBlank() && qb::ui::isProcessingDisplayEnabled (*this);
}

void ActivityLane::refreshTick (double nowMs)
{
    // State from before the update, taken first because every branch below may change the history.
    auto& history = decimator.columns();
    const auto wasBlank = history.isBlank();
    const auto before = history.completedColumns();
    auto moved = false;

    // Called on every tick, even when the silence branch wins, so the heartbeat keeps following
    // the counter.
    const auto fresh = heartbeat.beat (processor.blockCounter.load (std::memory_order_relaxed),
                                       BlockHeartbeat::wrapMs (nowMs));
    if (const auto silenceMs = silence.take (refreshClock(), nowMs); silenceMs > 0.0)
    {
        // The host calls no more: scroll on at the same speed with silence, from the last block.
        history.add (LaneColumn{}, silenceMs / 1000.0);
        moved = history.completedColumns() != before;
    }
    else if (fresh)
        moved = decimator.drain (processor.levelFifo, processor.preparedSampleRate()) > 0;
    else
    {
        // No audio for a second: keep scrolling at the same speed with silence.
        history.add (LaneColumn{}, 1.0 / kRefreshHz);
        moved = history.completedColumns() != before;
    }

    const auto displayOn = qb::ui::isProcessingDisplayEnabled (*this);
    if (!displayOn)
    {
        // Discards levels still queued, so old audio does not appear once the display is switched
        // on again.
        decimator.drain (processor.levelFifo, processor.preparedSampleRate());
        history.clear();
    }

    // Floor columns scrolling past floor columns change nothing on screen.
    const auto blank = history.isBlank();
    // Clearing does not set `moved`, hence the display-off term. Switching off a lit lane repaints
    // once; on the next tick it was blank and still is, so nothing is drawn.
    const auto pictureMoved = (moved || !displayOn) && !(wasBlank && blank);
    if (pictureMoved)
        layerValid = false;
    const auto threshold = thresholdDb();
    const auto textChanged = displayOn != shownDisplayOn || blank != shownBlank;
    // Leaves the layer valid, because paint draws the line and its value on top of it.
    const auto thresholdMoved = threshold != shownThresholdDb;
    shownBlank = blank;
    shownDisplayOn = displayOn;
    shownThresholdDb = threshold;
    if (pictureMoved || textChanged || thresholdMoved)
        refreshClock().repaint (*this);
}

//==============================================================================
void ActivityLane::resized()
{
    decimator.columns().setColumnCount (qb::ui::decimation::columnCountFor (getWidth()));
    layerValid = false;
    repaint();
}

void ActivityLane::lookAndFeelChanged()
{
    // Theme colours are baked into the layer.
    layerValid = false;
    repaint();
}

void ActivityLane::renderLayer()
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (layer.getWidth() != w || layer.getHeight() != h)
        layer = juce::Image (juce::Image::RGB, w, h, false);

    const auto& history = columns();
    const auto count = history.size();
    const auto hf = static_cast<float> (h);

    {
        juce::Graphics g (layer);
        g.fillAll (theme.backgroundRaised);
        g.setColour (theme.hairline.withMultipliedAlpha (0.5f));
        // Grid rows every 12 dB. The lowest would fall at h, just outside the image, so it is
        // pulled up to h − 1.
        for (const auto share : {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f})
            g.drawHorizontalLine (std::min (static_cast<int> (std::floor (share * hf)), h - 1), 0.0f,
                                  static_cast<float> (w));
    }

    // The two areas, sampled per pixel column (one column per pixel from 100 to 2000 px).
    detectorY.resize (static_cast<size_t> (w));
    gatedY.resize (static_cast<size_t> (w));
    for (int px = 0; px < w; ++px)
    {
        // Spreads the columns over the width, skipping or repeating some when the counts differ:
        // 100 columns on 50 px show every second one. The 64-bit product cannot overflow, and
        // paint has already ruled out a zero width.
        const auto i = std::min (count - 1, static_cast<int> (static_cast<long long> (px) * count / w));
        detectorY[static_cast<size_t> (px)] = yOf (history[i].detectorDb, hf);
        gatedY[static_cast<size_t> (px)] = yOf (history[i].gatedDb, hf);
    }
    const auto colours = LaneColours::of (theme);
    // Holds raw pointers into both vectors, so neither may be resized before the fill is done.
    const std::array<qb::ui::ColumnArea, 2> areas{{
        {colours.detector.withAlpha (0.2f), detectorY.data(), false},
        {colours.gated.withAlpha (0.32f), gatedY.data(), false},
    }};
    areaFill.fill (layer, areas.data(), static_cast<int> (areas.size()));

    // The gated outline: per pixel column a stroke joining it to its left neighbour.
    juce::Graphics g (layer);
    g.setColour (colours.gated);
    const auto halfLine = kLineWidth * 0.5f;
    for (int px = 0; px < w; ++px)
    {
        const auto y = gatedY[static_cast<size_t> (px)];
        const auto previous = px > 0 ? gatedY[static_cast<size_t> (px - 1)] : y;
        // Spanning both heights keeps steep jumps connected: from 60 to 40 the stroke runs from
        // 39.2 to 60.8, while a flat stretch is 1.6 px tall.
        const auto top = std::min (y, previous) - halfLine;
        const auto bottom = std::max (y, previous) + halfLine;
        g.fillRect (juce::Rectangle<float> (static_cast<float> (px), top, 1.0f, bottom - top));
    }
    layerValid = true;
}

void ActivityLane::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    // The size test also catches an image that was released or never made.
    if (!layerValid || layer.getWidth() != w || layer.getHeight() != h)
        renderLayer();
    g.drawImageAt (layer, 0, 0);

    const auto text = textPlacement();
    if (text.withText)
    {
        g.setFont (qb::ui::type::semiBoldAt (9.5f));
        g.setColour (theme.textDim.withAlpha (0.65f));
        for (int i = 0; i < text.labelCount; ++i)
            g.drawText (juce::String (text.labels[(size_t) i].db), text.labels[(size_t) i].box,
                        juce::Justification::centredLeft, false);
    }

    // Threshold line and value.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (text.band);
    g.setColour (theme.text.withAlpha (0.95f));
    // The light line sits inside the 4 px dark band, leaving 1.5 px of it above and 0.9 px below,
    // so it stands out over either area.
    g.fillRect (text.band.withTrimmedTop (1.5f).withHeight (kLineWidth));
    if (text.withText)
    {
        g.setColour (theme.backgroundRaised.withAlpha (0.85f));
        g.fillRoundedRectangle (text.thresholdBox, 2.0f);
        g.setFont (qb::ui::type::semiBoldAt (11.5f));
        g.setColour (theme.text.withAlpha (0.9f));
        g.drawText (gate::text::threshold (thresholdDb()), text.thresholdBox,
                    juce::Justification::centredRight, false);
    }

    if (showsNoSignal())
    {
        g.setFont (qb::ui::type::semiBoldAt (12.5f));
        g.setColour (theme.textDim);
        g.drawText ("No signal", getLocalBounds(), juce::Justification::centred, false);
    }

    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);
}

} // namespace gate::ui
