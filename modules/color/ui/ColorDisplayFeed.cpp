/*
 * Turns the engine's atomically published meter values into one set of display values per refresh
 * tick. The frame counter decides whether they are still current, so the last counter and the
 * count of unchanged ticks persist between reads. The stale limit is recomputed from rate and
 * block size.
 */
#include "modules/color/ui/ColorDisplayFeed.h"

#include "modules/color/ColorEngine.h"

#include <algorithm>
#include <cmath>

namespace qb::color
{
namespace
{
constexpr double kTicksPerSecond = 60.0;
constexpr double kShortestStaleSeconds = 0.1;
constexpr int kUnpreparedStaleTicks = 6;
constexpr float kDynamicsShownDb = 6.0f;

float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

float load (const std::atomic<float>& v) noexcept
{
    return v.load (std::memory_order_relaxed);
}
} // namespace

int ColorDisplayFeed::staleLimitTicks (double sampleRate, int blockSize) noexcept
{
    // The negated comparison also catches a NaN rate.
    if (!(sampleRate > 0.0) || blockSize <= 0)
        return kUnpreparedStaleTicks;
    // For example, 8192 samples at 48 kHz give 0.341 s, or 21 ticks; 512 samples fall to the 0.1 s
    // floor, 6 ticks.
    const auto seconds = std::max (2.0 * blockSize / sampleRate, kShortestStaleSeconds);
    // A little slack so 0.1 s × 60 is 6 ticks, not 7 through rounding.
    return static_cast<int> (std::ceil (seconds * kTicksPerSecond - 1.0e-9));
}

ColorDisplayValues ColorDisplayFeed::read (const DisplayBlock& block, bool displayEnabled, double sampleRate,
                                           int blockSize) noexcept
{
    ColorDisplayValues v;
    v.suppressed = !displayEnabled;
    // Returns before the counter is compared, so staleness does not advance while suppressed.
    if (v.suppressed)
        return v;

    // Each peak is cleaned before the maximum, since NaN comparisons would make the result depend
    // on argument order.
    const auto in =
        std::max (finiteOrZero (load (block.inputPeak[0])), finiteOrZero (load (block.inputPeak[1])));
    const auto out =
        std::max (finiteOrZero (load (block.outputPeak[0])), finiteOrZero (load (block.outputPeak[1])));
    const auto signal = load (block.signalLevel);
    const auto activity = load (block.activity);
    const auto dynamics = load (block.dynamicsGainDb);
    const auto autoGain = load (block.autoGainDb);
    const auto counter = block.frameCounter.load (std::memory_order_acquire);

    if (counter == lastCounter)
    {
        ++stale;
        // Below the limit, an unchanged counter still shows the loaded values.
        if (stale >= staleLimitTicks (sampleRate, blockSize))
            return v;
    }
    else
    {
        lastCounter = counter;
        stale = 0;
    }

    v.inputLevel = in;
    v.outputLevel = out;
    v.signalLevel = signal;
    v.activity = activity;
    v.dynamicsDb = std::clamp (finiteOrZero (dynamics), -kDynamicsShownDb, kDynamicsShownDb);
    v.autoGainDb = finiteOrZero (autoGain);
    v.live = counter != 0;
    return v;
}

} // namespace qb::color
