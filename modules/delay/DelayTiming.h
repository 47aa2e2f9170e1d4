#pragma once

#include "modules/delay/RawValues.h"

#include <array>

namespace qbdelay_m3
{
/** Tempo-sync note lengths in quarter notes, index 0..13 ("1/32" to "1 bar"). Every user
    clamps the index to 0..13 before looking up. */
inline constexpr int kNumNotes = 14;
inline constexpr std::array<double, kNumNotes> kNoteQuarters{
    0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0, 1.5, 2.0, 3.0, 4.0};
inline constexpr std::array<const char*, kNumNotes> kNoteNames{"1/32", "1/16T", "1/16", "1/8T", "1/16D",
                                                               "1/8",  "1/4T",  "1/8D", "1/4",  "1/2T",
                                                               "1/4D", "1/2",   "1/2D", "1 bar"};

/** Longest echo the delay lines hold, in seconds. */
inline constexpr double kMaxDelaySeconds = 6.0;

/** Range of the free time parameter "time_ms", in milliseconds. */
inline constexpr float kTimeMsMin = 10.0f;
inline constexpr float kTimeMsMax = 2000.0f;

/** Thresholds at which the cuts count as switched off, in Hz. */
inline constexpr float kLowCutOffBelowHz = 20.5f;
inline constexpr float kHighCutOffFromHz = 19950.0f;

/** The note index limited to 0..13. */
int clampNote (int index) noexcept;

/** A low cut below 20.5 Hz is off (NaN is not). Pure, any thread. */
bool lowCutIsOff (float hz) noexcept;

/** A high cut at or above 19950 Hz is off (NaN is not). Pure, any thread. */
bool highCutIsOff (float hz) noexcept;

/** True when the note at the tempo lasts longer than the lines (6 s). */
bool dualSideClamped (int note, double bpm) noexcept;

/** The note's length in ms at the tempo, clamped to the range of "time_ms". */
double syncedFreeMs (int note, double bpm) noexcept;

/** syncedFreeMs as the float that "time_ms" stores. */
float syncedFreeMsStored (int note, double bpm) noexcept;

/** The note index whose length at the tempo is nearest to timeMs on a log scale; ties go
    to the shorter note and an all-NaN search gives 0. */
int nearestNote (double timeMs, double bpm) noexcept;

/** The ducking recovery time in ms: "duck_release_ms", or the recovery note's length at the
    tempo (120 BPM when the tempo is unusable) clamped to 1..6000 ms. */
double duckRecoveryMs (const RawValues& values, double bpm) noexcept;

/** The drive's anti-aliasing mode for a sample rate: 1 from 176.4 kHz, 4 from 88.2 kHz,
    5 below (and for NaN). */
int driveAntiAliasFor (double sampleRate) noexcept;

} // namespace qbdelay_m3
