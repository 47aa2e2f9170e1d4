#include "foundation/dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Largest relative difference from the C library over `x` (absolute below 1e-300).
template<typename Fast, typename Reference>
double worstRelative (const std::vector<double>& x, Fast fast, Reference reference)
{
    std::vector<double> a (x.size()), b (x.size());
    fast (x.data(), a.data(), (int) x.size());
    reference (x.data(), b.data(), (int) x.size());
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double scale = std::max (std::abs (b[i]), 1.0e-300);
        worst = std::max (worst, std::abs (a[i] - b[i]) / scale);
    }
    return worst;
}

std::vector<double> arguments (double lo, double hi, int dense)
{
    std::vector<double> x;
    for (int i = 0; i <= dense; ++i)
        x.push_back (lo + (hi - lo) * i / dense);
    std::mt19937_64 rng (99);
    std::uniform_real_distribution<double> u (lo, hi);
    for (int i = 0; i < dense; ++i)
        x.push_back (u (rng));
    // Tiny magnitudes, where relative accuracy is hardest.
    for (double m = 1.0e-300; m < 1.0; m *= 7.3)
    {
        x.push_back (m);
        x.push_back (-m);
    }
    x.push_back (0.0);
    x.push_back (-0.0);
    return x;
}

TEST (VectorMath, tanhStaysWithinOneInATrillionOfTheLibraryOverTheModelsRange)
{
    // Shaped model inputs: the drive gain times inputs limited to 1e6, so anything; the curve is
    // flat beyond a few units.
    auto x = arguments (-40.0, 40.0, 200000);
    for (double big : {1.0e3, 1.0e6, 4.0e7, std::numeric_limits<double>::max()})
    {
        x.push_back (big);
        x.push_back (-big);
    }
    EXPECT_LT (worstRelative (x, qb::dsp::vectorTanh, qb::dsp::referenceTanh), 1.0e-12);
}

TEST (VectorMath, expm1StaysWithinOneInATrillionOfTheLibraryOverTheModelsRange)
{
    // The tape model asks for e^-u - 1 with u >= 0 up to very large steps.
    auto x = arguments (-60.0, 60.0, 200000);
    x.push_back (-1.0e6);
    x.push_back (-std::numeric_limits<double>::max());
    EXPECT_LT (worstRelative (x, qb::dsp::vectorExpm1, qb::dsp::referenceExpm1), 1.0e-12);
}

TEST (VectorMath, worksInPlaceAndKeepsNaN)
{
    std::vector<double> x{0.5, -2.0, std::numeric_limits<double>::quiet_NaN()};
    qb::dsp::vectorTanh (x.data(), x.data(), 3);
    EXPECT_NEAR (x[0], std::tanh (0.5), 1.0e-15);
    EXPECT_NEAR (x[1], std::tanh (-2.0), 1.0e-15);
    EXPECT_TRUE (std::isnan (x[2]));
}

} // namespace

TEST (VectorMath, inlineLog10StaysWithinRoundingOfTheLibraryAndFallsBackOutsideItsRange)
{
    // Ratios and levels as the dynamics detector feeds it, then the whole normal range.
    std::vector<double> x = arguments (1.0e-9, 10.0, 20000);
    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> exponent (-307.0, 308.0);
    for (int i = 0; i < 20000; ++i)
        x.push_back (std::pow (10.0, exponent (rng)));
    for (double near1 : {1.0, std::nextafter (1.0, 2.0), std::nextafter (1.0, 0.0), 1.4142135623730951,
                         1.4142135623730954, 0.7071067811865476})
        x.push_back (near1);

    double worst = 0.0;
    for (double v : x)
    {
        if (!(v > 0.0))
            continue;
        const double reference = std::log10 (v);
        const double scale = std::max (std::abs (reference), 1.0e-300);
        worst = std::max (worst, std::abs (qb::dsp::log10Inline (v) - reference) / scale);
    }
    // A few units in the last place: far below anything a dB figure can show.
    EXPECT_LT (worst, 2.0e-15);
    EXPECT_EQ (qb::dsp::log10Inline (1.0), 0.0);

    for (double special : {0.0, -0.0, -1.0, 1.0e-310, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE (special);
        const double a = qb::dsp::log10Inline (special), b = std::log10 (special);
        EXPECT_TRUE (a == b || (std::isnan (a) && std::isnan (b)));
    }
}
