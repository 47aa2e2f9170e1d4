#include "foundation/ui/FifoColumnDecimator.h"

namespace qb::ui::decimation
{
RunMaxima reduceRun (const float* laneA, const float* laneB, int count, LaneA mode, float floorA,
                     float floorB) noexcept
{
    // `v > m` passes over NaN, so one bad sample cannot blank or fill a column.
    auto a = floorA;
    auto b = floorB;
    if (mode == LaneA::absolutePeak)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto v = std::abs (laneA[i]);
            a = v > a ? v : a;
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
            a = laneA[i] > a ? laneA[i] : a;
    }
    for (int i = 0; i < count; ++i)
        b = laneB[i] > b ? laneB[i] : b;
    return {a, b};
}

} // namespace qb::ui::decimation
