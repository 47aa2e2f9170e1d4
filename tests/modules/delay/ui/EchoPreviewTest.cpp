// The echo preview, its Space marks and its summary line, computed from plain values at a tempo.
// Levels are compared within 1e-3 dB: the model works in float like the display that reads it.

#include "modules/delay/ui/EchoPreview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using namespace qbdelay_m3;
using namespace qbdelay_m3::ui;

/** A plain Digital delay: 1/4 synced at 120 BPM, no ducking. */
RawValues plain (int stereoMode, float feedbackPct, int voice = 0)
{
    // Fields not set here keep their RawValues defaults, which the note and sync expectations
    // below rely on. Changing a default can therefore break tests that never mention the field.
    RawValues v;
    v.voice = voice;
    v.stereoMode = stereoMode;
    v.feedbackPct = feedbackPct;
    v.duckPct = 0.0f;
    return v;
}

const juce::String kDot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
} // namespace

TEST (EchoPreview, RepeatLossAndCountFollowFeedbackVoiceAndRouting)
{
    struct Row
    {
        const char* label;
        int stereoMode;
        bool dual;
        float feedbackPct;
        int voice;
        float repeatDb;
        int count;
    };
    // Full feedback is a gain of 0.98, or −0.1755 dB, so even 100 % dies away; 50 % is 0.49, or
    // −6.196 dB. Tape adds 0.6 dB of loss per repeat and Analog 1.2. The −1e9 stands for no
    // feedback, which needs no logarithm of zero.
    const Row rows[] = {
        {"no feedback, mono: one repeat", 0, false, 0.0f, 0, -1e9f, 1},
        {"no feedback, stereo: one repeat", 1, false, 0.0f, 0, -1e9f, 1},
        {"no feedback, dual: one repeat", 1, true, 0.0f, 0, -1e9f, 1},
        {"no feedback, ping-pong: the echo and its cross-feed", 2, false, 0.0f, 0, -1e9f, 2},
        {"full feedback, Digital", 0, false, 100.0f, 0, -0.1755f, 342},
        {"full feedback, Tape", 0, false, 100.0f, 1, -0.7755f, 78},
        {"full feedback, Analog", 0, false, 100.0f, 2, -1.3755f, 44},
        {"half feedback, Digital", 0, false, 50.0f, 0, -6.196f, 10},
        {"feedback above the range counts as 100 %", 0, false, 250.0f, 0, -0.1755f, 342},
        {"feedback below the range counts as none", 0, false, -5.0f, 0, -1e9f, 1},
        {"feedback that is not a number counts as none", 0, false, std::numeric_limits<float>::quiet_NaN(), 0,
         -1e9f, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto v = plain (row.stereoMode, row.feedbackPct, row.voice);
        v.dual = row.dual;
        const auto p = computePreview (v, 120.0, 8.0);
        // Floats near 1e9 are 64 apart, so a tolerance of 1 still demands the exact value there.
        EXPECT_NEAR (p.repeatDb, row.repeatDb, row.repeatDb < -1e8f ? 1.0f : 1e-3f);
        EXPECT_EQ (p.repeatCount, row.count);
        EXPECT_FALSE (p.veryLongTail);
    }
    EXPECT_EQ (repeatsText (computePreview (plain (0, 0.0f), 120.0, 8.0)), "1 repeat");
    EXPECT_EQ (repeatsText (computePreview (plain (0, 50.0f), 120.0, 8.0)),
               juce::String (juce::CharPointer_UTF8 ("\xe2\x89\x88 10 repeats")));
}

// Odd echoes have been through the feedback path and lose two repeat losses per round trip: echo 3
// is at 2f, about −13.6 dB here. Even ones are the cross-feed of the echo before, lower by a fixed
// step plus the Tape loss of 0.6 dB. That is why ping-pong still has two echoes at feedback 0.
TEST (EchoPreview, PingPongCrossFeedSkipsOneFeedbackStepAndLosesOnlyTheVoiceLoss)
{
    const auto p = computePreview (plain (2, 50.0f, 1), 120.0, 16.0);
    const auto f = p.repeatDb;
    EXPECT_FLOAT_EQ (echoStartDb (p, 1), 0.0f);
    EXPECT_FLOAT_EQ (echoStartDb (p, 2), -kCrossFeedStepDb - 0.6f);
    EXPECT_FLOAT_EQ (echoStartDb (p, 3), 2.0f * f);
    EXPECT_FLOAT_EQ (echoStartDb (p, 4), 2.0f * f - kCrossFeedStepDb - 0.6f);
    ASSERT_GE (p.repeats.size(), 2u);
    EXPECT_EQ (p.repeats[0].lane, 0);
    EXPECT_EQ (p.repeats[1].lane, 1);
    // A Timeline repeat sits one repeat loss below its Space mark.
    EXPECT_FLOAT_EQ (p.repeats[1].levelDb, echoStartDb (p, 2) + f);
    EXPECT_FLOAT_EQ (spaceMarks (p, plain (2, 50.0f, 1), 120.0)[1].levelDb, echoStartDb (p, 2));
}

// At 120 BPM a quarter note lasts 0.5 s, so 2000 ms is 4 beats, and an offset of 50 % makes the
// right side 6.
TEST (EchoPreview, LaneTimesFollowSyncFreeTimeStereoOffsetAndTheSixSecondCeiling)
{
    auto free = plain (1, 40.0f);
    free.sync = false;
    free.timeMs = 2000.0f;
    free.lrOffsetPct = 50.0f;
    auto p = computePreview (free, 120.0, 8.0);
    EXPECT_DOUBLE_EQ (p.leftBeats, 4.0);
    EXPECT_DOUBLE_EQ (p.rightBeats, 6.0);
    EXPECT_FALSE (p.offsetLimited);

    // At 120 BPM the lines hold 12 quarter notes: an offset of 200 % asks for 12, 201 % for more.
    free.lrOffsetPct = 200.0f;
    // Reaching the ceiling exactly is not limiting: 4 × 3 = 12 passes unflagged. With 201 % the
    // request is 12.04, which is held to 12 and flagged.
    EXPECT_FALSE (computePreview (free, 120.0, 8.0).offsetLimited);
    free.lrOffsetPct = 201.0f;
    p = computePreview (free, 120.0, 8.0);
    EXPECT_TRUE (p.offsetLimited);
    EXPECT_DOUBLE_EQ (p.rightBeats, 12.0);

    // A 1-bar note at 30 BPM lasts 8 s: the ceiling holds it to 3 quarter notes (6 s).
    auto bar = plain (0, 40.0f);
    bar.timeNote = 13;
    p = computePreview (bar, 30.0, 8.0);
    EXPECT_DOUBLE_EQ (p.leftBeats, 3.0);
    EXPECT_TRUE (previewLine (p, bar, 30.0).startsWith ("1 bar" + kDot + "6.0 s max" + kDot));

    // Free time is shown as set, even beyond the lines.
    auto slow = plain (0, 40.0f);
    slow.sync = false;
    slow.timeMs = 2000.0f;
    EXPECT_DOUBLE_EQ (computePreview (slow, 240.0, 8.0).leftBeats, 8.0);

    // Note indices outside 0..13 are clamped wherever they index the tables.
    auto wild = plain (3, 40.0f);
    wild.dual = true;
    wild.timeNote = -4;
    wild.timeNoteR = 99;
    // The clamped ends are index 0, a 1/32 note of 0.125 beats, and index 13, a bar of 4 beats.
    // The line below must clamp the same way, or its names would disagree with the times.
    p = computePreview (wild, 120.0, 8.0);
    EXPECT_DOUBLE_EQ (p.leftBeats, 0.125);
    EXPECT_DOUBLE_EQ (p.rightBeats, 4.0);
    EXPECT_TRUE (previewLine (p, wild, 120.0).startsWith ("L 1/32" + kDot + "R 1 bar" + kDot));
}

// Timeline repeats stop shortly after the window, while Space marks ignore it. The 80 % feedback
// is a gain of 0.784, or −2.11 dB, and 60 / 2.11 rounds up to 29 repeats.
TEST (EchoPreview, TheWindowKeepsTimelineRepeatsWithinOneAndAQuarterWindowsButEverySpaceMark)
{
    auto v = plain (0, 80.0f); // 29 repeats
    v.timeNote = 5;            // 1/8: an echo every half beat
    const auto p = computePreview (v, 120.0, 8.0);
    ASSERT_FALSE (p.repeats.empty());
    for (const auto& r : p.repeats)
        EXPECT_LE (r.beats, 9.2);
    // Echoes come every half beat, so 9.0 is the last one within the 9.2 limit and 9.5 is left
    // out.
    EXPECT_DOUBLE_EQ (p.repeats.back().beats, 9.0);
    const auto marks = spaceMarks (p, v, 120.0);
    // Here min(29, 64) + 5 = 34 marks, with the last ghost at beat 17, far beyond the window.
    EXPECT_EQ ((int) marks.size(), std::min (p.repeatCount, kMaxPreviewRepeats) + kGhostMarks);
    EXPECT_GT (marks.back().beats, 9.2);
}

TEST (EchoPreview, SpaceMarksAddFiveGhostsOnlyToShortTails)
{
    // 12 repeats in mono: 17 marks, the last five ghosts numbered 0..4.
    auto v = plain (0, 0.0f);
    auto p = computePreview (v, 120.0, 8.0);
    // The count is overwritten by hand here and below, so spaceMarks must take its number of marks
    // from repeatCount and not from the repeats already in the preview, of which feedback 0 gives
    // one.
    p.repeatCount = 12;
    auto marks = spaceMarks (p, v, 120.0);
    ASSERT_EQ (marks.size(), 17u);
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_EQ (marks[(size_t) i].index, i + 1);
        EXPECT_EQ (marks[(size_t) i].ghost, i >= 12);
        EXPECT_EQ (marks[(size_t) i].ghostIndex, i >= 12 ? i - 12 : -1);
    }

    // 65 or more repeats, or a very long tail: no ghosts.
    const auto noGhost = [] (const std::vector<SpaceMark>& list)
    {
        return std::none_of (list.begin(), list.end(),
                             [] (const SpaceMark& m) { return m.ghost || m.ghostIndex != -1; });
    };
    // The list is capped at 64 marks. With 65 repeats there is still sound beyond the cap, so
    // ghosts after it would wrongly suggest that the tail had ended.
    p.repeatCount = 65;
    marks = spaceMarks (p, v, 120.0);
    EXPECT_EQ (marks.size(), 64u);
    EXPECT_TRUE (noGhost (marks));
    p.repeatCount = 400;
    p.veryLongTail = true;
    marks = spaceMarks (p, v, 120.0);
    EXPECT_EQ (marks.size(), 64u);
    EXPECT_TRUE (noGhost (marks));
    EXPECT_EQ (repeatsText (p), "very long tail");
    // The long-tail flag is still set, and on its own it suppresses the ghosts: 30 repeats give 30
    // marks, not 35.
    p.repeatCount = 30;
    EXPECT_EQ (spaceMarks (p, v, 120.0).size(), 30u);
    EXPECT_TRUE (noGhost (spaceMarks (p, v, 120.0)));
    // The flag has priority over the count in the text, so it must be cleared before the number
    // shows again.
    p.veryLongTail = false;
    p.repeatCount = 12;
    EXPECT_EQ (repeatsText (p), juce::String (juce::CharPointer_UTF8 ("\xe2\x89\x88 12 repeats")));

    // Stereo and dual pairs are drawn at the mean depth of the two.
    auto stereo = plain (1, 0.0f);
    stereo.lrOffsetPct = 50.0f;
    // The list alternates left and right, so entries 0 and 1 are the two sides of repeat 1. The
    // right is 0.5 × 1.5 = 0.75 s and the mean 0.625 s; each mark keeps its own time beside the
    // shared depth.
    const auto pair = spaceMarks (computePreview (stereo, 120.0, 8.0), stereo, 120.0);
    ASSERT_GE (pair.size(), 2u);
    EXPECT_DOUBLE_EQ (pair[0].seconds, 0.5);
    EXPECT_DOUBLE_EQ (pair[1].seconds, 0.75);
    EXPECT_DOUBLE_EQ (pair[0].centreSeconds, 0.625);
    EXPECT_DOUBLE_EQ (pair[1].centreSeconds, 0.625);
}

// duckDbAt returns the reduction as a positive number, 18 dB at 100 %. At beat 1.5 one beat has
// passed since the half-beat plateau, which equals the 500 ms release, so 18 / e, about 6.6 dB, is
// left.
TEST (EchoPreview, DuckingIsFullWithinHalfABeatThenRecovers)
{
    auto v = plain (0, 40.0f);
    v.duckPct = 100.0f;
    // Needed for the release in milliseconds to apply; with synced recovery the time would come
    // from elsewhere.
    v.duckRecoverySync = false;
    v.duckReleaseMs = 500.0f; // one beat at 120 BPM
    EXPECT_FLOAT_EQ (duckDbAt (v, 120.0, 0.25), 18.0f);
    EXPECT_NEAR (duckDbAt (v, 120.0, 1.5), 18.0f * std::exp (-1.0f), 1e-4f);
    v.duckPct = 0.0f;
    const auto p = computePreview (v, 120.0, 8.0);
    for (const auto& r : p.repeats)
        EXPECT_EQ (r.duckedDb, r.levelDb);
}

// The line is built from the preview passed in, which lets the test alter a computed preview and
// read the wording back. The tail here is 10 repeats × 0.5 s.
TEST (EchoPreview, TheLineNamesTimeRepeatsAndTail)
{
    auto v = plain (0, 50.0f); // 1/4 at 120 BPM: 500 ms, 10 repeats, 5 s
    const auto p = computePreview (v, 120.0, 8.0);
    EXPECT_EQ (previewLine (p, v, 120.0),
               "1/4" + kDot + "500 ms" + kDot + repeatsText (p) + kDot + "5.0 s tail");

    // With sync off there is no note name to show, so the line opens with the time itself.
    v.sync = false;
    v.timeMs = 333.0f;
    EXPECT_TRUE (previewLine (computePreview (v, 120.0, 8.0), v, 120.0).startsWith ("333 ms" + kDot));

    v.feedbackPct = 100.0f;
    auto longTail = computePreview (v, 120.0, 8.0);
    // The flag replaces the tail's seconds in the line, whatever tailSeconds holds.
    longTail.veryLongTail = true;
    EXPECT_TRUE (previewLine (longTail, v, 120.0).endsWith (kDot + "very long tail"));
    longTail.veryLongTail = false;
    // Just below 100, yet one decimal would round it to 100.0. The switch to whole seconds must
    // allow for that rounding, so the text reads 100 s.
    longTail.tailSeconds = 99.96;
    EXPECT_TRUE (previewLine (longTail, v, 120.0).endsWith (kDot + "100 s tail"));
}
