// The denormal guard: below 1e-30 in magnitude becomes +0, everything else (NaN and infinities
// included) passes bit for bit, and the lane forms agree with the scalar one element by element.

#include "foundation/dsp/Denormals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Compares representations where == can't: 0.0 == -0.0 holds although the sign bits differ, and a
// NaN is unequal even to itself.
std::uint64_t bitsOf (double v)
{
    std::uint64_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

using qb::dsp::flushTiny;
using qb::dsp::lanemath::Lane;
using qb::dsp::lanemath::Wide;

TEST (Denormals, TinyValuesBecomeZeroAndTheRestPassBitForBitInEveryForm)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto denormal = std::numeric_limits<double>::denorm_min();
    struct Row
    {
        double in, out;
    };
    // The limit itself is kept: 9.99e-31 is flushed, 1e-30 is not.
    const Row rows[]{
        {0.0, 0.0},       {-0.0, 0.0},    {denormal, 0.0},  {-denormal, 0.0}, {9.99e-31, 0.0},
        {-9.99e-31, 0.0}, {1e-30, 1e-30}, {-1e-30, -1e-30}, {0.25, 0.25},     {-3.0, -3.0},
        {inf, inf},       {-inf, -inf},   {nan, nan},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.in);
        const auto scalar = flushTiny (row.in);
        EXPECT_EQ (bitsOf (scalar), bitsOf (row.out)) << "a flushed value is +0; others keep their bits";
        const Lane lane = flushTiny (Lane{row.in, -row.in});
        // Mixes a value that must pass (0.5) with one that must be flushed (1e-40), so each
        // element has to be decided on its own.
        const Wide wide = flushTiny (Wide{row.in, 0.5, -row.in, 1e-40});
        EXPECT_EQ (bitsOf (lane[0]), bitsOf (scalar));
        // Expected from the scalar call rather than from -row.out: for 9.99e-31 that would be
        // -0.0, while a flushed value is +0 whichever sign went in.
        EXPECT_EQ (bitsOf (lane[1]), bitsOf (flushTiny (-row.in)));
        EXPECT_EQ (bitsOf (wide[0]), bitsOf (scalar));
        EXPECT_EQ (bitsOf (wide[1]), bitsOf (0.5));
        EXPECT_EQ (bitsOf (wide[2]), bitsOf (flushTiny (-row.in)));
        EXPECT_EQ (bitsOf (wide[3]), bitsOf (0.0));
    }
}
} // namespace
