/*
 * Converts tempo-synced note lengths into times, finds the note nearest to a time, and derives
 * cut, ducking and drive settings from plain numbers. Lookups by a caller's index go through
 * clampNote, so an index outside the table reads its first or last note. Nothing here keeps state,
 * so calls may come in any order.
 */
#include "modules/delay/DelayTiming.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3
{
namespace
{
bool usableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0;
}

double noteMs (int note, double bpm) noexcept
{
    return kNoteQuarters[(size_t) clampNote (note)] * 60000.0 / bpm;
}
} // namespace

int clampNote (int index) noexcept
{
    return std::clamp (index, 0, kNumNotes - 1);
}

bool lowCutIsOff (float hz) noexcept
{
    return hz < kLowCutOffBelowHz;
}

bool highCutIsOff (float hz) noexcept
{
    return hz >= kHighCutOffFromHz;
}

bool dualSideClamped (int note, double bpm) noexcept
{
    // The comparison is strict: one bar at 40 BPM is 4 * 60 / 40 = 6.0 s and still fits.
    return kNoteQuarters[(size_t) clampNote (note)] * 60.0 / bpm > kMaxDelaySeconds;
}

double syncedFreeMs (int note, double bpm) noexcept
{
    const auto ms = noteMs (note, bpm);
    // std::clamp would pass a NaN straight through, so it is caught first. The infinite length at
    // 0 BPM does clamp, to 2000 ms.
    if (std::isnan (ms))
        return (double) kTimeMsMin;
    return std::clamp (ms, (double) kTimeMsMin, (double) kTimeMsMax);
}

float syncedFreeMsStored (int note, double bpm) noexcept
{
    return (float) syncedFreeMs (note, bpm);
}

int nearestNote (double timeMs, double bpm) noexcept
{
    // On a log scale, half and double the time are equally far away.
    const auto distanceOf = [&] (int i)
    { return std::abs (std::log (kNoteQuarters[(size_t) i] * 60000.0 / (bpm * timeMs))); };

    // The first distance is capped, so NaN and infinite distances can never win.
    int best = 0;
    auto bestDistance = distanceOf (0);
    bestDistance = std::isnan (bestDistance) ? 1e300 : std::min (bestDistance, 1e300);
    for (int i = 1; i < kNumNotes; ++i)
    {
        const auto distance = distanceOf (i);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

double duckRecoveryMs (const RawValues& values, double bpm) noexcept
{
    if (!values.duckRecoverySync)
        return (double) values.duckReleaseMs;
    const auto tempo = usableTempo (bpm) ? bpm : 120.0;
    return std::clamp (noteMs (values.duckRecoveryNote, tempo), 1.0, 6000.0);
}

int driveAntiAliasFor (double sampleRate) noexcept
{
    if (sampleRate >= 176400.0)
        return 1;
    if (sampleRate >= 88200.0)
        return 4;
    return 5;
}

} // namespace qbdelay_m3
