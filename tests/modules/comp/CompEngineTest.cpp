/*
 * Drives the compressor's gain computer with key signals and checks the gains it writes, in
 * decibels where 0 means no change and negative values mean reduction. An engine is prepared, then
 * reset, then fed through computeGain, and its detector and smoothing state carries from one call
 * to the next, so cases that need a fresh start reset it between runs. The settings rules and the
 * automatic release factor are static functions and are tested without an engine.
 */
#include "modules/comp/CompEngine.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using qb::comp::dsp::CompEngine;
using qb::comp::dsp::CompParams;

constexpr double kRate = 48000.0;

// A prepared stereo engine with buffers for one long block.
struct EngineFixture : ::testing::Test
{
    // One second at kRate, and also the block size given to prepare, so calls through this fixture
    // must not be longer.
    static constexpr int kSamples = 48000;

    // All four buffers start at zero, so a test that fills only one key channel leaves the other
    // silent.
    EngineFixture()
    {
        engine.prepare (kRate, kSamples, 2);
        engine.reset();
        for (auto* v : {&left, &right, &gainLeft, &gainRight})
            v->assign (kSamples, 0.0f);
    }

    /** Pure peak detection, no knee, manual release, link on: the static curve shows directly. */
    static CompParams plainParams()
    {
        // With these values a 0 dBFS key is 20 dB over the threshold; 4:1 lets 5 dB of that
        // through, which is the 15 dB reduction several tests expect.
        CompParams p;
        p.thresholdDb = -20.0f;
        p.ratio = 4.0f;
        p.attackMs = 1.0f;
        p.releaseMs = 50.0f;
        p.kneeDb = 0.0f;
        p.rangeDb = 60.0f;
        p.releaseAuto = false;
        // A blend of 0 differs from the default 0.7, so the style does not replace it with its own
        // value.
        p.detectorBlend = 0.0f;
        p.stereoLink = 1.0f;
        p.style = 0;
        return p;
    }

    // Processes the whole buffers in one call and continues from the engine's current state. Reset
    // the engine first when a second run must not depend on the one before.
    void run (const CompParams& p)
    {
        const float* key[] = {left.data(), right.data()};
        float* out[] = {gainLeft.data(), gainRight.data()};
        engine.computeGain (key, kSamples, p, out);
    }

    CompEngine engine;
    std::vector<float> left, right, gainLeft, gainRight;
};
} // namespace

// Holds a constant level long enough for detector and attack to settle, so the last gain equals
// the static curve.
TEST_F (EngineFixture, StaticCurveMatchesThresholdRatioKneeAndRangeOnASteadyLevel)
{
    struct Row
    {
        const char* label;
        float levelDb, thresholdDb, ratio, kneeDb, rangeDb, expectedDb;
    };
    const float slope21 = 1.0f - 1.0f / 21.0f;
    // Inside the knee the reduction is (1 - 1/ratio) · (over + knee/2)² / (2 · knee). At the
    // threshold with knee 12 and ratio 4 that is 0.75 · 36 / 24 = 1.125 dB. The range then caps
    // the result, turning 15 dB into 6.
    const Row rows[] = {
        {"0 dBFS over -20 at 4:1 loses 15 dB", 0.0f, -20.0f, 4.0f, 0.0f, 60.0f, -15.0f},
        {"below threshold - knee/2 is untouched", -30.0f, -20.0f, 4.0f, 12.0f, 60.0f, 0.0f},
        {"ratio 1 never reduces", 0.0f, -20.0f, 1.0f, 0.0f, 60.0f, 0.0f},
        {"ratio below 1 never reduces", 0.0f, -20.0f, 0.5f, 0.0f, 60.0f, 0.0f},
        {"range 0 allows no reduction", 0.0f, -20.0f, 4.0f, 0.0f, 0.0f, 0.0f},
        {"range 6 caps the reduction", 0.0f, -20.0f, 4.0f, 0.0f, 6.0f, -6.0f},
        {"ratio 21 is nearly a limiter", 0.0f, -20.0f, 21.0f, 0.0f, 60.0f, -20.0f * slope21},
        {"knee 12 at the threshold", -20.0f, -20.0f, 4.0f, 12.0f, 60.0f, -0.75f * 36.0f / 24.0f},
        {"infinite ratio counts as no compression", 0.0f, -20.0f, std::numeric_limits<float>::infinity(),
         0.0f, 60.0f, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Without this, reduction left from the previous row would release into this one and break
        // the exact zero check below.
        engine.reset();
        const float amplitude = std::pow (10.0f, row.levelDb / 20.0f);
        std::fill (left.begin(), left.end(), amplitude);
        std::fill (right.begin(), right.end(), amplitude);
        auto p = plainParams();
        p.thresholdDb = row.thresholdDb;
        p.ratio = row.ratio;
        p.kneeDb = row.kneeDb;
        p.rangeDb = row.rangeDb;
        run (p);
        // A DC key settles the peak detector exactly; 1 ms attack is settled after 1 s.
        EXPECT_NEAR (gainLeft.back(), row.expectedDb, 1e-3);
        EXPECT_NEAR (gainRight.back(), row.expectedDb, 1e-3);
        // Rows without reduction must be exactly 0 from the first sample on, not merely after
        // settling.
        if (row.expectedDb == 0.0f)
        {
            for (float g : gainLeft)
                ASSERT_EQ (g, 0.0f);
        }
        // The reported level is that of the key, so it does not change with ratio, knee or range.
        EXPECT_NEAR (engine.getBlockMaxLevelDb(), row.levelDb, 1e-3);
    }
}

TEST_F (EngineFixture, AttackTimeShapesTheOnsetOfReduction)
{
    // 10 ms attack: after 10 ms of a constant overshoot the smoothed reduction reaches 1 − 1/e.
    std::fill (left.begin(), left.end(), 1.0f);
    std::fill (right.begin(), right.end(), 1.0f);
    auto p = plainParams();
    p.attackMs = 10.0f;
    run (p);
    // Index 479 is the 480th sample, which completes 10 ms at 48 kHz. The expected gain is -15 ·
    // 0.632, about -9.48 dB.
    EXPECT_NEAR (gainLeft[479], -15.0 * (1.0 - std::exp (-1.0)), 0.05);
    EXPECT_GT (gainLeft[0], -1.0f); // not instant
}

// Covers how a style reshapes the user's settings. A blend of exactly 0.7 counts as untouched and
// gives way to the style's own value, while 0.71 is kept as set.
TEST (CompEngineSettings, EachStyleSetsItsKneeTimesAndBlendAndUnknownStylesActAsClean)
{
    struct Row
    {
        const char* label;
        int style;
        float detectorBlend;
        bool releaseAuto;
        double expectedBlend;
        bool expectedAuto;
        float expectedWindowMs;
        float expectedKnee, expectedAttack, expectedRelease; // for knee 6, attack 10, release 150
    };
    // From knee 6, attack 10 and release 150, Punch gives 3, 7 and 150, and Smooth gives 9, 16 and
    // 270. Smooth turns automatic release on even when the flag is off; the style 3 row shows
    // Clean passing the flag through.
    const Row rows[] = {
        {"Clean at the default blend uses 0.85", 0, 0.7f, false, 0.85, false, 400.0f, 6.0f, 10.0f, 150.0f},
        {"Punch at the default blend uses 0.15", 1, 0.7f, false, 0.15, false, 400.0f, 3.0f, 7.0f, 150.0f},
        {"Punch at 71 % uses 0.71", 1, 0.71f, false, 0.71, false, 400.0f, 3.0f, 7.0f, 150.0f},
        {"Smooth forces auto release and a long crest window", 2, 0.7f, false, 0.9, true, 800.0f, 9.0f, 16.0f,
         270.0f},
        {"style 3 is Clean", 3, 0.7f, true, 0.85, true, 400.0f, 6.0f, 10.0f, 150.0f},
        {"style -1 is Clean", -1, 0.2f, false, 0.2, false, 400.0f, 6.0f, 10.0f, 150.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        CompParams p;
        p.style = row.style;
        p.detectorBlend = row.detectorBlend;
        p.releaseAuto = row.releaseAuto;
        p.kneeDb = 6.0f;
        p.attackMs = 10.0f;
        p.releaseMs = 150.0f;
        const auto r = CompEngine::resolve (p);
        EXPECT_NEAR (r.detectorBlend, row.expectedBlend, 1e-6);
        EXPECT_EQ (r.autoRelease, row.expectedAuto);
        EXPECT_EQ (r.crestWindowMs, row.expectedWindowMs);
        EXPECT_NEAR (r.kneeDb, row.expectedKnee, 1e-4);
        EXPECT_NEAR (r.attackMs, row.expectedAttack, 1e-4);
        EXPECT_NEAR (r.releaseMs, row.expectedRelease, 1e-3);
    }
}

// Non-finite values become 0 first and are clamped afterwards; finite values are only clamped.
TEST (CompEngineSettings, BadSettingsFallBackToZeroBeforeClamping)
{
    CompParams p;
    p.detectorBlend = std::numeric_limits<float>::quiet_NaN();
    p.stereoLink = -3.0f;
    // Infinity ends at 0 rather than at the upper knee limit, because it is replaced before the
    // clamp.
    p.kneeDb = std::numeric_limits<float>::infinity();
    p.attackMs = -1.0f;
    p.releaseMs = 1.0e9f;
    const auto r = CompEngine::resolve (p);
    EXPECT_EQ (r.detectorBlend, 0.0);
    EXPECT_EQ (r.stereoLink, 0.0);
    EXPECT_EQ (r.kneeDb, 0.0f);
    // The finite -1 ms rises to the attack floor of 0.05 ms, just as the huge release below comes
    // down to its ceiling of 2500 ms.
    EXPECT_EQ (r.attackMs, 0.05f);
    EXPECT_EQ (r.releaseMs, 2500.0f);
}

// The factor scales the release time as 2^((12 - crest) / 6), held between 0.25 and 4, so peaky
// material releases faster and dense material slower.
TEST (CompEngineSettings, AutomaticReleaseFollowsTheCrestFactor)
{
    struct Row
    {
        const char* label;
        double crestDb, expectedFactor;
    };
    // For a crest of 30 dB the formula gives 2^-3 = 0.125, which the lower limit raises to 0.25. A
    // crest of 0 gives 2^2 = 4, and NaN is treated the same way.
    const Row rows[] = {
        {"12 dB keeps the release", 12.0, 1.0},
        {"a steady sine (3 dB) releases 2^(9/6) slower", 3.0, std::pow (2.0, 1.5)},
        {"18 dB halves it", 18.0, 0.5},
        {"24 dB or more quarters it", 30.0, 0.25},
        {"digital silence (crest 0) gives 4", 0.0, 4.0},
        {"a non-finite crest gives 4", std::numeric_limits<double>::quiet_NaN(), 4.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_NEAR (CompEngine::autoReleaseFactor (row.crestDb), row.expectedFactor, 1e-6); // inline exp2
    }
}

TEST_F (EngineFixture, StereoLinkDecidesWhetherAQuietChannelFollowsTheLoudOne)
{
    std::fill (left.begin(), left.end(), 1.0f); // right stays silent
    auto p = plainParams();

    // Unlinked, the silent channel must stay at exactly 0 throughout, so nothing of the loud
    // channel's reduction may leak across.
    p.stereoLink = 0.0f;
    run (p);
    EXPECT_NEAR (gainLeft.back(), -15.0f, 1e-3);
    for (float g : gainRight)
        ASSERT_EQ (g, 0.0f);

    // The second run has to start from rest, not from the 15 dB the left channel has already
    // reached.
    engine.reset();
    p.stereoLink = 1.0f;
    run (p);
    EXPECT_NEAR (gainRight.back(), -15.0f, 1e-3);
    // The channels must match over the whole buffer, onset included, not just once settled.
    EXPECT_EQ (gainLeft, gainRight);
}

// A single NaN kept in a detector or smoother would spoil every later gain, so the bad samples
// recur through the whole block. Automatic release and a mixed detector blend bring the crest and
// averaging calculations into the test too.
TEST_F (EngineFixture, NonFiniteKeySamplesGiveFiniteGains)
{
    for (int i = 0; i < kSamples; ++i)
    {
        left[(size_t) i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN() : 0.9f;
        right[(size_t) i] = (i % 5 == 0) ? std::numeric_limits<float>::infinity() : -0.9f;
    }
    auto p = plainParams();
    p.releaseAuto = true;
    p.detectorBlend = 0.5f;
    run (p);
    for (int i = 0; i < kSamples; ++i)
    {
        ASSERT_TRUE (std::isfinite (gainLeft[(size_t) i]));
        ASSERT_TRUE (std::isfinite (gainRight[(size_t) i]));
    }
    // The good samples at 0.9 must still cause strong reduction; discarding the whole key would
    // give finite gains as well.
    EXPECT_LT (gainLeft.back(), -10.0f);
}

TEST_F (EngineFixture, ShortOrEmptyCallsWriteNothing)
{
    // A marker no gain could equal, so any write by the empty call would show.
    gainLeft[0] = 123.0f;
    const float* key[] = {left.data(), right.data()};
    float* out[] = {gainLeft.data(), gainRight.data()};
    engine.computeGain (key, 0, plainParams(), out);
    EXPECT_EQ (gainLeft[0], 123.0f);
    // With no samples to measure, the level reads as the -200 dB floor.
    EXPECT_EQ (engine.getBlockMaxLevelDb(), -200.0);
}

TEST_F (EngineFixture, LinkChangesMidStreamKeepEachChannelsGainContinuous)
{
    // Full link shares one gain path between the channels; dropping the link later must carry
    // on from where each channel was, without a jump.
    for (int i = 0; i < kSamples; ++i)
    {
        left[(size_t) i] = 0.9f * (float) std::sin (0.05 * i);
        right[(size_t) i] = 0.2f * (float) std::sin (0.031 * i);
    }
    // plainParams sets the link to 1, so the first half runs fully linked.
    auto p = plainParams();
    p.releaseAuto = true;
    const int half = kSamples / 2;
    const float* key[] = {left.data(), right.data()};
    float* out[] = {gainLeft.data(), gainRight.data()};
    engine.computeGain (key, half, p, out);
    EXPECT_EQ (gainLeft[(size_t) half - 1], gainRight[(size_t) half - 1]);

    p.stereoLink = 0.0f;
    // The second call takes up the key and output where the first stopped, without a reset, so the
    // boundary at half is a true mid-stream change.
    const float* key2[] = {left.data() + half, right.data() + half};
    float* out2[] = {gainLeft.data() + half, gainRight.data() + half};
    engine.computeGain (key2, half, p, out2);
    // Reduction can only fall at the release rate: no step larger than one sample of release.
    EXPECT_LT (std::abs (gainRight[(size_t) half] - gainRight[(size_t) half - 1]), 0.05f);
    // A greater gain means less reduction. The right channel peaks at 0.2, about 6 dB over the
    // threshold, which calls for at most about 4.5 dB, against about 14.3 dB for the left peak of
    // 0.9.
    EXPECT_GT (gainRight.back(), gainLeft.back()); // the quiet channel now keeps its own gain

    p.stereoLink = 1.0f; // back to full link: channels no longer identical, so each runs its own
    // This replays the first half of the key and overwrites the first half of the gains. The
    // channels now have different histories, so only finite output is required.
    engine.computeGain (key, half, p, out);
    for (int i = 0; i < half; ++i)
        ASSERT_TRUE (std::isfinite (gainRight[(size_t) i]));
}

TEST (CompEngineLink, FullyLinkedChannelsGiveTheSameGainsThroughTheSharedPath)
{
    // At full link the engine runs one gain path for every channel. An engine that once ran
    // unlinked (on silence, which changes no state) keeps separate paths: both must agree exactly.
    CompEngine shared, separate;
    for (auto* e : {&shared, &separate})
    {
        e->prepare (48000.0, 4096, 2);
        e->reset();
    }
    CompParams p;
    p.thresholdDb = -30.0f;
    p.releaseAuto = true;
    p.stereoLink = 1.0f;
    // Only the link differs. Any other difference in settings would spoil the comparison of the
    // two paths.
    auto unlinked = p;
    unlinked.stereoLink = 0.5f;

    std::vector<float> zeros (64, 0.0f), out0 (4096), out1 (4096), ref0 (4096), ref1 (4096);
    const float* silence[] = {zeros.data(), zeros.data()};
    float* a[] = {out0.data(), out1.data()};
    float* b[] = {ref0.data(), ref1.data()};
    // Both engines take the same 64 silent samples, so they are equally far into the stream when
    // the noise starts.
    shared.computeGain (silence, 64, p, a);
    separate.computeGain (silence, 64, unlinked, b);

    // The channels carry different noise, so equal gains can only come from the link and not from
    // equal keys.
    const auto left = qb::test::noise (4096, 41, 0.9f), right = qb::test::noise (4096, 42, 0.3f);
    const float* key[] = {left.data(), right.data()};
    shared.computeGain (key, 4096, p, a);
    separate.computeGain (key, 4096, p, b);
    // Exact equality, not a tolerance: a change to the arithmetic of one path has to be matched in
    // the other.
    EXPECT_EQ (out0, ref0);
    EXPECT_EQ (out1, ref1);
    EXPECT_EQ (out0, out1);
}
