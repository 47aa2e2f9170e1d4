/*
 * Turns the echo preview and the live frame into positions, sizes, opacities and labels for two
 * pictures of the same repeats: a flat beat axis and a floor in perspective. In the Timeline,
 * timelineLanes must run first because timelineBlock places each repeat on its result. In Space,
 * spacePosition serves both spaceShape and spaceSideMarkers, so the side labels line up with the
 * marks. liveGlow supplies the glow of one echo, and compareLive decides whether a new frame is
 * worth painting. No state is kept between calls.
 */
#include "modules/delay/ui/DisplayGeometry.h"

#include "modules/delay/DelayTiming.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
constexpr float kLiveStep = 1.0f / 255.0f; // live values closer than one colour step look the same
constexpr float kFlashRiseSeconds = 0.04f;
constexpr float kFlashFallSeconds = 0.3f;
constexpr float kEchoGlowShare = 0.8f;
constexpr float kMonoLaneHeight = 52.0f;
constexpr float kLaneHeightShare = 0.8f;
constexpr float kMinLaneHeight = 22.0f;
constexpr float kMaxLaneHeight = 44.0f;
constexpr float kMinBlockHeight = 10.0f;
constexpr float kDuckGhostDb = 1.0f;
constexpr double kDepthSeconds = 0.9; // d(t) halves at this time

float clamp01 (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}

/** 0..1 on a 60 dB scale (repeats fade out at −60 dB). */
float levelOf (float db) noexcept
{
    return clamp01 (db / 60.0f + 1.0f);
}

/** Analog repeats drift toward the middle with each repeat; the others keep their side. */
float driftOf (const Preview& p, int index) noexcept
{
    // Scales the distance from the centre, not the position: repeat 3 keeps 0.73 of it. The floor
    // of 0.35 holds from repeat 8 on, so a late repeat still shows which side it belongs to.
    return p.voice == 2 ? std::max (1.0f - 0.09f * (float) index, 0.35f) : 1.0f;
}

juce::String noteName (int note)
{
    return kNoteNames[(size_t) clampNote (note)];
}

bool closeEnough (float a, float b) noexcept
{
    // A NaN on either side makes this false, so it counts as a change.
    return std::abs (a - b) <= kLiveStep;
}
} // namespace

//==============================================================================
float smoothstep (float t) noexcept
{
    t = clamp01 (t);
    // The clamp above matters because callers pass ratios beyond 1: at t = 2 the cubic would give
    // −4.
    return t * t * (3.0f - 2.0f * t);
}

float introEntryOpacity (double elapsedMs) noexcept
{
    return smoothstep ((float) (elapsedMs / 200.0));
}

float introRepeatOpacity (double elapsedMs, int index) noexcept
{
    // Repeat 8 and all later ones start at 400 ms and are full at 600 ms, which is exactly
    // kIntroMs.
    return smoothstep ((float) ((elapsedMs / 1000.0 - 0.05 * std::clamp (index, 0, 8)) / 0.2));
}

float onsetFlash (float strength, float ageFraction) noexcept
{
    // Age 0.5 is 0.18 s: the rise is complete and fall is 1 − 0.14 / 0.3 = 0.53, so the flash is
    // 0.28 of the strength. It reaches 0 at 0.34 s, just before age 1.
    const auto r = ageFraction * (float) display::kLiveAgeSeconds;
    const auto fall = std::max (1.0f - std::max (r - kFlashRiseSeconds, 0.0f) / kFlashFallSeconds, 0.0f);
    return strength * std::min (r / kFlashRiseSeconds, 1.0f) * fall * fall;
}

float liveGlow (const LiveFrame& frame, int index, int side) noexcept
{
    const OnsetEcho* strongest = nullptr;
    const auto marks = std::clamp (frame.onsetEchoCount, 0, kMaxLiveEchoes);
    for (int i = 0; i < marks; ++i)
    {
        const auto& m = frame.onsetEchoes[(size_t) i];
        if (m.index == index && m.lane == side && (strongest == nullptr || m.strength > strongest->strength))
            strongest = &m;
    }
    const auto flash = strongest != nullptr ? onsetFlash (strongest->strength, strongest->age) : 0.0f;

    float echo = 0.0f;
    const auto echoes = std::clamp (frame.levelEchoCount, 0, kMaxLiveEchoes);
    for (int i = 0; i < echoes; ++i)
    {
        const auto& e = frame.levelEchoes[(size_t) i];
        if (e.index == index && e.lane == side)
            echo = std::max (echo, e.strength);
    }
    // The level echo is scaled down so that a strong onset can still stand out: a level of 0.9
    // glows at 0.72, and a flash above that takes over.
    return std::max (echo * kEchoGlowShare, flash);
}

juce::String offsetLabel (float offsetPct, bool rightHeld)
{
    const auto n = (int) std::nearbyint (offsetPct);
    if (n == 0)
        return "L/R offset 0 %";
    auto text = n > 0 ? "R later +" + juce::String (n) + " %" : "R earlier " + juce::String (-n) + " %";
    if (rightHeld)
        text += juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 R held at 6.0 s max"));
    return text;
}

//==============================================================================
float timelineX (double beats, double spanBeats) noexcept
{
    // The negated test also catches NaN, so an unusable span puts everything at the left end of
    // the axis.
    if (!(spanBeats > 0.0))
        return display::kAxisX;
    return (float) (display::kAxisX + display::kAxisWidth * beats / spanBeats);
}

juce::String tickLabel (double v)
{
    if (std::abs (v - std::round (v)) < 1e-9)
        return juce::String ((juce::int64) std::llround (v));
    // 0.5 is a whole number of quarters, prints as "0.50" and is trimmed to "0.5"; 0.375 is not,
    // so it needs three decimals. The tolerance absorbs rounding in computed beats.
    const auto quarters = std::abs (4.0 * v - std::round (4.0 * v)) < 1e-9;
    auto text = juce::String (v, quarters ? 2 : 3);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

TimelineLanes timelineLanes (const Preview& p, const RawValues& values)
{
    TimelineLanes lanes;
    if (p.routing == 0)
    {
        lanes.count = 1;
        lanes.lane[0] = {display::kLaneCentreY, kMonoLaneHeight, "M", {}};
        return lanes;
    }
    const auto offset = display::kLaneSpread * p.widthSpread;
    // At full width this is 45.6, limited to 44; at a spread of 0.25 it is 11.4, raised to 22.
    // Narrow lanes therefore stay readable, though they overlap once the spread gets close to 0.
    auto height = offset * kLaneHeightShare;
    height = height < kMinLaneHeight ? kMinLaneHeight : std::min (height, kMaxLaneHeight);
    lanes.count = 2;
    lanes.lane[0] = {display::kLaneCentreY - offset, height, "L", {}};
    lanes.lane[1] = {display::kLaneCentreY + offset, height, "R", {}};
    if (p.routing == 3)
    {
        lanes.lane[0].note = noteName (values.timeNote);
        lanes.lane[1].note = noteName (values.timeNoteR);
    }
    return lanes;
}

TimelineBlock timelineBlock (const Repeat& r, const Preview& p, const TimelineLanes& lanes,
                             float motionPct) noexcept
{
    TimelineBlock b;
    // With a window of 4 beats, repeats up to beat 4.08 are drawn. The furthest centre is then at
    // x 729.4 before wobble, still inside the display.
    if (r.beats > display::kTimelineReach * p.windowBeats)
        return b;
    b.level = levelOf (r.duckedDb);
    if (!(b.level > 0.0f))
        return b;
    b.shown = true;

    const auto& lane = lanes.of (r.lane);
    b.y = lanes.count == 1 ? display::kLaneCentreY
                           : display::kLaneCentreY + (lane.y - display::kLaneCentreY) * driftOf (p, r.index);

    auto wobble = 0.0f;
    switch (p.voice)
    {
        case 0:
            b.width = 6.0f;
            break;
        case 1:
            b.width = 7.0f;
            break;
        default:
            // Analog repeats get thinner by half a unit each, from 7.5 down to 3 at repeat 9.
            b.width = std::max (7.5f - 0.5f * (float) r.index, 3.0f);
            break;
    }
    if (p.voice != 0)
        wobble = std::sin (2.3f * (float) r.index) * 1.6f * motionPct / 50.0f;

    const auto heightFor = [&] (float db) {
        // Height uses a 48 dB scale while visibility uses 60 dB, so blocks between −48 and −60 dB
        // sit at the minimum height. The block and its duck outline share this rule, which keeps
        // the outline at least as tall as the block.
        return std::max ({clamp01 (db / 48.0f + 1.0f) * lane.height, kMinBlockHeight, b.width});
    };
    b.height = heightFor (r.duckedDb);
    b.x = timelineX (r.beats, p.windowBeats) + wobble;
    b.duckGhost = r.levelDb - r.duckedDb > kDuckGhostDb;
    b.ghostHeight = b.duckGhost ? heightFor (r.levelDb) : 0.0f;
    return b;
}

//==============================================================================
float spaceDepth (double seconds) noexcept
{
    // 0.9 s gives 0.5 and 2.7 s gives 0.25. Negative times count as 0, which keeps the divisor at
    // 1 or more.
    return (float) (1.0 / (std::max (seconds, 0.0) / kDepthSeconds + 1.0));
}

float spaceDepthY (double seconds) noexcept
{
    return display::kFarY + display::kFloorDepth * spaceDepth (seconds);
}

float spaceSideSign (const Preview& p, int side) noexcept
{
    if (p.routing == 0)
        return 0.0f;
    return side == 1 ? 1.0f : -1.0f;
}

juce::Point<float> spacePosition (const SpaceMark& m, const Preview& p) noexcept
{
    const auto sideways =
        spaceSideSign (p, m.lane) * driftOf (p, m.index) * display::kSpaceSpread * p.widthSpread;
    // The sideways scale follows the mark's own time, but the height on the floor follows
    // centreSeconds. At full width, an undrifted right mark at 0.9 s lands at x 368 + 236 × 0.5 =
    // 486.
    return {display::kSpaceCentreX + sideways * spaceDepth (m.seconds), spaceDepthY (m.centreSeconds)};
}

SpaceShape spaceShape (const SpaceMark& m, const Preview& p, float glow) noexcept
{
    SpaceShape s;
    s.centre = spacePosition (m, p);
    const auto d = spaceDepth (m.seconds);
    const auto audible = m.duckedDb / 60.0f + 1.0f;
    // An audible mark ducked to −60 dB or below takes the ghost path too, where glow is ignored.
    s.ghost = m.ghost || !(audible > 0.0f);
    if (s.ghost)
    {
        s.width = std::max (16.0f * d, 8.0f);
        s.height = 3.0f;
        s.baseAlpha = 0.3f - 0.05f * (float) std::max (m.ghostIndex, 0);
        return s;
    }
    const auto i = std::min (audible, 1.0f);
    // At −30 dB i is 0.5, so the width is 38 × depth without glow and a quarter more at full glow.
    // Only the width shrinks with depth; the height does not.
    s.width = (1.0f + 0.25f * glow) * std::max (44.0f * i + 16.0f, 8.0f) * d;
    s.height = (2.0f * i + 3.0f) * (1.0f + 0.35f * glow);
    s.baseAlpha = 0.58f * i + 0.42f;
    s.whiten = 0.18f * i + 0.12f;
    return s;
}

SideMarkers spaceSideMarkers (const Preview& p, const std::vector<SpaceMark>& marks, const RawValues& values)
{
    SideMarkers markers;
    markers.count = p.routing == 0 ? 1 : 2;
    for (int side = 0; side < markers.count; ++side)
    {
        // The lowest index decides, not the order of the list. A side without marks gets its
        // marker where a mark at depth 0 would stand.
        const SpaceMark* first = nullptr;
        for (const auto& m : marks)
            if (m.lane == side && (first == nullptr || m.index < first->index))
                first = &m;

        auto& marker = markers.marker[(size_t) side];
        marker.x = first != nullptr ? spacePosition (*first, p).x
                                    : display::kSpaceCentreX +
                                          spaceSideSign (p, side) * display::kSpaceSpread * p.widthSpread;
        if (p.routing == 0)
            marker.label = "MONO";
        else
        {
            marker.label = side == 0 ? "L" : "R";
            if (p.routing == 3)
                marker.label << " " << noteName (side == 0 ? values.timeNote : values.timeNoteR);
        }
    }
    return markers;
}

//==============================================================================
bool liveActive (const LiveFrame& f) noexcept
{
    return f.onsetEchoCount > 0 || f.levelEchoCount > 0 || f.inputLevel > 0.0f;
}

bool liveVisible (const LiveFrame& f, bool timeline) noexcept
{
    // The halo looks further back than the input level does, so lane activity can outlast the
    // input level.
    return liveActive (f) || (timeline && f.inputHalo > 0.0f);
}

LiveChange compareLive (const LiveFrame& held, const LiveFrame& next, bool timeline) noexcept
{
    const auto shown = liveVisible (held, timeline);
    if (!shown && !liveVisible (next, timeline))
        return LiveChange::Quiet;

    // The counts must match before the loops below compare slot by slot. A frame that goes dark
    // also lands here, so the last glow gets erased.
    if (shown != liveVisible (next, timeline) || held.onsetEchoCount != next.onsetEchoCount ||
        held.levelEchoCount != next.levelEchoCount || !closeEnough (held.inputLevel, next.inputLevel) ||
        (timeline && !closeEnough (held.inputHalo, next.inputHalo)))
        return LiveChange::Changed;

    const auto marks = std::clamp (next.onsetEchoCount, 0, kMaxLiveEchoes);
    for (int i = 0; i < marks; ++i)
    {
        const auto& a = held.onsetEchoes[(size_t) i];
        const auto& b = next.onsetEchoes[(size_t) i];
        // The comparison is with the held frame, so slow drift adds up until it passes one colour
        // step. Equal echoes in a different order count as a change.
        if (a.index != b.index || a.lane != b.lane || !closeEnough (a.strength, b.strength) ||
            !closeEnough (a.age, b.age))
            return LiveChange::Changed;
    }
    const auto echoes = std::clamp (next.levelEchoCount, 0, kMaxLiveEchoes);
    for (int i = 0; i < echoes; ++i)
    {
        const auto& a = held.levelEchoes[(size_t) i];
        const auto& b = next.levelEchoes[(size_t) i];
        if (a.index != b.index || a.lane != b.lane || !closeEnough (a.strength, b.strength))
            return LiveChange::Changed;
    }
    return LiveChange::Unchanged;
}

int hazeBlendWeight (float level) noexcept
{
    // Full level gives 256 rather than 255, which makes blendBytes return the second image
    // exactly. NaN ends up as 0.
    const auto u = std::nearbyint (level * 256.0f);
    if (!(u > 0.0f))
        return 0;
    return u >= 256.0f ? 256 : (int) u;
}

void blendBytes (const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int count,
                 int weight) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int x = a[i];
        // With a = 100, b = 200 and weight 128 the shifted term is 50, giving 150. For weights
        // from 0 to 256 the result stays between the two bytes, so the cast cannot wrap.
        out[i] = (std::uint8_t) (x + ((weight * ((int) b[i] - x) + 128) >> 8));
    }
}

} // namespace qbdelay_m3::ui
