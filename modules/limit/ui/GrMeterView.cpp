/*
 * Smooths the gain reduction of two channels and draws it as a pair of bars with held peaks, a
 * scale and one number. Each pump moves both channels, turns the result into what a paint would
 * show, and asks the clock to repaint the bars and the readout separately, each only if it
 * changed. Limits and thresholds are applied in that drawn state and not in the smoothed values,
 * which keep their full range for the readout.
 */
#include "modules/limit/ui/GrMeterView.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MeterPainters.h"
#include "modules/limit/ui/ColumnGeometry.h"

#include <algorithm>
#include <cmath>

namespace qb::limit::ui
{
namespace
{
constexpr float kTrackRadius = 5.0f;
constexpr int kBarTop = 87;
constexpr int kBarHeight = 274;
constexpr int kBarWidth = 8;
// With 8 px bars at 27 and 37 the left one ends at 35, leaving a 2 px gap.
constexpr std::array<int, 2> kBarX{27, 37};
constexpr float kScaleStepDb = 3.0f;
/** "L" and "R" sit 1 px under the track, so they keep clear of the readout below them. */
constexpr int kLetterGap = 1;
constexpr float kLabelAlpha = 0.85f;
/** A marker shows only above this hold (paintGrBar's rule). */
constexpr float kMarkerMinDb = 0.05f;
/** A release decays towards 0 dB for minutes without reaching it; a thousandth of a dB shows nowhere. */
constexpr float kVisibleDb = 0.001f;

float drawnBar (float db) noexcept
{
    // A reduction of 0.0005 dB becomes 0 and one of 14 dB becomes 12, so movement outside that
    // span triggers no repaint of the bars.
    return db < kVisibleDb ? 0.0f : std::min (db, GrMeterView::kFullScaleDb);
}

float drawnMarker (const qb::ui::meter::PeakHold& hold) noexcept
{
    return hold.shown > kMarkerMinDb ? std::min (hold.shown, GrMeterView::kFullScaleDb) : 0.0f;
}

long tenths (float db) noexcept
{
    // Rounds to whole tenths, so 3.14 dB gives 31. Comparing integers means the readout counts as
    // changed only when its printed digit does.
    return std::lround (static_cast<double> (db) * 10.0);
}
} // namespace

GrMeterView::GrMeterView (const qb::ui::Theme& t, qb::ui::RefreshClock& refreshClock)
    : theme (t)
    , clock (refreshClock)
{
    drawn = drawnNow();
}

juce::Rectangle<int> GrMeterView::barArea (int channel) noexcept
{
    return {kBarX[channelIndex (channel)], kBarTop, kBarWidth, kBarHeight};
}

juce::String GrMeterView::readoutText() const
{
    // Built from the same tenths that pump() compares, so the text cannot differ from what decided
    // the repaint: 31 prints as 3.1.
    return juce::String (static_cast<double> (drawnNow().readoutTenths) / 10.0, 1);
}

GrMeterView::Drawn GrMeterView::drawnNow() const
{
    Drawn d;
    for (size_t c = 0; c < 2; ++c)
    {
        d.bar[c] = drawnBar (channels[c].smoothedDb);
        d.marker[c] = drawnMarker (channels[c].hold);
    }
    // Not limited to full scale: at 14.26 dB the bar stays full while the readout shows 14.3.
    d.readoutTenths = tenths (std::max (channels[0].smoothedDb, channels[1].smoothedDb));
    return d;
}

void GrMeterView::resetMeter()
{
    // Leaves drawn alone and asks for no repaint; the next pump() sees the difference and
    // repaints.
    channels = {};
}

void GrMeterView::pump (float left, float right, double dtSeconds, double nowMs)
{
    if (!qb::ui::isProcessingDisplayEnabled (*this))
    {
        resetMeter();
    }
    else
    {
        const std::array<float, 2> targets{left, right};
        for (size_t c = 0; c < 2; ++c)
        {
            auto& ch = channels[c];
            // A NaN or infinite reading counts as no reduction, so it never enters the smoothed
            // value.
            const auto target = std::isfinite (targets[c]) ? targets[c] : 0.0f;
            ch.smoothedDb = column::follow (ch.smoothedDb, target, dtSeconds);
            ch.hold.update (ch.smoothedDb, nowMs);
        }
    }

    const auto now = drawnNow();
    if (now == drawn)
        return;
    // Both comparisons need the old state, so they come before drawn is replaced.
    const auto barsMoved = now.bar != drawn.bar || now.marker != drawn.marker;
    const auto readoutMoved = now.readoutTenths != drawn.readoutTenths;
    drawn = now;
    // The union of both bars is one area 18 px wide, from x 27 to 45, so the scale beside them is
    // left out of the request.
    if (barsMoved)
        clock.repaint (*this, barArea (0).getUnion (barArea (1)));
    if (readoutMoved)
        clock.repaint (*this, column::value());
}

void GrMeterView::paint (juce::Graphics& g)
{
    const auto track = column::track();
    const auto trackF = track.toFloat();

    qb::ui::meter::paintHeader (g, "GR", column::caption().toFloat(), theme);

    g.setColour (theme.backgroundRaised);
    g.fillRoundedRectangle (trackF, kTrackRadius);

    for (size_t c = 0; c < 2; ++c)
        qb::ui::meter::paintGrBar (g, barArea (static_cast<int> (c)).toFloat(), theme, channels[c].smoothedDb,
                                   channels[c].hold.shown, kFullScaleDb);

    const auto dim = theme.textDim.withMultipliedAlpha (kLabelAlpha);
    g.setFont (qb::ui::type::semiBoldAt (9.5f));
    const auto right = track.getRight();
    // Steps of 3 are exact in float, so the loop reaches 12 itself and draws five marks: 0, 3, 6,
    // 9 and 12. The mark for 3 dB lies a quarter of the scale height below the top.
    for (auto db = 0.0f; db <= kFullScaleDb; db += kScaleStepDb)
    {
        const auto y =
            column::kScaleTopY +
            static_cast<int> (std::lround (db / kFullScaleDb * static_cast<float> (column::kScaleHeight)));
        g.setColour (theme.outline.withMultipliedAlpha (0.5f));
        g.fillRect (juce::Rectangle<int> (right + 2, y, 5, 1));
        g.setColour (dim);
        // The width makes each label end at x 72 wherever the track's right edge lies.
        g.drawText (juce::String (static_cast<int> (db)),
                    juce::Rectangle<int> (right + 8, y - 6, 64 - right, 12), juce::Justification::centredLeft,
                    false);
    }

    g.setColour (theme.hairline);
    g.drawRoundedRectangle (trackF.reduced (0.5f), kTrackRadius, 1.0f);

    g.setColour (dim);
    const char* letters[] = {"L", "R"};
    for (size_t c = 0; c < 2; ++c)
        g.drawText (letters[c],
                    juce::Rectangle<int> (kBarX[c], track.getBottom() + kLetterGap, kBarWidth, 12),
                    juce::Justification::centred, false);

    g.setColour (theme.text);
    g.setFont (qb::ui::type::semiBoldAt (11.5f));
    g.drawText (readoutText(), column::value(), juce::Justification::centred, false);
}

} // namespace qb::limit::ui
