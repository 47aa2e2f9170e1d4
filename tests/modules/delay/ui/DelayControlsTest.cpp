// The tone range and the Advanced sliders under the mouse, and the panel refresh's rules as pure
// functions: display window, live pacing, modified marker, meters, clear flash, preset stepping.

#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/AdvSlider.h"
#include "modules/delay/ui/PanelRefresh.h"
#include "modules/delay/ui/ToneRange.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qbdelay_m3;
using qb::test::GestureLog;
using qb::test::mouseEventOn;

using qb::test::kLeft;

struct ControlsFixture : ::testing::Test
{
    // Must stay declared before `low` and `high`, whose initialisers take references out of it.
    qb::test::DelayRig rig;
    juce::RangedAudioParameter& low = rig.parameter (kLowCutHzId);
    juce::RangedAudioParameter& high = rig.parameter (kHighCutHzId);

    // These helpers call the mouse handlers directly, so a test needs no window and decides itself
    // whether a drag or release ever follows the press.
    static void press (juce::Component& c, float x)
    {
        c.mouseDown (mouseEventOn (c, kLeft, 1, false, {{x, 10.0f}}));
    }
    static void drag (juce::Component& c, float x)
    {
        c.mouseDrag (mouseEventOn (c, kLeft, 1, true, {{x, 10.0f}}));
    }
    static void release (juce::Component& c, float x)
    {
        c.mouseUp (mouseEventOn (c, kLeft, 1, true, {{x, 10.0f}}));
    }
};

TEST_F (ControlsFixture, TheToneRangeMovesTheNearerHandleKeepingTheRatioWithinTheEnds)
{
    struct Case
    {
        const char* what;
        float lowHz, highHz, pressX, dragX;
        bool takesHigh;
        // Zero means that no exact frequency is expected, only that the high handle has left its
        // old value.
        float storedHz;
    };
    // At this width the scale runs from x = 8 (20 Hz) to x = 220 (20000 Hz), 212 px for three
    // decades. The tie at x = 114 is halfway, so it stores 20 × 10^1.5 = 632.46 Hz, below the 2000
    // / 1.5 limit.
    const auto w = 228.0f;
    const auto mid = 0.5f * (ui::ToneRange::xForHz (150.0f, w) + ui::ToneRange::xForHz (6000.0f, w));
    const Case cases[] = {
        // An integer x exactly between the two handles: 200 and 2000 sit 1/3 of the span apart.
        {"a tie takes the low handle", 200.0f, 2000.0f, 8.0f + 212.0f * 0.5f, 8.0f + 212.0f * 0.5f, false,
         632.46f},
        {"far left stores 20 Hz", 150.0f, 6000.0f, 20.0f, -40.0f, false, 20.0f},
        {"far right stores 20000 Hz", 150.0f, 6000.0f, 210.0f, 400.0f, true, 20000.0f},
        {"low past high stops at high / 1.5", 150.0f, 6000.0f, 30.0f, 219.0f, false, 4000.0f},
        {"high below low stops at low × 1.5", 150.0f, 6000.0f, 200.0f, 0.0f, true, 225.0f},
        {"a press nearer the high handle jumps it", 150.0f, 6000.0f, std::floor (mid) + 20.0f,
         std::floor (mid) + 20.0f, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rig is shared by all the cases, so both handles are put back first. The log is
        // created after these writes and therefore counts only what the mouse causes.
        rig.set (kLowCutHzId, c.lowHz);
        rig.set (kHighCutHzId, c.highHz);
        ui::ToneRange range;
        range.setSize ((int) w, 24);
        range.bind (low, high);
        GestureLog log{&low, &high};
        press (range, c.pressX);
        EXPECT_EQ (range.isDraggingHigh(), c.takesHigh);
        drag (range, c.dragX);
        release (range, c.dragX);
        // Press, drag and release together must form a single gesture, so that a host records one
        // continuous edit.
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
        for (const auto open : log.openAtWrite)
            EXPECT_EQ (open, 1) << "every write inside the one gesture";
        auto& moved = c.takesHigh ? high : low;
        EXPECT_FLOAT_EQ (rig.get (c.takesHigh ? kLowCutHzId : kHighCutHzId), c.takesHigh ? c.lowHz : c.highHz)
            << "the other handle never moves";
        // One pixel is a step of about 3.3 % (10^(3/212)), so the 0.3 % allowance is roughly a
        // tenth of a pixel.
        if (c.storedHz > 0.0f)
            EXPECT_NEAR (moved.convertFrom0to1 (moved.getValue()), c.storedHz, c.storedHz * 0.003f);
        else
            EXPECT_NE (rig.get (kHighCutHzId), c.highHz) << "the handle jumped to the pointer";
    }
}

TEST_F (ControlsFixture, TheScaleMapsBothWaysAndNarrowOrDestroyedRangesStaySound)
{
    EXPECT_FLOAT_EQ (ui::ToneRange::hzForX (8.0f, 228.0f), 20.0f);
    EXPECT_NEAR (ui::ToneRange::hzForX (220.0f, 228.0f), 20000.0f, 1.0f);
    EXPECT_NEAR (ui::ToneRange::hzForX (ui::ToneRange::xForHz (1000.0f, 228.0f), 228.0f), 1000.0f, 0.5f);

    // 16 px or less: presses write nothing (no NaN).
    for (const auto width : {16, 4, 0})
    {
        // With 8 px kept free at each end, a width of 16 leaves a span of zero and smaller widths
        // a negative one, so a position cannot be turned into a frequency. The press must not even
        // open a gesture.
        ui::ToneRange narrow;
        narrow.setSize (width, 24);
        narrow.bind (low, high);
        GestureLog log{&low, &high};
        press (narrow, 3.0f);
        drag (narrow, 1.0f);
        release (narrow, 1.0f);
        EXPECT_EQ (log.writes + log.begins, 0) << width;
        EXPECT_TRUE (std::isfinite (rig.get (kLowCutHzId)));
    }

    // Destroyed mid-drag: the gesture still ends.
    GestureLog log{&low, &high};
    {
        ui::ToneRange range;
        range.setSize (228, 24);
        range.bind (low, high);
        press (range, 200.0f);
    }
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
}

TEST_F (ControlsFixture, AdvancedSlidersSnapTheCentreWaitForTheDragToRebindAndIgnoreAZeroWidth)
{
    // The snap reaches 0.02 of the width either side of the centre: 0.519 becomes 0.5 and 0.521
    // stays. It applies only when the last argument is true. Positions off either end are clamped
    // to 0 or 1, and a zero width gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ (ui::AdvSlider::proportionAt (0.519f * 155.0f, 155.0f, true), 0.5f);
    EXPECT_NEAR (ui::AdvSlider::proportionAt (0.521f * 155.0f, 155.0f, true), 0.521f, 1e-5f);
    EXPECT_NEAR (ui::AdvSlider::proportionAt (0.51f * 155.0f, 155.0f, false), 0.51f, 1e-5f);
    EXPECT_FLOAT_EQ (ui::AdvSlider::proportionAt (-9.0f, 155.0f, false), 0.0f);
    EXPECT_FLOAT_EQ (ui::AdvSlider::proportionAt (900.0f, 155.0f, false), 1.0f);
    EXPECT_FLOAT_EQ (ui::AdvSlider::proportionAt (10.0f, 0.0f, true), 0.0f);

    auto& tilt = rig.parameter (kTiltDbId);
    ui::AdvSlider centred{true};
    centred.setSize (155, 20);
    centred.bind (tilt);
    GestureLog tiltLog{&tilt};
    // The press lands at 20 / 155 = 0.13, well outside the snap, so the exact 0 dB below can only
    // come from the drag.
    press (centred, 20.0f);
    drag (centred, 78.0f); // 0.503 of the width
    release (centred, 78.0f);
    EXPECT_FLOAT_EQ (rig.get (kTiltDbId), 0.0f);
    EXPECT_EQ (tiltLog.begins, 1);
    EXPECT_EQ (tiltLog.ends, 1);

    // duck_recovery_sync switched mid-drag: the drag stays on the note; the slider takes the
    // milliseconds on release.
    auto& note = rig.parameter (kDuckRecoveryNoteId);
    auto& ms = rig.parameter (kDuckReleaseMsId);
    ui::AdvSlider recovery;
    recovery.setSize (155, 20);
    recovery.bind (note);
    // Watches both parameters, so a gesture opened on the milliseconds by the switch would raise
    // the counts above one.
    GestureLog log{&note, &ms};
    press (recovery, 10.0f);
    // Binding during a drag only queues the new parameter. Switching at once would leave the
    // note's gesture open and send the rest of the drag to the wrong parameter.
    recovery.bind (ms);
    EXPECT_EQ (recovery.boundParameter(), &note);
    drag (recovery, 150.0f);
    // Read before the release, because that is when the binding changes over: the pointer position
    // at release must not be written to the newly bound milliseconds.
    const auto msBefore = rig.get (kDuckReleaseMsId);
    release (recovery, 150.0f);
    EXPECT_EQ (recovery.boundParameter(), &ms);
    EXPECT_EQ (recovery.pendingBinding(), nullptr);
    EXPECT_FLOAT_EQ (rig.get (kDuckReleaseMsId), msBefore);
    EXPECT_NEAR (rig.get (kDuckRecoveryNoteId), note.convertFrom0to1 (150.0f / 155.0f), 1e-4f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    ui::AdvSlider empty;
    empty.setSize (0, 20);
    empty.bind (tilt);
    // Clears the gesture counted for the centred slider, which watched the same parameter and
    // would otherwise make the sum non-zero.
    tiltLog.reset();
    press (empty, 0.0f);
    release (empty, 0.0f);
    EXPECT_EQ (tiltLog.begins + tiltLog.writes, 0);
}

//==============================================================================
TEST (PanelRefreshRules, TheDisplayWindowGrowsAtOnceAndShrinksLate)
{
    RawValues v;
    v.sync = true;
    v.stereoMode = 2;
    // Each result is fed into the next call, so the order of the steps matters. The quarter note
    // gives 8 when starting from 8, but keeps 16 after the half note has widened the window. Only
    // the still shorter eighth note brings it down, straight to 4.
    auto window = 8.0;
    const std::pair<int, double> steps[] = {{8, 8.0}, {11, 16.0}, {8, 16.0}, {5, 4.0}}; // 1/4, 1/2, 1/4, 1/8
    for (const auto& [note, expected] : steps)
    {
        v.timeNote = note;
        window = ui::nextWindowBeats (window, ui::longestLaneQuarters (v, 120.0));
        EXPECT_DOUBLE_EQ (window, expected) << note;
    }

    // 60 BPM, "1 bar", Stereo with 50 % offset: the offset lane just reaches the 6 s cap.
    v.timeNote = 13;
    // One bar is 4 quarters, and the 50 % offset stretches the longer lane to 4 × 1.5 = 6
    // quarters, which last 6 s at 60 BPM.
    v.stereoMode = 1;
    v.lrOffsetPct = 50.0f;
    EXPECT_DOUBLE_EQ (ui::longestLaneQuarters (v, 60.0), 6.0);
    // The offset is still set to 50 %, yet the result falls to the bar's own 4 quarters: with two
    // separate times the offset no longer lengthens a lane.
    v.dual = true;
    v.timeNoteR = 2;
    EXPECT_DOUBLE_EQ (ui::longestLaneQuarters (v, 60.0), 4.0);
}

TEST (PanelRefreshRules, LiveFramesArePacedToAbout30PerSecond)
{
    const auto run = [] (double hz, double seconds)
    {
        auto next = 0.0;
        int updates = 0;
        for (auto t = 1000.0; t < 1000.0 + seconds * 1000.0; t += 1000.0 / hz)
        {
            const auto pacing = ui::LivePacing::at (t, next);
            next = pacing.nextMs;
            updates += pacing.update ? 1 : 0;
        }
        return updates;
    };
    EXPECT_EQ (run (60.0, 1.0), 30) << "every other vertical blank";
    // Frames 6.94 ms apart do not divide the 33.3 ms interval evenly, so the count may be off by
    // one.
    EXPECT_NEAR (run (144.0, 1.0), 30, 1);

    // A clock that stepped back: the schedule restarts from now.
    const auto back = ui::LivePacing::at (100.0, 200.0);
    EXPECT_TRUE (back.update);
    EXPECT_DOUBLE_EQ (back.nextMs, 100.0 + 100.0 / 3.0);
    EXPECT_FALSE (ui::LivePacing::at (100.0, 130.0).update);
    EXPECT_TRUE (ui::LivePacing::at (128.5, 130.0).update) << "up to 2 ms early";
}

TEST (PanelRefreshRules, TheModifiedMarkerUsesARelativeToleranceAndOnlyTheFieldsInUse)
{
    // The rows lean on these defaults. Those named "while synced" or "while not dual" set no
    // switch themselves, and the two feedback rows straddle the limit only while the default
    // feedback lies between about 39 and 49, where (ref + 1) × 0.001 falls between 0.04 and 0.05.
    const RawValues reference;
    struct Case
    {
        const char* what;
        void (*change) (RawValues&);
        bool mixLock, modified;
    };
    const Case cases[] = {
        {"unchanged", [] (RawValues&) {}, false, false},
        {"feedback within (|ref| + 1) × 0.001", [] (RawValues& v) { v.feedbackPct += 0.04f; }, false, false},
        {"feedback beyond it", [] (RawValues& v) { v.feedbackPct += 0.05f; }, false, true},
        {"mix", [] (RawValues& v) { v.mixPct = 60.0f; }, false, true},
        {"mix under the mix lock", [] (RawValues& v) { v.mixPct = 60.0f; }, true, false},
        {"time_ms while synced", [] (RawValues& v) { v.timeMs = 900.0f; }, false, false},
        {"the right note while not dual", [] (RawValues& v) { v.timeNoteR = 1; }, false, false},
        {"duck release while synced", [] (RawValues& v) { v.duckReleaseMs = 900.0f; }, false, false},
        {"bypass", [] (RawValues& v) { v.bypass = true; }, false, false},
        {"tilt", [] (RawValues& v) { v.tiltDb = 0.5f; }, false, true},
        {"NaN", [] (RawValues& v) { v.agePct = std::nanf (""); }, false, true},
        {"drive character", [] (RawValues& v) { v.driveCharacter = 1; }, false, true},
    };
    for (const auto& c : cases)
    {
        auto v = reference;
        c.change (v);
        // The NaN row guards the form of the comparison: any ordering test against NaN is false,
        // so a plain "difference > tolerance" would report the value as unchanged.
        EXPECT_EQ (ui::presetModified (v, reference, c.mixLock), c.modified) << c.what;
    }
}

TEST (PanelRefreshRules, MetersFallPerTickAndHoldThenFallAndRepaintOnlyOnMovement)
{
    ui::PanelMeters m;
    EXPECT_TRUE (m.update (true, 1.0f, 0.5f, 0.0));
    EXPECT_FLOAT_EQ (m.in.levelDb, 0.0f);
    EXPECT_NEAR (m.out.levelDb, -6.02f, 0.01f);

    // Processing stopped: −1.8 dB per tick; the hold stays 1.5 s, then falls 20 dB/s.
    EXPECT_TRUE (m.update (false, 1.0f, 1.0f, 33.0));
    EXPECT_FLOAT_EQ (m.in.levelDb, -1.8f);
    for (int tick = 2; tick * 1000.0 / 30.0 <= 1500.0; ++tick)
        m.update (false, 0.0f, 0.0f, tick * 1000.0 / 30.0);
    EXPECT_FLOAT_EQ (m.in.hold.shown, 0.0f);
    // A single call covers the 500 ms since the hold ran out and drops it by 0.5 s × 20 dB/s = 10
    // dB, so the hold follows the timestamps while the level falls by a fixed step per call.
    m.update (false, 0.0f, 0.0f, 2000.0);
    EXPECT_NEAR (m.in.hold.shown, -10.0f, 0.01f);

    // A separate meter, whose level and hold are steady from its first update. The last value is a
    // change of 20·log10(1.004) = 0.035 dB.
    ui::PanelMeters still;
    still.update (true, 0.1f, 0.1f, 0.0);
    EXPECT_FALSE (still.update (true, 0.1f, 0.1f, 33.0)) << "nothing moved: no repaint";
    EXPECT_FALSE (still.update (true, 0.1004f, 0.1f, 66.0)) << "0.035 dB is below the threshold";
}

TEST (PanelRefreshRules, TheClearFlashEndsAfterTheLatestPressEvenWhenTheDeadlineWrapsToZero)
{
    ui::ClearFlash flash;
    flash.start (1000);
    flash.start (2000); // pressed again within 1.4 s
    // The second press replaces the deadline: 2000 + 1400 = 3400, not the 2400 of the first. The
    // deadline itself counts as expired, and expiry is reported a single time.
    EXPECT_FALSE (flash.expire (3399));
    EXPECT_TRUE (flash.expire (3400));
    EXPECT_FALSE (flash.expire (3500)) << "once";

    // Starting 1400 ms before the 32-bit counter wraps puts the deadline at exactly 0. Zero
    // therefore cannot double as "not flashing", and a plain `now >= deadline` would end the flash
    // at once, since the clock still reads a huge number.
    const auto wraps = (juce::uint32) (0u - ui::ClearFlash::kDurationMs);
    flash.start (wraps);
    EXPECT_EQ (flash.deadline, 0u);
    EXPECT_FALSE (flash.expire (wraps + 10));
    EXPECT_TRUE (flash.expire (0));
}

TEST (PanelRefreshRules, PresetSteppingWalksFactoryThenUserFiles)
{
    // Declared ahead of the table because its rows hold references to these lists.
    const juce::StringArray none, ab{"a", "B"};
    struct Case
    {
        const char* what;
        int index;
        const juce::StringArray& names;
        const char* current;
        int delta, expected;
    };
    // Positions 0 to 5 are the factory presets and user files follow, so "a" is 6 and "B" is 7. An
    // index of -1 means the position is looked up by name. Stepping wraps at both ends: next from
    // "B" is (7 + 1) mod 8 = 0, and previous from 0 without user files is 5.
    const Case cases[] = {
        {"previous from factory 0, no user files", 0, none, "Quarter-note drift", -1, 5},
        {"next from factory 5, no user files", 5, none, "x", +1, 0},
        {"next from user B", -1, ab, "B", +1, 0},
        {"previous from user B", -1, ab, "B", -1, 6},
        {"a stored name that matches no file counts from 0", -1, ab, "renamed", +1, 1},
        {"next from factory 5 reaches the first file", 5, ab, "x", +1, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ui::steppedPresetPosition (c.index, c.names, c.current, c.delta), c.expected) << c.what;
}

} // namespace
