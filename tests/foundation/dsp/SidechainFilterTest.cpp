/*
 * Tests a side-chain filter made of four second-order sections, two high-pass ones followed by two
 * low-pass ones. Its response is measured with sines and compared with the analogue formula and
 * with a digital reference computed here. The other tests cover how prepare and setCorners sort,
 * limit or ignore corners, how processSample deals with bad or huge samples, and that changing
 * corners, processing and resetting allocate nothing.
 */
#include "foundation/dsp/SidechainFilter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

using qb::dsp::SidechainFilter;

namespace
{
/** Reference: the magnitude in dB of two cookbook Butterworth high-pass sections followed by two
    low-pass ones, evaluated on the unit circle, with the corners limited as the filter does. */
double referenceDb (double rate, double hpHz, double lpHz, double f)
{
    // A corner of 30 kHz at 48 kHz, for example, becomes 0.49 · 48000 = 23520 Hz.
    const auto limit = [rate] (double c) { return c < 1.0 ? 1.0 : std::min (c, 0.49 * rate); };
    // Magnitude of one section at frequency f. The coefficients are not divided by 1 + alpha; that
    // factor stays in the denominator, which gives the same ratio.
    const auto section = [rate, f] (double corner, bool highPass)
    {
        const double w0 = 2.0 * M_PI * corner / rate;
        // The cookbook's sin(w0) / (2Q) with Q = 0.7071, the Butterworth value.
        const double alpha = std::sin (w0) / (2.0 * M_SQRT1_2);
        const double c = std::cos (w0);
        const double b0 = highPass ? (1 + c) / 2 : (1 - c) / 2;
        const double b1 = highPass ? -(1 + c) : (1 - c);
        // One sample of delay at frequency f, the z^-1 of the transfer function.
        const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * f / rate);
        const auto num = b0 + b1 * z1 + b0 * z1 * z1;
        const auto den = (1 + alpha) - 2 * c * z1 + (1 - alpha) * z1 * z1;
        return std::abs (num / den);
    };
    const double h = section (limit (hpHz), true) * section (limit (lpHz), false);
    // h holds one section of each kind, so squaring it accounts for the equal second ones. A
    // Butterworth section is 3.01 dB down at its corner, the pair 6.02 dB.
    return 20.0 * std::log10 (h * h);
}

/** Gain in dB of the filter for a sine, measured after the filter has settled. */
double measuredDb (double rate, double cornerA, double cornerB, double f)
{
    SidechainFilter filter;
    filter.prepare (rate);
    filter.setCorners (cornerA, cornerB);

    // Long enough for ten periods after half a second of settling.
    const int settle = static_cast<int> (rate / 2);
    // The measured part is ten periods but at least a tenth of a second: 24000 samples for 20 Hz
    // at 48 kHz, and 4800 instead of 480 for 1 kHz.
    const int n = settle + static_cast<int> (std::max (10.0 * rate / f, rate / 10));
    const auto in = qb::test::sine (f, rate, n, 0.5f);
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<float> (filter.processSample (in[i]));
    return qb::test::sineGainDb (in, out, f, rate, settle);
}

// With b0 = 1 and the rest 0 the output equals the input whatever the section has stored.
bool passesThrough (const SidechainFilter::Section& s)
{
    return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

// Exact equality is intended: equal corners go through the same arithmetic and must give the same
// bits.
bool sameCoefficients (const SidechainFilter::Section& a, const SidechainFilter::Section& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}
} // namespace

TEST (SidechainFilter, MagnitudeFollowsTwentyFourDbPerOctaveSlopesSixDbDownAtEachCorner)
{
    struct Row
    {
        const char* label;
        // For example, 250 Hz under a 500 Hz high-pass has x = 0.5 and x⁴ = 0.0625, and
        // 20·log10(0.0625 / 1.0625) = -24.61 dB.
        double rate, cornerA, cornerB, frequency, expectedDb, toleranceDb;
    };
    // Expected values are those of the analogue Linkwitz-Riley response, 20·log10(x⁴ / (1 + x⁴))
    // per side, x = f / fc (or fc / f); far below Nyquist the digital design is within 0.2 dB
    // of it (0.7 dB where noted). At the corners the cookbook design is exact: −6.02 dB.
    const Row rows[] = {
        {"high-pass corner, 20 Hz at 48 kHz", 48000, 20, 20000, 20, -6.02, 0.1},
        {"low-pass corner, 20 kHz at 48 kHz", 48000, 20, 20000, 20000, -6.02, 0.1},
        {"passband of the widest setting", 48000, 20, 20000, 1000, 0.0, 0.05},
        {"one octave below a 500 Hz high-pass", 48000, 500, 20000, 250, -24.61, 0.2},
        {"two octaves below a 500 Hz high-pass", 48000, 500, 20000, 125, -48.19, 0.3},
        // Above a low-pass corner the bilinear transform steepens the slope: 0.6 dB more at 4 kHz.
        {"one octave above a 2 kHz low-pass", 48000, 20, 2000, 4000, -24.61, 0.7},
        {"corners in reverse order: 200 Hz high-pass", 44100, 2000, 200, 200, -6.02, 0.1},
        {"corners in reverse order: 2 kHz low-pass", 44100, 2000, 200, 2000, -6.02, 0.1},
        {"1 kHz corner at 96 kHz", 96000, 1000, 40000, 1000, -6.02, 0.1},
    };
    // Each row is checked twice, against the analogue value and against the digital reference. The
    // reference takes its corners as high-pass then low-pass and does not sort them, so they are
    // ordered before the call.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const double measured = measuredDb (row.rate, row.cornerA, row.cornerB, row.frequency);
        EXPECT_NEAR (measured, row.expectedDb, row.toleranceDb);
        // The sine measurement agrees with the exact digital response (0.05 dB: measurement
        // over whole periods of a float signal).
        EXPECT_NEAR (measured,
                     referenceDb (row.rate, std::min (row.cornerA, row.cornerB),
                                  std::max (row.cornerA, row.cornerB), row.frequency),
                     0.05);
    }
}

TEST (SidechainFilter, CornersAreSortedAndLimitedToOneHertzAndFortyNinePercentOfTheRate)
{
    SidechainFilter filter;
    filter.prepare (48000.0);
    filter.setCorners (2000.0, 200.0);
    EXPECT_EQ (filter.highPassHz, 200.0);
    EXPECT_EQ (filter.lowPassHz, 2000.0);
    EXPECT_EQ (filter.getDesignedHighPassHz(), 200.0);
    EXPECT_EQ (filter.getDesignedLowPassHz(), 2000.0);

    SidechainFilter limited, direct;
    limited.prepare (48000.0);
    direct.prepare (48000.0);
    // Both corners lie outside the limits and must be designed as 1 Hz and 23520 Hz, the values
    // given to direct.
    limited.setCorners (0.5, 30000.0);
    direct.setCorners (1.0, 23520.0);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (sameCoefficients (limited.getSection (i), direct.getSection (i)));
    }
    // Each half consists of two equal sections, which makes its slope 24 dB per octave.
    EXPECT_TRUE (sameCoefficients (limited.getSection (0), limited.getSection (1)));
    EXPECT_TRUE (sameCoefficients (limited.getSection (2), limited.getSection (3)));
}

TEST (SidechainFilter, UnusableCornersOrRatesTurnTheirHalfIntoAPassThrough)
{
    {
        SCOPED_TRACE ("high-pass corner not a number at design");
        SidechainFilter filter;
        // Written to the field directly, since setCorners ignores a corner that is not finite.
        // prepare then designs from the fields, and only the high-pass half is affected.
        filter.highPassHz = std::nan ("");
        filter.prepare (48000.0);
        EXPECT_TRUE (passesThrough (filter.getSection (0)));
        EXPECT_TRUE (passesThrough (filter.getSection (1)));
        EXPECT_FALSE (passesThrough (filter.getSection (2)));
    }
    {
        SCOPED_TRACE ("no sample rate");
        SidechainFilter filter;
        filter.prepare (0.0);
        filter.setCorners (100.0, 1000.0);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (passesThrough (filter.getSection (i)));
        EXPECT_EQ (filter.processSample (0.25), 0.25);
    }
    {
        SCOPED_TRACE ("a corner that is not finite changes nothing");
        SidechainFilter filter;
        filter.prepare (48000.0);
        filter.setCorners (100.0, 1000.0);
        // A copy, so that later calls to setCorners cannot change what is compared.
        const auto before = filter.getSection (0);
        // Each pair also has a usable 50 Hz, yet the call must be ignored as a whole: neither
        // corner may change.
        for (auto [a, b] :
             {std::pair{std::numeric_limits<double>::infinity(), 50.0},
              std::pair{50.0, -std::numeric_limits<double>::infinity()}, std::pair{std::nan (""), 50.0}})
        {
            filter.setCorners (a, b);
            EXPECT_EQ (filter.highPassHz, 100.0);
            EXPECT_EQ (filter.lowPassHz, 1000.0);
            EXPECT_TRUE (sameCoefficients (filter.getSection (0), before));
        }
    }
}

TEST (SidechainFilter, BadSamplesActAsSilenceAndABrokenStateRestarts)
{
    SidechainFilter clean, dirty;
    for (auto* f : {&clean, &dirty})
    {
        f->prepare (48000.0);
        f->setCorners (100.0, 5000.0);
    }
    const auto noise = qb::test::noise (256, 7);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        const bool bad = i % 17 == 3;
        const double a = clean.processSample (bad ? 0.0 : noise[i]);
        // Samples 3, 20, 37 and so on are bad, NaN at odd positions and infinity at even ones. The
        // clean filter gets 0 there, and the outputs must match exactly, so no trace of a bad
        // sample may stay in the state.
        const double b = dirty.processSample (bad ? (i % 2 ? std::nan ("") : HUGE_VAL) : noise[i]);
        ASSERT_EQ (a, b) << "sample " << i;
    }

    // An input large enough to overflow the state: afterwards the output is finite again.
    SidechainFilter blown;
    blown.prepare (48000.0);
    blown.setCorners (100.0, 5000.0);
    for (int i = 0; i < 4; ++i)
        blown.processSample (i % 2 ? std::numeric_limits<double>::max()
                                   : -std::numeric_limits<double>::max());
    std::vector<double> after;
    for (int i = 0; i < 64; ++i)
        after.push_back (blown.processSample (0.0));
    // The first five outputs after the overload are left unchecked; from then on the state must
    // have recovered.
    for (size_t i = 5; i < after.size(); ++i)
        EXPECT_TRUE (std::isfinite (after[i])) << "sample " << i;
}

TEST (SidechainFilter, ProcessingAndUnchangedCornersAllocateNothing)
{
    SidechainFilter filter;
    filter.prepare (48000.0);
    const auto in = qb::test::noise (512, 3);
    double sum = 0.0;
    qb::test::AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        // The corners change in blocks 0 and 4 and repeat in the others, so the count covers new
        // designs as well as unchanged calls.
        filter.setCorners (block < 4 ? 80.0 : 120.0, 8000.0);
        for (float x : in)
            sum += filter.processSample (x);
    }
    filter.reset();
    EXPECT_EQ (counter.count(), 0u);
    // One NaN or infinite output would carry through the sum to this check.
    EXPECT_TRUE (std::isfinite (sum));
}
