#pragma once

#include "foundation/ui/PeakHold.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qb::limit::ui
{
/** The Limit editor's gain-reduction meter: a column headed "GR" with a thin bar per channel (left,
    right) growing down from 0 dB at the top to 12 dB of reduction at the bottom, a peak-hold marker
    on each (qb::ui::meter::PeakHold), a scale every 3 dB, "L" and "R" under the bars and a readout
    of the larger reduction with one decimal (the true value, also beyond the 12 dB that fill a bar).
    It uses the fader columns' geometry (ColumnGeometry).

    The editor pumps it at 30 Hz; a pump repaints (through the editor's RefreshClock) only when a
    bar, a marker or the readout would draw differently. Message thread only. */
class GrMeterView : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** A reduction that fills a bar, dB. */
    static constexpr float kFullScaleDb = 12.0f;

    /** `theme` and `clock` must outlive the view. It starts at no reduction with no marker. */
    GrMeterView (const qb::ui::Theme& theme, qb::ui::RefreshClock& clock);

    /** One update with each channel's reduction (positive dB) after `dtSeconds`, at the clock's time
        `nowMs`. While the processing display is off both bars are empty, no marker shows and the
        readout reads 0.0; the meter then starts again from 0. */
    void pump (float reductionLeftDb, float reductionRightDb, double dtSeconds, double nowMs);

    /** Back to no reduction with no marker, as a new meter starts (the editor restarts its meters
        when its views stop). */
    void resetMeter();

    /** The smoothed reduction of channel 0 (left) or 1 (right), dB. */
    float smoothedDb (int channel) const noexcept { return channels[channelIndex (channel)].smoothedDb; }
    const qb::ui::meter::PeakHold& peakHold (int channel) const noexcept
    {
        return channels[channelIndex (channel)].hold;
    }
    /** The readout's text: the larger smoothed reduction with one decimal. */
    juce::String readoutText() const;

    /** The left and right bars as drawn (x and width from the bar slots, y 87, height 274). */
    static juce::Rectangle<int> barArea (int channel) noexcept;

    void paint (juce::Graphics& g) override;

private:
    struct Channel
    {
        float smoothedDb = 0.0f;
        qb::ui::meter::PeakHold hold;
    };
    /** What a paint shows: the drawn reductions, markers and the readout in tenths of a dB. */
    struct Drawn
    {
        std::array<float, 2> bar{};
        std::array<float, 2> marker{};
        long readoutTenths = 0;
        bool operator== (const Drawn&) const = default;
    };
    static size_t channelIndex (int channel) noexcept { return channel == 1 ? 1u : 0u; }
    Drawn drawnNow() const;

    const qb::ui::Theme& theme;
    qb::ui::RefreshClock& clock;
    std::array<Channel, 2> channels;
    Drawn drawn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrMeterView)
};

} // namespace qb::limit::ui
