/*
 * Checks how raw control values become core parameters and musical times, then drives the audio
 * path sample by sample through bypass, clears and control changes. The mapping tests are pure
 * calls: settings, tempo and sample rate go in, and seconds, gains or modes come out. The path
 * tests share a fixture holding the path and its settings, and each sample follows one order:
 * begin the sample, apply controls when the countdown is zero, then process. The last test runs a
 * bare core beside the path, fed by the same mapping, and compares their outputs.
 */
#include "modules/delay/ControlMapping.h"
#include "modules/delay/DelayAudioPath.h"
#include "modules/delay/DelayTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using qbdelay_m3::RawValues;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST (DelayControlMapping, SyncedTimesFollowTheTempo)
{
    struct Row
    {
        int note;
        double bpm, seconds;
    };
    // Note 8 is one beat, note 7 three quarters of a beat, note 13 four beats and note 0 an eighth
    // of a beat. At 30 BPM a beat is 2 s, so note 13 would last 8 s and is held at 6.
    const Row rows[] = {
        {8, 120.0, 0.5}, {7, 120.0, 0.375}, {13, 120.0, 2.0}, {13, 30.0, 6.0}, {0, 240.0, 0.03125}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.note) + " @ " + std::to_string (row.bpm));
        RawValues v;
        v.sync = true;
        v.timeNote = row.note;
        EXPECT_DOUBLE_EQ (qbdelay_m3::toCoreParameters (v, row.bpm, 48000.0).timeSeconds, row.seconds);
    }
    // Four beats at 30 BPM exceed the 6 s limit. The result stays valid and reports the limiting
    // in a separate flag, so callers can tell a shortened time from an unusable tempo.
    const auto clamped = qbdelay_m2::resolveTempoTime (30.0, 4.0, 48000.0, 6.0);
    EXPECT_TRUE (clamped.valid);
    EXPECT_TRUE (clamped.clamped);
    EXPECT_TRUE (qbdelay_m3::dualSideClamped (13, 30.0));
    EXPECT_FALSE (qbdelay_m3::dualSideClamped (13, 120.0));
}

TEST (DelayControlMapping, AnUnusableTempoKeepsTheFreeTime)
{
    for (const double bpm : {0.0, -120.0, kInf, kNaN})
    {
        SCOPED_TRACE (bpm);
        RawValues v;
        v.sync = true;
        v.timeMs = 333.0f;
        const auto p = qbdelay_m3::toCoreParameters (v, bpm, 48000.0);
        EXPECT_DOUBLE_EQ (p.timeSeconds, (double) 333.0f / 1000.0);
        EXPECT_FALSE (qbdelay_m2::resolveTempoTime (bpm, 1.0, 48000.0, 6.0).valid);
    }
    // A usable tempo isn't enough: a sample rate of 2 or a NaN maximum also makes the result
    // invalid.
    EXPECT_FALSE (qbdelay_m2::resolveTempoTime (120.0, 1.0, 2.0, 6.0).valid);
    EXPECT_FALSE (qbdelay_m2::resolveTempoTime (120.0, 1.0, 48000.0, kNaN).valid);
}

TEST (DelayControlMapping, DualUsesBothNotesWhateverTheModeAndSync)
{
    RawValues v;
    // The dual flag overrides both settings below it: the notes are used with sync off, and the
    // mode becomes dual although stereoMode is 0.
    v.dual = true;
    v.sync = false;
    v.stereoMode = 0;
    v.timeNote = 8;
    v.timeNoteR = 7;
    auto p = qbdelay_m3::toCoreParameters (v, 120.0, 48000.0);
    EXPECT_EQ (p.mode, qbdelay_m2::Mode::dual);
    EXPECT_DOUBLE_EQ (p.timeSeconds, 0.5);
    EXPECT_DOUBLE_EQ (p.rightTimeSeconds, 0.375);

    p = qbdelay_m3::toCoreParameters (v, 0.0, 48000.0); // invalid tempo: both sides keep the free time
    EXPECT_DOUBLE_EQ (p.timeSeconds, (double) v.timeMs / 1000.0);
    EXPECT_DOUBLE_EQ (p.rightTimeSeconds, p.timeSeconds);
}

TEST (DelayControlMapping, ValuesMapToCoreUnits)
{
    RawValues v;
    v.feedbackPct = 100.0f;
    v.mixPct = 50.0f;
    // Indices outside their range aren't rejected: voice 9 ends up as 2, and stereoMode -3 as
    // mono.
    v.voice = 9;
    v.stereoMode = -3;
    v.driveCharacter = 1;
    auto p = qbdelay_m3::toCoreParameters (v, 120.0, 96000.0);
    EXPECT_DOUBLE_EQ (p.feedback, 0.98);
    EXPECT_DOUBLE_EQ (p.mix, 0.5);
    EXPECT_EQ (p.voice, 2);
    EXPECT_EQ (p.mode, qbdelay_m2::Mode::mono);
    EXPECT_TRUE (p.grit);
    EXPECT_TRUE (p.characterAt2x);
    EXPECT_EQ (p.driveAntiAlias, 4);
    EXPECT_TRUE (p.equalPowerMix && p.pingPongGainStaging && p.stagedDrive && p.driveFollow &&
                 p.duckRelative);
    EXPECT_EQ (p.driveTrim, 1.5);

    struct Cut
    {
        float low, high;
        double lowHz, highHz;
    };
    // The thresholds are tested from both sides with adjacent floats. A low cut just under 20.5
    // becomes 0.0 while 20.5 itself passes; a high cut just under 19950 passes while 19950 itself
    // becomes 0.0.
    const Cut cuts[] = {{std::nextafter (20.5f, 0.0f), std::nextafter (19950.0f, 0.0f), 0.0,
                         (double) std::nextafter (19950.0f, 0.0f)},
                        {20.5f, 19950.0f, 20.5, 0.0}};
    for (const auto& cut : cuts)
    {
        v.lowCutHz = cut.low;
        v.highCutHz = cut.high;
        p = qbdelay_m3::toCoreParameters (v, 120.0, 48000.0);
        EXPECT_EQ (p.lowCutHz, cut.lowHz);
        EXPECT_EQ (p.highCutHz, cut.highHz);
    }
}

TEST (DelayTimingRules, NotesAndRecoveryTimes)
{
    EXPECT_EQ (qbdelay_m3::nearestNote (500.0, 120.0), 8);
    // Exactly between "1/8" (250 ms) and "1/4T" (333.3 ms) on a log scale: the shorter wins.
    EXPECT_EQ (qbdelay_m3::nearestNote (std::sqrt (250.0 * 1000.0 / 3.0), 120.0), 5);
    // A NaN time falls back to note 0 instead of spoiling the search.
    EXPECT_EQ (qbdelay_m3::nearestNote (kNaN, 120.0), 0);
    // Both ends of the free time are limited: note 0 at 1000 BPM is 7.5 ms and rises to 10, while
    // four beats at 60 BPM are 4000 ms and drop to 2000.
    EXPECT_EQ (qbdelay_m3::syncedFreeMs (0, 1000.0), 10.0);
    EXPECT_EQ (qbdelay_m3::syncedFreeMs (13, 60.0), 2000.0);
    EXPECT_EQ (qbdelay_m3::syncedFreeMsStored (8, 120.0), 500.0f);

    RawValues v;
    v.duckRecoverySync = true;
    v.duckRecoveryNote = 13;
    // Four beats at 20 BPM are 12000 ms, so the recovery time is held at 6000, a higher ceiling
    // than the synced free time has.
    EXPECT_EQ (qbdelay_m3::duckRecoveryMs (v, 20.0), 6000.0);
    EXPECT_EQ (qbdelay_m3::duckRecoveryMs (v, kNaN), 2000.0); // counts as 120 BPM
    v.duckRecoverySync = false;
    v.duckReleaseMs = 321.0f;
    EXPECT_EQ (qbdelay_m3::duckRecoveryMs (v, 120.0), 321.0);

    const std::pair<double, int> rates[] = {{44100.0, 5},  {48000.0, 5},  {88200.0, 4}, {96000.0, 4},
                                            {176400.0, 1}, {192000.0, 1}, {kNaN, 5}};
    for (const auto& [rate, mode] : rates)
        EXPECT_EQ (qbdelay_m3::driveAntiAliasFor (rate), mode) << rate;
}

//==============================================================================
class DelayAudioPathTest : public ::testing::Test
{
protected:
    std::unique_ptr<qbdelay_m3::DelayAudioPath> path = std::make_unique<qbdelay_m3::DelayAudioPath>();
    RawValues values;

    // At 48 kHz the 10 ms time is 480 samples. Full mix removes the dry signal, so with silent
    // input any nonzero output is an old repeat. The cuts lie beyond the mapping's thresholds and
    // become 0.0.
    void SetUp() override
    {
        values.voice = 0;
        values.stereoMode = 1;
        values.sync = false;
        values.timeMs = 10.0f;
        values.feedbackPct = 90.0f;
        values.mixPct = 100.0f;
        values.drivePct = 0.0f;
        values.lowCutHz = 20.0f;
        values.highCutHz = 20000.0f;
        values.duckPct = 0.0f;
    }

    /** One block the way the processor drives the path; returns the left outputs. */
    std::vector<double> block (int n, bool bypassed, double input)
    {
        std::vector<double> out;
        // Must come before the idle check, because leaving bypass ends the idle state here. An
        // idle path hands back the input untouched and skips the sample loop and endBlock.
        path->beginBlock (bypassed);
        if (path->isIdle())
            return std::vector<double> ((size_t) n, input);
        for (int k = 0; k < n; ++k)
        {
            path->beginSample (bypassed);
            if (path->controlCountdown() == 0)
                path->applyControl (values, 120.0, 48000.0);
            out.push_back (path->processSample (input, input, 2, 2).left);
        }
        path->endBlock (bypassed);
        return out;
    }
};

TEST_F (DelayAudioPathTest, AHeldBypassGoesIdleAndReturnsWithEmptyLines)
{
    path->prepare (48000.0, 6.0, false);
    block (4800, false, 0.5); // fill the loop
    EXPECT_TRUE (path->beginBlock (true));
    path->endBlock (true);
    block (960, true, 0.5); // 20 ms ramp completes, lines cleared silently
    EXPECT_TRUE (path->isIdle());
    const auto back = block (960, false, 0.0);
    for (const auto x : back)
        ASSERT_EQ (x, 0.0); // no old repeat, no fade of one
}

TEST_F (DelayAudioPathTest, AnInterruptedBypassFadesTheOldRepeatsOut)
{
    path->prepare (48000.0, 6.0, false);
    block (4800, false, 0.5);
    block (240, true, 0.5); // 5 ms into the 20 ms ramp
    EXPECT_FALSE (path->isIdle());
    const auto back = block (960, false, 0.0);
    // The ramp returns from the partly faded mix, and after the 5 ms clear fade the repeats are gone.
    EXPECT_NE (back[0], 0.0);
    // The clear fade lasts 240 samples at 48 kHz, so starting at 300 leaves a margin of 60.
    for (size_t k = 300; k < back.size(); ++k)
        ASSERT_EQ (back[k], 0.0) << k;
}

TEST_F (DelayAudioPathTest, PreparedWhileBypassedFadesInWithoutAClear)
{
    path->prepare (48000.0, 6.0, true);
    EXPECT_TRUE (path->isIdle());
    EXPECT_FALSE (path->beginBlock (false));
    EXPECT_FALSE (path->isIdle());
    // The first un-bypassed samples are mostly dry input.
    path->beginSample (false);
    path->applyControl (values, 120.0, 48000.0);
    const auto r = path->processSample (1.0, 1.0, 2, 2);
    // One step of the 960-sample ramp has passed, and the wet side is still silent because the
    // first repeat is 480 samples away. That leaves 959/960 of the dry input.
    EXPECT_NEAR (r.left, (959.0 / 960.0) * 1.0, 1e-9);
    EXPECT_FALSE (r.report.cleared);
}

TEST_F (DelayAudioPathTest, MonoInputFeedsTheLeftSampleTwice)
{
    path->prepare (48000.0, 6.0, false);
    values.feedbackPct = 0.0f;
    path->beginBlock (false);
    for (int k = 0; k < 600; ++k)
    {
        path->beginSample (false);
        if (path->controlCountdown() == 0)
            path->applyControl (values, 120.0, 48000.0);
        // With one input channel the right argument must be ignored; 123.0 would push the result
        // far from 1.0 if it leaked in.
        const auto r = path->processSample (k == 0 ? 1.0 : 0.0, 123.0, 1, 2);
        if (k == 480)
        {
            EXPECT_NEAR (r.left, 1.0, 1e-12);
            EXPECT_NEAR (r.right, 1.0, 1e-12);
        }
    }
}
// The path leaves out control updates whose values did not change; the core, given the same
// values at every update, must come out the same to the bit. Each case changes controls while
// a tap, routing or read-position crossfade still runs, then holds them.
TEST_F (DelayAudioPathTest, UpdatesLeftOutChangeNoBitOfTheOutput)
{
    struct Change
    {
        // Frames must ascend within a case and stay below kFrames: the loop only looks at the next
        // change and tests for equality, so an earlier frame would block the rest.
        int frame;
        void (*apply) (RawValues&);
    };
    struct Case
    {
        const char* name;
        std::vector<Change> changes;
    };
    const auto longer = [] (RawValues& v) { v.timeMs += 7.0f; };
    // A 20 ms tap fade is 960 samples, so after the change at 64 those at 96, 160 and 1000 arrive
    // while it runs, and 1024 falls about where it ends.
    const Case cases[] = {
        {"digital taps", {{64, longer}, {96, longer}, {160, longer}, {1000, longer}, {1024, longer}}},
        {"tape jumps",
         {{0, [] (RawValues& v) { v.voice = 1; }},
          {64, [] (RawValues& v) { v.timeMs = 200.0f; }},
          {96, [] (RawValues& v) { v.timeMs = 90.0f; }},
          {992, [] (RawValues& v) { v.timeMs = 40.0f; }},
          {1024, [] (RawValues& v) { v.timeMs = 300.0f; }}}},
        {"routing",
         {{32, [] (RawValues& v) { v.stereoMode = 0; }},
          {64, [] (RawValues& v) { v.stereoMode = 2; }},
          {1000, [] (RawValues& v) { v.stereoMode = 1; }},
          {1024, [] (RawValues& v) { v.stereoMode = 0; }}}},
        {"analog drive",
         {{0,
           [] (RawValues& v)
           {
               v.voice = 2;
               v.drivePct = 60.0f;
               v.duckPct = 40.0f;
           }},
          {128, [] (RawValues& v) { v.motionRateHz = 1.2f; }},
          {160, longer}}},
    };
    // The last change is at frame 1024, which leaves nearly 5000 frames of held controls, where
    // updates can be left out.
    constexpr int kFrames = 6000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        path = std::make_unique<qbdelay_m3::DelayAudioPath>();
        path->prepare (48000.0, 2.0, false);
        qbdelay_m2::DelayCore reference;
        reference.prepare (48000.0, 2.0);
        // A copy, so one case's changes don't reach the next.
        RawValues v = values;
        std::size_t next = 0;
        int mismatches = 0;
        for (int k = 0; k < kFrames; ++k)
        {
            while (next < c.changes.size() && c.changes[next].frame == k)
                c.changes[next++].apply (v);
            const auto x = 0.5 * std::sin (0.013 * k) + 0.25 * std::sin (0.31 * k);
            path->beginSample (false);
            // The path's countdown times both sides, so the reference receives its parameters on
            // the same frames, before the sample is processed.
            if (path->controlCountdown() == 0)
            {
                path->applyControl (v, 120.0, 48000.0);
                reference.setParameters (qbdelay_m3::toCoreParameters (v, 120.0, 48000.0));
            }
            const auto got = path->processSample (x, -x, 2, 2);
            const auto want = reference.processFrame (x, -x, 2, 2);
            // Exact comparison is intended. A NaN on either side counts as a mismatch, but -0 and
            // +0 compare equal.
            if (got.left != want.left || got.right != want.right)
                ++mismatches;
        }
        EXPECT_EQ (mismatches, 0);
    }
}
} // namespace
