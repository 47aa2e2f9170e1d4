/*
 * Draws a band's scrolling history of level and gain change, with a smoothed dB readout. pushFrame
 * writes each frame into two ring buffers that share writeIndex and returns whether the picture
 * would differ; paint reads the history back and places it through Plot. The flags on, audible,
 * bypassed and notProcessing alter opacity, colour and text but leave the history alone, so the
 * curves are still there when a flag changes back.
 */
#include "modules/attack/ui/BandScope.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/TextMetrics.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace qb::attack::ui
{
namespace
{
/** Linear gains are floored here before taking dB (−80 dB). */
constexpr float kGainFloor = 0.0001f;
/** Readouts smaller than this in size count as 0. */
constexpr float kReadoutDeadDb = 0.05f;
/** A readout at least this large in size takes the band colour. */
constexpr float kReadoutLitDb = 0.1f;
} // namespace

juce::Colour bandColourFor (const qb::ui::Theme& theme, int band)
{
    // Clamped here, so callers may pass a band number they have not checked.
    return theme.bandColour (kBandColourSlots[juce::jlimit (0, 3, band)]);
}

BandScope::BandScope (const qb::ui::Theme& t, int band)
    : colour (bandColourFor (t, band))
    , theme (t)
{
    setOpaque (true);
    // Mouse events fall through to the parent, so the card's tooltip about the scope appears over
    // it.
    setInterceptsMouseClicks (false, false);
}

bool BandScope::pushFrame (float level, bool valid, float gainMin, float gainMax)
{
    // A frame that is not valid counts as no gain change, but its level is still stored.
    auto move = 0.0f;
    if (valid)
    {
        // The floor keeps a gain of 0 away from the logarithm and makes it -80 dB; the -1000 limit
        // lies far below that and so never takes effect.
        const auto a = juce::Decibels::gainToDecibels (std::max (gainMax, kGainFloor), -1000.0f);
        const auto b = juce::Decibels::gainToDecibels (std::max (gainMin, kGainFloor), -1000.0f);
        // Keeps the extreme further from 0 dB, with the maximum winning a tie. A gainMin of 0.5
        // (about -6 dB) and a gainMax of 1.26 (about +2 dB) give -6 dB.
        move = std::abs (b) <= std::abs (a) ? a : b;
    }
    const auto before = readoutText();
    const auto slot = (size_t) writeIndex;
    // The slot about to be overwritten holds the oldest frame, so its state has to be read before
    // the write. activeCount can then be corrected by the difference, without scanning the whole
    // history.
    const auto wasActive = levels[slot] > 0.0f || moves[slot] != 0.0f;
    const auto isActive = level > 0.0f || move != 0.0f;
    const auto activeBefore = activeCount;

    levels[slot] = level;
    moves[slot] = move;
    activeCount += (isActive ? 1 : 0) - (wasActive ? 1 : 0);
    writeIndex = (writeIndex + 1) % kHistory;
    // Each frame keeps 60% of the old readout and adds 40% of the new move: from 0, a steady 10 dB
    // reads 4, then 6.4, then 7.84.
    readoutDb = 0.6f * readoutDb + 0.4f * move;

    // An active frame anywhere means the curves have scrolled. The count from before the write is
    // used so that the frame pushing out the last active one still reports a change. With a flat
    // history only the settling readout can differ, and only once its text does.
    if (activeBefore != 0 || isActive)
        return true;
    return readoutText() != before;
}

juce::String BandScope::readoutText() const
{
    if (notProcessing)
        return {};
    if (!on)
        return "off";
    // Tiny values become exactly 0, so -0.03 reads "+0.0 dB" without a stray minus sign.
    auto x = readoutDb;
    if (std::abs (x) < kReadoutDeadDb)
        x = 0.0f;
    return (x >= 0.0f ? "+" : "") + juce::String (x, 1) + " dB";
}

juce::Colour BandScope::readoutColour() const
{
    auto c = theme.textDim.withMultipliedAlpha (0.6f);
    // Tested first, because a value beyond the plot's range would normally pass the lit threshold
    // too. The curve is clamped at the plot edge, so this colour is what shows that the gain went
    // further.
    if (on && (readoutDb > kTopDb || readoutDb < kBottomDb))
        c = theme.danger;
    else if (on && std::abs (readoutDb) >= kReadoutLitDb)
        c = colour;
    return bypassed ? c.withMultipliedAlpha (0.5f) : c;
}

void BandScope::clearHistory()
{
    levels.fill (0.0f);
    moves.fill (0.0f);
    writeIndex = 0;
    // Has to be reset together with the arrays: pushFrame only adjusts this count, so a stale
    // value would never correct itself.
    activeCount = 0;
    readoutDb = 0.0f;
}

BandScope::Plot BandScope::plotFor (juce::Rectangle<float> r) noexcept
{
    // Leaves 6 pixels at each side and 10 above and below, so a scope 92 high gets a plot 72 high.
    // The max calls keep a very small scope from giving negative sizes.
    return {r.getX() + 6.0f, std::max (0.0f, r.getWidth() - 12.0f), r.getY() + 10.0f,
            std::max (0.0f, r.getHeight() - 20.0f)};
}

float BandScope::Plot::y (float db) const noexcept
{
    // Linear in dB: kBottomDb lands on the bottom edge and kTopDb a full height above it, with
    // values beyond either held at that edge.
    return bottom() - (juce::jlimit (kBottomDb, kTopDb, db) - kBottomDb) / (kTopDb - kBottomDb) * height;
}

float BandScope::Plot::x (int i) const noexcept
{
    // Dividing by kHistory - 1 puts index 0 on the left edge and the last index exactly on the
    // right edge.
    return left + (float) i / (float) (kHistory - 1) * width;
}

void BandScope::drawBaseLayer (juce::Graphics& g, juce::Rectangle<float> r) const
{
    g.fillAll (theme.backgroundRaised);
    g.setColour (theme.surface);
    g.fillRoundedRectangle (r, 6.0f);

    const auto plot = plotFor (r);
    const auto line = [&] (float db, juce::Colour c)
    {
        g.setColour (c);
        g.fillRect (juce::Rectangle<float> (plot.left, plot.y (db) - 0.5f, plot.width, 1.0f));
    };
    line (12.0f, theme.hairline);
    line (-12.0f, theme.hairline);
    line (0.0f, theme.outline);
}

void BandScope::drawLabelLayer (juce::Graphics& g, juce::Rectangle<float> r, float opacity) const
{
    const auto plot = plotFor (r);
    g.setFont (qb::ui::type::semiBoldAt (9.5f));
    g.setColour (theme.textDim.withMultipliedAlpha (0.78f * opacity));
    const auto label = [&] (const char* text, float y, float w)
    {
        g.drawText (text, juce::Rectangle<float> (plot.left + 2.0f, y, w, 12.0f),
                    juce::Justification::centredLeft, false);
    };
    // The boxes are 12 high, so -6 centres the two end labels on their values, while -13 for "0
    // dB" lifts that text clear of its line.
    label ("+18", plot.y (18.0f) - 6.0f, 28.0f);
    label ("-26", plot.y (-26.0f) - 6.0f, 28.0f);
    label ("0 dB", plot.y (0.0f) - 13.0f, 34.0f);
}

void BandScope::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto bounds = getLocalBounds().toFloat();

    // The static layers are drawn straight each frame rather than cached in images: the editor's
    // canvas scale puts the scope at a fractional device position, where blitting a cached layer
    // means resampling it (most of a frame at 2× scale), while these few solid fills and three
    // short labels cost a small fraction of that.
    drawBaseLayer (g, bounds);
    const auto plot = plotFor (bounds);
    if (!notProcessing)
        paintCurves (g, plot);
    // The labels fade with the curves (off, muted by solo, bypassed).
    drawLabelLayer (g, bounds, notProcessing ? 1.0f : curveAlpha());

    if (notProcessing)
    {
        const auto font = qb::ui::type::semiBoldAt (13.0f);
        const juce::String text ("Not processing");
        // Adds 9 pixels of padding on each side of the measured text.
        const auto w = qb::ui::type::stringWidth (font, text) + 18.0f;
        const juce::Rectangle<float> pill (plot.left + plot.width / 2.0f - w / 2.0f,
                                           plot.top + plot.height / 2.0f - 10.0f, w, 20.0f);
        g.setColour (theme.surface);
        g.fillRoundedRectangle (pill, 3.0f);
        g.setColour (theme.textDim.withMultipliedAlpha (0.6f));
        g.setFont (font);
        g.drawText (text, pill, juce::Justification::centred, false);
        return;
    }

    g.setColour (readoutColour());
    g.setFont (qb::ui::type::semiBoldAt (11.0f));
    g.drawText (readoutText(),
                juce::Rectangle<float> (plot.left + plot.width - 70.0f, plot.top - 6.0f, 68.0f, 14.0f),
                juce::Justification::centredRight, false);
}

float BandScope::curveAlpha() const noexcept
{
    // Off takes precedence over muted, and bypass halves the result: a muted, bypassed band draws
    // at 0.4 × 0.5 = 0.2.
    return (on ? (audible ? 1.0f : 0.4f) : 0.3f) * (bypassed ? 0.5f : 1.0f);
}

void BandScope::paintCurves (juce::Graphics& g, const Plot& plot) const
{
    const auto alpha = curveAlpha();

    juce::Path level;
    level.preallocateSpace (3 * (kHistory + 3));
    level.startNewSubPath (plot.left, plot.bottom());
    // The square root lifts quiet passages: a level of 0.25 reaches half of the 95% of the plot
    // height used here. The clamp keeps negative input away from the root and loud input inside
    // the plot.
    for (int i = 0; i < kHistory; ++i)
        level.lineTo (plot.x (i), plot.bottom() - 0.95f * plot.height *
                                                      std::sqrt (juce::jlimit (0.0f, 1.0f, levelAt (i))));
    level.lineTo (plot.left + plot.width, plot.bottom());
    level.closeSubPath();
    g.setColour (colour.withAlpha (0.13f * alpha));
    g.fillPath (level);

    const auto zeroY = plot.y (0.0f);
    juce::Path area, line;
    area.preallocateSpace (3 * (kHistory + 3));
    line.preallocateSpace (3 * (kHistory + 1));
    // Starts and ends on the 0 dB line, so the closed shape covers just the space between that
    // line and the curve.
    area.startNewSubPath (plot.left, zeroY);
    for (int i = 0; i < kHistory; ++i)
    {
        const juce::Point<float> p (plot.x (i), plot.y (moveAt (i)));
        area.lineTo (p);
        if (i == 0)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }
    area.lineTo (plot.left + plot.width, zeroY);
    area.closeSubPath();

    // The same path is filled twice under different clips, which gives boost and cut their own
    // colours without splitting the curve at its zero crossings.
    const auto fillClipped = [&] (juce::Rectangle<float> band, juce::Colour c)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (band.getSmallestIntegerContainer());
        g.setColour (c);
        g.fillPath (area);
    };
    const auto boostTop = std::min (zeroY, plot.top);
    fillClipped ({plot.left, boostTop, plot.width, std::max (0.0f, zeroY - plot.top)},
                 colour.withAlpha (0.45f * alpha));
    fillClipped ({plot.left, zeroY, plot.width, plot.bottom() - zeroY},
                 juce::Colours::white.withAlpha (0.16f * alpha));

    // Stroked last so that the fills do not cover the line.
    g.setColour (colour.withAlpha (alpha));
    g.strokePath (line,
                  juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace qb::attack::ui
