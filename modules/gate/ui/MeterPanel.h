#pragma once

#include "foundation/ui/LevelMeterPanel.h"
#include "modules/gate/ui/BlockHeartbeat.h"

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{
/** The Gate editor's meter panel beside the curve: input bars, the gain-reduction bar over a 60 dB
    scale (no hold mark) and output bars, one per group for a mono signal, two for stereo. Layout,
    scale, holds, the 30 Hz refresh and the processing-display rule are the shared
    LevelMeterPanel's.

    While the processor processes, the bars show its held peaks and block reduction as read. From
    one second after its block counter last moved (the first tick counts as a move) the bars fall
    3 dB per tick and the reduction 3 dB per tick to 0, while the holds keep their own 1.5 s hold
    and 20 dB/s fall. Message thread only. */
class MeterPanel : public qb::ui::LevelMeterPanel
{
public:
    static constexpr float kGrFullScaleDb = 60.0f;
    static constexpr float kStaleFallPerTickDb = 3.0f;

    /** `processor`, `theme` and `clock` must outlive the panel. Not ticking until setActive. */
    MeterPanel (GateProcessor& processor, const qb::ui::Theme& theme, qb::ui::RefreshClock& clock);
    ~MeterPanel() override;

protected:
    void readLevels (Levels& next, double nowMs) override;

private:
    GateProcessor& processor;
    BlockHeartbeat heartbeat;
};

} // namespace gate::ui
