#include "modules/delay/CurveBank.h"

#include <gtest/gtest.h>
#include <numbers>

#include <cmath>
#include <random>

namespace
{
constexpr double kK = 1099511627775.0 / 1099511627776.0;

/** Gain in dB of a small sine through the bank at amount 0, mix 1 (pure filtering). */
double bankGainDb (double frequency, double sampleRate)
{
    qbdelay_m2::aa::CurveBank bank;
    const int settle = 4096, measure = (int) sampleRate / 4;
    double in = 0.0, out = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const auto x = 0.01 * std::sin (2.0 * std::numbers::pi * frequency * n / sampleRate);
        qbdelay_m2::aa::CurveBank::Values v{x, x, x, x};
        bank.process (v, 0.0, 1.0);
        if (n >= settle)
        {
            in += x * x;
            out += v[2] * v[2];
        }
    }
    return 10.0 * std::log10 (out / in);
}

TEST (DelayCurveBank, IsFlatThroughTheAudioBandAndSteepBelowNyquist)
{
    for (const double f : {100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0})
    {
        SCOPED_TRACE (f);
        EXPECT_NEAR (bankGainDb (f, 48000.0), 0.0, 0.02);
    }
    // The quoted figures are about 69 and 106 dB; the measurement floor of a quarter second
    // of sine is far below both, so allow a few dB either way.
    EXPECT_NEAR (bankGainDb (22000.0, 48000.0), -69.0, 4.0);
    EXPECT_LT (bankGainDb (23000.0, 48000.0), -95.0);
}

TEST (DelayCurveBank, MixZeroReturnsTheInputScaledJustBelowUnity)
{
    qbdelay_m2::aa::CurveBank bank;
    for (int n = 0; n < 64; ++n)
    {
        qbdelay_m2::aa::CurveBank::Values v{0.3, -0.2, 0.9, std::sin (n * 0.1)};
        const auto in = v;
        bank.process (v, 1.5, 0.0);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ (v[i], in[i] * kK);
    }
}

TEST (DelayCurveBank, NeverAddsEnergy)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-4.0, 4.0);
    for (const bool twice : {false, true})
    {
        SCOPED_TRACE (twice ? "2x" : "4x");
        qbdelay_m2::aa::CurveBank bank;
        double in = 0.0, out = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            const auto x = dist (rng);
            qbdelay_m2::aa::CurveBank::Values v{x, -x, x, 0.5 * x};
            if (twice)
                bank.process2x (v, 1.5, 1.0);
            else
                bank.process (v, 1.5, 1.0);
            in += x * x;
            out += v[0] * v[0];
            ASSERT_TRUE (std::isfinite (v[0]) && std::isfinite (v[3]));
        }
        EXPECT_LT (out, in);
    }
}

TEST (DelayCurveBank, LimitsALoudSineNearOneOverTheAmount)
{
    qbdelay_m2::aa::CurveBank bank;
    double peak = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const auto x = 4.0 * std::sin (2.0 * std::numbers::pi * 500.0 * n / 48000.0);
        qbdelay_m2::aa::CurveBank::Values v{x, x, x, x};
        bank.process (v, 1.5, 1.0);
        if (n > 1000)
            peak = std::max (peak, std::abs (v[2]));
    }
    // Each oversampled sample is limited to 1/1.5; the band-limited result of the clipped
    // wave overshoots that by the Gibbs ringing of a square-like wave (under 20 %).
    EXPECT_GT (peak, 0.6);
    EXPECT_LT (peak, 0.667 * 1.2);
}
} // namespace
