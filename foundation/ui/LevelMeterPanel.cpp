/*
 * Draws a panel of input, gain-reduction and output meters beside a dB scale. While its display
 * runs, a refresh tick builds the next levels from those shown, by reading new ones or letting the
 * old ones fall, updates the peak holds, and hands the result to applyIfChanged, which repaints
 * the meter area only if the picture would differ. The geometry comes from pure functions in the
 * meter namespace; resized stores their layout, and painting and partial repaints rely on it. The
 * background, headers and scale sit in a cached layer that must be invalidated when size or look
 * changes.
 */
#include "foundation/ui/LevelMeterPanel.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MeterPainters.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace meter
{
namespace
{
constexpr int kHeaderHeight = 14;
constexpr int kNarrowScaleWidth = 14;
constexpr int kNarrowPanelWidth = 56;
constexpr int kWideScaleWidth = 22;
constexpr int kGroupGap = 3;
constexpr int kHeaderOverhang = 4;
constexpr float kLabelSpacing = 11.0f; // a scale label needs this much room from the last one
constexpr float kLineAlpha = 0.35f;
constexpr float kLabelAlpha = 0.85f;
constexpr float kLabelHeight = 9.5f;

int roundHalfAway (float v)
{
    return static_cast<int> (std::lround (v));
}
} // namespace

// An 82 × 200 panel gets a 14 px header, a scale of min (82 / 4, 22) = 20 px and 62 px for the
// meters. The in and gr groups are (62 - 6) / 3 = 18 wide, and out takes what remains, 20, so the
// groups reach the right edge whatever the rounding.
PanelLayout layoutPanel (int width, int height)
{
    width = std::max (width, 0);
    height = std::max (height, 0);

    PanelLayout l;
    auto body = juce::Rectangle<int> (0, 0, width, height);
    l.header = body.removeFromTop (kHeaderHeight);
    // At 56 px a quarter is 14, so the scale does not jump where the two rules meet.
    const auto scaleWidth =
        width < kNarrowPanelWidth ? kNarrowScaleWidth : std::min (width / 4, kWideScaleWidth);
    l.scale = body.removeFromLeft (scaleWidth);
    l.meters = body;

    const auto group = std::max ((l.meters.getWidth() - 2 * kGroupGap) / 3, 0);
    auto rest = l.meters;
    l.in = rest.removeFromLeft (group);
    rest.removeFromLeft (kGroupGap);
    l.gr = rest.removeFromLeft (group);
    rest.removeFromLeft (kGroupGap);
    l.out = rest;
    return l;
}

// Headers may be wider than their bars: a group at 20 to 38 gets a cell from 16 to 42.
// Neighbouring cells overlap by 5 px, as the 3 px gap is less than the two overhangs.
juce::Rectangle<int> headerCell (juce::Rectangle<int> group, const PanelLayout& layout, int panelWidth)
{
    const auto left = std::max (group.getX() - kHeaderOverhang, 0);
    const auto right = std::min (group.getRight() + kHeaderOverhang, panelWidth);
    return {left, layout.header.getY(), std::max (right - left, 0), layout.header.getHeight()};
}

// Levels outside the scale are pinned to its ends; y runs downwards, so the floor sits at the
// bottom of the meters.
float scaleY (const PanelLayout& layout, float db)
{
    const auto fraction = std::clamp ((db - kFloorDb) / (kTopDb - kFloorDb), 0.0f, 1.0f);
    return static_cast<float> (layout.meters.getBottom()) -
           fraction * static_cast<float> (layout.meters.getHeight());
}

juce::Rectangle<int> levelBar (juce::Rectangle<int> group, int bars, int index)
{
    bars = bars < 2 ? 1 : 2;
    // An 18 px group with two bars has a pitch of 9: bars 8 wide at offsets 0 and 9, the spare
    // pixel being the gap. A bar is never under 1 px wide.
    const auto pitch = group.getWidth() / bars;
    const auto width = pitch < 3 ? 1 : pitch - 1;
    return {group.getX() + index * pitch, group.getY(), width, group.getHeight()};
}

int grFillEnd (juce::Rectangle<int> bar, float reductionDb, float fullScaleDb)
{
    // Reduction fills from the top down: 6 dB of 24 on a 186 px bar is 46.5, rounded to 47 px. A
    // full scale of 0 or less gives an empty bar instead of a division by zero.
    const auto fraction =
        fullScaleDb > 0.0f ? std::clamp (std::max (reductionDb, 0.0f) / fullScaleDb, 0.0f, 1.0f) : 0.0f;
    return bar.getY() + roundHalfAway (fraction * static_cast<float> (bar.getHeight()));
}

GrMark grMark (juce::Rectangle<int> bar, float reductionDb, float fullScaleDb, float markDb)
{
    const auto fraction = fullScaleDb > 0.0f ? std::clamp (markDb / fullScaleDb, 0.0f, 1.0f) : 0.0f;
    GrMark mark;
    mark.lineY = bar.getY() + roundHalfAway (fraction * static_cast<float> (bar.getHeight()));
    // The label is drawn from 11 to 1 px above the line, so lineY - 6 is its centre: once the fill
    // reaches that, line and label switch to the colours for a filled background. Changing the
    // label's box in paintGainReduction means changing this 6.
    mark.onFill = !(mark.lineY - 6 > grFillEnd (bar, reductionDb, fullScaleDb));
    return mark;
}

void paintLevelBar (juce::Graphics& g, juce::Rectangle<int> bar, const Theme& theme, float levelDb,
                    float peakDb)
{
    const auto body = bar.toFloat();
    g.setColour (theme.surface);
    g.fillRoundedRectangle (body, 2.0f);
    g.setColour (theme.hairline);
    g.drawRoundedRectangle ({body.getX() + 0.5f, body.getY() + 0.5f, std::max (body.getWidth() - 1.0f, 0.0f),
                             std::max (body.getHeight() - 1.0f, 0.0f)},
                            2.0f, 1.0f);
    // Reduced by 1 px so the fill stays inside the outline.
    paintLevelFill (g, body.reduced (1.0f), theme, levelDb, peakDb, kFloorDb, kTopDb);
}
} // namespace meter

//==============================================================================
namespace
{
/** The level as a bar draws it: everything at or below the floor is empty, at or above the top full
    with the clip cap. */
float drawnLevel (float db)
{
    return std::clamp (db, meter::kFloorDb, meter::kTopDb);
}

float drawnPeak (const meter::PeakHold& hold)
{
    return std::max (hold.shown, meter::kFloorDb);
}

bool drawAlike (const LevelMeterPanel::Levels& a, const LevelMeterPanel::Levels& b,
                const LevelMeterPanel::Style& style)
{
    if ((a.bars < 2) != (b.bars < 2))
        return false;
    // The full-width style draws channel 0 alone, so changes in channel 1 must not cause repaints.
    const auto channels = a.bars < 2 || style.oneFullWidthBar ? 1 : 2;
    for (int c = 0; c < channels; ++c)
    {
        const auto i = static_cast<size_t> (c);
        if (drawnLevel (a.inDb[i]) != drawnLevel (b.inDb[i]) ||
            drawnLevel (a.outDb[i]) != drawnLevel (b.outDb[i]) ||
            drawnPeak (a.inHold[i]) != drawnPeak (b.inHold[i]) ||
            drawnPeak (a.outHold[i]) != drawnPeak (b.outHold[i]))
            return false;
    }

    // A release decays towards 0 dB for minutes without reaching it; a thousandth of a dB shows nowhere.
    const auto reduction = [&] (float db) { return db < 0.001f ? 0.0f : std::min (db, style.grFullScaleDb); };
    // A hold of 0.05 dB or less compares as none, and holds beyond full scale compare alike.
    const auto hold = [&] (const meter::PeakHold& h)
    { return style.grHoldsPeak && h.shown > 0.05f ? std::min (h.shown, style.grFullScaleDb) : 0.0f; };
    return reduction (a.reductionDb) == reduction (b.reductionDb) &&
           hold (a.reductionHold) == hold (b.reductionHold);
}
} // namespace

LevelMeterPanel::LevelMeterPanel (const Theme& t, RefreshClock& clock, Style style)
    : RefreshClock::Client (clock)
    , theme (t)
    , panelStyle (std::move (style))
{
    // Opaque lets JUCE skip painting what lies behind the panel, which holds because the static
    // layer fills its whole area.
    setOpaque (true);
}

LevelMeterPanel::~LevelMeterPanel()
{
    stopRefresh();
}

void LevelMeterPanel::setActive (bool shouldBeActive)
{
    // The wish is stored even while hidden, so visibilityChanged can pass it back in and resume
    // the refresh.
    active = shouldBeActive;
    if (active && isVisible())
        startRefresh (kRefreshHz);
    else
        stopRefresh();
}

void LevelMeterPanel::visibilityChanged()
{
    setActive (active);
}

float LevelMeterPanel::fallingTowards (float current, float target, float maxFallDb) noexcept
{
    // Rises show at once and falls are limited: from -10 towards -60 with a limit of 3 gives -13.
    return current > target ? std::max (target, current - maxFallDb) : target;
}

void LevelMeterPanel::refreshTick (double nowMs)
{
    if (!isProcessingDisplayEnabled (*this))
    {
        showSilence();
        return;
    }

    // Starting from the shown levels lets a fall continue from what is on screen.
    auto next = shown;
    if (refreshClock().audioStopped())
        fallToSilence (next, silence.take (refreshClock(), nowMs));
    else
        readLevels (next, nowMs);
    // Holds come after the levels on both paths, since they are updated from the new values.
    for (size_t c = 0; c < 2; ++c)
    {
        next.inHold[c].update (next.inDb[c], nowMs);
        next.outHold[c].update (next.outDb[c], nowMs);
    }
    if (panelStyle.grHoldsPeak)
        next.reductionHold.update (next.reductionDb, nowMs);
    applyIfChanged (next);
}

void LevelMeterPanel::fallToSilence (Levels& next, double silenceMs) noexcept
{
    const auto fall = (float) (meter::kSilenceFallDbPerSecond * silenceMs / 1000.0);
    for (auto* levels : {&next.inDb, &next.outDb})
        for (auto& db : *levels)
            db = fallingTowards (db, meter::kFloorDb, fall);
    next.reductionDb = std::max (0.0f, next.reductionDb - fall);
}

// Unlike fallToSilence this drops to the floor in one step and clears the holds. Further ticks in
// this state find nothing changed and repaint nothing.
void LevelMeterPanel::showSilence()
{
    auto next = shown;
    next.inDb.fill (meter::kFloorDb);
    next.outDb.fill (meter::kFloorDb);
    next.reductionDb = 0.0f;
    for (auto& h : next.inHold)
        h.reset();
    for (auto& h : next.outHold)
        h.reset();
    next.reductionHold.reset();
    applyIfChanged (next);
}

void LevelMeterPanel::applyIfChanged (const Levels& next)
{
    // Compared before shown is overwritten; shown is stored even when the picture stays the same,
    // so later falls start from the exact values.
    const auto changed = !drawAlike (shown, next, panelStyle);
    shown = next;
    if (changed)
        refreshClock().repaint (*this, layout.meters);
}

//==============================================================================
void LevelMeterPanel::resized()
{
    layout = meter::layoutPanel (getWidth(), getHeight());
    staticLayer.invalidate();
}

void LevelMeterPanel::lookAndFeelChanged()
{
    staticLayer.invalidate();
    repaint();
}

void LevelMeterPanel::paint (juce::Graphics& g)
{
    staticLayer.draw (g, getWidth(), getHeight(),
                      [this] (juce::Graphics& layer) { paintStaticLayer (layer); });

    paintLevelGroup (g, layout.in, shown.inDb, shown.inHold);
    paintGainReduction (g);
    paintLevelGroup (g, layout.out, shown.outDb, shown.outHold);

    // Drawn last because the out group reaches the panel's right and bottom edges and would cover
    // the frame.
    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);
}

void LevelMeterPanel::paintStaticLayer (juce::Graphics& g) const
{
    g.fillAll (theme.backgroundRaised);

    const auto width = getWidth();
    meter::paintHeader (g, "In", meter::headerCell (layout.in, layout, width).toFloat(), theme);
    meter::paintHeader (g, "GR", meter::headerCell (layout.gr, layout, width).toFloat(), theme);
    meter::paintHeader (g, "Out", meter::headerCell (layout.out, layout, width).toFloat(), theme);

    g.setFont (type::semiBoldAt (meter::kLabelHeight));
    auto lastLabelled = 0.0f;
    auto first = true;
    for (const auto mark : meter::kScaleMarksDb)
    {
        const auto y = meter::scaleY (layout, mark);
        const auto lineY = static_cast<float> (meter::roundHalfAway (y));
        g.setColour (theme.outline.withAlpha (meter::kLineAlpha));
        g.drawHorizontalLine (static_cast<int> (lineY), static_cast<float> (layout.scale.getRight() - 3),
                              static_cast<float> (width));
        // With marks at y 14, 22 and 30, the first and third are labelled and the second, only 8
        // px below a label, keeps just its line. The flag admits the opening label whatever its y.
        if (first || std::abs (y - lastLabelled) >= meter::kLabelSpacing)
        {
            g.setColour (theme.textDim.withMultipliedAlpha (meter::kLabelAlpha));
            g.drawText (juce::String (static_cast<int> (mark)),
                        juce::Rectangle<float> (static_cast<float> (layout.scale.getX()), y - 6.0f,
                                                static_cast<float> (layout.scale.getWidth()), 12.0f),
                        juce::Justification::centredRight, false);
            lastLabelled = y;
            first = false;
        }
    }
}

void LevelMeterPanel::paintLevelGroup (juce::Graphics& g, juce::Rectangle<int> group,
                                       const std::array<float, 2>& db,
                                       const std::array<meter::PeakHold, 2>& holds) const
{
    if (panelStyle.oneFullWidthBar)
    {
        meter::paintLevelBar (g, group, theme, db[0], holds[0].shown);
        return;
    }
    const auto bars = shown.bars < 2 ? 1 : 2;
    for (int i = 0; i < bars; ++i)
        meter::paintLevelBar (g, meter::levelBar (group, bars, i), theme, db[static_cast<size_t> (i)],
                              holds[static_cast<size_t> (i)].shown);
}

void LevelMeterPanel::paintGainReduction (juce::Graphics& g) const
{
    auto bar = layout.gr;
    // Matches the width levelBar gives a single bar.
    if (panelStyle.grNarrowBar)
        bar.setWidth (bar.getWidth() < 3 ? 1 : bar.getWidth() - 1);

    const auto hold = panelStyle.grHoldsPeak ? shown.reductionHold.shown : 0.0f;
    meter::paintGrBar (g, bar.toFloat(), theme, shown.reductionDb, hold, panelStyle.grFullScaleDb);

    if (panelStyle.grMarksDb.empty())
        return;

    g.setFont (type::semiBoldAt (meter::kLabelHeight));
    for (const auto markDb : panelStyle.grMarksDb)
    {
        const auto mark = meter::grMark (bar, shown.reductionDb, panelStyle.grFullScaleDb, markDb);
        const auto lineColour = mark.onFill ? theme.background : theme.outline;
        if (mark.lineY < bar.getBottom()) // the full-scale mark's line would lie just below the bar
        {
            g.setColour (lineColour.withAlpha (meter::kLineAlpha));
            g.drawHorizontalLine (mark.lineY, static_cast<float> (bar.getX()),
                                  static_cast<float> (bar.getRight()));
        }
        g.setColour (mark.onFill ? theme.background.withAlpha (meter::kLabelAlpha)
                                 : theme.textDim.withMultipliedAlpha (meter::kLabelAlpha));
        g.drawText (juce::String (static_cast<int> (markDb)), bar.getX(), mark.lineY - 11, bar.getWidth(), 10,
                    juce::Justification::centred, false);
    }
}

} // namespace qb::ui
