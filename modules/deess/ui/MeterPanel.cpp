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

float MeterPanel::peakDb (float peak) noexcept
{
    return juce::Decibels::gainToDecibels (peak, qb::ui::meter::kFloorDb);
}

void MeterPanel::readLevels (Levels& next, double)
{
    constexpr auto floor = qb::ui::meter::kFloorDb;
    const auto count = processor.meterChannelCount();
    next.bars = count < 2 ? 1 : 2;
    next.inDb[0] = count < 1 ? floor : peakDb (processor.meterInPeak (0));
    next.outDb[0] = count < 1 ? floor : peakDb (processor.meterOutPeak (0));
    next.inDb[1] = count > 1 ? peakDb (processor.meterInPeak (1)) : floor;
    next.outDb[1] = count > 1 ? peakDb (processor.meterOutPeak (1)) : floor;
    next.reductionDb = processor.grDb.load (std::memory_order_relaxed);
}

} // namespace deess::ui
