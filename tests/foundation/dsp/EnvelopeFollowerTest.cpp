/*
 * Feeds an envelope follower one sample at a time and checks its value against results worked out
 * by hand or against a second follower. The usual path is prepare with a rate, attack and release
 * in milliseconds and perhaps a release shape, then setValue where a test needs a known start,
 * then process, which returns the updated value. That value is the state carried between samples,
 * so the tests also check what must leave it alone: non-finite input and changes of timing.
 */
#include "foundation/dsp/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using qb::dsp::EnvelopeFollower;

constexpr double kRate = 48000.0;

// The follower keeps its state afterwards, so a caller can go on from the value returned.
double runConstant (EnvelopeFollower& f, double x, int samples)
{
    for (int i = 0; i < samples; ++i)
        f.process (x);
    return f.getValue();
}
} // namespace

TEST (EnvelopeFollower, AttackRisesOneTimeConstantPerAttackTime)
{
    // 10 ms attack at 48 kHz: after 480 samples of a unit step a one-pole follower sits at 1 - 1/e.
    EnvelopeFollower f;
    f.prepare (kRate, 10.0f, 100.0f);
    EXPECT_NEAR (runConstant (f, 1.0, 480), 1.0 - std::exp (-1.0), 1e-9);
    EXPECT_LT (f.getValue(), 1.0);
}

TEST (EnvelopeFollower, ZeroTimesFollowInstantly)
{
    EnvelopeFollower f;
    // With zero times nothing of the old value is kept (coefficient 0), and the largest possible
    // step lets a linear release arrive within one sample.
    f.prepare (kRate, 0.0f, 0.0f);
    EXPECT_EQ (f.process (0.7), 0.7);
    EXPECT_EQ (f.process (0.2), 0.2);
    EXPECT_EQ (f.getAttackCoeff(), 0.0);
    EXPECT_EQ (f.getReleaseStep(), std::numeric_limits<double>::max());
}

TEST (EnvelopeFollower, ReleaseShapesFallAsSpecifiedAndNeverUndershootTheirInput)
{
    // Start at 60 (think dB of reduction) and release towards 0 or towards 30 for one release time.
    struct Row
    {
        const char* label;
        int shape;
        double target;
        double expectedAfterOneReleaseTime;
    };
    const double e = std::exp (-1.0);
    // An exponential release shrinks the distance to the input to 1/e in one release time: from 60
    // towards 0 it leaves about 22.07, towards 30 about 30 + 11.04 = 41.04.
    const Row rows[] = {
        {"exponential to 0", EnvelopeFollower::exponential, 0.0, 60.0 * e},
        {"linear to 0 reaches 0 in one release time", EnvelopeFollower::linear, 0.0, 0.0},
        {"linear stops at its input", EnvelopeFollower::linear, 30.0, 30.0},
        {"exponential approaches its input from above", EnvelopeFollower::exponential, 30.0, 30.0 + 30.0 * e},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EnvelopeFollower f;
        f.prepare (kRate, 0.0f, 20.0f, row.shape); // 960 samples
        // Sets the start directly, so no attack phase uses up any of the 960 samples.
        f.setValue (60.0);
        double lowest = 60.0;
        // Tracks the minimum over the run, so a dip below the input that later recovers is caught
        // too. To reach 0 in time the linear shape has to fall at least 0.0625 per sample, so it
        // meets an input of 30 by about halfway and must hold there.
        for (int i = 0; i < 960; ++i)
            lowest = std::min (lowest, f.process (row.target));
        EXPECT_GE (lowest, row.target);
        EXPECT_NEAR (f.getValue(), row.expectedAfterOneReleaseTime, 1e-6);
    }
}

TEST (EnvelopeFollower, HalfShapeAveragesTheExponentialAndLinearSteps)
{
    EnvelopeFollower f;
    f.prepare (kRate, 0.0f, 50.0f, EnvelopeFollower::half);
    f.setValue (40.0);
    // Coefficient and step are read from the follower, so this checks how the two releases are
    // combined, not how they are derived from 50 ms.
    const double expo = (40.0 - 10.0) * f.getReleaseCoeff() + 10.0;
    const double lin = 40.0 - f.getReleaseStep();
    EXPECT_NEAR (f.process (10.0), 0.5 * (expo + lin), 1e-12);
}

TEST (EnvelopeFollower, NonFiniteInputLeavesTheValueUnchanged)
{
    EnvelopeFollower f;
    f.prepare (kRate, 5.0f, 50.0f);
    // 100 samples are less than the 240 of the 5 ms attack, so the value is still between 0 and
    // 0.5 and either a reset or a jump to the input would show.
    runConstant (f, 0.5, 100);
    const double before = f.getValue();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
        EXPECT_EQ (f.process (bad), before);
}

TEST (EnvelopeFollower, RetimingKeepsTheValue)
{
    EnvelopeFollower f;
    f.prepare (kRate, 1.0f, 100.0f);
    runConstant (f, 1.0, 1000);
    const double before = f.getValue();
    f.setTimes (30.0f, 300.0f);
    // Replaces the 300 ms just set; the expected coefficient uses this release at the new rate,
    // 0.5 s * 96000 = 48000 samples.
    f.setReleaseMs (500.0f);
    f.setSampleRate (96000.0);
    EXPECT_EQ (f.getValue(), before);
    EXPECT_NEAR (f.getReleaseCoeff(), std::exp (-1.0 / (0.5 * 96000.0)), 1e-15);
}

TEST (EnvelopeFollower, ExponentialFastPathMatchesTheGeneralUpdate)
{
    EnvelopeFollower general, fast;
    general.prepare (kRate, 3.0f, 40.0f, EnvelopeFollower::exponential);
    fast.prepare (kRate, 3.0f, 40.0f, EnvelopeFollower::exponential);
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> level (0.0, 1.0);
    for (int i = 0; i < 20000; ++i)
    {
        // Samples 7, 1007, 2007 and so on are NaN; the last factor is 1 for the first 1500 of
        // every 3000 samples and 0 for the rest, so long releases to silence are covered as well
        // as changing levels.
        const double x =
            (i % 1000 == 7) ? std::numeric_limits<double>::quiet_NaN() : level (rng) * (i % 3000 < 1500);
        // Exact equality, and it stops at the first difference, because the state carries an error
        // into the samples that follow.
        ASSERT_EQ (fast.processExponential (x), general.process (x)) << i;
    }
}
