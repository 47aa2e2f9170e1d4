/*
 * Feeds the shared level meter from the gate's processor: on each call readLevels either takes the
 * held peaks and block reduction as they stand or, once the heartbeat reports a stalled block
 * counter, lets the levels already on show sink.
 */
#include "modules/gate/ui/MeterPanel.h"

#include "modules/gate/GateProcessor.h"

namespace gate::ui
{
namespace
{
qb::ui::LevelMeterPanel::Style gateStyle()
{
    qb::ui::LevelMeterPanel::Style style;
    style.grFullScaleDb = MeterPanel::kGrFullScaleDb;
    style.grHoldsPeak = false;
    return style;
}
} // namespace

MeterPanel::MeterPanel (GateProcessor& p, const qb::ui::Theme& t, qb::ui::RefreshClock& clock)
    : LevelMeterPanel (t, clock, gateStyle())
    , processor (p)
{
}

MeterPanel::~MeterPanel() = default;

void MeterPanel::readLevels (Levels& next, double nowMs)
{
    constexpr auto floor = qb::ui::meter::kFloorDb;
    const auto count = processor.meterChannelCount();
    next.bars = count < 2 ? 1 : 2;

    if (!heartbeat.beat (processor.blockCounter.load (std::memory_order_relaxed),
                         BlockHeartbeat::wrapMs (nowMs)))
    {
        // next must arrive with the last levels shown, because the fall starts from them; a
        // reduction of 7 dB reads 4, 1, then 0.
        for (auto* levels : {&next.inDb, &next.outDb})
            for (auto& db : *levels)
                db = fallingTowards (db, floor, kStaleFallPerTickDb);
        next.reductionDb = std::max (0.0f, next.reductionDb - kStaleFallPerTickDb);
        return;
    }

    readPeaks (next, processor, count);
    next.reductionDb = processor.grDb.load (std::memory_order_relaxed);
}

} // namespace gate::ui
