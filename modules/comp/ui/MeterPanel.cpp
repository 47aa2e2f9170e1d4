/*
 * Feeds the shared level meter from the compressor's published atomics: readLevels raises input
 * and output to the floor, then moves the bars one step from the levels already in next, while
 * reduction passes through unsmoothed.
 */
#include "modules/comp/ui/MeterPanel.h"

#include "modules/comp/QuillbrookCompAudioProcessor.h"

namespace qb::comp::ui
{
namespace
{
qb::ui::LevelMeterPanel::Style compStyle()
{
    qb::ui::LevelMeterPanel::Style style;
    style.oneFullWidthBar = true;
    style.grFullScaleDb = MeterPanel::kGrFullScaleDb;
    style.grHoldsPeak = true;
    style.grMarksDb = {3.0f, 6.0f, 12.0f, 24.0f};
    return style;
}
} // namespace

MeterPanel::MeterPanel (QuillbrookCompAudioProcessor& p, const qb::ui::Theme& t, qb::ui::RefreshClock& clock)
    : LevelMeterPanel (t, clock, compStyle())
    , processor (p)
{
}

MeterPanel::~MeterPanel() = default;

void MeterPanel::readLevels (Levels& next, double)
{
    constexpr auto floor = qb::ui::meter::kFloorDb;
    const auto in = std::max (processor.inputDb.load (std::memory_order_relaxed), floor);
    const auto out = std::max (processor.outputDb.load (std::memory_order_relaxed), floor);
    next.bars = 1;
    // With a bar at -10 dB and the input at -40 dB, one call shows about -10.67 dB; a rise to -3
    // dB shows at once.
    next.inDb[0] = fallingTowards (next.inDb[0], in, kFallPerTickDb);
    next.outDb[0] = fallingTowards (next.outDb[0], out, kFallPerTickDb);
    next.reductionDb = processor.grDb.load (std::memory_order_relaxed);
}

} // namespace qb::comp::ui
