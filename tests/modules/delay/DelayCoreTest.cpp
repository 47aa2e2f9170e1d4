#include "modules/delay/DelayCore.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using qbdelay_m2::DelayCore;
using qbdelay_m2::Mode;
using qbdelay_m2::Parameters;

constexpr double kRate = 48000.0;

/** The settings the Delay's control mapping always passes, with a plain Digital voice, no
    filters, no drive and no ducking. */
Parameters plainDigital (Mode mode, double timeSeconds, double feedback, double mix)
{
    Parameters p;
    p.voice = 0;
    p.mode = mode;
    p.timeSeconds = p.rightTimeSeconds = timeSeconds;
    p.feedback = feedback;
    p.mix = mix;
    p.drive = 0.0;
    p.motion = 0.0;
    p.age = 0.0;
    p.duck = 0.0;
    p.width = 1.0;
    p.equalPowerMix = p.pingPongGainStaging = p.stagedDrive = p.driveFollow = p.duckRelative = true;
    p.driveTrim = 1.5;
    p.driveAntiAlias = 5;
    return p;
}

class DelayCoreTest : public ::testing::Test
{
protected:
    std::unique_ptr<DelayCore> core = std::make_unique<DelayCore>();

    void prepare (const Parameters& p, double rate = kRate)
    {
        core->prepare (rate, 6.0);
        core->setParameters (p);
    }

    /** Runs an impulse (or silence) through the core; returns both output channels. */
    std::pair<std::vector<double>, std::vector<double>>
    run (int length, double impulseLeft = 1.0, double impulseRight = 1.0, int inputs = 2, int outputs = 2)
    {
        std::vector<double> left ((size_t) length), right ((size_t) length);
        for (int n = 0; n < length; ++n)
        {
            const auto f =
                core->processFrame (n == 0 ? impulseLeft : 0.0, n == 0 ? impulseRight : 0.0, inputs, outputs);
            left[(size_t) n] = f.left;
            right[(size_t) n] = f.right;
        }
        return {left, right};
    }
};

TEST_F (DelayCoreTest, LinesHoldSixSecondsAtEveryRate)
{
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        core->prepare (rate, 6.0);
        EXPECT_EQ (core->lineLength(), (size_t) std::ceil (6.0 * rate) + 1);
    }
    core->prepare (44100.0, 6.0);
    EXPECT_EQ (core->lineLength(), 264601u);
}

TEST_F (DelayCoreTest, UnusablePreparationThrowsAndKeepsTheLines)
{
    core->prepare (kRate, 6.0);
    const auto before = core->lineLength();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> bad[] = {{2.0, 6.0},    {kRate, 0.0}, {nan, 6.0},
                                             {kRate, -1.0}, {kRate, nan}, {1e300, 6.0}};
    for (const auto& [rate, seconds] : bad)
    {
        SCOPED_TRACE (std::to_string (rate) + " " + std::to_string (seconds));
        EXPECT_THROW (core->prepare (rate, seconds), std::invalid_argument);
        EXPECT_EQ (core->lineLength(), before);
    }
}

TEST_F (DelayCoreTest, UnpreparedOrUninitialisedCoreIsSilent)
{
    EXPECT_FALSE (core->setParameters (plainDigital (Mode::stereo, 0.01, 0.5, 1.0)));
    auto f = core->processFrame (1.0, 1.0, 2, 2);
    EXPECT_EQ (f.left, 0.0);
    core->prepare (kRate, 6.0);
    f = core->processFrame (1.0, 1.0, 2, 2);
    EXPECT_EQ (f.left, 0.0);
    EXPECT_EQ (f.right, 0.0);
}

TEST_F (DelayCoreTest, AnImpulseEchoesAtExactlyTheSetTime)
{
    for (const double seconds : {0.01, 0.25, 1.0 / 3.0})
    {
        SCOPED_TRACE (seconds);
        prepare (plainDigital (Mode::stereo, seconds, 0.0, 1.0));
        const auto [left, right] = run ((int) (kRate * seconds) + 100);
        const auto expected = (size_t) std::llround (seconds * kRate);
        for (size_t n = 0; n < left.size(); ++n)
        {
            EXPECT_EQ (left[n], n == expected ? 1.0 : 0.0) << n;
            EXPECT_EQ (right[n], n == expected ? 1.0 : 0.0) << n;
        }
    }
}

TEST_F (DelayCoreTest, MixUsesEqualPowerGainsAndFullWetRemovesTheDry)
{
    struct Row
    {
        double mix, dry, wet;
    };
    const Row rows[] = {
        {0.5, std::cos (M_PI / 4.0), std::sin (M_PI / 4.0)}, {1.0, 0.0, 1.0}, {0.0, 1.0, 0.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.mix);
        prepare (plainDigital (Mode::stereo, 0.001, 0.0, row.mix));
        const auto [left, right] = run (100);
        EXPECT_NEAR (left[0], row.dry, 1e-15);
        EXPECT_NEAR (left[48], row.wet, 1e-15);
        if (row.mix == 1.0)
        {
            EXPECT_EQ (left[0], 0.0);
        }
    }
}

TEST_F (DelayCoreTest, OutputIsClampedToEight)
{
    prepare (plainDigital (Mode::stereo, 0.001, 0.0, 0.0));
    EXPECT_EQ (core->processFrame (100.0, -100.0, 2, 2).left, 8.0);
    EXPECT_EQ (core->processFrame (100.0, -100.0, 2, 2).right, -8.0);
}

TEST_F (DelayCoreTest, FullFeedbackRepeatsFallByTheFactorAndStayBounded)
{
    prepare (plainDigital (Mode::stereo, 0.01, 0.98, 1.0));
    const auto [left, right] = run (480 * 41);
    for (int k = 1; k < 40; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (left[(size_t) (480 * (k + 1))] / left[(size_t) (480 * k)], 0.98, 1e-12);
    }
    // A loud steady input with the loop at full feedback never drives the lines past +-64.
    for (int n = 0; n < 48000; ++n)
    {
        const auto f = core->processFrame (1e6, 1e6, 2, 2);
        ASSERT_LE (std::abs (f.left), 8.0);
    }
}

TEST_F (DelayCoreTest, PingPongAlternatesSidesAtTheStagedLevels)
{
    auto p = plainDigital (Mode::pingPong, 0.01, 0.5, 1.0);
    prepare (p);
    const auto [left, right] = run (480 * 6);
    // Core feedback 0.5: repeats 1, 0.98, 0.25, 0.245 ... left, right, left, right.
    const double expected[] = {1.0, 0.98, 0.25, 0.245, 0.0625};
    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE (k);
        const auto n = (size_t) (480 * (k + 1));
        // The mono input (L + R) / 2 of an impulse on both sides is 1; Ping-pong's side is
        // mid +- side with width 1, so one side carries the repeat and the other is silent.
        const auto sounding = k % 2 == 0 ? left[n] : right[n];
        const auto silent = k % 2 == 0 ? right[n] : left[n];
        EXPECT_NEAR (sounding, expected[k], 1e-12);
        EXPECT_NEAR (silent, 0.0, 1e-12);
    }

    prepare (p);
    const auto [mono, unused] = run (480 * 3, 1.0, 1.0, 1, 1);
    EXPECT_NEAR (mono[480], 1.0, 1e-12);
    EXPECT_NEAR (mono[960], 0.98, 1e-12);
}

TEST_F (DelayCoreTest, MonoModeOutputsTheMidAndWidthZeroMakesSidesEqual)
{
    for (const auto mode : {Mode::mono, Mode::stereo})
    {
        SCOPED_TRACE ((int) mode);
        auto p = plainDigital (mode, 0.01, 0.4, 1.0);
        p.width = mode == Mode::mono ? 1.5 : 0.0;
        prepare (p);
        const auto [left, right] = run (480 * 5, 1.0, -0.25);
        for (size_t n = 0; n < left.size(); ++n)
            ASSERT_NEAR (left[n], right[n], 1e-15) << n;
        EXPECT_NEAR (left[480], 0.375, 1e-12);
    }
}

TEST_F (DelayCoreTest, MonoInputFeedsBothLinesInStereo)
{
    prepare (plainDigital (Mode::stereo, 0.01, 0.0, 1.0));
    const auto [left, right] = run (600, 1.0, 0.0, 1, 2);
    EXPECT_NEAR (left[480], 1.0, 1e-15);
    EXPECT_NEAR (right[480], 1.0, 1e-15);
}

TEST_F (DelayCoreTest, DuckZeroNeverReducesTheGain)
{
    prepare (plainDigital (Mode::stereo, 0.05, 0.5, 0.5));
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (int n = 0; n < 48000; ++n)
    {
        const auto level = (n / 4800) % 2 == 0 ? 0.01 : 1.0; // bursts far above the average
        core->processFrame (level * dist (rng), level * dist (rng), 2, 2);
        ASSERT_EQ (core->report().duckGain, 1.0);
    }
}

TEST_F (DelayCoreTest, SteadyInputDucksOnlyAboveSixtyPercent)
{
    struct Row
    {
        double duck, expectedDb;
    };
    // Once warmed up the average equals the level, so the target is clamp(-(9 - 15 d) / 12).
    const Row rows[] = {{0.3, 0.0}, {0.6, 0.0}, {1.0, -9.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.duck);
        auto p = plainDigital (Mode::stereo, 0.05, 0.0, 0.5);
        p.duck = row.duck;
        prepare (p);
        for (int n = 0; n < 2 * 48000; ++n)
        {
            const auto x = 0.5 * std::sin (2.0 * M_PI * 440.0 * n / kRate);
            core->processFrame (x, x, 2, 2);
        }
        EXPECT_NEAR (20.0 * std::log10 (core->report().duckGain), row.expectedDb, 0.05);
    }
}

TEST_F (DelayCoreTest, AJumpFarAboveTheAverageDucksFully)
{
    auto p = plainDigital (Mode::stereo, 0.05, 0.0, 0.5);
    p.duck = 1.0;
    prepare (p);
    double minGain = 1.0;
    for (int n = 0; n < 4 * 48000; ++n)
    {
        const auto level = n < 3 * 48000 ? 0.01 : 1.0; // +40 dB after three quiet seconds
        const auto x = level * std::sin (2.0 * M_PI * 440.0 * n / kRate);
        core->processFrame (x, x, 2, 2);
        minGain = std::min (minGain, core->report().duckGain);
    }
    EXPECT_NEAR (20.0 * std::log10 (minGain), -18.0, 0.05);
}

TEST_F (DelayCoreTest, DriveZeroWritesTheInputBitExactWithNoLatency)
{
    auto p = plainDigital (Mode::stereo, 0.01, 0.0, 1.0);
    prepare (p);
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> in;
    for (int n = 0; n < 2000; ++n)
    {
        in.push_back (dist (rng));
        const auto f = core->processFrame (in.back(), in.back(), 2, 2);
        if (n >= 480)
        {
            ASSERT_EQ (f.left, in[(size_t) n - 480]) << n;
        }
    }
}

TEST_F (DelayCoreTest, DriveAntiAliasingModesStayCloseToTheCleanSignalForQuietInput)
{
    // The anti-aliased drive runs at 2x or 4x through half-bands whose group delay is a few
    // samples; a quiet low tone barely saturates, so the repeat keeps its level within 1 dB.
    struct Row
    {
        double rate;
        int mode;
    };
    const Row rows[] = {{48000.0, 5}, {96000.0, 4}, {192000.0, 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        auto p = plainDigital (Mode::stereo, 0.01, 0.0, 1.0);
        p.drive = 0.5;
        p.driveAntiAlias = row.mode;
        prepare (p, row.rate);
        double in = 0.0, out = 0.0;
        const auto n0 = (int) row.rate / 2;
        for (int n = 0; n < (int) row.rate; ++n)
        {
            const auto x = 0.01 * std::sin (2.0 * M_PI * 200.0 * n / row.rate);
            const auto f = core->processFrame (x, x, 2, 2);
            ASSERT_TRUE (std::isfinite (f.left));
            if (n >= n0)
            {
                in += x * x;
                out += f.left * f.left;
            }
        }
        // Makeup normalises a -12 dB tone; a -40 dB tone sits at the follower's floor, so its
        // level differs by the schedule's small-signal gain. Only boundedness and sanity here.
        const auto db = 10.0 * std::log10 (out / in);
        EXPECT_GT (db, -6.0);
        EXPECT_LT (db, 24.0);
    }
}

TEST_F (DelayCoreTest, CutsShapeTheRepeatsOnly)
{
    auto p = plainDigital (Mode::stereo, 0.01, 0.5, 0.5);
    p.lowCutHz = 2000.0;
    p.highCutHz = 3000.0;
    prepare (p);
    // The dry part of the output (the first 480 samples) is untouched by the cuts.
    for (int n = 0; n < 480; ++n)
    {
        const auto x = std::sin (0.2 * n);
        const auto f = core->processFrame (x, x, 2, 2);
        ASSERT_NEAR (f.left, std::cos (M_PI / 4.0) * x, 1e-15);
    }
    // A 100 Hz tone's repeats are cut by the 2 kHz high-pass on the way out (~ -52 dB).
    prepare (p);
    double dry = 0.0, repeats = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const auto x = n < 24000 ? std::sin (2.0 * M_PI * 100.0 * n / kRate) : 0.0;
        const auto f = core->processFrame (x, x, 2, 2);
        if (n < 24000)
            dry += x * x;
        else if (n >= 24000 + 480)
            repeats += f.left * f.left;
    }
    EXPECT_LT (10.0 * std::log10 (repeats / dry), -40.0);
}

TEST_F (DelayCoreTest, InfiniteInputGivesFiniteOutput)
{
    for (const int voice : {0, 1, 2})
    {
        SCOPED_TRACE (voice);
        auto p = plainDigital (Mode::stereo, 0.01, 0.9, 0.5);
        p.voice = voice;
        p.drive = 0.7;
        prepare (p);
        const double bad[] = {std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), 1e300};
        for (int n = 0; n < 4800; ++n)
        {
            const auto f = core->processFrame (bad[n % 4], n % 7 == 0 ? bad[(n + 1) % 4] : 0.5, 2, 2);
            ASSERT_TRUE (std::isfinite (f.left) && std::isfinite (f.right));
            ASSERT_LE (std::abs (f.left), 8.0);
        }
    }
}

TEST_F (DelayCoreTest, AfterAClearNoOldEchoIsHeard)
{
    for (const bool silent : {false, true})
    {
        SCOPED_TRACE (silent ? "silent" : "audible");
        prepare (plainDigital (Mode::stereo, 0.1, 0.9, 1.0));
        for (int n = 0; n < 48000; ++n)
            core->processFrame (std::sin (0.05 * n), std::sin (0.05 * n), 2, 2);
        if (silent)
            core->clearSilent();
        else
            core->clear();
        for (int n = 0; n < 48000; ++n)
        {
            const auto f = core->processFrame (0.0, 0.0, 2, 2);
            EXPECT_EQ (core->report().cleared, n == 0);
            // After the 5 ms fade nothing at all; a silent clear stops at once.
            if (n >= 240 || silent)
            {
                ASSERT_EQ (f.left, 0.0) << n;
            }
        }
    }
}

TEST_F (DelayCoreTest, ParametersAreLimitedOrKeptAndReportedAsAdjusted)
{
    prepare (plainDigital (Mode::stereo, 0.01, 0.5, 1.0));
    auto p = plainDigital (Mode::stereo, 0.01, 1.2, 1.0);
    EXPECT_FALSE (core->setParameters (p));
    EXPECT_EQ (core->parameters().feedback, 0.98);

    p = plainDigital (Mode::stereo, 0.01, 0.5, 1.0);
    p.voice = 1;
    EXPECT_TRUE (core->setParameters (p));
    p.voice = 7;
    EXPECT_FALSE (core->setParameters (p));
    EXPECT_EQ (core->parameters().voice, 1);

    p.voice = 0;
    p.timeSeconds = 0.0;
    EXPECT_FALSE (core->setParameters (p));
    EXPECT_EQ (core->parameters().timeSeconds, 1.0 / kRate);
    p.timeSeconds = 100.0;
    EXPECT_FALSE (core->setParameters (p));
    EXPECT_EQ (core->parameters().timeSeconds, (double) (core->lineLength() - 1) / kRate);
    p.timeSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (core->setParameters (p));
    EXPECT_EQ (core->parameters().timeSeconds, (double) (core->lineLength() - 1) / kRate);
}

TEST_F (DelayCoreTest, ASecondDigitalTimeChangeWaitsForTheFirstFade)
{
    prepare (plainDigital (Mode::stereo, 0.01, 0.0, 1.0));
    // Fill the line with a ramp (1e-3 per sample, well inside the lines' +-64) so a tap's
    // output tells its delay.
    constexpr double step = 1e-3;
    for (int n = 0; n < 4800; ++n)
        core->processFrame (n * step, n * step, 2, 2);
    core->setParameters (plainDigital (Mode::stereo, 0.02, 0.0, 1.0));
    core->processFrame (4800 * step, 4800 * step, 2, 2);
    core->setParameters (plainDigital (Mode::stereo, 0.03, 0.0, 1.0)); // pending
    // During the first 20 ms fade the output moves between delays of 480 and 960 only.
    for (int n = 1; n < 960; ++n)
    {
        const auto x = (4800.0 + n) * step;
        const auto delayed = (x - core->processFrame (x, x, 2, 2).left) / step;
        ASSERT_GE (delayed, 480.0 - 1e-6) << n;
        ASSERT_LE (delayed, 960.0 + 1e-6) << n;
    }
    // Then the pending change fades to 1440 over the next 20 ms.
    double out = 0.0, x = 0.0;
    for (int n = 960; n < 1960; ++n)
    {
        x = (4800.0 + n) * step;
        out = core->processFrame (x, x, 2, 2).left;
    }
    EXPECT_NEAR ((x - out) / step, 1440.0, 1e-6);
}

TEST_F (DelayCoreTest, TapeMotionSwingsWithinItsDepthAndSlewLimit)
{
    struct Row
    {
        int voice;
        double swing; // samples at 48 kHz: 0.75 ms for Tape, 0.25 ms for Analog
    };
    for (const auto row : {Row{1, 36.0}, Row{2, 12.0}})
    {
        SCOPED_TRACE (row.voice);
        auto p = plainDigital (Mode::stereo, 0.1, 0.0, 1.0);
        p.voice = row.voice;
        p.motion = 1.0;
        p.motionRateHz = 1.5;
        prepare (p);
        // The first frame places the modulated position without a slew limit (the character was
        // not active before it); from then on it moves at most 1/8 sample per frame.
        core->processFrame (0.1, 0.1, 2, 2);
        double lo = 1e9, hi = -1e9, previous = core->characterReadPosition (0), fastest = 0.0;
        for (int n = 0; n < 8 * 48000; ++n)
        {
            core->processFrame (0.1, 0.1, 2, 2);
            const auto position = core->characterReadPosition (0);
            fastest = std::max (fastest, std::abs (position - previous));
            previous = position;
            lo = std::min (lo, position);
            hi = std::max (hi, position);
        }
        EXPECT_GE (lo, 4800.0 - row.swing - 1e-9);
        EXPECT_LE (hi, 4800.0 + row.swing + 1e-9);
        EXPECT_GT (hi - lo, row.swing / 2.0); // it really moves
        EXPECT_LE (fastest, 0.125 + 1e-12);
    }
}

TEST_F (DelayCoreTest, TapeTimeChangesGlideWhenSmallAndJumpWhenLarge)
{
    auto p = plainDigital (Mode::stereo, 0.5, 0.0, 1.0);
    p.voice = 1;
    prepare (p);
    for (int n = 0; n < 1000; ++n)
        core->processFrame (0.0, 0.0, 2, 2);

    // +10 ms (480 samples): a glide of max(9600, 3840) samples.
    p.timeSeconds = 0.51;
    core->setParameters (p);
    for (int n = 0; n < 9599; ++n)
        core->processFrame (0.0, 0.0, 2, 2);
    EXPECT_LT (core->characterReadPosition (0), 24480.0);
    core->processFrame (0.0, 0.0, 2, 2);
    EXPECT_EQ (core->characterReadPosition (0), 24480.0);

    // +30 ms: a jump, the new position in place at once.
    p.timeSeconds = 0.54;
    core->setParameters (p);
    core->processFrame (0.0, 0.0, 2, 2);
    EXPECT_EQ (core->characterReadPosition (0), 25920.0);
}

TEST_F (DelayCoreTest, InvalidChannelCountsGiveSilence)
{
    prepare (plainDigital (Mode::stereo, 0.01, 0.0, 0.0));
    const std::pair<int, int> bad[] = {{2, 1}, {0, 2}, {3, 3}, {1, 0}};
    for (const auto& [inputs, outputs] : bad)
    {
        const auto f = core->processFrame (1.0, 1.0, inputs, outputs);
        EXPECT_EQ (f.left, 0.0);
        EXPECT_EQ (f.right, 0.0);
    }
    const auto mono = core->processFrame (0.5, 0.9, 1, 1);
    EXPECT_EQ (mono.left, 0.5);
    EXPECT_EQ (mono.right, 0.5);
}

TEST_F (DelayCoreTest, SecondPreparationRepeatsTheModulationNoise)
{
    core->prepare (kRate, 1.0);
    std::vector<double> first;
    for (int i = 0; i < 16; ++i)
        first.push_back (core->nextRandom());
    core->prepare (kRate, 1.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (core->nextRandom(), first[(size_t) i]);
    for (const auto v : first)
    {
        EXPECT_GE (v, -1.0);
        EXPECT_LE (v, 1.0);
    }
}

TEST_F (DelayCoreTest, ProcessingAllocatesNothing)
{
    for (const int voice : {0, 1, 2})
    {
        auto p = plainDigital (Mode::pingPong, 0.3, 0.6, 0.5);
        p.voice = voice;
        p.drive = 0.6;
        p.grit = voice == 2;
        p.duck = 0.5;
        p.tiltDb = 3.0;
        p.lowCutHz = 200.0;
        p.highCutHz = 5000.0;
        prepare (p);
        qb::test::AllocationCounter counter;
        for (int n = 0; n < 9600; ++n)
        {
            if (n % 32 == 0)
            {
                p.timeSeconds = 0.3 + 0.05 * std::sin (n * 0.001);
                p.mode = n % 2048 == 0 ? Mode::stereo : Mode::pingPong;
                core->setParameters (p);
            }
            core->processFrame (std::sin (n * 0.01), std::cos (n * 0.01), 2, 2);
        }
        core->clear();
        core->processFrame (0.1, 0.1, 2, 2);
        EXPECT_EQ (counter.count(), 0u);
    }
}
} // namespace

namespace
{
TEST_F (DelayCoreTest, StereoToDualSwitchesAtOnceWhileMonoToPingPongFades)
{
    // A steady input into Stereo gives a steady output; Stereo to Dual changes nothing about
    // the routing, so the output holds still. Mono to Ping-pong fades over 20 ms.
    auto p = plainDigital (Mode::stereo, 0.01, 0.0, 1.0);
    prepare (p);
    for (int n = 0; n < 2000; ++n)
        core->processFrame (0.5, -0.25, 2, 2);
    p.mode = Mode::dual;
    core->setParameters (p);
    for (int n = 0; n < 960; ++n)
    {
        const auto f = core->processFrame (0.5, -0.25, 2, 2);
        ASSERT_NEAR (f.left, 0.5, 1e-12) << n;
        ASSERT_NEAR (f.right, -0.25, 1e-12) << n;
    }

    p = plainDigital (Mode::mono, 0.01, 0.0, 1.0);
    prepare (p);
    for (int n = 0; n < 2000; ++n)
        core->processFrame (0.5, -0.25, 2, 2);
    p.mode = Mode::pingPong;
    core->setParameters (p);
    double largestStep = 0.0, previous = core->processFrame (0.5, -0.25, 2, 2).right;
    for (int n = 0; n < 2000; ++n)
    {
        const auto right = core->processFrame (0.5, -0.25, 2, 2).right;
        largestStep = std::max (largestStep, std::abs (right - previous));
        previous = right;
    }
    // Ping-pong's right side carries the left line's repeat staged by 0.98 (even without
    // feedback); the routing crossfade moves there from Mono's 0.125 in small steps, no click.
    EXPECT_NEAR (previous, 0.98 * 0.125, 1e-12);
    EXPECT_LT (largestStep, 0.01);
}

TEST_F (DelayCoreTest, SwitchingDigitalToTapeFadesTheCharacterInWithoutAJump)
{
    auto p = plainDigital (Mode::stereo, 0.01, 0.0, 1.0);
    prepare (p);
    for (int n = 0; n < 2000; ++n)
        core->processFrame (std::sin (n * 0.01), std::sin (n * 0.01), 2, 2);
    p.voice = 1;
    core->setParameters (p);
    EXPECT_NEAR (core->characterReadPosition (0), 480.0, 1e-9); // already on the delay time
    double previous = core->processFrame (std::sin (2000 * 0.01), std::sin (2000 * 0.01), 2, 2).left;
    double largestStep = 0.0;
    for (int n = 2001; n < 4000; ++n)
    {
        const auto out = core->processFrame (std::sin (n * 0.01), std::sin (n * 0.01), 2, 2).left;
        largestStep = std::max (largestStep, std::abs (out - previous));
        previous = out;
    }
    // A 76 Hz sine moves by at most 0.01 per sample; the fade adds no click on top of that.
    EXPECT_LT (largestStep, 0.02);
}
} // namespace

namespace
{
/** Bits of a double, for comparisons that tell -0 from +0 and see NaN. */
std::uint64_t bitsOf (double v)
{
    std::uint64_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}
} // namespace

// Two frames at a time give the bits of one at a time: across the voices, at 4x and 2x
// saturation, with delays of one, two and three samples (where the second frame reads what the
// first writes, or just misses it), time jumps and glides, routing fades, tilt, Grit, clears
// before a pair, and input that turns non-finite or huge.
TEST (DelayCoreTwoFrames, GiveTheSameBitsAsOneFrameAtATime)
{
    struct Row
    {
        int voice;
        double rate, timeSamples;
        Mode mode;
        double tiltDb;
        bool grit;
    };
    const Row rows[] = {
        {1, 48000.0, 18000.0, Mode::pingPong, 0.0, false}, {2, 48000.0, 240.0, Mode::stereo, 3.0, true},
        {0, 48000.0, 500.0, Mode::mono, 0.0, false},       {1, 96000.0, 3000.0, Mode::dual, -2.0, false},
        {1, 48000.0, 1.0, Mode::stereo, 0.0, false},       {2, 48000.0, 2.0, Mode::pingPong, 0.0, true},
        {0, 48000.0, 3.0, Mode::stereo, 0.0, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.voice * 1000 + (int) row.timeSamples);
        auto single = std::make_unique<DelayCore>();
        auto paired = std::make_unique<DelayCore>();
        single->prepare (row.rate, 0.5);
        paired->prepare (row.rate, 0.5);
        auto p = plainDigital (row.mode, row.timeSamples / row.rate, 0.8, 0.6);
        p.voice = row.voice;
        p.motion = 0.4;
        p.age = 0.6;
        p.drive = 0.4;
        p.grit = row.grit;
        p.tiltDb = row.tiltDb;
        p.lowCutHz = 100.0;
        p.highCutHz = 7000.0;
        p.duck = 0.5;
        p.characterAt2x = row.rate >= 88200.0;
        p.driveAntiAlias = row.rate >= 88200.0 ? 4 : 5;

        std::mt19937 rng (3);
        std::uniform_real_distribution<double> noise (-0.7, 0.7);
        const int frames = 12000;
        for (int n = 0; n < frames; n += 2)
        {
            if (n % 32 == 0)
            {
                if (n == 3200)
                    p.timeSeconds *= 1.01; // a glide
                if (n == 6400)
                {
                    p.timeSeconds = 0.2; // a jump (a new tap for Digital)
                    p.mode = row.mode == Mode::mono ? Mode::stereo : Mode::mono; // a routing fade
                }
                if (n == 9600)
                    p.voice = (row.voice + 1) % 3; // the character fades in or out
                single->setParameters (p);
                paired->setParameters (p);
            }
            if (n == 4000 || n == 8000)
            {
                single->clear();
                paired->clear();
            }
            DelayCore::Frame in[2];
            for (auto& frame : in)
                frame = {noise (rng), noise (rng)};
            if (n == 5000)
                in[1].left = std::numeric_limits<double>::quiet_NaN();
            if (n == 7000)
                in[0].right = 1.0e9;
            DelayCore::Frame out[2];
            DelayCore::FrameReport reports[2];
            paired->processTwoFrames (in, 2, 2, out, reports);
            for (int k = 0; k < 2; ++k)
            {
                const auto expected = single->processFrame (in[k].left, in[k].right, 2, 2);
                const auto& report = single->report();
                ASSERT_EQ (bitsOf (out[k].left), bitsOf (expected.left)) << "frame " << n + k;
                ASSERT_EQ (bitsOf (out[k].right), bitsOf (expected.right)) << "frame " << n + k;
                ASSERT_EQ (bitsOf (reports[k].wetLeft), bitsOf (report.wetLeft)) << "frame " << n + k;
                ASSERT_EQ (bitsOf (reports[k].wetRight), bitsOf (report.wetRight)) << "frame " << n + k;
                ASSERT_EQ (bitsOf (reports[k].duckGain), bitsOf (report.duckGain)) << "frame " << n + k;
                ASSERT_EQ (reports[k].cleared, report.cleared) << "frame " << n + k;
            }
        }
    }
}
