/*
 * Checks the filter design as plain mathematics, without running audio. The local design helper
 * turns a few band values into coefficients, and magDb evaluates their response at a single
 * frequency. Expected values come from worked coefficients, closed formulas or properties such as
 * unity at DC, so a change in the design shows up either as a shifted number or as a broken
 * property.
 */
#include "modules/eq/FilterDesign.h"
#include "tests/modules/eq/EqTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qb::BandCoeffs;

constexpr double kFs = 48000.0;

// Goes to minus infinity where the response is zero, so the notch test looks at the linear
// magnitude instead.
double magDb (const BandCoeffs& c, double f, double fs = kFs)
{
    return 20.0 * std::log10 (std::abs (qb::bandResponse (c, f, fs)));
}

// The shape isn't among the arguments of band, so it is set afterwards. The defaults describe a 12
// dB/oct band with the middle shape and unscaled gain.
BandCoeffs design (int type, double freq, double gain, double q = 0.7071, double slope = 12.0,
                   double shape = 0.5, double scale = 1.0, double fs = kFs)
{
    auto b = qb::eqtest::band (type, freq, gain, q, qb::Placement::Stereo, slope);
    b.shape = shape;
    BandCoeffs c;
    qb::designBand (b, fs, scale, c);
    return c;
}
} // namespace

TEST (EqFilterDesign, MatchesTheWorkedCoefficientsAt48k)
{
    struct Row
    {
        const char* label;
        BandCoeffs coeffs;
        double b0, b1, b2, a1, a2;
    };
    // The bell's a2 can be checked by hand: with w0 = 2π · 1000 / 48000 = 0.1309 and A = 10^(6/40)
    // = 1.4125, e^(−w0 / (A · Q)) = 0.911494.
    const Row rows[] = {
        {"bell 1 kHz +6 dB Q 1", design (qb::Bell, 1000, 6, 1.0), 1.046077, -1.899220, 0.869485, -1.895153,
         0.911494},
        {"matched low shelf 100 Hz +6 dB", design (qb::LowShelf, 100, 6), 1.003218, -1.984365, 0.981387,
         -1.984424, 0.984545},
        {"matched high shelf 5 kHz -9 dB", design (qb::HighShelf, 5000, -9), 0.451667, -0.409220, 0.135368,
         -1.311763, 0.489578},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.label);
        ASSERT_EQ (r.coeffs.count, 1);
        const auto& s = r.coeffs.sections[0];
        // Half a unit in the sixth decimal, the precision to which the table is written.
        EXPECT_NEAR (s.b0, r.b0, 5.0e-7);
        EXPECT_NEAR (s.b1, r.b1, 5.0e-7);
        EXPECT_NEAR (s.b2, r.b2, 5.0e-7);
        EXPECT_NEAR (s.a1, r.a1, 5.0e-7);
        EXPECT_NEAR (s.a2, r.a2, 5.0e-7);
    }
}

TEST (EqFilterDesign, BellSlopesMapToSectionCounts)
{
    struct Row
    {
        double slope;
        int sections;
    };
    // The limits lie half-way between the slopes 12, 24, 36, 48, 72 and 96, which stand for 1, 2,
    // 3, 4, 6 and 8 sections. 48 and 72 meet at 60, so 59.99 still gives 4 and 60 gives 6. Beyond
    // 96 the count stays at 8.
    const Row rows[] = {{12, 1},    {17.9, 1}, {18, 2},   {29.99, 2}, {30, 3}, {42, 4},
                        {59.99, 4}, {60, 6},   {83.9, 6}, {84, 8},    {96, 8}, {200, 8}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.slope);
        EXPECT_EQ (qb::bellOrderForSlope (r.slope), r.sections);
        EXPECT_EQ (design (qb::Bell, 1000, 6, 1, r.slope).count, r.sections);
    }
    // At 0 dB a single matched section stays (flat); a cascade designs nothing.
    const auto flat = design (qb::Bell, 1000, 0, 1, 12);
    ASSERT_EQ (flat.count, 1);
    for (double f : {20.0, 1000.0, 15000.0})
        EXPECT_NEAR (magDb (flat, f), 0.0, 1.0e-9);
    EXPECT_EQ (design (qb::Bell, 1000, 0, 1, 24).count, 0);
}

TEST (EqFilterDesign, BellsOfEveryOrderReachTheirGainAtTheCentreAndUnityAtDc)
{
    // These slopes give each possible section count once: 1, 2, 3, 4, 6 and 8. The gain has to be
    // shared out so that the whole cascade, not each section, reaches it.
    for (double slope : {12.0, 24.0, 36.0, 48.0, 72.0, 96.0})
        for (double gain : {-18.0, -6.0, 3.0, 12.0})
            for (double q : {0.3, 1.0, 6.0})
            {
                SCOPED_TRACE (testing::Message() << "slope " << slope << " gain " << gain << " q " << q);
                const auto c = design (qb::Bell, 1000, gain, q, slope);
                EXPECT_NEAR (magDb (c, 1000), gain, 1.0e-6);
                EXPECT_NEAR (magDb (c, 0.0), 0.0, 1.0e-6);
            }
    // Higher orders give steeper skirts at the same Q: further from the centre, less gain remains.
    EXPECT_LT (magDb (design (qb::Bell, 1000, 12, 1, 96), 250),
               magDb (design (qb::Bell, 1000, 12, 1, 24), 250));
}

TEST (EqFilterDesign, ButterworthPassesAreThreeDbDownAtTheirCorner)
{
    for (int type : {(int) qb::HighPass, (int) qb::LowPass})
        for (double slope : {12.0, 18.0, 24.0, 36.0, 48.0, 60.0, 72.0, 96.0})
            for (double fs : {44100.0, 48000.0, 96000.0})
            {
                SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope << " fs " << fs);
                // Q is 1/√2 in full precision because it scales the most resonant pair; at exactly
                // this value the cascade is a plain Butterworth.
                const auto c = design (type, 1000, 0, 0.7071067811865476, slope, 0.5, 1.0, fs);
                // 20 · log10(1/√2) = −3.0103 dB, whatever the order.
                EXPECT_NEAR (magDb (c, 1000, fs), -3.0103, 1.0e-3);
                // The order is the slope divided by 6. Each pair of poles takes one section and an
                // odd order one more: 60 dB/oct is order 10 with 5 sections, 18 dB/oct is order 3
                // with 1 + 1 = 2.
                EXPECT_EQ (c.count,
                           (int) std::lround (slope / 6.0) / 2 + ((int) std::lround (slope / 6.0) % 2));
            }
    // Slope 15 rounds to order 3: a first-order section and one pair.
    EXPECT_EQ (design (qb::HighPass, 1000, 0, 0.7071, 15).count, 2);
}

TEST (EqFilterDesign, TheMostResonantPairTakesTheUserQ)
{
    // 12 dB/oct: one cookbook section with exactly the user's Q.
    const auto hp = design (qb::HighPass, 1000, 0, 2.0, 12);
    ASSERT_EQ (hp.count, 1);
    // At 1 kHz and Q 2, α = 0.1305 / 4 = 0.0326, so a2 is about 0.9368.
    const double w0 = 2.0 * M_PI * 1000.0 / kFs;
    const double alpha = std::sin (w0) / (2.0 * 2.0);
    EXPECT_NEAR (hp.sections[0].a2, (1.0 - alpha) / (1.0 + alpha), 1.0e-12);

    // 18 dB/oct: first-order section first, then a pair whose Butterworth Q 1.0 is scaled by Q / 0.7071.
    const auto hp3 = design (qb::HighPass, 1000, 0, 2.0, 18);
    ASSERT_EQ (hp3.count, 2);
    // With both second-order coefficients at zero the section is first order, and it has to come
    // before the pair.
    EXPECT_EQ (hp3.sections[0].b2, 0.0);
    EXPECT_EQ (hp3.sections[0].a2, 0.0);
    // Gives 2.828, hence α = 0.0231 and an a2 of about 0.9549.
    const double q3 = 1.0 * 2.0 / 0.7071067811865476;
    const double alpha3 = std::sin (w0) / (2.0 * q3);
    EXPECT_NEAR (hp3.sections[1].a2, (1.0 - alpha3) / (1.0 + alpha3), 1.0e-12);
}

TEST (EqFilterDesign, BandPassIsUnityAtItsCentre)
{
    for (double q : {0.1, 0.7, 2.0, 12.0})
        for (double slope : {12.0, 36.0, 96.0})
        {
            SCOPED_TRACE (testing::Message() << "q " << q << " slope " << slope);
            const auto c = design (qb::BandPass, 2000, 0, q, slope);
            // A cascade multiplies the responses of its sections, so unity here has to hold for
            // the product at each slope.
            EXPECT_NEAR (std::abs (qb::bandResponse (c, 2000, kFs)), 1.0, 1.0e-9);
        }
}

TEST (EqFilterDesign, InputsAreClampedBeforeDesigning)
{
    // Exact comparison on purpose: a clamped input must lead to the very same calculation as the
    // limit itself. The counts are compared first, so only sections in use are read.
    const auto same = [] (const BandCoeffs& a, const BandCoeffs& b)
    {
        if (a.count != b.count)
            return false;
        for (int i = 0; i < a.count; ++i)
        {
            const auto &x = a.sections[(size_t) i], &y = b.sections[(size_t) i];
            if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2)
                return false;
        }
        return true;
    };
    // The upper frequency limit follows the sample rate: 22800 Hz is 0.475 × 48000.
    EXPECT_TRUE (same (design (qb::Bell, 25000, 6), design (qb::Bell, 22800, 6)));
    EXPECT_TRUE (same (design (qb::Bell, 5, 6), design (qb::Bell, 10, 6)));
    EXPECT_TRUE (same (design (qb::Bell, 1000, 40), design (qb::Bell, 1000, 30)));
    EXPECT_TRUE (same (design (qb::Bell, 1000, 6, 100), design (qb::Bell, 1000, 6, 40)));
    EXPECT_TRUE (same (design (qb::HighPass, 1000, 0, 0.7, 200), design (qb::HighPass, 1000, 0, 0.7, 96)));
    // The scale applies after the gain has been limited to 30 dB: 25 × 2 = 50 dB is allowed. The
    // scale itself stops at 2, so 5 also gives 50 and not 125 dB.
    EXPECT_NEAR (magDb (design (qb::Bell, 1000, 25, 1, 12, 0.5, 2.0), 1000), 50.0, 1.0e-6);
    EXPECT_NEAR (magDb (design (qb::Bell, 1000, 25, 1, 12, 0.5, 5.0), 1000), 50.0, 1.0e-6);
    // Type numbers outside the known range design no section at all.
    EXPECT_EQ (design (9, 1000, 6).count, 0);
    EXPECT_EQ (design (-1, 1000, 6).count, 0);
}

TEST (EqFilterDesign, MatchedShelvesFollowTheAnaloguePrototype)
{
    const auto hs = design (qb::HighShelf, 100, 6);
    EXPECT_NEAR (magDb (hs, 0.0), 0.0, 1.0e-9);
    EXPECT_NEAR (magDb (hs, kFs / 2), 6.0, 0.01);
    // At its corner frequency the shelf has half of its gain in dB.
    EXPECT_NEAR (magDb (hs, 100), 3.0, 0.05);

    const auto ls = design (qb::LowShelf, 100, 6);
    EXPECT_NEAR (magDb (ls, 0.0), 6.0, 1.0e-9);
    EXPECT_NEAR (magDb (ls, kFs / 2), 0.0, 0.01);

    // So close to Nyquist the analogue shelf hasn't reached its plateau. With A² = 10^(9/20) =
    // 2.818 and r = 24000 / 10000 = 2.4, A² · (1 + A² · r⁴) / (A² + r⁴) is about 7.40, or 8.69 dB.
    EXPECT_NEAR (magDb (design (qb::HighShelf, 10000, 9), kFs / 2), 8.69, 0.02);
}

TEST (EqFilterDesign, OnlyTheExactMiddleShapeUsesTheMatchedShelf)
{
    // The cookbook (bilinear) shelf is exactly unity at Nyquist; the matched one keeps the prototype's
    // small remaining slope there.
    const auto matched = design (qb::LowShelf, 5000, 6, 0.7071, 12, 0.5);
    // A distance of 2e-6 from the middle is already enough to choose the other form.
    const auto cookbook = design (qb::LowShelf, 5000, 6, 0.7071, 12, 0.5 + 2.0e-6);
    EXPECT_NEAR (magDb (cookbook, kFs / 2), 0.0, 1.0e-9);
    EXPECT_GT (std::abs (magDb (matched, kFs / 2)), 1.0e-4);
    EXPECT_NEAR (magDb (cookbook, 0.0), 6.0, 1.0e-9);

    // At 0 dB both forms are the identity.
    for (double shape : {0.5, 0.2, 0.9})
    {
        const auto flat = design (qb::HighShelf, 1000, 0, 0.7071, 12, shape);
        ASSERT_EQ (flat.count, 1);
        // The section isn't dropped at 0 dB. Its numerator equals its denominator, so the poles
        // cancel and the signal passes unchanged.
        EXPECT_NEAR (flat.sections[0].b0, 1.0, 1.0e-12);
        EXPECT_NEAR (flat.sections[0].b1, flat.sections[0].a1, 1.0e-12);
        EXPECT_NEAR (flat.sections[0].b2, flat.sections[0].a2, 1.0e-12);
    }
}

TEST (EqFilterDesign, TiltHingesAtItsFrequency)
{
    for (double shape : {0.5, 0.1, 0.9})
    {
        SCOPED_TRACE (shape);
        const auto c = design (qb::TiltShelf, 1000, 12, 0.7071, 12, shape);
        ASSERT_EQ (c.count, 2);
        // The gain of 12 dB is the whole difference between the two ends: half of it is taken away
        // below the hinge and half added above, with 0 dB at the hinge.
        EXPECT_NEAR (magDb (c, 10), -6.0, 0.1);
        EXPECT_NEAR (magDb (c, 20000), 6.0, 0.35);
        EXPECT_NEAR (magDb (c, 1000), 0.0, 0.05);
    }
}

TEST (EqFilterDesign, NotchRemovesItsCentreAndIgnoresGain)
{
    // The 12 dB are passed only to show that they have no effect; with them applied, 100 Hz would
    // not stay at 0 dB.
    const auto c = design (qb::Notch, 3000, 12, 2.0);
    ASSERT_EQ (c.count, 1);
    EXPECT_LT (std::abs (qb::bandResponse (c, 3000, kFs)), 1.0e-9);
    EXPECT_NEAR (magDb (c, 100), 0.0, 0.01);
}
