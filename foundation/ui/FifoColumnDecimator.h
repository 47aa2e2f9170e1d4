#pragma once

#include "foundation/analysis/TwoLaneFifo.h"
#include "foundation/ui/ColumnHistory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qb::ui
{
namespace decimation
{
/** How lane A of a run of samples reduces to one value. */
enum class LaneA
{
    maximum,     ///< the largest value (levels in dB)
    absolutePeak ///< the largest magnitude (linear samples)
};

/** One run of samples reduced: lane A as asked, lane B to its largest value. A value that is not a
    number is passed over; an empty run gives the two `floor` values. */
struct RunMaxima
{
    float a = 0.0f, b = 0.0f;
};
RunMaxima reduceRun (const float* laneA, const float* laneB, int count, LaneA mode, float floorA,
                     float floorB) noexcept;

/** The rate a display works at: `sampleRate`, or 48 kHz before the processor was prepared. */
inline double displayRate (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? sampleRate : 48000.0;
}

/** Samples pulled from the FIFO at a time: 0.3 s at the rate, at least 256. */
inline int scratchSizeFor (double sampleRate) noexcept
{
    return static_cast<int> (std::max (0.3 * displayRate (sampleRate), 256.0));
}

/** Columns of a scrolling display `width` px wide: one per pixel, 100 … 2000. */
inline int columnCountFor (int width) noexcept
{
    return std::clamp (width, 100, 2000);
}
} // namespace decimation

/** Drains a two-lane display FIFO (qb::analysis::TwoLaneFifo: the De-Ess waveform stream, the
    Gate's level stream) into the columns of a scrolling display that spans a fixed time.

    Each drain pulls what is waiting in scratch-sized pieces (0.3 s, at least 256 samples; again
    while a pull fills the scratch), cuts the samples into runs at the column boundaries (a column
    lasts span / columns seconds, so a rate change keeps the span) and merges each run's maxima
    into the newest column of a ColumnHistory. A sample that straddles a column boundary counts
    in both columns. The newest column is the one being filled.

    `Column` is a ColumnHistory column (merge, isBlank) built from the two lanes' maxima:
    `Column{laneA, laneB}`. The idle column is built from the lanes' floors, where every run's
    maxima start (0 for linear peaks and reductions, the display floor for levels in dB).

    Message thread: the FIFO's single consumer. The scratch grows when the rate asks for more; a
    drain otherwise allocates nothing. */
template<typename Column>
class FifoColumnDecimator
{
public:
    /** `count` idle columns (`Column{floorA, floorB}`) over `spanSeconds`; lane A reduced as `laneA`. */
    FifoColumnDecimator (float floorA, float floorB, int count, double spanSeconds, decimation::LaneA laneA)
        : floorOfA (floorA)
        , floorOfB (floorB)
        , history (Column{floorA, floorB}, count, spanSeconds)
        , laneAMode (laneA)
    {
    }

    /** Pulls everything `fifo` holds into the columns, the samples taken as `sampleRate` (48 kHz
        when not above 0). Returns the number of samples pulled. */
    int drain (qb::analysis::TwoLaneFifo& fifo, double sampleRate)
    {
        const auto rate = decimation::displayRate (sampleRate);
        const auto size = decimation::scratchSizeFor (rate);
        if (static_cast<int> (scratchA.size()) != size)
        {
            scratchA.assign (static_cast<size_t> (size), 0.0f);
            scratchB.assign (static_cast<size_t> (size), 0.0f);
        }

        auto total = 0;
        for (;;)
        {
            const auto pulled = fifo.pull (scratchA.data(), scratchB.data(), size);
            if (pulled <= 0)
                break;
            add (scratchA.data(), scratchB.data(), pulled, rate);
            total += pulled;
            if (pulled < size)
                break;
        }
        return total;
    }

    /** Merges `count` samples of both lanes at `sampleRate` (above 0) into the columns. */
    void add (const float* laneA, const float* laneB, int count, double sampleRate)
    {
        while (count > 0)
        {
            // The samples that complete the newest column (a fraction of one rounds up).
            const auto open = (history.columnLength() - history.filled()) * sampleRate;
            const auto run = std::clamp (static_cast<int> (std::ceil (open - 1.0e-6)), 1, count);
            const auto m = decimation::reduceRun (laneA, laneB, run, laneAMode, floorOfA, floorOfB);
            history.add (Column{m.a, m.b}, static_cast<double> (run) / sampleRate);
            laneA += run;
            laneB += run;
            count -= run;
        }
    }

    ColumnHistory<Column>& columns() noexcept { return history; }
    const ColumnHistory<Column>& columns() const noexcept { return history; }

private:
    float floorOfA, floorOfB;
    ColumnHistory<Column> history;
    decimation::LaneA laneAMode;
    std::vector<float> scratchA, scratchB;
};

} // namespace qb::ui
