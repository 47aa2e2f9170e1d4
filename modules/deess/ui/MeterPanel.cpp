/*
 * Feeds the shared level meter panel with the processor's channel count, peaks and gain reduction,
 * and sets the style of its reduction bar.
 */
#include "modules/deess/ui/MeterPanel.h"

#include "modules/deess/DeEssProcessor.h"

namespace deess::ui
{
namespace
{
qb::ui::LevelMeterPanel::Style deEssStyle()
{
    qb::ui::LevelMeterPanel::Style style;
    style.grFullScaleDb = MeterPanel::kGrFullScaleDb;
    style.grNarrowBar = true;
    style.grHoldsPeak = true;
    return style;
}
} // namespace

MeterPanel::MeterPanel (DeEssProcessor& p, const qb::ui::Theme& t, qb::ui::RefreshClock& clock)
    : LevelMeterPanel (t, clock, deEssStyle())
    , processor (p)
{
}

MeterPanel::~MeterPanel() = default;

void MeterPanel::readLevels (Levels& next, double)
{
    const auto count = processor.meterChannelCount();
    // A count of 0 still gives one bar, and more than two channels give two.
    next.bars = count < 2 ? 1 : 2;
    readPeaks (next, processor, count);
    // Relaxed order is enough: no other data depends on this value.
    next.reductionDb = processor.grDb.load (std::memory_order_relaxed);
}

} // namespace deess::ui
