/*
 * Checks the fast log2, exp2, exp and expNegativeSmall against the standard library. A seeded
 * random sweep bounds their error, then single calls pin the results at zero, infinity, NaN and
 * out-of-range input.
 */
#include "foundation/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

TEST (FastMath, AgreesWithTheLibraryOverTheRangesTheEnginesUse)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> exponent (-60.0, 60.0);
    for (int i = 0; i < 200000; ++i)
    {
        const double x = std::exp2 (exponent (rng)); // 1e-18 .. 1e18
        // Absolute error here, because log2 crosses zero at x = 1, where a ratio means nothing;
        // the exponentials below are compared as ratios.
        ASSERT_NEAR (qb::dsp::fast::log2 (x), std::log2 (x), 1e-7) << x;
        const double e = exponent (rng) * 0.5;
        ASSERT_NEAR (qb::dsp::fast::exp2 (e) / std::exp2 (e), 1.0, 2e-7) << e;
        ASSERT_NEAR (qb::dsp::fast::exp (-e / 100.0) / std::exp (-e / 100.0), 1.0, 2e-7) << e;
        const double small = std::abs (e) / 300.0; // 0 .. 0.1
        ASSERT_NEAR (qb::dsp::fast::expNegativeSmall (small), std::exp (-small), 2e-9) << small;
    }
}

TEST (FastMath, EdgesBehaveLikeTheLibrary)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (qb::dsp::fast::log2 (1.0), 0.0);
    EXPECT_EQ (qb::dsp::fast::log2 (inf), inf);
    EXPECT_EQ (qb::dsp::fast::log2 (0.0), -inf);
    EXPECT_TRUE (std::isnan (qb::dsp::fast::log2 (-1.0)));
    EXPECT_NEAR (qb::dsp::fast::log2 (1e-310), std::log2 (1e-310), 1e-9);       // subnormal: library path
    EXPECT_NEAR (qb::dsp::fast::expNegativeSmall (3.0), std::exp (-3.0), 1e-7); // outside the short range
    EXPECT_EQ (qb::dsp::fast::exp2 (0.0), 1.0);
    // 2^-2000 lies below the smallest subnormal double, 2^-1074, and 2^2000 above the largest
    // finite one, so the results must be exactly 0 and infinity.
    EXPECT_EQ (qb::dsp::fast::exp2 (-2000.0), 0.0);
    EXPECT_EQ (qb::dsp::fast::exp2 (2000.0), inf);
    EXPECT_TRUE (std::isnan (qb::dsp::fast::exp2 (std::nan (""))));
    EXPECT_EQ (qb::dsp::fast::exp (-inf), 0.0);
}
