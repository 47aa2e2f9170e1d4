#pragma once

// A synthetic telemetry owner shaped like the Delay processor's reader: hit and summary stores
// and a level history that a test fills record by record.

#include "modules/delay/DelayProcessor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qb::test
{
struct TelemetryOwner
{
    std::array<qbdelay_m3::TelemetryRecord, qbdelay_m3::DelayProcessor::kStoreSize> hits{}, summaries{};
    std::uint64_t hitTotal = 0, summaryTotal = 0;
    std::vector<std::int64_t> positions =
        std::vector<std::int64_t> (qbdelay_m3::DelayProcessor::kHistorySize);
    std::vector<float> levels = std::vector<float> (qbdelay_m3::DelayProcessor::kHistorySize);
    std::uint64_t historyTotal = 0;
    std::int64_t clear = 0;

    const auto& hitRing() const { return hits; }
    std::uint64_t hitCount() const { return hitTotal; }
    const auto& summaryRing() const { return summaries; }
    std::uint64_t summaryCount() const { return summaryTotal; }
    const std::vector<std::int64_t>& levelHistoryPositions() const { return positions; }
    const std::vector<float>& levelHistoryLevels() const { return levels; }
    std::uint64_t levelHistoryCount() const { return historyTotal; }
    std::int64_t clearMark() const { return clear; }

    /** An input onset at `position`. */
    void hit (std::int64_t position, float strength, float level = 0.5f)
    {
        qbdelay_m3::TelemetryRecord r;
        r.position = position;
        r.level = level;
        r.strength = strength;
        r.kind = 1;
        hits[(size_t) (hitTotal++ % hits.size())] = r;
    }

    /** The 256-sample summary ending at `position` (also entered in the level history). */
    void summary (std::int64_t position, float level, float wet, float duckDb = 0.0f)
    {
        qbdelay_m3::TelemetryRecord r;
        r.position = position;
        r.level = level;
        r.wetLeft = r.wetRight = wet;
        r.duckDb = duckDb;
        summaries[(size_t) (summaryTotal++ % summaries.size())] = r;
        positions[(size_t) (historyTotal % positions.size())] = position;
        levels[(size_t) (historyTotal % levels.size())] = level;
        ++historyTotal;
    }

    /** Summaries every 256 samples over [from, to]. */
    void summaries256 (std::int64_t from, std::int64_t to, float level, float wet, float duckDb = 0.0f)
    {
        for (auto p = from; p <= to; p += 256)
            summary (p, level, wet, duckDb);
    }
};
} // namespace qb::test
