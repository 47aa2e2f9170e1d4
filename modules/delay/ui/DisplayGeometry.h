#pragma once

#include "modules/delay/RawValues.h"
#include "modules/delay/ui/EchoLive.h"
#include "modules/delay/ui/EchoPreview.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qbdelay_m3::ui
{
/** Where and how the echo display draws, as pure functions of what the panel hands it, so the
    drawing rules can be checked without painting. Every coordinate is in the display's own
    736 × 364 units (the editor scales the whole panel), origin top-left. Message thread; no
    allocation except the label strings. */
namespace display
{
inline constexpr float kWidth = 736.0f;
inline constexpr float kHeight = 364.0f;

// Timeline: the beat axis runs from x 44 to 716; lanes sit about y 175.
inline constexpr float kAxisX = 44.0f;
inline constexpr float kAxisWidth = 672.0f;
inline constexpr float kLaneCentreY = 175.0f;
inline constexpr float kLaneSpread = 57.0f;    // lane offset from the centre at full width
inline constexpr double kTimelineReach = 1.02; // repeats are drawn up to this many spans

// Space: the floor runs from the listener at y 290 toward y 62 far away.
inline constexpr float kSpaceCentreX = 368.0f;
inline constexpr float kSpaceSpread = 236.0f; // sideways distance of a mark at depth 0, full width
inline constexpr float kFarY = 62.0f;
inline constexpr float kFloorDepth = 228.0f;

inline constexpr double kIntroMs = 600.0;
inline constexpr double kLiveAgeSeconds = 0.36; // an onset echo's age 1 is this old
} // namespace display

//==============================================================================
/** t²(3 − 2t) after clamping t to 0..1. */
float smoothstep (float t) noexcept;

/** Opacity of the dry-hit blocks and side markers `elapsedMs` into the intro (0 → 1 over 200 ms). */
float introEntryOpacity (double elapsedMs) noexcept;

/** Opacity of repeat `index` `elapsedMs` into the intro: it fades in over 200 ms from
    50 ms × min(index, 8). */
float introRepeatOpacity (double elapsedMs, int index) noexcept;

/** The flash of an onset echo of strength `strength` whose age is `ageFraction` of the 0.36 s
    window: a 40 ms rise, then a squared 300 ms fall. */
float onsetFlash (float strength, float ageFraction) noexcept;

/** The live glow of the echo (`index`, `side`) in `frame`: the stronger of its onset flash and
    0.8 × its level echo; 0 when it is not live. */
float liveGlow (const LiveFrame& frame, int index, int side) noexcept;

/** The Stereo offset caption: "L/R offset 0 %", "R later +12 %", "R earlier 3 %" (the offset in
    percent rounded, halves to even), with " · R held at 6.0 s max" when the right time is held
    at the lines' ceiling (never after the zero text). */
juce::String offsetLabel (float offsetPct, bool rightHeld);

//==============================================================================
// Timeline view.

/** x of `beats` on the beat axis of a `spanBeats` wide Timeline. */
float timelineX (double beats, double spanBeats) noexcept;

/** The label of the beat grid line at `beats`: whole numbers bare, quarters with up to two
    decimals, other values with up to three, trailing zeros dropped ("2", "0.5", "0.375"). */
juce::String tickLabel (double beats);

/** One lane of the Timeline. */
struct TimelineLane
{
    float y = display::kLaneCentreY; ///< centre line
    float height = 52.0f;            ///< height of a full-level block
    const char* name = "M";          ///< "M", "L" or "R"
    juce::String note;               ///< Dual only: the lane's note name
};

struct TimelineLanes
{
    std::array<TimelineLane, 2> lane;
    int count = 1; ///< 1 in Mono, else 2 (left above, right below)

    /** The lane a side is drawn on. */
    const TimelineLane& of (int side) const noexcept { return lane[count == 1 ? 0 : (side == 1 ? 1 : 0)]; }
};

/** The lanes for the preview's routing and width (note names from `values` in Dual). */
TimelineLanes timelineLanes (const Preview& preview, const RawValues& values);

/** How one Timeline repeat is drawn, before the live glow scales it. */
struct TimelineBlock
{
    bool shown = false; ///< within 1.02 spans and above −60 dB
    float level = 0.0f; ///< 0..1 on a 60 dB scale, after ducking
    float x = 0.0f;     ///< centre, wobble included
    float y = 0.0f;     ///< lane centre (Analog repeats drift toward the middle)
    float width = 0.0f;
    float height = 0.0f;
    bool duckGhost = false;   ///< ducking takes more than 1 dB: outline the unducked height
    float ghostHeight = 0.0f; ///< height of that outline
};

/** The block of `repeat` in `preview`'s Timeline; `motionPct` sets the Tape and Analog wobble. */
TimelineBlock timelineBlock (const Repeat& repeat, const Preview& preview, const TimelineLanes& lanes,
                             float motionPct) noexcept;

//==============================================================================
// Space view.

/** Perspective depth factor of a time after the dry hit: 1 at 0 s, toward 0 far away. */
float spaceDepth (double seconds) noexcept;

/** y on the floor of a mark `seconds` deep (290 at 0 s). */
float spaceDepthY (double seconds) noexcept;

/** −1 left, +1 right, 0 in Mono. */
float spaceSideSign (const Preview& preview, int side) noexcept;

/** Where `mark` sits on the floor. */
juce::Point<float> spacePosition (const SpaceMark& mark, const Preview& preview) noexcept;

/** How one Space mark is drawn with live glow `glow`. */
struct SpaceShape
{
    bool ghost = false; ///< beyond the audible repeats or at −60 dB or below: faint, never glows
    juce::Point<float> centre;
    float width = 0.0f;
    float height = 0.0f;
    float baseAlpha = 0.0f;
    float whiten = 0.0f; ///< how far the fill colour moves toward white before the glow
};

SpaceShape spaceShape (const SpaceMark& mark, const Preview& preview, float glow) noexcept;

/** A side marker at the listener's edge of the floor. */
struct SideMarker
{
    float x = display::kSpaceCentreX;
    juce::String label;
};

struct SideMarkers
{
    std::array<SideMarker, 2> marker;
    int count = 1; ///< 1 in Mono ("MONO"), else L then R
};

/** The markers under each side's first mark ("MONO", "L", "R"; with the note names in Dual). */
SideMarkers spaceSideMarkers (const Preview& preview, const std::vector<SpaceMark>& marks,
                              const RawValues& values);

//==============================================================================
// Live frames and the cached layer.

/** Anything sounding or heard in the frame (echoes or input). */
bool liveActive (const LiveFrame& frame) noexcept;

/** What the display would show of the frame: active, or in the Timeline the lane activity. */
bool liveVisible (const LiveFrame& frame, bool timeline) noexcept;

enum class LiveChange
{
    Quiet,     ///< neither frame shows anything: store without repainting
    Unchanged, ///< every value within 1/255 of the held frame: drop it
    Changed    ///< store and repaint
};

/** Whether `next` would change the picture of `held`. */
LiveChange compareLive (const LiveFrame& held, const LiveFrame& next, bool timeline) noexcept;

/** The haze blend weight for input level `level`: round(level × 256) limited to 256, or 0
    (no blend) when that is not above 0. */
int hazeBlendWeight (float level) noexcept;

/** out = a + ((weight × (b − a) + 128) >> 8) on each of `count` bytes (premultiplied ARGB). */
void blendBytes (const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int count,
                 int weight) noexcept;

} // namespace qbdelay_m3::ui
