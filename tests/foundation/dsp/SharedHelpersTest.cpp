/*
 * Tests the small helpers that the signal code shares: decibel conversion, replacing non-finite
 * values, held peaks, ramps and glides, lane-wise vector operations and the bypass crossfade. Most
 * checks compare exact values or even bits, since these helpers must land on a target precisely or
 * match a scalar formula. Tolerances appear only where rounding adds up, such as round trips and
 * the middle of a fade.
 */
#include "foundation/dsp/BypassCrossfade.h"
#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/Finite.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/Lanes.h"
#include "foundation/dsp/PeakHold.h"
#include "foundation/dsp/Ramps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST (Decibels, ConvertsBothWaysWithThePlainFormulas)
{
    // Gains count 20 dB per factor of ten and powers 10 dB, so 20 dB is a gain of 10 while 30 dB
    // is a power ratio of 1000.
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
    // Infinity becomes 0 and not the limit 4, so the finite test has to win over the clamp. Finite
    // values are clamped on both sides: -7 gives -4 and 9 gives 4.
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
    // The result is the larger of the peak and held · fall. From 0.8 with a fall of 0.5 the floor
    // is 0.4: a peak of 0.1 gives 0.4, a peak of 0.7 gives 0.7. Without permission to fall 0.8
    // stays, even when the peak is NaN.
    for (const auto& c : {Case{0.5f, 0.8f, 0.5f, true, 0.8f}, Case{0.8f, 0.1f, 0.5f, true, 0.4f},
                          Case{0.8f, 0.7f, 0.5f, true, 0.7f}, Case{0.8f, 0.1f, 0.5f, false, 0.8f},
                          Case{0.8f, kNaN, 0.5f, false, 0.8f}})
        EXPECT_EQ (qb::dsp::nextHeldPeak (c.held, c.peak, c.fall, c.canFall), c.expected)
            << c.held << " " << c.peak << " " << c.canFall;

    // A double fall multiplies in double before rounding to float.
    const float held = 0.7f;
    const double fall = 0.9999999;
    // 0.9999999 has no exact float; the nearest is about 0.99999988. Narrowing the factor before
    // the product could therefore change the result. Leaving out the last argument allows the
    // fall.
    EXPECT_EQ (qb::dsp::nextHeldPeak (held, 0.0f, fall), (float) ((double) held * fall));
}

TEST (LinearRamp, ReachesTheTargetExactlyAfterItsSteps)
{
    qb::dsp::LinearRamp ramp;
    // With true as the last argument the value jumps to the target and the step count plays no
    // part.
    ramp.set (0.0, 4, true);
    EXPECT_TRUE (ramp.idle());
    ramp.set (1.0, 3, false);
    EXPECT_FALSE (ramp.idle());
    EXPECT_DOUBLE_EQ (ramp.next(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (ramp.next(), 2.0 / 3.0);
    // Compared exactly, unlike the two steps before: the last step must give the target itself,
    // not a sum of thirds with its rounding error.
    EXPECT_EQ (ramp.next(), 1.0);
    EXPECT_TRUE (ramp.idle());
    EXPECT_EQ (ramp.next(), 1.0);

    ramp.set (1.0, 8, false); // same target: no new ramp
    EXPECT_TRUE (ramp.idle());
    ramp.set (0.1, 0, false); // zero steps count as one
    EXPECT_EQ (ramp.next(), 0.1);

    ramp.set (5.0, 100, false);
    ramp.next();
    // One of the 100 steps from 0.1 to 5 has brought the value to about 0.149; finish skips the
    // rest.
    ramp.finish();
    EXPECT_EQ (ramp.current, 5.0);
    EXPECT_TRUE (ramp.idle());
}

TEST (OnePoleGlide, ClosesTheSameFractionEachStepAndLandsOnTheTarget)
{
    // The fields are current value, target and the share of the distance that remains after a
    // step: 0 moves to 0.5, then to 0.75.
    qb::dsp::OnePoleGlide<float> glide{0.0f, 1.0f, 0.5f};
    EXPECT_EQ (glide.step(), 0.5f);
    EXPECT_EQ (glide.next(), 0.75f);

    qb::dsp::OnePoleGlide<double> slow{0.0, 2.0, 0.9};
    int steps = 0;
    // The exact comparison ends the loop only if the glide lands on its target; the cap of 1000
    // keeps a glide that never does from hanging the test. The distance left is 2 · 0.9^n, which
    // drops under a millionth after about 138 steps, hence the bounds of 100 and 200 below.
    while (slow.current != slow.target && steps < 1000)
    {
        slow.next();
        ++steps;
    }
    EXPECT_EQ (slow.current, 2.0);
    EXPECT_LT (steps, 200); // lands within a millionth instead of creeping forever
    EXPECT_GT (steps, 100);
}

TEST (Lanes, ElementWiseOperationsGiveTheScalarFormsBitsInEveryLane)
{
    namespace lanes = qb::dsp::lanemath;
    using lanes::Float4;
    using lanes::Lane;
    // Both spellings name the same types, so modules mixing them exchange values freely.
    static_assert (std::is_same_v<qb::dsp::Double2, Lane> && std::is_same_v<qb::dsp::Float4, Float4>);
    static_assert (lanes::LaneVector<Float4> && lanes::LaneVector<lanes::Wide> && !lanes::LaneVector<float> &&
                   !lanes::LaneVector<float*>);

    // Compares bytes, because == calls 0.0 and -0.0 equal and a NaN unequal to itself.
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };

    // Pairs chosen where a careless vector form differs from the scalar one: signed zeros, NaN on
    // either side, values under and over the flush floor.
    const float values[]{1.0f, -2.5f, 0.0f, -0.0f, kNaN, kInf, -kInf, 3.0e-21f, -3.0e-21f, 0.25f};
    for (float a : values)
        for (float b : values)
        {
            // The four lanes compare a with b, b with a, -a with b and -b with a, so each pair is
            // tried in both orders and with a flipped sign.
            const Float4 x{a, b, -a, -b}, y{b, a, b, a};
            const auto mx = lanes::max (x, y), mn = lanes::min (x, y), ab = lanes::abs (x);
            const auto flushed = lanes::flushBelow (x, 1.0e-20f);
            const auto chosen = lanes::select (x < y, x, y);
            for (int k = 0; k < 4; ++k)
            {
                // The argument order is part of the contract: std::max and std::min return their
                // first argument on a tie or a NaN, so y wins in both cases.
                EXPECT_TRUE (same (mx[k], std::max (y[k], x[k]))) << a << " " << b << " lane " << k;
                EXPECT_TRUE (same (mn[k], std::min (y[k], x[k]))) << a << " " << b << " lane " << k;
                EXPECT_TRUE (same (ab[k], std::abs (x[k]))) << a << " lane " << k;
                // NaN is not below the floor and passes unchanged, while -0.0 is below it and
                // becomes +0.0.
                EXPECT_TRUE (same (flushed[k], std::abs (x[k]) < 1.0e-20f ? 0.0f : x[k]))
                    << a << " lane " << k;
                EXPECT_TRUE (same (chosen[k], x[k] < y[k] ? x[k] : y[k])) << a << " " << b << " lane " << k;
            }
        }

    // splat keeps a negative zero (V{} + x would not); abs works on doubles too.
    EXPECT_TRUE (std::signbit (lanes::splat<Float4> (-0.0f)[3]));
    const auto twoAbs = lanes::abs (lanes::splat<Lane> (-0.75));
    EXPECT_EQ (twoAbs[0], 0.75);
    EXPECT_EQ (twoAbs[1], 0.75);

    EXPECT_TRUE (lanes::allSet (Float4{1.0f, 2.0f, 3.0f, 4.0f} > 0.0f));
    // A comparison with NaN is false, and one false lane is enough.
    EXPECT_FALSE (lanes::allSet (Float4{1.0f, 2.0f, kNaN, 4.0f} > 0.0f));
}

TEST (BypassCrossfade, FadesToTheDryInputInTenMillisecondsThenPassesItBitForBitAndFadesBack)
{
    // Dry input and processed signal with unrelated values in every sample, so that only an exact
    // copy (not a mix at 1) gives the dry input's bits; right is the negated left.
    const auto dry = [] (int i) { return 0.3f * std::sin (0.37f * (float) i); };
    const auto wet = [] (int i) { return 0.8f * std::cos (0.11f * (float) i); };
    // Plays a host with in-place buffers, in blocks of at most 256 samples: dry input goes in,
    // keepDry stores it, the processed signal overwrites it and blend mixes the two towards
    // target. keepDry has to run before the overwrite or the dry input is lost. The fade of 480
    // samples spans two blocks, so its state must carry over between calls.
    const auto pass = [&] (qb::dsp::BypassCrossfade& fade, int samples, float target, bool stereo)
    {
        std::vector<float> left ((size_t) samples), right ((size_t) samples);
        for (int pos = 0; pos < samples; pos += 256)
        {
            const auto m = std::min (256, samples - pos);
            auto* l = left.data() + pos;
            // In mono the fade gets a null right channel. The right vector is still filled, so a
            // write to it would show.
            auto* r = stereo ? right.data() + pos : nullptr;
            for (int i = 0; i < m; ++i)
            {
                l[i] = dry (pos + i);
                right[(size_t) (pos + i)] = -dry (pos + i);
            }
            fade.keepDry (l, r, m);
            for (int i = 0; i < m; ++i)
            {
                l[i] = wet (pos + i);
                right[(size_t) (pos + i)] = -wet (pos + i);
            }
            fade.blend (l, r, m, target);
        }
        return std::pair{left, right};
    };

    for (const bool stereo : {true, false})
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        qb::dsp::BypassCrossfade fade;
        fade.prepare (48000.0);
        EXPECT_TRUE (fade.jumpIfArmed (0.0f)) << "a prepared fade starts where its target is";
        EXPECT_FALSE (fade.jumpIfArmed (0.0f)) << "once";
        EXPECT_TRUE (fade.isSettledProcessing (0.0f));
        EXPECT_FALSE (fade.isSettledProcessing (1.0f));

        const auto [in, inRight] = pass (fade, 1000, 1.0f, stereo);
        // Half way after 5 ms, within what 240 rounded float steps of the mix can drift.
        EXPECT_NEAR (in[239], 0.5f * (dry (239) + wet (239)), 1.0e-5f);
        for (int i = 480; i < 1000; ++i) // 480 steps of 1/480 (rounded) reach 1
        {
            ASSERT_EQ (in[(size_t) i], dry (i)) << i;
            // In mono the right channel was never handed over, so it keeps the processed signal.
            ASSERT_EQ (inRight[(size_t) i], stereo ? -dry (i) : -wet (i)) << i;
        }
        EXPECT_EQ (fade.currentMix(), 1.0f);

        // Starts from the mix of 1 that the first pass left behind, so this fade runs the other
        // way over the same signals.
        const auto [out, outRight] = pass (fade, 1000, 0.0f, stereo);
        EXPECT_NEAR (out[239], 0.5f * (dry (239) + wet (239)), 1.0e-5f);
        for (int i = 480; i < 1000; ++i)
        {
            ASSERT_EQ (out[(size_t) i], wet (i)) << i;
            ASSERT_EQ (outRight[(size_t) i], -wet (i)) << i;
        }
        EXPECT_TRUE (fade.isSettledProcessing (0.0f));
    }

    qb::dsp::BypassCrossfade jump;
    ASSERT_TRUE (jump.jumpIfArmed (1.0f)) << "armed from construction";
    EXPECT_EQ (jump.currentMix(), 1.0f) << "a jump lands on the target without a fade";
}

} // namespace
