#include "modules/delay/DriveStage.h"

#include <gtest/gtest.h>
#include <numbers>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using qbdelay_m2::DriveStage;

TEST (DelayDriveHalfband, DesignsTheExpectedNumberOfCoefficientsPerRate)
{
    struct Row
    {
        double sampleRate;
        int first, second;
    };
    const Row rows[] = {{44100.0, 8, 4}, {48000.0, 7, 3}, {96000.0, 3, 2}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.sampleRate);
        auto stage = std::make_unique<DriveStage>();
        stage->prepare (row.sampleRate);
        EXPECT_EQ (stage->firstStage().count, row.first);
        EXPECT_EQ (stage->secondStage().count, row.second);
        for (int i = 0; i < stage->firstStage().count; ++i)
        {
            EXPECT_GT (stage->firstStage().coefficients[i], 0.0);
            EXPECT_LT (stage->firstStage().coefficients[i], 1.0);
        }
    }
}

/** Amplitude of frequency f in a signal at rate sr, by correlation. */
double amplitudeAt (const std::vector<double>& signal, double f, double sr, size_t skip)
{
    double re = 0.0, im = 0.0;
    for (size_t n = skip; n < signal.size(); ++n)
    {
        re += signal[n] * std::cos (2.0 * std::numbers::pi * f * (double) n / sr);
        im += signal[n] * std::sin (2.0 * std::numbers::pi * f * (double) n / sr);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (signal.size() - skip);
}

TEST (DelayDriveHalfband, UpAndDownSamplingPassesTheBandAndRejectsImages)
{
    // A sine up-sampled and down-sampled again keeps its level in the pass band; the image that
    // up-sampling leaves at sr - f is suppressed by the 100 dB stopband (measured to 80 dB).
    DriveStage::Halfband design;
    DriveStage::designHalfband (0.5 - std::min (0.4535, 20000.0 / 48000.0), design);
    for (const double f : {1000.0, 10000.0, 19000.0})
    {
        SCOPED_TRACE (f);
        DriveStage::HalfbandState up, down;
        std::vector<double> in, out, twice;
        for (int n = 0; n < 48000; ++n)
        {
            const auto x = std::sin (2.0 * std::numbers::pi * f * n / 48000.0);
            double e, o;
            DriveStage::upsample (design, up, x, e, o);
            in.push_back (x);
            out.push_back (DriveStage::downsample (design, down, e, o));
            twice.push_back (e);
            twice.push_back (o);
        }
        EXPECT_NEAR (
            20.0 * std::log10 (amplitudeAt (out, f, 48000.0, 2000) / amplitudeAt (in, f, 48000.0, 2000)), 0.0,
            0.01);
        const auto wanted = amplitudeAt (twice, f, 96000.0, 4000);
        const auto image = amplitudeAt (twice, 48000.0 - f, 96000.0, 4000);
        EXPECT_LT (20.0 * std::log10 (image / wanted), -80.0);
    }
}

TEST (DelayDriveSchedule, MatchesTheReferencePointsAt48k)
{
    const auto schedule = DriveStage::computeSchedule (48000.0);
    struct Row
    {
        int index;
        double preGain, warmMakeup, gritMakeup, bias;
    };
    const Row rows[] = {
        {0, 1.0, 1.016, 1.015, 0.0}, {16, 5.623, 0.2846, 0.3053, 0.2}, {32, 31.62, 0.2333, 0.2988, 0.4}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.index);
        const auto& p = schedule[(size_t) row.index];
        EXPECT_NEAR (p.preGain, row.preGain, 1e-3 * row.preGain);
        EXPECT_NEAR (p.warmMakeup, row.warmMakeup, 1e-3);
        EXPECT_NEAR (p.gritMakeup, row.gritMakeup, 1e-3);
        EXPECT_NEAR (p.bias, row.bias, 1e-12);
        EXPECT_NEAR (p.tanhBias, std::tanh (row.bias), 1e-12);
    }
}

TEST (DelayDriveSchedule, CachesEightRatesAndEvictsTheOldest)
{
    auto stage = std::make_unique<DriveStage>();
    // Rates no other test uses, so the cache starts without them.
    const double rates[] = {11001.0, 11002.0, 11003.0, 11004.0, 11005.0, 11006.0, 11007.0, 11008.0, 11009.0};
    const auto before = DriveStage::scheduleSimulations();
    for (const auto rate : rates)
        stage->prepare (rate);
    EXPECT_EQ (DriveStage::scheduleSimulations(), before + 9);
    stage->prepare (rates[8]); // cached
    EXPECT_EQ (DriveStage::scheduleSimulations(), before + 9);
    stage->prepare (rates[0]); // evicted by the ninth
    EXPECT_EQ (DriveStage::scheduleSimulations(), before + 10);
}

class DelayDriveFrames : public ::testing::Test
{
protected:
    std::unique_ptr<DriveStage> stage = std::make_unique<DriveStage>();
    qb::dsp::LinearRamp on;
    std::uint64_t frame = 0;

    void SetUp() override
    {
        stage->prepare (48000.0);
        on.set (1.0, 1, true);
    }

    DriveStage::Pair run (double l, double r, double drive, double grit, int mode, double levelGain = 1.0)
    {
        return stage->process (l, r, drive, grit, levelGain, on, mode, ++frame);
    }
};

TEST_F (DelayDriveFrames, DriveZeroPassesTheInputBitExact)
{
    for (int n = 0; n < 1000; ++n)
    {
        const auto x = std::sin (0.01 * n) * 0.7, y = std::cos (0.013 * n);
        const auto out = run (x, y, 0.0, 0.0, 5);
        ASSERT_EQ (out.left, x);
        ASSERT_EQ (out.right, y);
    }
}

TEST_F (DelayDriveFrames, FullWarmDriveOfAQuarterScaleSineComesOutTwoDecibelsLouder)
{
    // The level gain is what the follower gives for a -12 dB sine: unity.
    double in = 0.0, out = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const auto x = 0.251188643150958 * std::sin (2.0 * std::numbers::pi * 1000.0 * n / 48000.0);
        const auto y = run (x, x, 1.0, 0.0, 5).left;
        if (n >= 24000)
        {
            in += x * x;
            out += y * y;
        }
    }
    EXPECT_NEAR (10.0 * std::log10 (out / in), 2.0, 0.1);
}

TEST_F (DelayDriveFrames, SmallDriveFadesAgainstTheLatencyMatchedCleanInput)
{
    // At drive 0.1 the driven signal is mixed with the clean reference by s = 0.352. A tiny
    // signal is all but linear through tanh, so the result is the clean reference scaled by
    // (1 - s) + s x the small-signal makeup gain.
    auto reference = std::make_unique<DriveStage>();
    reference->prepare (48000.0);
    qb::dsp::LinearRamp refOn;
    refOn.set (1.0, 1, true);
    const auto& p0 = stage->schedule()[3];
    const auto& p1 = stage->schedule()[4];
    const auto f = 3.2 - 3.0;
    const auto preGain = p0.preGain + (p1.preGain - p0.preGain) * f;
    const auto makeup = p0.warmMakeup + (p1.warmMakeup - p0.warmMakeup) * f;
    const auto s = 0.352;
    double worst = 0.0;
    for (int n = 0; n < 4800; ++n)
    {
        const auto x = 1e-4 * std::sin (2.0 * std::numbers::pi * 300.0 * n / 48000.0);
        const auto y = run (x, x, 0.1, 0.0, 5).left;
        // The clean reference alone: drive so small that s is ~0 gives the reference back.
        const auto clean = reference->process (x, x, 1e-9, 0.0, 1.0, refOn, 5, (std::uint64_t) n + 1).left;
        if (n > 100)
            worst = std::max (worst, std::abs (y - clean * ((1.0 - s) + s * preGain * makeup)));
    }
    // The antiderivative smoothing delays the driven path by half an oversampled sample, which
    // at 300 Hz leaves a mismatch of about 0.2 % of the signal against the clean reference.
    EXPECT_LT (worst, 1e-4 * 0.01);
}

TEST_F (DelayDriveFrames, GritStaysFiniteAndBoundedForLoudInput)
{
    for (const int mode : {1, 4, 5})
    {
        SCOPED_TRACE (mode);
        for (int n = 0; n < 4800; ++n)
        {
            const auto x = 3.0 * std::sin (0.05 * n);
            const auto out = run (x, -x, 1.0, 1.0, mode, 16.0);
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
            ASSERT_LT (std::abs (out.left), 4.0);
        }
    }
}
} // namespace
