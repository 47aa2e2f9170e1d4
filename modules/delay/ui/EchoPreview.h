#pragma once

#include "modules/delay/RawValues.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qbdelay_m3::ui
{
/** Extra loss per repeat in dB by voice: Digital, Tape, Analog. */
inline constexpr std::array<float, 3> kVoiceLossDb{0.0f, 0.6f, 1.2f};

/** The cross-feed step of ping-pong in dB (20 log10 0.98): the echo crossing to the right lane
    skips one feedback gain and loses only this step and the voice loss. */
inline constexpr float kCrossFeedStepDb = 0.17547849f;

/** Repeats per lane the preview and the marks list at most. */
inline constexpr int kMaxPreviewRepeats = 64;

/** Ghost marks drawn past the last audible repeat in the Space view. */
inline constexpr int kGhostMarks = 5;

/** The most repeats counted (a tail this long reads "very long tail"). */
inline constexpr int kMaxRepeatCount = 400;

/** One repeat of the Timeline view. Levels in dB relative to the first echo. */
struct Repeat
{
    std::int32_t index = 0; ///< repeat number, from 1
    std::int32_t lane = 0;  ///< 0 left (or mono), 1 right
    double beats = 0.0;     ///< arrival after the dry hit, in quarter notes
    float duckedDb = 0.0f;  ///< levelDb − duckDb
    float levelDb = 0.0f;   ///< startDb + repeatDb, before ducking
    float duckDb = 0.0f;    ///< attenuation by ducking at that time (≥ 0)
    float startDb = 0.0f;   ///< level of the echo itself; live onsets are scaled by it
};

/** One mark of the Space view; levels as in Repeat, but levelDb equals startDb. */
struct SpaceMark
{
    std::int32_t index = 0;
    std::int32_t lane = 0;
    double beats = 0.0;
    double seconds = 0.0;       ///< beats × 60 / bpm
    double centreSeconds = 0.0; ///< depth the mark is drawn at: the mean of a stereo or dual pair
    float duckedDb = 0.0f;
    float levelDb = 0.0f;
    float duckDb = 0.0f;
    float startDb = 0.0f;
    bool ghost = false;           ///< one of the fading marks past the last audible repeat
    std::int32_t ghostIndex = -1; ///< 0-based among the ghosts, −1 for real marks
};

/** The echoes the current settings produce, computed from the plain values without audio. */
struct Preview
{
    double leftBeats = 1.0;       ///< left lane (the only one in mono and ping-pong), quarter notes
    double rightBeats = 1.0;      ///< right lane, quarter notes
    bool offsetLimited = false;   ///< stereo: the L/R offset would pass the 6 s ceiling
    float repeatDb = -60.0f;      ///< level change per repeat (negative); −1e9 without feedback
    std::int32_t repeatCount = 1; ///< repeats down to −60 dB, 1..400
    double tailSeconds = 0.0;
    double windowBeats = 8.0;    ///< display window the preview was computed for
    bool veryLongTail = false;   ///< repeatCount reached 400
    std::vector<Repeat> repeats; ///< at most 64 per lane, only those within 1.15 windows
    std::int32_t voice = 0;      ///< 0 Digital, 1 Tape, 2 Analog
    std::int32_t routing = 2;    ///< 0 mono, 1 stereo, 2 ping-pong, 3 dual
    float widthSpread = 1.0f;    ///< stereo spread of the repeats for the display
};

//==============================================================================
// The preview and its marks. Pure functions of the plain values and the tempo (bpm > 0, as the
// processor publishes it); message thread, allocating only the returned vectors.

/** The preview for the values at `bpm`, for a display window of `windowBeats` quarter notes. */
Preview computePreview (const RawValues& values, double bpm, double windowBeats);

/** The Space view's marks: every repeat up to 64 per lane (no window limit), plus five ghosts
    unless the tail is very long or longer than 64 repeats. */
std::vector<SpaceMark> spaceMarks (const Preview& preview, const RawValues& values, double bpm);

/** The one-line summary under the display: "1/4 · 500 ms · ≈ 7 repeats · 3.5 s tail". */
juce::String previewLine (const Preview& preview, const RawValues& values, double bpm);

/** Seconds with one decimal below 99.95, whole from there ("3.5", "100"). */
juce::String secondsText (double seconds);

/** "very long tail", "1 repeat" or "≈ n repeats". */
juce::String repeatsText (const Preview& preview);

//==============================================================================
// Per-entry steps shared by the preview, the marks and the live models.

/** Level of echo `index` relative to the first one, in dB: (index − 1) × repeatDb, except the
    even (cross-fed) echoes of ping-pong. */
float echoStartDb (const Preview& preview, int index);

/** The ducking of an echo arriving `beats` quarter notes after the dry hit, in dB (≥ 0): the full
    depth 18 × (duck/100)^1.5 within half a beat, then recovering exponentially over the
    recovery time. */
float duckDbAt (const RawValues& values, double bpm, double beats);

} // namespace qbdelay_m3::ui
