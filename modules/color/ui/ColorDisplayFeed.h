#pragma once

#include <cstdint>

namespace qb::color
{
struct DisplayBlock;

/** What one refresh of the Color editor takes from the engine's display block, after the rack's
    processing-display switch and the staleness rule. Levels are linear amplitudes. */
struct ColorDisplayValues
{
    float inputLevel = 0.0f;  ///< the larger input peak; 0 when not finite
    float outputLevel = 0.0f; ///< the larger output peak; 0 when not finite
    float signalLevel = 0.0f;
    float activity = 0.0f;
    float dynamicsDb = 0.0f; ///< clamped to −6..6; 0 when not finite
    float autoGainDb = 0.0f;
    bool live = false;       ///< the frame counter is not 0 (values are current)
    bool suppressed = false; ///< an ancestor switched processing displays off
};

/** Reads the engine's display block once per refresh tick. The audio thread writes each value on
    its own and then bumps the frame counter; a tick may mix two blocks, which nothing here relies
    on. When the counter has not moved for the staleness limit (twice the block length, at least
    0.1 s, in 60 Hz ticks; 6 ticks when never prepared) every value counts as 0, so the meters fall
    when playback stops. Message thread; lock-free reads only. */
class ColorDisplayFeed
{
public:
    /** Ticks at 60 Hz after which an unchanged counter means stale:
        ceil (max (2 n / fs, 0.1) × 60), or 6 when fs ≤ 0 or n ≤ 0. */
    static int staleLimitTicks (double sampleRate, int blockSize) noexcept;

    /** One tick's values. `displayEnabled` is the rack's processing-display switch; `sampleRate`
        and `blockSize` are what the processor was last prepared with. */
    ColorDisplayValues read (const DisplayBlock& block, bool displayEnabled, double sampleRate,
                             int blockSize) noexcept;

    std::uint64_t lastFrameCounter() const noexcept { return lastCounter; }
    int staleTicks() const noexcept { return stale; }

private:
    std::uint64_t lastCounter = 0;
    int stale = 0;
};

} // namespace qb::color
