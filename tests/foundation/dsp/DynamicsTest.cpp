// The shared dynamics math: its edges (the −200 dB floor, the knee's ends, the release bounds,
// style indices outside the table) and the vector forms' agreement with the scalar ones bit for
// bit, which the engines' recorded outputs rely on. Levels are compared within 1e-6 dB: the fast
// log2 is within 6e-7 dB of log10.

#include "foundation/dsp/Dynamics.h"
#include "foundation/dsp/DynamicsLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
namespace dyn = qb::dsp::dynamics;
using qb::dsp::lanemath::Lane;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stricter than ==: it tells +0 from -0, and accepts a NaN only when it has the same bits.
bool sameBits (double a, double b)
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}
} // namespace

TEST (Dynamics, LevelsAreDecibelsAboveTheFloorAndTheFloorForAnythingElse)
{
    struct Row
    {
        const char* label;
        double value;
        double amplitudeDb;
        double powerDb;
    };
    // The same value is read once as an amplitude (20 log10) and once as a power (10 log10), so
    // 0.1 gives -20 and -10 dB. The floor isn't a lower clamp: the positive subnormal 1e-310 keeps
    // its -6200 dB as an amplitude, far below the floor, and only values without a level take the
    // floor.
    const Row rows[] = {
        {"unity is 0 dB", 1.0, 0.0, 0.0},
        {"a tenth", 0.1, -20.0, -10.0},
        {"twice", 2.0, 6.0205999132796239, 3.0102999566398120},
        {"a subnormal still has a level", 1.0e-310, 20.0 * std::log10 (1.0e-310),
         10.0 * std::log10 (1.0e-310)},
        {"silence", 0.0, dyn::kFloorDb, dyn::kFloorDb},
        {"negative", -0.5, dyn::kFloorDb, dyn::kFloorDb},
        {"infinite", kInf, dyn::kFloorDb, dyn::kFloorDb},
        {"NaN", kNaN, dyn::kFloorDb, dyn::kFloorDb},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_NEAR (dyn::amplitudeDb (row.value), row.amplitudeDb, 1.0e-6);
        EXPECT_NEAR (dyn::powerDb (row.value), row.powerDb, 1.0e-6);
    }
}

TEST (Dynamics, CrestIsPeakOverRmsWithSilentTermsAtTheFloor)
{
    struct Row
    {
        const char* label;
        double peak, meanSquare, crestDb;
    };
    // The crest is the peak's amplitude level less the mean square's power level. For the sine
    // that is 0 - (-3.01) = 3.01 dB. With a floor of -200 dB, a missing peak gives -200 + 6.02 =
    // -193.98, a missing mean square gives -6.02 + 200 = 193.98, and in silence the two floors
    // cancel to 0.
    const Row rows[] = {
        {"a sine's 3 dB", 1.0, 0.5, 3.0102999566398120},
        {"a square's 0 dB", 0.25, 0.0625, 0.0},
        {"no peak: floor less the RMS level", 0.0, 0.25, dyn::kFloorDb + 6.0205999132796239},
        {"no mean square: peak level less the floor", 0.5, 0.0, -6.0205999132796239 - dyn::kFloorDb},
        {"silence", 0.0, 0.0, 0.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_NEAR (dyn::crestDb (row.peak, row.meanSquare), row.crestDb, 1.0e-6);
    }
}

TEST (Dynamics, ReleaseScaleIsBoundedAndFallsBackWhenNotFinite)
{
    struct Row
    {
        const char* label;
        double exponent, scale;
    };
    // The second argument of boundedExp2 is the fallback; -1.0 is used because no power of two is
    // negative, so it can't be mistaken for a bounded result. Exponent 3 gives a finite 8 and is
    // held at the upper bound, while 2^5000 overflows a double and takes the fallback instead of
    // the bound.
    const Row rows[] = {
        {"at the reference crest", 0.0, 1.0},
        {"one doubling", 1.0, 2.0},
        {"one halving", -1.0, 0.5},
        {"at the upper bound", 2.0, dyn::kMaxReleaseScale},
        {"beyond the upper bound", 3.0, dyn::kMaxReleaseScale},
        {"beyond the lower bound", -3.0, dyn::kMinReleaseScale},
        {"a power too large to represent", 5000.0, -1.0},
        {"an infinite exponent", -kInf, -1.0},
        {"NaN", kNaN, -1.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // The tolerance is relative to the expected scale: a scale of 2 may be off by 4e-7.
        EXPECT_NEAR (dyn::boundedExp2 (row.exponent, -1.0), row.scale, 2.0e-7 * std::abs (row.scale));
    }
}

TEST (Dynamics, SoftKneeIsFlatBelowQuadraticAcrossAndSlopedAboveTheKnee)
{
    struct Row
    {
        const char* label;
        float overshootDb, kneeDb, slope, gainDb;
    };
    // The knee is centred on the threshold, so 6 dB spans -3 to +3. Across it the gain is -slope *
    // (overshoot + knee / 2)^2 / (2 * knee): at 0 that is -0.5 * 9 / 12 = -0.375, and at +3 it is
    // -0.5 * 36 / 12 = -1.5, which equals the straight line -0.5 * 3. A NaN overshoot gives no
    // gain change.
    const Row rows[] = {
        {"below the knee", -10.0f, 6.0f, 0.5f, 0.0f},
        {"at the knee's start", -3.0f, 6.0f, 0.5f, 0.0f},
        {"at the threshold: a quarter of the knee under the line", 0.0f, 6.0f, 0.5f, -0.375f},
        {"at the knee's end, on the line", 3.0f, 6.0f, 0.5f, -1.5f},
        {"above the knee", 10.0f, 6.0f, 0.5f, -5.0f},
        {"infinite ratio above the knee", 10.0f, 6.0f, 1.0f, -10.0f},
        {"hard knee at the threshold", 0.0f, 0.0f, 1.0f, 0.0f},
        {"hard knee just above", 0.5f, 0.0f, 1.0f, -0.5f},
        {"NaN overshoot", std::numeric_limits<float>::quiet_NaN(), 6.0f, 1.0f, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_FLOAT_EQ (dyn::softKneeGainDb (row.overshootDb, row.kneeDb, row.slope), row.gainDb);
    }
    // Continuous at both ends of the knee.
    EXPECT_NEAR (dyn::softKneeGainDb (2.9999f, 6.0f, 0.5f), dyn::softKneeGainDb (3.0001f, 6.0f, 0.5f),
                 1.0e-3f);
    // Just inside the knee the curve is only about 4e-10 dB deep, so a far tighter tolerance fits
    // here than at the sloped end, where the two points differ by about 1e-4 dB.
    EXPECT_NEAR (dyn::softKneeGainDb (-2.9999f, 6.0f, 0.5f), 0.0f, 1.0e-6f);
}

TEST (Dynamics, AStyleOutsideTheTableTakesTheFirstRow)
{
    static constexpr int rows[3] = {10, 11, 12};
    // 3 is the first index past the table, and the int limits catch a range check that overflows
    // or tests one side only.
    const struct
    {
        int style, row;
    } cases[] = {{0, 10}, {1, 11}, {2, 12}, {3, 10}, {-1, 10}, {INT_MIN, 10}, {INT_MAX, 10}};
    for (const auto& c : cases)
        EXPECT_EQ (dyn::styleRow (rows, c.style), c.row) << c.style;
}

TEST (Dynamics, VectorFormsGiveTheScalarBitsAndHandSubnormalsBack)
{
    const double pairs[][2] = {
        {1.0, 0.5}, {0.3, 0.01},          {1.0e-3, 1.0e-9}, {0.0, 0.25}, {0.5, 0.0},  {0.0, 0.0},
        {2.0, 4.0}, {1.0e-150, 1.0e-300}, {kInf, 0.5},      {0.5, kInf}, {kNaN, 0.5}, {1.0e150, 1.0e-10},
    };
    // Two neighbouring rows of {peak, mean square} fill one Lane pair, so finite values also share
    // a vector with infinities and NaN. The list needs an even length, or its last row goes
    // unchecked.
    for (size_t i = 0; i + 1 < std::size (pairs); i += 2)
    {
        const Lane peak{pairs[i][0], pairs[i + 1][0]};
        const Lane meanSquare{pairs[i][1], pairs[i + 1][1]};
        Lane crest{};
        // Must hold before the comparison, since a false return leaves crest unwritten.
        ASSERT_TRUE (dyn::lanes::crestDb (peak, meanSquare, crest)) << i;
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE (sameBits (crest[k], dyn::crestDb (peak[k], meanSquare[k])))
                << pairs[i + (size_t) k][0] << ", " << pairs[i + (size_t) k][1];
    }

    // Preset to 7.0 so that a write by a call that returns false would show.
    Lane untouched{7.0, 7.0};
    EXPECT_FALSE (dyn::lanes::crestDb (Lane{1.0e-310, 1.0}, Lane{1.0, 1.0}, untouched)); // subnormal peak
    // 1e-160 is itself a normal double, but its square over a mean square of 1 is 1e-320, below
    // the smallest normal of about 2.2e-308. One such element is enough for the whole pair to be
    // handed back.
    EXPECT_FALSE (dyn::lanes::crestDb (Lane{1.0e-160, 1.0}, Lane{1.0, 1.0}, untouched)); // subnormal ratio
    EXPECT_EQ (untouched[0], 7.0);

    // Taken two at a time, so the last pair puts NaN beside -0.0: a fallback in one element must
    // not disturb the other.
    const double exponents[] = {0.0, 0.37, -1.3, 2.5, -2.5, 1.9999, 5000.0, -5000.0, kInf, -kInf, kNaN, -0.0};
    for (size_t i = 0; i + 1 < std::size (exponents); i += 2)
    {
        const Lane scale = dyn::lanes::boundedExp2 (Lane{exponents[i], exponents[i + 1]}, 4.0);
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE (sameBits (scale[k], dyn::boundedExp2 (exponents[i + (size_t) k], 4.0)))
                << exponents[i + (size_t) k];
    }
}
