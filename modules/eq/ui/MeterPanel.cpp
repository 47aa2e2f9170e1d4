/*
 * Shows input and output peaks as bars on a dB scale. On each clock turn tick() reads the
 * processor's peaks, or lets the last levels fall once audio has stopped, feeds the peak holds and
 * asks for a repaint if something drawn has changed. paint() works from those stored levels and
 * from the areas resized() has set. setActive() and visibilityChanged() both go through
 * updateRefresh(), so the panel ticks while both conditions hold.
 */
#include "modules/eq/ui/MeterPanel.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MeterPainters.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
constexpr int kHeaderHeight = 14;
constexpr int kBarGap = 4;
constexpr int kHeaderOverhang = 4;
constexpr float kLabelSpacing = 11.0f;

// A peak of 0.5 gives about -6 dB; 0.001 and below, zero included, give the -60 dB floor instead
// of minus infinity.
float peakToDb (float peak)
{
    return juce::Decibels::gainToDecibels (peak, MeterPanel::kFloorDb);
}
} // namespace

MeterPanel::MeterPanel (Processor& p, const Theme& t, RefreshClock& clock)
    : RefreshClock::Client (clock)
    , processor (p)
    , theme (t)
{
    // paint() fills the whole bounds first, so nothing behind the panel needs drawing.
    setOpaque (true);
}

MeterPanel::~MeterPanel()
{
    stopRefresh();
}

void MeterPanel::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    updateRefresh();
}

void MeterPanel::visibilityChanged()
{
    updateRefresh();
}

void MeterPanel::updateRefresh()
{
    if (active && isVisible())
        startRefresh (kRefreshHz);
    else
        stopRefresh();
}

// Clamping makes invisible changes compare equal: -75 and -60 dB both count as the floor, and +2
// and +5 dB both count as 1.
std::array<float, 8> MeterPanel::drawnState() const noexcept
{
    // Levels below the floor and holds at or below it draw the same as the floor itself.
    const auto level = [] (float db) { return std::clamp (db, kFloorDb, 1.0f); };
    const auto hold = [] (const meter::PeakHold& h) { return std::clamp (h.shown, kFloorDb, 1.0f); };
    return {level (inDb[0]),  level (inDb[1]),  level (outDb[0]),  level (outDb[1]),
            hold (inHold[0]), hold (inHold[1]), hold (outHold[0]), hold (outHold[1])};
}

bool MeterPanel::tick (double nowMs)
{
    // Taken before any level or hold moves, for the comparison at the end.
    const auto before = drawnState();
    const int channelsBefore = drawnChannels;
    drawnChannels = processor.meterChannelCount();

    if (!isProcessingDisplayEnabled (*this))
    {
        // The holds are reset along with the levels, or their lines would stay up above empty
        // bars.
        inDb = outDb = {kFloorDb, kFloorDb};
        for (auto* h : {&inHold[0], &inHold[1], &outHold[0], &outHold[1]})
            h->reset();
    }
    else
    {
        if (refreshClock().audioStopped())
        {
            // The host calls no more: fall as silence does, not hold the last block's peaks.
            const auto fall =
                (float) (meter::kSilenceFallDbPerSecond * silence.take (refreshClock(), nowMs) / 1000.0);
            // Levels stop at the floor. The holds below are still fed these falling values, so
            // they run down as well.
            for (auto* levels : {&inDb, &outDb})
                for (auto& db : *levels)
                    db = std::max (kFloorDb, db - fall);
        }
        else
        {
            // Channel 1 is read only when there are two or more channels; otherwise its level
            // rests at the floor, as both do with no channels.
            const int n = drawnChannels;
            inDb[0] = n >= 1 ? peakToDb (processor.meterInPeak (0)) : kFloorDb;
            outDb[0] = n >= 1 ? peakToDb (processor.meterOutPeak (0)) : kFloorDb;
            inDb[1] = n > 1 ? peakToDb (processor.meterInPeak (1)) : kFloorDb;
            outDb[1] = n > 1 ? peakToDb (processor.meterOutPeak (1)) : kFloorDb;
        }

        inHold[0].update (inDb[0], nowMs);
        outHold[0].update (outDb[0], nowMs);
        inHold[1].update (inDb[1], nowMs);
        outHold[1].update (outDb[1], nowMs);
    }

    // The channel count is compared on its own because a change from mono to stereo in silence
    // leaves the levels equal but alters the number of bars.
    if (drawnState() == before && drawnChannels == channelsBefore)
        return false;
    // Headers and scale labels do not depend on the levels, so the repaint is limited to the bars.
    refreshClock().repaint (*this, meterArea);
    return true;
}

int MeterPanel::scaleWidthFor (int width) noexcept
{
    // Width 80 gives 20, and 88 or more gives 22. At 56 the quarter is 14, so the column does not
    // jump there.
    return width < 56 ? 14 : std::min (width / 4, 22);
}

void MeterPanel::resized()
{
    auto body = getLocalBounds();
    const int w = body.getWidth();
    headerArea = body.removeFromTop (std::min (body.getHeight(), kHeaderHeight));
    scaleArea = body.removeFromLeft (std::min (w, scaleWidthFor (w)));
    meterArea = body;

    auto bars = meterArea;
    const int m = bars.getWidth();
    // A panel 80 wide leaves 60 beside its 20 px scale: input gets (60 - 4) / 2 = 28, then the gap
    // of 4, then 28 for output. An odd width gives output the spare pixel.
    inArea = bars.removeFromLeft (std::max (0, std::min (m, (m - kBarGap) / 2)));
    bars.removeFromLeft (std::min (bars.getWidth(), kBarGap));
    outArea = bars;
}

void MeterPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme.backgroundRaised);

    const auto headerFor = [this] (juce::Rectangle<int> group)
    {
        // The header reaches 4 px past its bars on both sides but stays inside the panel: bars
        // from x 20 to 48 get a header from 16 to 52.
        const int left = std::max (group.getX(), kHeaderOverhang) - kHeaderOverhang;
        const int right = std::min (getWidth(), group.getRight() + kHeaderOverhang);
        return juce::Rectangle<int> (left, headerArea.getY(), std::max (0, right - left),
                                     headerArea.getHeight())
            .toFloat();
    };
    meter::paintHeader (g, "In", headerFor (inArea), theme);
    meter::paintHeader (g, "Out", headerFor (outArea), theme);

    paintScale (g);
    paintMeterGroup (g, inArea, inDb, inHold);
    paintMeterGroup (g, outArea, outDb, outHold);

    // Drawn last, so the frame lies over everything else.
    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);
}

void MeterPanel::paintScale (juce::Graphics& g) const
{
    const auto bottom = (float) meterArea.getBottom();
    const auto height = (float) meterArea.getHeight();
    // Far enough above the panel that the first mark gets its label.
    float lastLabelY = -1000.0f;

    g.setFont (type::semiBoldAt (9.5f));
    for (const float mark : kScaleMarks)
    {
        // The -6 dB mark sits at 54 / 60 = 0.9 of the height, so in a meter 100 px high it is 10
        // px below the top.
        const float y = bottom - std::clamp ((mark - kFloorDb) / (kTopDb - kFloorDb), 0.0f, 1.0f) * height;

        g.setColour (theme.outline.withAlpha (0.35f));
        g.fillRect (juce::Rectangle<float> ((float) (scaleArea.getRight() - 3), std::round (y),
                                            (float) (getWidth() - scaleArea.getRight() + 3), 1.0f));

        // The mark's line is already drawn; only a crowded label is dropped. At 100 px high, -6 is
        // 10 px below the 0 label and is skipped, while -12 is measured from that same 0 label, 20
        // px away, and is shown.
        if (std::abs (y - lastLabelY) < kLabelSpacing)
            continue;
        g.setColour (theme.textDim.withMultipliedAlpha (0.85f));
        g.drawText (
            juce::String ((int) mark),
            juce::Rectangle<float> ((float) scaleArea.getX(), y - 6.0f, (float) scaleArea.getWidth(), 12.0f),
            juce::Justification::centredRight, false);
        lastLabelY = y;
    }
}

void MeterPanel::paintMeterGroup (juce::Graphics& g, juce::Rectangle<int> area, const Levels& levels,
                                  const Holds& holds) const
{
    const int bars = processor.meterChannelCount() >= 2 ? 2 : 1;
    // Stereo in 28 px gives slots of 14 and bars of 13, leaving 1 px between them. Slots under 3
    // px still get a bar 1 px wide.
    const int slot = area.getWidth() / bars;
    const int bw = slot < 3 ? 1 : slot - 1;

    for (int i = 0; i < bars; ++i)
    {
        const juce::Rectangle<float> bar ((float) (area.getX() + i * slot), (float) area.getY(), (float) bw,
                                          (float) area.getHeight());
        g.setColour (theme.surface);
        g.fillRoundedRectangle (bar, 2.0f);
        g.setColour (theme.hairline);
        g.drawRoundedRectangle (bar.getX() + 0.5f, bar.getY() + 0.5f, std::max (0.0f, bar.getWidth() - 1.0f),
                                std::max (0.0f, bar.getHeight() - 1.0f), 2.0f, 1.0f);

        // Inset by the 1 px frame, so the level does not paint over it; sizes stop at zero for
        // tiny areas.
        const juce::Rectangle<float> inner (bar.getX() + 1.0f, bar.getY() + 1.0f,
                                            std::max (0.0f, bar.getWidth() - 2.0f),
                                            std::max (0.0f, bar.getHeight() - 2.0f));
        meter::paintLevelFill (g, inner, theme, levels[(size_t) i], holds[(size_t) i].shown, kFloorDb,
                               kTopDb);
    }
}

} // namespace qb::ui
