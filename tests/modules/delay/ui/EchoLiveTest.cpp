// The live models on a synthetic telemetry owner at 48 kHz and 120 BPM (24000 samples per
// quarter note; onset echoes stay lit for 0.36 s = 17280 samples).

#include "modules/delay/ui/EchoLive.h"
#include "tests/modules/delay/ui/TelemetryOwner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qbdelay_m3::ui;
using qb::test::TelemetryOwner;

constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr std::int64_t kBeat = 24000;
constexpr float kNoDrive = 0.0f; // drive gain 0.85

// Sets the start level and leaves the other levels at their defaults, because the expected echo
// strengths follow from the start level alone.
Repeat mark (int index, double beats, float startDb, int lane = 0)
{
    Repeat r;
    r.index = index;
    r.lane = lane;
    r.beats = beats;
    r.startDb = startDb;
    return r;
}

// Maps a linear peak to a share of a 60 dB range: 1 gives 1, 0.1 gives 0.667 and 0.001 gives 0. It
// does not clamp, so use it for expected values at −60 dB or above.
float sixtyDb (double linear)
{
    return (float) ((20.0 * std::log10 (linear) + 60.0) / 60.0);
}
} // namespace

// The hit at sample 0 is due at mark 1 after one beat, sample 24000, and is looked at 4800 samples
// later. The two rows differ in the wet peak alone: 0.0005 is about −66 dB, so the same onset must
// light nothing.
TEST (EchoLive, AnOnsetLightsTheMarkDueWithinTheLastThirdOfASecondWhileTheWetOutputSounds)
{
    struct Row
    {
        const char* label;
        float wet;
        int expected;
    };
    const Row rows[] = {
        {"wet output at the due moment", 0.1f, 1},
        {"wet output below -60 dB", 0.0005f, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        TelemetryOwner t;
        t.hit (0, 1.0f);
        // The wet history starts 1024 samples before the due moment and runs up to now, so there
        // is output to look up when the echo falls due.
        t.summaries256 (kBeat - 1024, kBeat + 4800, 0.0f, row.wet);
        const std::vector<Repeat> marks{mark (1, 1.0, -6.0f), mark (2, 2.0, -12.0f)};
        const auto now = kBeat + 4800; // 0.1 s after the first echo was due; the second is not due
        const auto frame = computeLiveFor (t, marks, 8.0, now, kRate, kBpm, kNoDrive);
        ASSERT_EQ (frame.onsetEchoCount, row.expected);
        if (row.expected == 0)
            continue;
        const auto& echo = frame.onsetEchoes[0];
        EXPECT_EQ (echo.index, 1);
        // The −6 dB start level leaves 54 / 60 = 0.9 of the range, and the drive gain brings it to
        // 0.765.
        EXPECT_NEAR (echo.strength, sixtyDb (std::pow (10.0, -6.0 / 20.0)) * 0.85f, 1e-5f);
        EXPECT_NEAR (echo.age, 4800.0f / 17280.0f, 1e-6f);
    }
}

// The calls share one owner and one hit, and each zero result changes a single condition. The call
// that expects 1 is the control: it shows that the setup does light an echo when nothing stands in
// the way.
TEST (EchoLive, GhostsFarMarksClearedHitsAndUnusableTimeGiveNothing)
{
    TelemetryOwner t;
    t.hit (0, 1.0f);
    t.summaries256 (0, 3 * kBeat, 0.0f, 0.1f);
    const auto now = kBeat + 4800;

    SpaceMark ghost;
    ghost.index = 1;
    ghost.beats = 1.0;
    ghost.ghost = true;
    EXPECT_EQ (
        computeLiveFor (t, std::vector<SpaceMark>{ghost}, 8.0, now, kRate, kBpm, kNoDrive).onsetEchoCount, 0);

    const std::vector<Repeat> one{mark (1, 1.0, 0.0f)};
    // The mark is at beat 1, and a window of 0.9 reaches to 0.9 × 1.02 = 0.918.
    EXPECT_EQ (computeLiveFor (t, one, 0.9, now, kRate, kBpm, kNoDrive).onsetEchoCount, 0)
        << "beyond 1.02 windows";
    // A rate or tempo of 0 gives no usable beat length, so the result must be empty instead of
    // coming from a division by zero.
    EXPECT_EQ (computeLiveFor (t, one, 8.0, now, 0.0, kBpm, kNoDrive).onsetEchoCount, 0);
    EXPECT_EQ (computeLiveFor (t, one, 8.0, now, kRate, 0.0, kNoDrive).onsetEchoCount, 0);
    EXPECT_EQ (computeLiveFor (t, one, 8.0, now, kRate, kBpm, kNoDrive).onsetEchoCount, 1);
    // Must stay last, as it changes the shared owner. The clear at sample 1 comes after the hit at
    // 0 and before the echo is due, so it is the hit's time that counts, not the echo's.
    t.clear = 1;
    EXPECT_EQ (computeLiveFor (t, one, 8.0, now, kRate, kBpm, kNoDrive).onsetEchoCount, 0)
        << "before the clear";
}

// The three hits fall due at 24000, 26400 and 27600, so their ages at 28800 are 4800, 2400 and
// 1200 samples. The first two tie at 0.85; the last reaches 0.567 and loses despite being
// youngest.
TEST (EchoLive, OneEchoPerMarkTheStrongerOrOnEqualStrengthTheYoungerWins)
{
    TelemetryOwner t;
    t.summaries256 (0, 2 * kBeat, 0.0f, 0.1f);
    t.hit (0, 1.0f);
    t.hit (2400, 1.0f); // same strength, 0.05 s younger
    t.hit (3600, 0.1f); // younger still but weaker
    const std::vector<Repeat> marks{mark (1, 1.0, 0.0f)};
    const auto now = kBeat + 4800;
    const auto frame = computeLiveFor (t, marks, 8.0, now, kRate, kBpm, kNoDrive);
    ASSERT_EQ (frame.onsetEchoCount, 1);
    EXPECT_NEAR (frame.onsetEchoes[0].age, 2400.0f / 17280.0f, 1e-6f);
    EXPECT_NEAR (frame.onsetEchoes[0].strength, 0.85f, 1e-6f);
}

// A rising list makes late marks push out weaker ones already stored, while a falling list makes
// them arrive too weak to enter. Both must end with the same kind of set: the strongest that fit.
TEST (EchoLive, WithAFullFrameANewEchoReplacesTheWeakestOnlyWhenStronger)
{
    // 170 marks due within 0.01 beats of each other; strengths rise (or fall) along the list.
    for (const bool rising : {true, false})
    {
        SCOPED_TRACE (rising ? "later marks stronger" : "later marks weaker");
        TelemetryOwner t;
        t.summaries256 (0, 2 * kBeat, 0.0f, 0.1f);
        t.hit (0, 1.0f);
        std::vector<Repeat> marks;
        // Index and lane together differ for all 170 marks, otherwise the rule of one echo per
        // mark would merge some and the frame might not fill. The last is due about 203 samples
        // after the first, well before the moment examined.
        for (int k = 0; k < 170; ++k)
            marks.push_back (mark (k % 85 + 1, 1.0 + k * 0.00005,
                                   rising ? -0.2f * (float) (170 - k) : -0.2f * (float) k, k / 85));
        const auto frame = computeLiveFor (t, marks, 8.0, kBeat + 4800, kRate, kBpm, kNoDrive);
        ASSERT_EQ (frame.onsetEchoCount, kMaxLiveEchoes);

        // Starts above the largest possible strength here, 0.85, so the first echo always replaces
        // it.
        float weakestKept = 1.0f;
        for (int i = 0; i < frame.onsetEchoCount; ++i)
            weakestKept = std::min (weakestKept, frame.onsetEchoes[(size_t) i].strength);
        // Rising levels run from −34 to −0.2 dB, and dropping the ten weakest leaves −32. Falling
        // ones run from 0 downwards, and the 160th is −31.8.
        const auto weakestOf160Db = rising ? -0.2 * 160 : -0.2 * 159;
        EXPECT_NEAR (weakestKept, sixtyDb (std::pow (10.0, weakestOf160Db / 20.0)) * 0.85f, 1e-5f)
            << "the 160 strongest stay";
    }
}

// At 48 kHz the two ranges are 2400 and 4800 samples. The full-scale peak 7200 samples back would
// lift both meters if either range were too long. The empty mark list shows that the meters do not
// depend on marks.
TEST (EchoLive, InputMetersTakeThePeaksOfTheLast50And100Milliseconds)
{
    TelemetryOwner t;
    const std::int64_t now = 10 * kBeat;
    t.summary (now - 7200, 1.0f, 0.0f);  // 150 ms ago: neither
    t.summary (now - 3600, 0.25f, 0.0f); // 75 ms ago: the halo only
    t.summary (now - 1200, 0.1f, 0.0f);  // 25 ms ago: both
    const auto frame = computeLiveFor (t, std::vector<Repeat>{}, 8.0, now, kRate, kBpm, kNoDrive);
    EXPECT_NEAR (frame.inputLevel, sixtyDb (0.1), 1e-6f);
    // The halo is drawn at half strength: 0.25 is about −12 dB, a share of 0.8, so 0.4 is
    // expected.
    EXPECT_NEAR (frame.inputHalo, 0.5f * sixtyDb (0.25), 1e-6f);

    TelemetryOwner quiet;
    // 0.0009 is just under −60 dB, where the share would turn negative; the meter must stop at
    // exactly 0.
    quiet.summary (now, 0.0009f, 0.0f);
    EXPECT_EQ (computeLiveFor (quiet, std::vector<Repeat>{}, 8.0, now, kRate, kBpm, kNoDrive).inputLevel,
               0.0f);
}

// Each mark looks back by its own delay from the current position: mark 1 to sample 216000 and
// mark 2 to 192000. The input peak found there, lowered by the mark's start level, gives the
// strength.
TEST (EchoLive, LevelEchoesFollowTheInputHistoryWhileTheWetOutputSounds)
{
    const std::int64_t position = 10 * kBeat;
    const std::vector<Repeat> marks{mark (1, 1.0, 0.0f), mark (2, 2.0, -6.0f)};
    struct Row
    {
        const char* label;
        float recentWet;
        std::int64_t clear;
        std::int64_t blockEndBeforeTarget; // how long before the first target its block ended
        int expected;
    };
    // The clear at 228000 is later than both targets and removes both echoes. In the last row the
    // block ends 256 samples before the first target, so that mark finds no input while the second
    // still does.
    const Row rows[] = {
        {"input at both targets", 0.1f, 0, 0, 2},
        {"the wet output is silent", 0.0005f, 0, 0, 0},
        {"cleared after the input", 0.1f, position - kBeat / 2, 0, 0},
        {"no block covers the target", 0.1f, 0, 256, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        TelemetryOwner t;
        t.clear = row.clear;
        t.summary (position - 2 * kBeat, 0.5f, 0.0f);
        t.summary (position - kBeat - row.blockEndBeforeTarget, 0.5f, 0.0f);
        t.summary (position, 0.0f, row.recentWet);
        // Zeroed first because addEchoes fills a frame it is given, after computeLiveFor in normal
        // use, and the count must start at 0.
        LiveFrame frame{};
        addEchoes (frame, t, marks, position, kRate, kBpm, kNoDrive);
        ASSERT_EQ (frame.levelEchoCount, row.expected);
        if (row.expected == 2)
        {
            EXPECT_NEAR (frame.levelEchoes[0].strength, sixtyDb (0.5) * 0.85f, 1e-5f);
            EXPECT_NEAR (frame.levelEchoes[1].strength, sixtyDb (0.5 * std::pow (10.0, -6.0 / 20.0)) * 0.85f,
                         1e-5f);
        }
    }
}

//==============================================================================
namespace
{
/** Ticks a measurement at `nowMs` with one new summary carrying `duckDb`. Each tick's block lies
    beyond the 150 ms the measurement looks back, so a reading lasts exactly one tick. */
struct GrClock
{
    TelemetryOwner t;
    MeasuredDuckGr gr;
    float duckPct = 50.0f;
    std::int64_t position = 0;

    // Returns what update returns: whether the reading needs a repaint. The sample position moves
    // by a fixed 8000 samples, about 167 ms, whatever time the caller passes; the two clocks are
    // independent here.
    bool tick (double nowMs, float duckDb, bool fresh = true)
    {
        position += 8000;
        t.summary (position, 0.1f, 0.1f, duckDb);
        MeasuredDuckGr::Inputs in;
        in.sampleRate = kRate;
        in.nowMs = nowMs;
        // A stale tick still delivers a new summary but dates its publication 201 ms back, so age
        // alone must stop the measurement.
        in.publishedTimeMs = fresh ? nowMs : nowMs - 201.0;
        in.publishedPosition = position;
        in.duckPct = duckPct;
        return gr.update (in, telemetryOf (t));
    }
};
} // namespace

// −100 stands for "nothing to show", but the two cases differ: stale telemetry ends the measuring,
// while ducking at 0.4 % keeps measuring and hides the value. A real reading is negative as
// measured and positive as displayed.
TEST (MeasuredDuckGr, StaleTelemetryOrDuckOffShowNoGainReduction)
{
    GrClock stale;
    stale.tick (1000.0, -6.0f, false);
    EXPECT_FALSE (stale.gr.measuring());
    EXPECT_EQ (stale.gr.displayedDb(), -100.0f);

    GrClock off;
    off.duckPct = 0.4f;
    off.tick (1000.0, -6.0f);
    EXPECT_TRUE (off.gr.measuring());
    EXPECT_EQ (off.gr.displayedDb(), -100.0f);

    GrClock on;
    EXPECT_TRUE (on.tick (1000.0, -6.0f)) << "the first reading repaints";
    EXPECT_TRUE (on.gr.measuring());
    EXPECT_FLOAT_EQ (on.gr.measuredDb(), -6.0f);
    EXPECT_FLOAT_EQ (on.gr.displayedDb(), 6.0f);
    EXPECT_FALSE (on.tick (1033.0, -6.0f)) << "an unchanged reading repaints nothing";
}

// The 10 dB peak at time 0 is held until 1500 ms, then 250 ms at 20 dB per second takes off 5. The
// same result at both tick rates requires the fall to be computed from elapsed time, not per tick.
TEST (MeasuredDuckGr, AHeldPeakFallsTwentyDecibelsPerSecondAfterOneAndAHalfSecondsAtAnyTickRate)
{
    for (const double tickMs : {1000.0 / 30.0, 100.0})
    {
        SCOPED_TRACE (tickMs);
        GrClock c;
        c.tick (0.0, -10.0f);
        for (double now = tickMs; now < 1750.0 - 1e-6; now += tickMs)
            c.tick (now, 0.0f);
        // Neither tick length lands on 1750 ms, so the last tick is placed there by hand and both
        // rates are read at the same moment.
        c.tick (1750.0, 0.0f);
        EXPECT_NEAR (c.gr.displayedDb(), 5.0f, 1e-3f);
        // The live reading is already back at 0 while the displayed peak is still falling.
        EXPECT_FLOAT_EQ (c.gr.measuredDb(), 0.0f);
    }
}
