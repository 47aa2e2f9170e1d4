// The four-wide checks pass 256-bit vectors to inlined templates built without AVX; their ABI
// never crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "foundation/dsp/LaneMath.h"
#include "modules/delay/CurveBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
namespace lm = qb::dsp::lanemath;
using Lane = lm::Lane;
using Wide = double __attribute__ ((vector_size (32)));

double ulpsApart (double value, double reference)
{
    if (value == reference)
        return 0.0;
    const auto ulp =
        std::abs (std::nextafter (reference, std::numeric_limits<double>::infinity()) - reference);
    return std::abs (value - reference) / ulp;
}

/** Random doubles spread over many binades (mantissa uniform, exponent uniform in range). */
struct Spread
{
    std::mt19937_64 rng{20261216};
    double next (int lowExponent, int highExponent)
    {
        const auto mantissa = std::uniform_real_distribution<double> (0.5, 1.0) (rng);
        const auto exponent = std::uniform_int_distribution<int> (lowExponent, highExponent) (rng);
        return std::ldexp (mantissa, exponent);
    }
};

// The fast functions replace library calls inside the drive and curve stages; each is held to a
// few units in the last place of the library result over the arguments those stages pass.
TEST (DelayLaneMath, StaysWithinAFewUnitsInTheLastPlaceOfTheLibraryFunctions)
{
    Spread spread;
    double worstTanh = 0.0, worstExpm1 = 0.0, worstExp = 0.0, worstLog1p = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto t = spread.next (-40, 5); // up to 32
        const auto signedT = i % 2 == 0 ? t : -t;
        const auto tanhLane = lm::tanh (Lane{signedT, -signedT});
        worstTanh = std::max (worstTanh, ulpsApart (tanhLane[0], std::tanh (signedT)));
        EXPECT_EQ (tanhLane[1], -tanhLane[0]);

        const auto y = -std::min (t, 59.0);
        worstExpm1 = std::max (worstExpm1, ulpsApart (lm::expm1NonPositive (Lane{y, y})[0], std::expm1 (y)));
        worstExp = std::max (worstExp, ulpsApart (lm::expNonPositive (Lane{y, y})[0], std::exp (y)));

        const auto e = std::min (spread.next (-60, 0), 1.0);
        worstLog1p = std::max (worstLog1p, ulpsApart (lm::log1pUnit (Lane{e, e})[0], std::log1p (e)));
    }
    EXPECT_LE (worstTanh, 4.0);
    EXPECT_LE (worstExpm1, 2.0);
    EXPECT_LE (worstExp, 2.0);
    EXPECT_LE (worstLog1p, 2.0);
}

TEST (DelayLaneMath, HandlesZeroSaturationAndNonFiniteArguments)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const auto zeros = lm::tanh (Lane{0.0, -0.0});
    EXPECT_EQ (zeros[0], 0.0);
    EXPECT_FALSE (std::signbit (zeros[0]));
    EXPECT_EQ (zeros[1], 0.0);

    const auto saturated = lm::tanh (Lane{22.0, -1e300});
    EXPECT_EQ (saturated[0], 1.0);
    EXPECT_EQ (saturated[1], -1.0);

    const auto nonFinite = lm::tanh (Lane{std::nan (""), -inf});
    EXPECT_TRUE (std::isnan (nonFinite[0]));
    EXPECT_EQ (nonFinite[1], -1.0);

    EXPECT_EQ (lm::expm1NonPositive (Lane{-inf, 0.0})[0], -1.0);
    EXPECT_EQ (lm::expm1NonPositive (Lane{-inf, 0.0})[1], 0.0);
    EXPECT_EQ (lm::expNonPositive (Lane{0.0, 0.0})[0], 1.0);
    EXPECT_EQ (lm::log1pUnit (Lane{0.0, 1.0})[0], 0.0);
    EXPECT_EQ (lm::log1pUnit (Lane{0.0, 1.0})[1], std::log1p (1.0));
}

TEST (DelayLaneMath, FourWideVectorsGiveTheSameBitsAsTwoLanes)
{
    Spread spread;
    for (int i = 0; i < 10000; ++i)
    {
        const Wide x{spread.next (-30, 4), -spread.next (-30, 4), spread.next (-30, 4), -spread.next (-3, 1)};
        const auto wide = lm::tanh (x);
        const auto low = lm::tanh (Lane{x[0], x[1]});
        const auto high = lm::tanh (Lane{x[2], x[3]});
        EXPECT_EQ (wide[0], low[0]);
        EXPECT_EQ (wide[1], low[1]);
        EXPECT_EQ (wide[2], high[0]);
        EXPECT_EQ (wide[3], high[1]);
    }
}

//==============================================================================
/** The curve bank written out one signal at a time with the library tanh: the reference the
    vectorised bank (two or four signals per operation, two-lane tanh) is compared with. Both run
    with denormals off, as the Delay's block runs them. */
class ReferenceBank
{
public:
    double process (double value, double amount, double mix, bool twice)
    {
        const auto wetScale = std::sqrt (mix) * kK;
        const auto input = value;
        double processed;
        if (twice)
        {
            processed = inner (wetScale * input, amount);
        }
        else
        {
            const auto path = wetScale * input;
            const auto upEven = chain (path, outerUpTable(), outerUp, 0, 4);
            const auto upOdd = chain (path, outerUpTable(), outerUp, 4, 7);
            const auto first = chain (inner (upEven, amount), outerDownTable(), outerDown, 0, 3);
            const auto second = chain (inner (upOdd, amount), outerDownTable(), outerDown, 3, 6);
            processed = kH * (first + outerPrevious);
            outerPrevious = second;
        }
        return (1.0 - mix) * kK * input + wetScale * processed;
    }

private:
    using Pair = qbdelay_m2::aa::packed::Pair;
    static constexpr double kK = 1099511627775.0 / 1099511627776.0;
    static constexpr double kH = 1099511627775.0 / 2199023255552.0;

    static const Pair* outerUpTable() { return qbdelay_m2::aa::packed::outerUp.data(); }
    static const Pair* outerDownTable() { return qbdelay_m2::aa::packed::outerDown.data(); }

    static double first (double x, const Pair& row, double& z)
    {
        const auto zi = z;
        z = row.c * x - row.s * zi;
        return row.s * x + row.c * zi;
    }

    static double second (double x, const Pair& outer, const Pair& innerRow, double& zo, double& zi)
    {
        const auto o = zo;
        const auto n = zi;
        const auto f = outer.c * x - outer.s * o;
        zi = innerRow.c * f - innerRow.s * n;
        zo = innerRow.c * n + innerRow.s * f;
        return outer.c * o + outer.s * x;
    }

    static double chain (double x, const Pair* table, double* memories, int from, int to)
    {
        for (int row = from; row < to; ++row)
            x = first (x, table[row], memories[row]);
        return x;
    }

    static double curve (double x, double amount)
    {
        if (!(amount > 0.0))
            return x;
        const auto q = std::abs (std::tanh (amount * x) / amount);
        if (!(q < std::abs (x)))
            return x;
        return x < 0.0 ? -q : q;
    }

    double inner (double x, double amount)
    {
        namespace p = qbdelay_m2::aa::packed;
        const auto even = curve (chain (x, p::innerUp.data(), innerUp, 0, 4), amount);
        const auto odd = curve (chain (x, p::innerUp.data(), innerUp, 4, 7), amount);
        const auto a = chain (even, p::innerDown.data(), innerDown, 0, 4);
        const auto b = chain (odd, p::innerDown.data(), innerDown, 4, 8);
        const auto h = kH * (a + innerPrevious);
        innerPrevious = b;

        auto ga = first (h, p::guardA[0], guardA[0]);
        for (int outer = 3; outer <= 7; outer += 2)
            ga = second (ga, p::guardA[(size_t) outer], p::guardA[(size_t) outer - 1], guardA[outer],
                         guardA[outer - 1]);
        auto gb = h;
        for (int outer = 1; outer <= 5; outer += 2)
            gb = second (gb, p::guardB[(size_t) outer], p::guardB[(size_t) outer - 1], guardB[outer],
                         guardB[outer - 1]);
        return kH * (ga + gb);
    }

    double outerUp[7]{}, outerDown[6]{}, innerUp[7]{}, innerDown[8]{}, guardA[8]{}, guardB[6]{};
    double outerPrevious = 0.0, innerPrevious = 0.0;
};

// Every section is contractive, so a tanh a few units in the last place away from the library's
// cannot build up: the bank stays within 1e-14 of the reference for signals up to 4 in
// magnitude (outputs of order 1). Loud, quiet and silent stretches exercise the curve, the
// linear region and the decay into silence (flushed by the processor's denormal mode).
TEST (DelayLaneMath, CurveBankFollowsTheOneSignalReferenceOnRandomInput)
{
    const juce::ScopedNoDenormals noDenormals;
    struct Row
    {
        bool twice;
        double amount, mix;
    };
    for (const auto& row :
         {Row{false, 0.62, 1.0}, Row{false, 1.5, 0.4}, Row{true, 0.75, 1.0}, Row{false, 0.0, 0.7}})
    {
        SCOPED_TRACE (::testing::Message() << "twice " << row.twice << " amount " << row.amount);
        qbdelay_m2::aa::CurveBank bank;
        ReferenceBank reference[4];
        std::mt19937 rng (17);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        double worst = 0.0;
        for (int n = 0; n < 20000; ++n)
        {
            const auto scale = (n / 2000) % 3 == 0 ? 4.0 : ((n / 2000) % 3 == 1 ? 1e-3 : 0.0);
            qbdelay_m2::aa::CurveBank::Values values{};
            for (auto& v : values)
                v = scale * uniform (rng);
            const auto in = values;
            if (row.twice)
                bank.process2x (values, row.amount, row.mix);
            else
                bank.process (values, row.amount, row.mix);
            for (size_t i = 0; i < 4; ++i)
                worst = std::max (worst, std::abs (values[i] - reference[i].process (in[i], row.amount,
                                                                                     row.mix, row.twice)));
        }
        EXPECT_LE (worst, 1e-14);
    }
}

// The drive's smoothed tanh divides a difference of ln cosh values by the difference of their
// arguments (down to 1e-5), so what matters is the absolute error of ln cosh: held to 1e-15.
TEST (DelayLaneMath, LnCoshFromTheLaneFunctionsMatchesTheLibraryFormula)
{
    constexpr double ln2 = 0.69314718055994530942;
    Spread spread;
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto m = spread.next (-30, 6);
        const auto reference = m + std::log1p (std::exp (-2.0 * m)) - ln2;
        const auto fast = m + lm::log1pUnit (lm::expNonPositive (Lane{-2.0 * m, -2.0 * m}))[0] - ln2;
        worst = std::max (worst, std::abs (fast - reference));
    }
    EXPECT_LE (worst, 1e-15);
}
} // namespace
