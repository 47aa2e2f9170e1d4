/*
 * Checks the make-up correction for the EQ at three levels: the weighting curve alone, the
 * estimator on a hand-built power spectrum, and the estimator reading an AnalysisEngine. The
 * fixture caches the raw parameters once, so a test changes a value in the source and the next
 * correction() sees it. Corrections have the opposite sign to the net change: a boost yields a
 * negative figure.
 */
#include "modules/eq/AnalysisEngine.h"
#include "modules/eq/AutoGainEstimator.h"
#include "modules/eq/KWeighting.h"
#include "modules/eq/ParameterLayout.h"

#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qb::analysis::KWeighting;
using qb::plugin::bandParamId;

// Takes a ratio of powers, hence the factor 10: a squared magnitude of 0.25 gives -6.02 dB.
double db (double powerRatio)
{
    return 10.0 * std::log10 (powerRatio);
}

struct AutoGainFixture : ::testing::Test
{
    AutoGainFixture()
        : source (qb::plugin::createParameterLayout())
    {
        qb::plugin::cacheRawParams ([this] (const juce::String& id) { return source.findRawParameter (id); },
                                    raw);
        freqs.resize (2049);
        // The floor keeps every bin above zero yet negligible: all 2049 bins together hold about
        // 2e-15, so a single bin raised to 0.1 decides the result alone.
        powers.assign (2049, 1.0e-18);
        // Bins are spaced as for a 4096-point transform at 48 kHz, 11.72 Hz apart, with bin 2048
        // at 24 kHz.
        for (size_t k = 0; k < freqs.size(); ++k)
            freqs[k] = (double) k * 48000.0 / 4096.0;
    }

    void bell (int band, float freq, float gain, int placement = 0)
    {
        source.setPlainValue (bandParamId (band, "active"), 1.0f);
        source.setPlainValue (bandParamId (band, "freq"), freq);
        source.setPlainValue (bandParamId (band, "gain"), gain);
        source.setPlainValue (bandParamId (band, "placement"), (float) placement);
    }

    double correction() { return estimator.correctionDb (freqs.data(), powers.data(), 2049, raw, 48000.0); }

    qb::test::LayoutParameterSource source;
    qb::plugin::RawParams raw;
    qb::plugin::AutoGainEstimator estimator;
    std::vector<double> freqs, powers;
};
} // namespace

TEST (EqKWeighting, MatchesTheLoudnessCurveAt48k)
{
    // The two stages run in series, so their squared magnitudes multiply before conversion to dB.
    const auto both = [] (double f)
    { return db (KWeighting::shelfMagSq (f, 48000) * KWeighting::hpMagSq (f, 48000)); };
    EXPECT_NEAR (both (1000), 0.44, 0.01);
    EXPECT_NEAR (both (10000), 4.0, 0.02);
    EXPECT_NEAR (db (KWeighting::hpMagSq (38, 48000)), -6.0, 0.05);
    EXPECT_NEAR (db (KWeighting::hpMagSq (20, 48000)), -13.3, 0.05);
}

TEST_F (AutoGainFixture, ToneAtABellCentreIsCorrectedByTheBellGain)
{
    // One bin carries all the power: before / after is exactly 1 / |H(f)|² there.
    const size_t bin = 85; // 996.1 Hz
    powers[bin] = 0.1;
    bell (0, (float) freqs[bin], 6.0f);
    EXPECT_NEAR (correction(), -6.0, 0.01);

    // Bypassed or inactive bands do not count.
    source.setPlainValue (bandParamId (0, "bypass"), 1.0f);
    // Exact equality works because a band that does not count must leave the two spectra
    // identical, not merely close.
    EXPECT_EQ (correction(), 0.0);
    source.setPlainValue (bandParamId (0, "bypass"), 0.0f);
    source.setPlainValue (bandParamId (0, "active"), 0.0f);
    EXPECT_EQ (correction(), 0.0);
}

TEST_F (AutoGainFixture, PlacementDoesNotMatter)
{
    const size_t bin = 200;
    powers[bin] = 0.1;
    bell (3, (float) freqs[bin], -9.0f, 4); // Side
    const double side = correction();
    // Only the placement differs from the call before, so any difference in the result would come
    // from it.
    bell (3, (float) freqs[bin], -9.0f, 0);
    EXPECT_EQ (correction(), side);
    EXPECT_NEAR (side, 9.0, 0.01);
}

TEST_F (AutoGainFixture, CorrectionIsLimitedToTwentyFourDb)
{
    // A flat spectrum lets boosts at all frequencies contribute, unlike the single-tone tests.
    std::fill (powers.begin(), powers.end(), 1.0e-4);
    for (int b = 0; b < 24; ++b)
    {
        // Centres rise by 0.45 octave per band from 20 Hz; with the low Q the bells overlap and
        // their boosts add up far beyond the limit.
        bell (b, 20.0f * std::pow (2.0f, (float) b * 0.45f), 30.0f);
        source.setPlainValue (bandParamId (b, "q"), 0.3f);
    }
    source.setPlainValue ("gain_scale", 200.0f);
    EXPECT_EQ (correction(), -24.0);
}

TEST_F (AutoGainFixture, TickSettlesOnTheInputSpectrumAfterEnoughCapture)
{
    qb::analysis::AnalysisEngine analysis;
    analysis.prepare (48000, 512);
    analysis.setCaptureEnabled (true);

    // Not enough input captured yet: no target.
    const auto sine = qb::test::sine (1000, 48000, 2048, 0.5f);
    const float* ch[2] = {sine.data(), sine.data()};
    analysis.pushBlock (qb::analysis::Pre, ch, 2, 2048);
    // An empty result means "no target yet", which differs from a target of unity gain.
    EXPECT_FALSE (estimator.tick (analysis, raw, 48000).has_value());

    bell (0, 1000, 6.0f);
    const auto more = qb::test::sine (1000, 48000, 8192, 0.5f);
    const float* ch2[2] = {more.data(), more.data()};
    analysis.pushBlock (qb::analysis::Pre, ch2, 2, 8192);
    const auto target = estimator.tick (analysis, raw, 48000);
    // The target is a linear amplitude gain, hence 20·log10 below; -6 dB corresponds to about 0.5.
    ASSERT_TRUE (target.has_value());
    // The window spreads the sine over neighbouring bins, where the bell lifts a little less.
    const double correctionDb = 20.0 * std::log10 (*target);
    EXPECT_LT (correctionDb, -5.0);
    EXPECT_GT (correctionDb, -6.05);
}
