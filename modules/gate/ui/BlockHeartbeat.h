#pragma once

#include <cmath>
#include <cstdint>

namespace gate::ui
{
/** Tells the Gate's views whether the processor is still processing: it watches the processor's
    block counter against a millisecond clock, and the signal is fresh while the counter moved less
    than a second ago. The first look counts as a move, so a view opened on a stopped processor
    shows the last values for one second before they fall away.

    Times are 32-bit milliseconds and differences are taken modulo 2^32, so the counter wrapping
    (every ~49.7 days) changes nothing. Message thread (the view that owns it). */
class BlockHeartbeat
{
public:
    static constexpr std::uint32_t kStaleAfterMs = 1000;

    /** Records the counter seen at `nowMs`; true while fresh. */
    bool beat (int blockCounter, std::uint32_t nowMs) noexcept
    {
        if (!seen || blockCounter != lastCounter)
        {
            lastCounter = blockCounter;
            changedAtMs = nowMs;
            seen = true;
        }
        return static_cast<std::uint32_t> (nowMs - changedAtMs) < kStaleAfterMs;
    }

    /** A clock reading in milliseconds (any double, as the editor's refresh clock gives it) on the
        32-bit millisecond circle. */
    static std::uint32_t wrapMs (double ms) noexcept
    {
        if (!std::isfinite (ms) || ms < 0.0)
            return 0;
        return static_cast<std::uint32_t> (static_cast<std::uint64_t> (std::fmod (ms, 4294967296.0)));
    }

private:
    int lastCounter = 0;
    std::uint32_t changedAtMs = 0;
    bool seen = false;
};

} // namespace gate::ui
