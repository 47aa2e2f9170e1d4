/*
 * Feeds sines and silence to DynamicsEngine and reads its internal levels, thresholds,
 * coefficients and gain offsets. A test writes a band's settings into params, then feed() pushes
 * the signal through in blocks; the engine follows the level, compares it with a fixed or
 * automatic threshold and turns the excess into an offset of up to dynRange. Derived values such
 * as the coefficients are read only after a feed, since processing brings them up to date.
 */
#include "modules/eq/DynamicsEngine.h"

#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qb::DynamicsEngine;

struct DynamicsFixture : ::testing::Test
{
    DynamicsFixture() { engine.prepare (48000.0); }

    // Switches dynamics on for the band and returns a reference into the engine's own params, so
    // writes through it reach the engine directly.
    qb::BandDynamics& dyn (int band)
    {
        auto& d = engine.params[(size_t) band];
        d.dynActive = true;
        return d;
    }

    // Splits the signal into blocks of 480 samples, 10 ms at 48 kHz, with a shorter last one if
    // needed. Without a right channel the engine is told there is one channel; a right channel
    // must be at least as long as the left.
    void feed (const std::vector<float>& left, const std::vector<float>* right = nullptr)
    {
        const int total = (int) left.size();
        for (int pos = 0; pos < total; pos += 480)
        {
            const float* ptrs[2] = {left.data() + pos, right != nullptr ? right->data() + pos : nullptr};
            engine.process (ptrs, right != nullptr ? 2 : 1, std::min (480, total - pos));
        }
    }

    DynamicsEngine engine;
};

// Inverts the one-pole smoothing formula coeff = 1 − exp(−1 / (T · 48000)). A time of 3 ms spans
// 144 samples and gives a coefficient near 0.00692, which maps back to 0.003 s.
double secondsFromCoeff (double coeff)
{
    return -1.0 / (std::log (1.0 - coeff) * 48000.0);
}
} // namespace

TEST_F (DynamicsFixture, OffsetRampsFromThresholdToFullRangeTwelveDbAbove)
{
    auto& d = dyn (0);
    d.dynAuto = false;
    d.dynThreshold = -30.0;
    d.dynRange = -6.0;

    // Calibrate: the settled detector level of a full-scale 1 kHz sine (the ripple of the envelope is
    // well below 0.2 dB at these times).
    feed (qb::test::sine (1000, 48000, 48000, 1.0f));
    const double fullScaleDb = engine.detectorDb[0];

    struct Row
    {
        double detectorDb, offsetDb;
    };
    // The offset is the range times (level + 30) / 12, held between 0 and 1: -24 dB is 6 dB over
    // and gives half of -6, -18 dB gives all of it, and -6 dB gives no more.
    for (const auto& row : {Row{-36, 0}, Row{-24, -3}, Row{-18, -6}, Row{-6, -6}})
    {
        SCOPED_TRACE (row.detectorDb);
        // Levels must start afresh for each row while the settings stay the same, so they are
        // saved and put back around reset().
        const auto config = engine.params[0];
        engine.reset();
        engine.params[0] = config;
        // Scales the sine relative to the calibrated level, so the detector lands on the wanted dB
        // value whatever its own fixed offset is.
        const auto amplitude = (float) std::pow (10.0, (row.detectorDb - fullScaleDb) / 20.0);
        feed (qb::test::sine (1000, 48000, 48000, amplitude));
        EXPECT_NEAR (engine.detectorDb[0], row.detectorDb, 0.2);
        EXPECT_NEAR (engine.offsetDb[0], row.offsetDb, 0.15);
    }
}

TEST_F (DynamicsFixture, AutomaticTimesFollowTheBandFrequency)
{
    struct Row
    {
        double freq, attackMs, releaseMs;
    };
    // The attack follows 800 / √f ms: 25.298 at 1 kHz and 8 at 10 kHz. At 100 Hz that would be 80,
    // so the expected 50 shows an upper limit; release follows 8000 / √f and stops at 400.
    for (const auto& row : {Row{1000, 25.298, 252.98}, Row{100, 50, 400}, Row{10000, 8, 80}})
    {
        SCOPED_TRACE (row.freq);
        engine.reset();
        dyn (2).freq = row.freq;
        feed (std::vector<float> (32, 0.0f));
        EXPECT_NEAR (secondsFromCoeff (engine.attackCoeff[2]) * 1000.0, row.attackMs, 0.01);
        EXPECT_NEAR (secondsFromCoeff (engine.releaseCoeff[2]) * 1000.0, row.releaseMs, 0.1);
    }

    engine.reset();
    auto& manual = dyn (2);
    manual.dynAuto = false;
    manual.dynAttack = 3.0;
    manual.dynRelease = 700.0;
    feed (std::vector<float> (32, 0.0f));
    EXPECT_NEAR (secondsFromCoeff (engine.attackCoeff[2]) * 1000.0, 3.0, 0.001);
    EXPECT_NEAR (secondsFromCoeff (engine.releaseCoeff[2]) * 1000.0, 700.0, 0.1);
}

TEST_F (DynamicsFixture, ResetClearsLevelsAndOffsets)
{
    auto& d = dyn (4);
    d.dynAuto = false;
    d.dynRange = 6.0;
    feed (qb::test::sine (1000, 48000, 9600, 1.0f));
    ASSERT_GT (engine.offsetDb[4], 0.0);
    engine.reset();
    for (int b = 0; b < 24; ++b)
    {
        // All bands are checked, not just the one that was driven; -120 dB is the resting level of
        // the detector.
        EXPECT_EQ (engine.detectorDb[(size_t) b], -120.0);
        EXPECT_EQ (engine.offsetDb[(size_t) b], 0.0);
    }
}

TEST_F (DynamicsFixture, SwitchingDynamicsOffReturnsTheOffsetToZero)
{
    auto& d = dyn (1);
    d.dynAuto = false;
    d.dynRange = -12.0;
    feed (qb::test::sine (1000, 48000, 9600, 1.0f));
    ASSERT_LT (engine.offsetDb[1], -1.0);

    engine.params[1].dynActive = false;
    // A single block must bring the offset to exactly zero even though the loud input continues.
    feed (qb::test::sine (1000, 48000, 480, 1.0f));
    EXPECT_EQ (engine.offsetDb[1], 0.0);
}

TEST_F (DynamicsFixture, AutomaticThresholdCatchesUpAndIgnoresNearSilence)
{
    auto& d = dyn (0);
    d.dynAuto = true;
    d.dynRange = -6.0;

    // After warm-up and several time constants the threshold sits at the level: no offset.
    feed (qb::test::sine (1000, 48000, 48000 * 8, 0.25f));
    EXPECT_NEAR (engine.offsetDb[0], 0.0, 0.3);
    const double settled = engine.autoThresholdDb[0];

    // A sudden 6 dB rise gives about half the range once the envelope has risen.
    feed (qb::test::sine (1000, 48000, 4800, 0.5f));
    // The 6 dB rise is half of the 12 dB ramp, hence half of -6. The tolerance leaves room for the
    // threshold, which is already following the louder signal.
    EXPECT_NEAR (engine.offsetDb[0], -3.0, 0.6);

    // Below −60 dBFS the threshold stays where it was.
    const double before = engine.autoThresholdDb[0];
    // An amplitude of 0.0005 is about -66 dBFS, under the gate.
    feed (qb::test::sine (1000, 48000, 48000, 0.0005f));
    EXPECT_EQ (engine.autoThresholdDb[0], before);
    // Proves that the louder passage did move the threshold, so the equality above is not just a
    // threshold that never changes.
    EXPECT_NE (before, settled);
}

TEST_F (DynamicsFixture, StereoDetectionListensToTheMonoSum)
{
    auto& d = dyn (0);
    d.dynAuto = false;
    const auto s = qb::test::sine (1000, 48000, 24000, 0.5f);
    const std::vector<float> silence (s.size(), 0.0f);

    feed (s);
    const double mono = engine.detectorDb[0];
    const auto config = d;
    engine.reset();
    engine.params[0] = config;
    feed (silence, &s);
    // With one channel silent the mono signal is (0 + s) / 2, half the amplitude, and
    // 20·log10(0.5) is -6.0206 dB.
    EXPECT_NEAR (engine.detectorDb[0], mono - 6.0206, 0.05);
}
