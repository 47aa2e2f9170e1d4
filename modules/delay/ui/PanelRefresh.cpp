/*
 * Decides what a panel shows next and whether it needs repainting, from plain values and times
 * passed in by the caller. The window, pacing and preset functions compute their results from
 * their arguments alone, while PanelMeters and ClearFlash carry state from one call to the next.
 */
#include "modules/delay/ui/PanelRefresh.h"

#include "modules/delay/DelayPresets.h"
#include "modules/delay/DelayTiming.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3::ui
{
double longestLaneQuarters (const RawValues& v, double bpm) noexcept
{
    const auto cap = 6.0 * bpm / 60.0;
    const auto note = [cap] (int index) { return std::min (cap, kNoteQuarters[(size_t) clampNote (index)]); };
    const auto left = v.sync ? note (v.timeNote) : (double) v.timeMs / 1000.0 * bpm / 60.0;
    if (v.dual)
        return std::max (note (v.timeNote), note (v.timeNoteR));
    // With a negative offset the left lane is the longer one, hence the outer maximum.
    if (v.stereoMode == 1)
        return std::max (std::min (cap, left * (1.0 + (double) v.lrOffsetPct / 100.0)), left);
    return left;
}

double nextWindowBeats (double oldWindow, double laneQuarters) noexcept
{
    // The window aims to hold seven repeats: a lane of 0.5 quarters needs 3.5 and picks 4.
    const auto needed = 7.0 * laneQuarters;
    auto candidate = 16.0;
    for (const auto d : {1.0, 2.0, 4.0, 8.0})
        if (d >= needed)
        {
            candidate = d;
            break;
        }
    if (oldWindow < candidate)
        return candidate;
    // Growth is immediate, but shrinking waits until the need is at most 40 % of the old window,
    // so small time changes don't make the scale flip. A window of 4 stays for a need of 1.7,
    // though 2 would fit.
    return 0.4 * oldWindow < needed ? oldWindow : candidate;
}

LivePacing LivePacing::at (double now, double next) noexcept
{
    // A deadline further ahead than one period plus the tolerance is treated as stale, and pacing
    // restarts from now.
    if (next - now > kPeriodMs + kEarlyMs)
        return {true, now + kPeriodMs};
    if (now < next - kEarlyMs)
        return {false, next};
    // On time, the next deadline builds on the previous one and doesn't drift; when late, it is
    // based on now, so missed periods are not made up in a burst.
    return {true, std::max (now + kPeriodMs - kEarlyMs, next + kPeriodMs)};
}

bool presetModified (const RawValues& v, const RawValues& r, bool mixLock) noexcept
{
    // The tolerance is 0.1 % of the reference plus one: 0.101 at 100, 0.001 at 0. The negated
    // comparison makes a NaN count as different.
    const auto differs = [] (float value, float reference)
    { return !(std::abs (value - reference) <= (std::abs (reference) + 1.0f) * 0.001f); };

    if (v.voice != r.voice || v.stereoMode != r.stereoMode || v.sync != r.sync || v.dual != r.dual)
        return true;
    // Only the time setting in use is compared; an unused note or free time doesn't mark the
    // preset as modified.
    if (v.dual ? (v.timeNote != r.timeNote || v.timeNoteR != r.timeNoteR)
               : (v.sync ? v.timeNote != r.timeNote : differs (v.timeMs, r.timeMs)))
        return true;
    if (!mixLock && differs (v.mixPct, r.mixPct))
        return true;
    for (const auto& [a, b] : {std::pair{v.feedbackPct, r.feedbackPct}, std::pair{v.drivePct, r.drivePct},
                               std::pair{v.lowCutHz, r.lowCutHz}, std::pair{v.highCutHz, r.highCutHz},
                               std::pair{v.widthPct, r.widthPct}, std::pair{v.duckPct, r.duckPct},
                               std::pair{v.motionPct, r.motionPct}, std::pair{v.motionRateHz, r.motionRateHz},
                               std::pair{v.agePct, r.agePct}})
        if (differs (a, b))
            return true;
    if (v.duckRecoverySync != r.duckRecoverySync)
        return true;
    if (v.duckRecoverySync ? v.duckRecoveryNote != r.duckRecoveryNote
                           : differs (v.duckReleaseMs, r.duckReleaseMs))
        return true;
    return differs (v.lrOffsetPct, r.lrOffsetPct) || v.driveCharacter != r.driveCharacter ||
           differs (v.tiltDb, r.tiltDb);
}

bool PanelMeters::update (bool processing, float inputPeak, float outputPeak, double nowMs) noexcept
{
    const auto toDb = [processing] (float peak)
    {
        // The threshold keeps zero out of the logarithm.
        return processing && peak > 1.0e-5f ? std::max (20.0f * std::log10 (peak), MeterSide::kFloorDb)
                                            : MeterSide::kFloorDb;
    };

    auto moved = false;
    float levels[2];
    MeterSide* sides[] = {&in, &out};
    const float peaks[] = {inputPeak, outputPeak};
    for (int i = 0; i < 2; ++i)
    {
        auto& side = *sides[i];
        // A rise shows at once, while a fall is limited per call and so depends on the tick rate.
        levels[i] = std::max (side.levelDb - MeterSide::kFallPerTickDb, toDb (peaks[i]));
        const auto shownHold = side.hold.shown;
        side.hold.update (levels[i], nowMs);
        moved = moved || std::abs (levels[i] - side.levelDb) > kRepaintDb ||
                std::abs (side.hold.shown - shownHold) > kRepaintDb;
    }
    if (moved)
    {
        // Levels are stored only when something moved, so small changes are measured against the
        // last shown value and can add up to a repaint.
        in.levelDb = std::max (levels[0], MeterSide::kFloorDb);
        out.levelDb = std::max (levels[1], MeterSide::kFloorDb);
    }
    return moved;
}

bool ClearFlash::expire (juce::uint32 nowMs) noexcept
{
    // The signed difference survives the wrap of the 32-bit counter, provided the two times are
    // less than about 24 days apart.
    if (!pending || (juce::int32) (nowMs - deadline) < 0)
        return false;
    pending = false;
    deadline = 0;
    return true;
}

int steppedPresetPosition (int presetIndex, const juce::StringArray& userNames,
                           const juce::String& currentName, int delta) noexcept
{
    const auto n = userNames.size();
    auto position = 0;
    // User presets follow the factory ones. An unknown name leaves position 0, and among duplicate
    // names the last one wins.
    if (presetIndex >= 0 && presetIndex < kNumFactoryPresets)
        position = presetIndex;
    else if (presetIndex < 0)
        for (int i = 0; i < n; ++i)
            if (userNames[i] == currentName)
                position = kNumFactoryPresets + i;
    const auto ring = n + kNumFactoryPresets;
    // The second modulo handles negative remainders: in a ring of 10, a step of −25 from 0 gives
    // −5, then 5.
    return ((delta + position + ring) % ring + ring) % ring;
}

} // namespace qbdelay_m3::ui
