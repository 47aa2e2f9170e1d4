#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace qb::ui
{
/** Tells whether the audio still comes, from a count the processing side advances with every
    block it is given (the rack's). A host that stops its transport may stop calling the plug-in
    altogether, and the values the processors published then stand still at the last block's: the
    live views look here to show what silence would show instead.

    The audio counts as stopped once the count has not moved for kStoppedAfterMs by the time of a
    look; the first look counts as a move, so a view opened on a stopped host shows the last
    values for that long. Without a count (outside a rack) it never stops. Message thread. */
class BlockWatch
{
public:
    static constexpr double kStoppedAfterMs = 200.0;

    using Count = std::function<std::uint64_t()>;

    /** Watches `count` from the next look on (an empty function: none). */
    void watch (Count newCount)
    {
        count = std::move (newCount);
        seen = false;
        stopped = false;
    }

    /** Reads the count at `nowMs` (milliseconds, increasing); returns audioStopped(). */
    bool look (double nowMs)
    {
        if (!count)
            return stopped = false;
        const auto now = count();
        if (!seen || now != lastCount)
        {
            lastCount = now;
            movedAtMs = nowMs;
            seen = true;
        }
        return stopped = nowMs - movedAtMs >= kStoppedAfterMs;
    }

    /** As of the last look: the count has not moved for kStoppedAfterMs. */
    bool audioStopped() const noexcept { return stopped; }

    /** When the count was last seen to move (ms of the looks' clock). */
    double lastMovedMs() const noexcept { return movedAtMs; }

private:
    Count count;
    std::uint64_t lastCount = 0;
    double movedAtMs = 0.0;
    bool seen = false;
    bool stopped = false;
};

} // namespace qb::ui
