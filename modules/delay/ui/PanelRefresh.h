#pragma once

#include "foundation/ui/PeakHold.h"
#include "modules/delay/RawValues.h"

#include <juce_core/juce_core.h>

namespace qbdelay_m3::ui
{
/** The longest lane in quarter notes the echo display must show at `bpm`: every time capped at
    six seconds; Dual the longer of both notes; Stereo the left time or the left time stretched by
    the L/R offset; else the left time. */
double longestLaneQuarters (const RawValues& values, double bpm) noexcept;

/** The display window in beats for a longest lane of `laneQuarters`: seven repeats need
    N = 7 × lane; the candidate is the first of 1, 2, 4, 8 at least N, else 16. The window grows to
    the candidate at once and shrinks to it only once seven repeats need at most 40 % of it. */
double nextWindowBeats (double oldWindow, double laneQuarters) noexcept;

/** The live display's pacing on each vertical blank: at most about 30 updates per second, up to
    2 ms early, and a fresh schedule when the next time lies more than 35.33 ms ahead (the clock
    stepped back). Times in ms of the high-resolution millisecond counter. */
struct LivePacing
{
    static constexpr double kPeriodMs = 100.0 / 3.0;
    static constexpr double kEarlyMs = 2.0;

    bool update = false;
    double nextMs = 0.0;

    static LivePacing at (double nowMs, double nextMs) noexcept;
};

/** Whether the current `values` differ from the preset's `reference` enough to mark the preset
    modified: choices and switches exactly, floats beyond (|reference| + 1) × 0.001, only the
    times in use, mix ignored under the mix lock, bypass never. */
bool presetModified (const RawValues& values, const RawValues& reference, bool mixLock) noexcept;

/** One side of the panel's level meters: the shown level falls 1.8 dB per tick and rises at
    once; the hold is the kit's PeakHold (1.5 s, then 20 dB/s). */
struct MeterSide
{
    static constexpr float kFallPerTickDb = 1.8f;
    static constexpr float kFloorDb = -100.0f;

    float levelDb = kFloorDb;
    qb::ui::meter::PeakHold hold;
};

/** The panel's two meters. `update` takes the new peaks (linear; ignored when `processing` is
    false, which reads −100 dB) and returns whether anything shown moved by more than 0.05 dB (then
    the new levels are kept; the holds are always kept). */
struct PanelMeters
{
    static constexpr float kRepaintDb = 0.05f;
    static constexpr double kStaleMs = 200.0;

    MeterSide in, out;

    bool update (bool processing, float inputPeak, float outputPeak, double nowMs) noexcept;
};

/** The 30 Hz clear flash: a deadline on the wrapping 32-bit millisecond counter with its own
    pending flag, so a deadline that wraps to 0 still ends. */
struct ClearFlash
{
    static constexpr juce::uint32 kDurationMs = 1400;

    bool pending = false;
    juce::uint32 deadline = 0;

    void start (juce::uint32 nowMs) noexcept
    {
        pending = true;
        deadline = nowMs + kDurationMs;
    }
    /** True once, at the first call at or past the deadline (the flag is then reset). */
    bool expire (juce::uint32 nowMs) noexcept;
};

/** Where previous/next lands in the ring of the six factory presets followed by `userNames`
    (file names without extension, in listing order): from the factory preset `presetIndex`
    (0..5), or from the last user file named `currentName` when the index is negative (position 0
    when none matches). Returns the new ring position (0..5 factory, 6 + i user file i). */
int steppedPresetPosition (int presetIndex, const juce::StringArray& userNames,
                           const juce::String& currentName, int delta) noexcept;

} // namespace qbdelay_m3::ui
