#pragma once

#include "foundation/ui/LevelMeterPanel.h"

namespace qb::comp
{
class QuillbrookCompAudioProcessor;
}

namespace qb::comp::ui
{
/** The Comp editor's meter panel: one input bar, a gain-reduction bar on its own 24 dB scale with
    marks at 3, 6, 12 and 24 dB, and one output bar. The level bars rise at once and fall at most
    2/3 dB per tick (20 dB/s at 30 Hz); the gain reduction is shown as published. Layout, scale,
    holds, refresh and the processing-display rule are the shared LevelMeterPanel's.
    Message thread only. */
class MeterPanel : public qb::ui::LevelMeterPanel
{
public:
    /** The fall of the level bars per tick, dB. */
    static constexpr float kFallPerTickDb = 0.6666667f;
    static constexpr float kGrFullScaleDb = 24.0f;

    /** `processor`, `theme` and `clock` must outlive the panel. Not ticking until setActive. */
    MeterPanel (QuillbrookCompAudioProcessor& processor, const qb::ui::Theme& theme,
                qb::ui::RefreshClock& clock);
    ~MeterPanel() override;

protected:
    void readLevels (Levels& next, double nowMs) override;

private:
    QuillbrookCompAudioProcessor& processor;
};

} // namespace qb::comp::ui
