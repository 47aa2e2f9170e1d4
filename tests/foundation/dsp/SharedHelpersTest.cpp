#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/Finite.h"
#include "foundation/dsp/PeakHold.h"
#include "foundation/dsp/Ramps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST (Decibels, ConvertsBothWaysWithThePlainFormulas)
{
    EXPECT_DOUBLE_EQ (qb::dsp::dbToGain (20.0), 10.0);
    EXPECT_DOUBLE_EQ (qb::dsp::dbToGain (-40.0), 0.01);
    EXPECT_DOUBLE_EQ (qb::dsp::gainToDb (0.1), -20.0);
    EXPECT_DOUBLE_EQ (qb::dsp::powerDbToRatio (30.0), 1000.0);
    EXPECT_DOUBLE_EQ (qb::dsp::ratioToPowerDb (0.001), -30.0);
    EXPECT_EQ (qb::dsp::gainToDb (0.0), -std::numeric_limits<double>::infinity());
    // No floor, unlike juce::Decibels: −150 dB is still 10^−7.5.
    EXPECT_NEAR (qb::dsp::dbToGain (-150.0), std::pow (10.0, -7.5), 1.0e-20);
    for (double db = -60.0; db <= 24.0; db += 0.37)
        EXPECT_NEAR (qb::dsp::gainToDb (qb::dsp::dbToGain (db)), db, 1.0e-12) << db;
}

TEST (Finite, NonFiniteValuesBecomeZeroAndOthersPassOrClamp)
{
    struct Case
    {
        float in, plain, clamped;
    };
    for (const auto& c : {Case{0.5f, 0.5f, 0.5f}, Case{-7.0f, -7.0f, -4.0f}, Case{9.0f, 9.0f, 4.0f},
                          Case{kInf, 0.0f, 0.0f}, Case{-kInf, 0.0f, 0.0f}, Case{kNaN, 0.0f, 0.0f}})
    {
        EXPECT_EQ (qb::dsp::finiteOrZero (c.in), c.plain) << c.in;
        EXPECT_EQ (qb::dsp::clampedFiniteOrZero (c.in, 4.0f), c.clamped) << c.in;
    }
    EXPECT_EQ (qb::dsp::finiteOrZero (std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST (PeakHold, RisesAtOnceFallsNoLowerThanTheBlockPeakAndHoldsWithoutDuration)
{
    struct Case
    {
        float held, peak, fall;
        bool canFall;
        float expected;
    };
    for (const auto& c : {Case{0.5f, 0.8f, 0.5f, true, 0.8f}, Case{0.8f, 0.1f, 0.5f, true, 0.4f},
                          Case{0.8f, 0.7f, 0.5f, true, 0.7f}, Case{0.8f, 0.1f, 0.5f, false, 0.8f},
                          Case{0.8f, kNaN, 0.5f, false, 0.8f}})
        EXPECT_EQ (qb::dsp::nextHeldPeak (c.held, c.peak, c.fall, c.canFall), c.expected)
            << c.held << " " << c.peak << " " << c.canFall;

    // A double fall multiplies in double before rounding to float.
    const float held = 0.7f;
    const double fall = 0.9999999;
    EXPECT_EQ (qb::dsp::nextHeldPeak (held, 0.0f, fall), (float) ((double) held * fall));
}

TEST (LinearRamp, ReachesTheTargetExactlyAfterItsSteps)
{
    qb::dsp::LinearRamp ramp;
    ramp.set (0.0, 4, true);
    EXPECT_TRUE (ramp.idle());
    ramp.set (1.0, 3, false);
    EXPECT_FALSE (ramp.idle());
    EXPECT_DOUBLE_EQ (ramp.next(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (ramp.next(), 2.0 / 3.0);
    EXPECT_EQ (ramp.next(), 1.0);
    EXPECT_TRUE (ramp.idle());
    EXPECT_EQ (ramp.next(), 1.0);

    ramp.set (1.0, 8, false); // same target: no new ramp
    EXPECT_TRUE (ramp.idle());
    ramp.set (0.1, 0, false); // zero steps count as one
    EXPECT_EQ (ramp.next(), 0.1);

    ramp.set (5.0, 100, false);
    ramp.next();
    ramp.finish();
    EXPECT_EQ (ramp.current, 5.0);
    EXPECT_TRUE (ramp.idle());
}

TEST (OnePoleGlide, ClosesTheSameFractionEachStepAndLandsOnTheTarget)
{
    qb::dsp::OnePoleGlide<float> glide{0.0f, 1.0f, 0.5f};
    EXPECT_EQ (glide.step(), 0.5f);
    EXPECT_EQ (glide.next(), 0.75f);

    qb::dsp::OnePoleGlide<double> slow{0.0, 2.0, 0.9};
    int steps = 0;
    while (slow.current != slow.target && steps < 1000)
    {
        slow.next();
        ++steps;
    }
    EXPECT_EQ (slow.current, 2.0);
    EXPECT_LT (steps, 200); // lands within a millionth instead of creeping forever
    EXPECT_GT (steps, 100);
}

} // namespace
