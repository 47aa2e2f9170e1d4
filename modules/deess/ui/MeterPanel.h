#pragma once

#include "foundation/ui/LevelMeterPanel.h"

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{
/** The De-Ess editor's meter panel beside the waveform: input bars, the gain-reduction bar over a
    60 dB scale, output bars (one per group for a mono signal, two for stereo), each with a peak
    hold. The bars show the processor's held peaks (they fall at 20 dB/s on the audio side) as
    read; layout, scale, holds, the 30 Hz refresh and the processing-display rule are the shared
    LevelMeterPanel's. Message thread only. */
class MeterPanel : public qb::ui::LevelMeterPanel
{
public:
    static constexpr float kGrFullScaleDb = 60.0f;

    /** `processor`, `theme` and `clock` must outlive the panel. Not ticking until setActive. */
    MeterPanel (DeEssProcessor& processor, const qb::ui::Theme& theme, qb::ui::RefreshClock& clock);
    ~MeterPanel() override;

    /** A linear peak in dB on the panel's scale: −60 at or below silence, never below −60. */
    static float peakDb (float peak) noexcept { return qb::ui::meter::peakDb (peak); }

protected:
    void readLevels (Levels& next, double nowMs) override;

private:
    DeEssProcessor& processor;
};

} // namespace deess::ui
