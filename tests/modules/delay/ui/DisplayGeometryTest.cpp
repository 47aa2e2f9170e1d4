// Where the echo display draws, as pure functions: the Timeline's grid labels, lanes and repeat
// blocks, the Space floor's depths, marks and side markers, the live glow and the Stereo offset
// caption. Coordinates are the display's 736 × 364 units; positions compared within 0.01 (the
// worked values are given to two decimals).

#include "modules/delay/ui/DisplayGeometry.h"

#include <gtest/gtest.h>

namespace
{
using namespace qbdelay_m3;
using namespace qbdelay_m3::ui;

// Routing 0 forces the spread to 0 whatever the caller passes, so a mono preview cannot carry a
// sideways distance. The preview's own repeats are not filled in; the tests hand each repeat or
// mark to the geometry function themselves.
Preview previewOf (int routing, int voice = 0, float widthSpread = 1.0f, double span = 8.0)
{
    Preview p;
    p.routing = routing;
    p.voice = voice;
    p.widthSpread = routing == 0 ? 0.0f : widthSpread;
    p.windowBeats = span;
    return p;
}

// The ducked level comes before the unducked one. Swapping them would turn a ducked block into one
// whose outline is smaller than its body.
Repeat repeatAt (int index, int lane, double beats, float duckedDb, float levelDb)
{
    Repeat r;
    r.index = index;
    r.lane = lane;
    r.beats = beats;
    r.duckedDb = duckedDb;
    r.levelDb = levelDb;
    return r;
}

// Beats are seconds × 2, which holds at 120 BPM. Depth and centre depth are the same, so the mark
// stands alone instead of sharing a mean depth with a partner, and equal ducked and unducked
// levels mean no ducking.
SpaceMark markAt (int index, int lane, double seconds, float duckedDb)
{
    SpaceMark m;
    m.index = index;
    m.lane = lane;
    m.seconds = m.centreSeconds = seconds;
    m.beats = seconds * 2.0;
    m.duckedDb = m.levelDb = duckedDb;
    return m;
}

const juce::Rectangle<float> kDisplay (0.0f, 0.0f, display::kWidth, display::kHeight);
} // namespace

// Eighths of a span of 1 or 16 are exact in binary, so the label text can be compared without
// tolerance.
TEST (DisplayGeometry, TheBeatGridLabelsWholeBeatsBareAndFractionsWithoutTrailingZeros)
{
    juce::StringArray spanOne, spanSixteen;
    for (int i = 0; i <= 8; ++i)
    {
        spanOne.add (tickLabel (i * 1.0 / 8.0));
        spanSixteen.add (tickLabel (i * 16.0 / 8.0));
    }
    EXPECT_EQ (spanOne.joinIntoString (" "), "0 0.125 0.25 0.375 0.5 0.625 0.75 0.875 1");
    EXPECT_EQ (spanSixteen.joinIntoString (" "), "0 2 4 6 8 10 12 14 16");
    // An 8-beat span covers 716 − 44 = 672 units, or 84 a beat. The block test relies on this:
    // beat 1 lies at 128 and beat 2 at 212.
    EXPECT_FLOAT_EQ (timelineX (0.0, 8.0), 44.0f);
    EXPECT_FLOAT_EQ (timelineX (8.0, 8.0), 716.0f);
}

// Lanes lie 57 × spread above and below y = 175. A spread of 0.12 gives 6.84, hence 168.16 and
// 181.84; a spread of 1.44 gives 82.08, hence 92.92 and 257.08.
TEST (DisplayGeometry, LanesFollowRoutingAndWidth)
{
    struct Row
    {
        const char* label;
        int routing;
        float widthSpread;
        float leftY, rightY, height;
        int count;
    };
    // Stereo height is clamped at both ends: 0.8 × 57 = 45.6 is cut to 44, while 0.8 × 6.84 = 5.5
    // is raised to 22. Mono has its own height of 52.
    const Row rows[] = {
        {"mono: one lane in the middle", 0, 0.0f, 175.0f, 175.0f, 52.0f, 1},
        {"narrowest stereo: the minimum height", 1, 0.12f, 168.16f, 181.84f, 22.0f, 2},
        {"full width: 0.8 of the offset, at most 44", 2, 1.0f, 118.0f, 232.0f, 44.0f, 2},
        {"width 150 %", 1, 1.44f, 92.92f, 257.08f, 44.0f, 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto lanes = timelineLanes (previewOf (row.routing, 0, row.widthSpread), RawValues{});
        ASSERT_EQ (lanes.count, row.count);
        EXPECT_NEAR (lanes.of (0).y, row.leftY, 0.01f);
        // Asking a mono layout for lane 1 must give the single middle lane, since the first row
        // expects the same y for both sides.
        EXPECT_NEAR (lanes.of (1).y, row.rightY, 0.01f);
        EXPECT_FLOAT_EQ (lanes.of (1).height, row.height);
        EXPECT_STREQ (lanes.of (0).name, row.count == 1 ? "M" : "L");
        EXPECT_TRUE (lanes.of (0).note.isEmpty());
    }

    RawValues dual;
    dual.timeNote = -3;  // clamped to 1/32
    dual.timeNoteR = 40; // clamped to 1 bar
    // Routing 3 is the case in which the lanes carry note names. Out-of-range indices must be
    // clamped before they reach the name table.
    const auto lanes = timelineLanes (previewOf (3), dual);
    EXPECT_EQ (lanes.of (0).note, "1/32");
    EXPECT_EQ (lanes.of (1).note, "1 bar");
}

// One lane layout at full spread serves the whole test, so differences between blocks come from
// the repeat, the voice and the motion amount.
TEST (DisplayGeometry, RepeatBlocksFollowVoiceLevelAndSpan)
{
    const auto stereo = previewOf (1);
    const auto lanes = timelineLanes (stereo, RawValues{});

    // Digital at full level: 6 wide, the lane's height, on the lane, no wobble.
    auto b = timelineBlock (repeatAt (1, 0, 1.0, 0.0f, 0.0f), stereo, lanes, 50.0f);
    ASSERT_TRUE (b.shown);
    EXPECT_FLOAT_EQ (b.width, 6.0f);
    EXPECT_FLOAT_EQ (b.height, 44.0f);
    EXPECT_FLOAT_EQ (b.x, 128.0f);
    EXPECT_FLOAT_EQ (b.y, 118.0f);
    EXPECT_FALSE (b.duckGhost);

    // Analog repeat 10: 3 wide, pulled to 0.35 of its lane offset, wobbling with motion.
    auto analog = previewOf (1, 2);
    // The wobble takes no clock: it is a fixed sideways shift for a given repeat and motion
    // amount, here sin(23) × 1.6 around beat 2 at x = 212. Redrawing the same preview therefore
    // puts the block in the same place.
    b = timelineBlock (repeatAt (10, 1, 2.0, -6.0f, -6.0f), analog, lanes, 50.0f);
    EXPECT_FLOAT_EQ (b.width, 3.0f);
    EXPECT_NEAR (b.y, 175.0f + 57.0f * 0.35f, 1e-4f);
    EXPECT_NEAR (b.x, 212.0f + std::sin (23.0f) * 1.6f, 1e-4f);

    // Ducked by more than 1 dB: the outline shows the unducked height; quiet blocks keep 10 high.
    b = timelineBlock (repeatAt (2, 0, 2.0, -47.0f, -12.0f), stereo, lanes, 0.0f);
    EXPECT_TRUE (b.duckGhost);
    // At −47 dB the body would be thinner than the minimum, so it is held at 10. The outline uses
    // the unducked −12 dB and comes out at 33 of 44.
    EXPECT_FLOAT_EQ (b.height, 10.0f);
    EXPECT_FLOAT_EQ (b.ghostHeight, 0.75f * 44.0f);
    // The level is the ducked one on a 60 dB scale: (−47 + 60) / 60. Height follows another scale,
    // as −12 dB would be 0.8 here but draws 0.75 of the lane.
    EXPECT_NEAR (b.level, 13.0f / 60.0f, 1e-6f);

    // Not drawn: later than 1.02 spans, or at −60 dB or below (nothing at feedback 0).
    EXPECT_TRUE (timelineBlock (repeatAt (3, 0, 8.15, -3.0f, -3.0f), stereo, lanes, 0.0f).shown);
    EXPECT_FALSE (timelineBlock (repeatAt (3, 0, 8.17, -3.0f, -3.0f), stereo, lanes, 0.0f).shown);
    EXPECT_FALSE (timelineBlock (repeatAt (3, 0, 1.0, -60.0f, -60.0f), stereo, lanes, 0.0f).shown);
    EXPECT_FALSE (timelineBlock (repeatAt (1, 0, 1.0, -1e9f, -1e9f), stereo, lanes, 0.0f).shown);
}

// The expected depths fit y = 290 − 228 × s / (s + 0.9): 1 s gives 290 − 120 = 170, and 4 s gives
// 290 − 186.12 = 103.88. Later echoes crowd towards y = 62 without reaching it.
TEST (DisplayGeometry, TheFloorPlacesMarksByDepthSideAndDrift)
{
    const std::pair<double, float> depths[] = {
        {0.0, 290.0f}, {0.5, 208.57f}, {1.0, 170.0f}, {2.0, 132.76f}, {4.0, 103.88f}};
    for (const auto& [seconds, y] : depths)
        EXPECT_NEAR (spaceDepthY (seconds), y, 0.01f) << seconds << " s";

    const auto stereo = previewOf (1);
    EXPECT_FLOAT_EQ (spacePosition (markAt (1, 0, 0.0, 0.0f), stereo).x, 368.0f - 236.0f);
    // Sideways distance shrinks with depth as 236 × 0.9 / (s + 0.9), so at 0.9 s it is half of
    // 236, or 118. Mono stays on the centre line at any depth.
    EXPECT_FLOAT_EQ (spacePosition (markAt (1, 1, 0.9, 0.0f), stereo).x, 368.0f + 118.0f);
    EXPECT_FLOAT_EQ (spacePosition (markAt (1, 1, 0.9, 0.0f), previewOf (0)).x, 368.0f);
    EXPECT_NEAR (spacePosition (markAt (10, 1, 0.0, 0.0f), previewOf (1, 2)).x, 368.0f + 0.35f * 236.0f,
                 1e-4f)
        << "Analog repeat 10 sits at 0.35 of the sideways distance";

    // Audible marks widen and brighten with level and glow.
    auto s = spaceShape (markAt (1, 0, 0.0, 0.0f), stereo, 0.0f);
    EXPECT_FALSE (s.ghost);
    EXPECT_FLOAT_EQ (s.width, 60.0f);
    EXPECT_FLOAT_EQ (s.height, 5.0f);
    EXPECT_FLOAT_EQ (s.baseAlpha, 1.0f);
    // Full glow scales the two sides differently: the width grows by a quarter, 60 to 75, and the
    // height by 35 %, 5 to 6.75.
    s = spaceShape (markAt (1, 0, 0.0, 0.0f), stereo, 1.0f);
    EXPECT_FLOAT_EQ (s.width, 75.0f);
    EXPECT_FLOAT_EQ (s.height, 6.75f);

    // Ghosts: beyond the audible repeats, or at −60 dB or below; 3 high, fading per place.
    auto beyond = markAt (14, 0, 7.2, -20.0f);
    beyond.ghost = true;
    beyond.ghostIndex = 2;
    s = spaceShape (beyond, stereo, 1.0f);
    EXPECT_TRUE (s.ghost);
    EXPECT_FLOAT_EQ (s.height, 3.0f);
    EXPECT_FLOAT_EQ (s.width, 8.0f);
    EXPECT_NEAR (s.baseAlpha, 0.2f, 1e-6f);
    // The opposite case: no ghost flag, but a level of exactly −60 dB. It has no ghost place
    // either, and gets alpha 0.3 where place 2 gets 0.2.
    s = spaceShape (markAt (3, 0, 0.0, -60.0f), stereo, 1.0f);
    EXPECT_TRUE (s.ghost);
    EXPECT_FLOAT_EQ (s.width, 16.0f);
    EXPECT_NEAR (s.baseAlpha, 0.3f, 1e-6f);
}

// A marker takes its x from the mark with index 1 on its side, and falls back to the floor's edge
// when the side has none.
TEST (DisplayGeometry, SideMarkersSitUnderEachSidesFirstMark)
{
    const auto mono = spaceSideMarkers (previewOf (0), {markAt (1, 0, 0.5, 0.0f)}, RawValues{});
    ASSERT_EQ (mono.count, 1);
    EXPECT_FLOAT_EQ (mono.marker[0].x, 368.0f);
    EXPECT_EQ (mono.marker[0].label, "MONO");

    RawValues dual;
    dual.timeNote = 8;
    dual.timeNoteR = 7;
    const auto p = previewOf (3, 0, 0.5f);
    // Repeat 2 is listed first on purpose of the check: taking the first list entry instead of
    // index 1 would put the left marker at the 1.8 s depth, nearer the centre than 309.
    const std::vector<SpaceMark> marks{markAt (2, 0, 1.8, 0.0f), markAt (1, 0, 0.9, 0.0f)};
    const auto both = spaceSideMarkers (p, marks, dual);
    ASSERT_EQ (both.count, 2);
    EXPECT_FLOAT_EQ (both.marker[0].x, 368.0f - 118.0f * 0.5f) << "the left side's repeat 1";
    // The two 118s arise differently. On the left it is the half distance at 0.9 s, then scaled by
    // the spread of 0.5; on the right it is the full 236 at depth 0 × 0.5.
    EXPECT_FLOAT_EQ (both.marker[1].x, 368.0f + 118.0f) << "no right mark: the edge of the floor";
    EXPECT_EQ (both.marker[0].label, "L 1/4");
    EXPECT_EQ (both.marker[1].label, "R 1/8D");
}

// Runs the real preview through each geometry function at the widest setting, so a change to lane
// offsets, block sizes or glow that pushes something over the edge fails here.
TEST (DisplayGeometry, AtWidth150PercentEverythingStaysInsideTheDisplay)
{
    RawValues v;
    v.stereoMode = 1;
    v.widthPct = 150.0f;
    v.feedbackPct = 90.0f;
    v.voice = 1;
    v.motionPct = 100.0f;
    v.timeNote = 2; // 1/16: many repeats within the span
    for (const double span : {1.0, 8.0})
    {
        const auto p = computePreview (v, 120.0, span);
        // Guards the premise: a width of 150 % must reach the geometry as a spread of 1.44,
        // otherwise the containment checks would test a narrower picture.
        ASSERT_FLOAT_EQ (p.widthSpread, 1.44f);
        const auto lanes = timelineLanes (p, v);
        int drawn = 0;
        for (const auto& r : p.repeats)
        {
            const auto b = timelineBlock (r, p, lanes, v.motionPct);
            if (!b.shown)
                continue;
            ++drawn;
            // The block at full glow (1.2 ×) with its glow spread of 14.
            const auto outer = juce::Rectangle<float> (b.width * 1.2f + 14.0f, b.height * 1.2f + 14.0f)
                                   .withCentre ({b.x, b.y});
            EXPECT_TRUE (kDisplay.contains (outer)) << outer.toString();
        }
        // Keeps the loop from passing with nothing drawn. In a 1-beat span each side has 1/16
        // repeats at 0.25, 0.5, 0.75 and 1.0, and the next at 1.25 is past the 1.02 limit, which
        // makes eight.
        EXPECT_GE (drawn, 8);
    }

    const auto p = computePreview (v, 120.0, 8.0);
    const auto marks = spaceMarks (p, v, 120.0);
    for (const auto& m : marks)
    {
        // Glow 1 gives audible marks their largest size.
        const auto s = spaceShape (m, p, 1.0f);
        EXPECT_TRUE (kDisplay.contains (juce::Rectangle<float> (s.width, s.height).withCentre (s.centre)));
    }
    const auto markers = spaceSideMarkers (p, marks, v);
    for (int i = 0; i < markers.count; ++i)
    {
        const auto x = markers.marker[(size_t) i].x;
        // The geometry gives x alone; the 48 × 28 label box is set here. The floor's edge at this
        // spread is 368 − 236 × 1.44 = 28.16, which leaves 4.16 units beside half a label.
        EXPECT_TRUE (kDisplay.contains (juce::Rectangle<float> (x - 24.0f, 282.0f, 48.0f, 28.0f))) << x;
    }
}

// Age is a share of the 360 ms an echo stays lit. The fall is squared: at 190 ms half of it is
// left, giving 0.25, and at 340 ms the flash is dark though the echo's age is still below 1.
TEST (DisplayGeometry, AnOnsetFlashRisesIn40MillisecondsAndFallsOver300)
{
    const std::pair<float, float> rows[] = {{0.0f, 0.0f}, {40.0f, 1.0f}, {190.0f, 0.25f}, {340.0f, 0.0f}};
    for (const auto& [ms, share] : rows)
        EXPECT_NEAR (onsetFlash (0.8f, ms / 360.0f), 0.8f * share, 1e-5f) << ms << " ms";

    // Echo entries start with lane, then index, while liveGlow takes the index first.
    LiveFrame f{};
    f.onsetEchoes[0] = {0, 3, 3.0, 0.5f, 40.0f / 360.0f};
    f.onsetEchoes[1] = {0, 3, 3.0, 0.9f, 190.0f / 360.0f}; // stronger, later in its fall
    f.onsetEchoes[2] = {1, 3, 3.0, 1.0f, 40.0f / 360.0f};  // the other side
    f.onsetEchoCount = 3;
    f.levelEchoes[0] = {0, 4, 0.5f};
    f.levelEchoes[1] = {0, 3, 0.2f}; // 0.16 after the 0.8 share: below the flash
    f.levelEchoCount = 2;
    // The 0.5 onset is at its peak and would glow at 0.5, but the 0.9 onset is chosen by strength
    // and then faded to 0.225. The level echo's 0.16 is lower and does not show. Mixing up the
    // lanes would give 1.0 from the right side's onset.
    EXPECT_NEAR (liveGlow (f, 3, 0), 0.9f * 0.25f, 1e-5f) << "the strongest onset, not the brightest flash";
    EXPECT_NEAR (liveGlow (f, 4, 0), 0.4f, 1e-6f) << "0.8 of the level echo";
    EXPECT_FLOAT_EQ (liveGlow (f, 5, 0), 0.0f);
}

// Halves show the rounding rule: 12.5 becomes 12 and 13.5 becomes 14, where rounding up would give
// 13 for the first. The choice of wording follows the rounded value, so −0.4 reads as a plain 0
// and 0.2 drops the held note even though the right time is held.
TEST (DisplayGeometry, TheOffsetCaptionRoundsHalvesToEvenAndNamesAHeldRightTime)
{
    const juce::String held (juce::CharPointer_UTF8 (" \xc2\xb7 R held at 6.0 s max"));
    struct Row
    {
        float pct;
        bool rightHeld;
        juce::String expected;
    };
    const Row rows[] = {
        {12.5f, false, "R later +12 %"},       {13.5f, false, "R later +14 %"},
        {-0.4f, false, "L/R offset 0 %"},      {-3.0f, false, "R earlier 3 %"},
        {50.0f, true, "R later +50 %" + held}, {0.2f, true, "L/R offset 0 %"},
    };
    for (const auto& row : rows)
        EXPECT_EQ (offsetLabel (row.pct, row.rightHeld), row.expected) << row.pct;
}
