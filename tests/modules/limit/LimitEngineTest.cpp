/*
 * Drives a look-ahead peak limiter with sines, noise, steps and single peaks, and checks the
 * samples it returns along with the reduction and detector level it reports per channel. An engine
 * is prepared first, then given its parameters, then run; processing overwrites the input, so
 * tests that compare keep a copy. The output lags the input by the look-ahead, which is why
 * comparisons are shifted or start late. State carries over from call to call, and some tests rely
 * on that.
 */
#include "modules/limit/LimitEngine.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qb::limit::LimitEngine;
using qb::limit::Params;

// Manual release, full stereo link and style 0 are the defaults, so a test changes only what it
// studies. The makeup is the ceiling minus the threshold, so equal values give a gain of 1 and
// leave only the reduction to be seen.
Params paramsFor (float thresholdDb, float ceilingDb, int style = 0)
{
    Params p;
    p.thresholdDb = thresholdDb;
    p.ceilingDb = ceilingDb;
    p.releaseMs = 100.0f;
    p.autoRelease = false;
    p.stereoLink = 100.0f;
    p.style = style;
    return p;
}

/** Runs a stereo signal pair through the engine in 512-sample blocks. */
void runStereo (LimitEngine& engine, std::vector<float>& left, std::vector<float>& right, int block = 512)
{
    // The length comes from the left side alone, so the right must be at least as long. The last
    // block may be short: 9600 samples make 18 blocks of 512 and one of 384.
    for (size_t start = 0; start < left.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, left.size() - start);
        float* channels[] = {left.data() + start, right.data() + start};
        engine.process (channels, 2, n);
    }
}
} // namespace

TEST (LimitEngine, LookaheadAndWindowFollowTheStyleAndRate)
{
    struct Row
    {
        const char* label;
        double rate;
        int style, capacity, lookahead, window;
    };
    // The window is the look-ahead plus one sample, so it covers the current sample as well.
    // Capacity depends on the rate only and fits the longest look-ahead, 2.5 ms for Smooth: 120 +
    // 1 at 48 kHz and 240 + 1 at 96 kHz. Style can therefore change without a new prepare.
    const Row rows[] = {
        {"Transparent at 48 kHz", 48000.0, 0, 121, 72, 73},
        {"Punch at 48 kHz", 48000.0, 1, 121, 38, 39},
        {"Smooth at 48 kHz", 48000.0, 2, 121, 120, 121},
        {"Smooth at 96 kHz", 96000.0, 2, 241, 240, 241},
        {"unknown style is Transparent", 48000.0, 7, 121, 72, 73},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        LimitEngine engine;
        engine.prepare (row.rate, 2, 512);
        engine.setParams (paramsFor (0.0f, 0.0f, row.style));
        EXPECT_EQ (engine.getCapacity(), row.capacity);
        EXPECT_EQ (engine.getLookaheadSamples(), row.lookahead);
        EXPECT_EQ (engine.getWindowSamples(), row.window);
    }
}

TEST (LimitEngine, MakeupMapsTheThresholdOntoTheCeiling)
{
    LimitEngine engine;
    engine.prepare (48000.0, 2, 512);
    engine.setParams (paramsFor (-6.0f, -0.3f));
    // −0.3 − (−6) = 5.7 dB, a gain of about 1.93.
    EXPECT_NEAR (engine.getMakeupGain(), std::pow (10.0f, 5.7f / 20.0f), 1e-5f);

    auto left = qb::test::sine (1000.0, 48000.0, 48000);
    auto right = left;
    runStereo (engine, left, right);
    // A 0 dB peak loses 6 dB and gains 5.7 dB, which lands on −0.3 dB. The first half second is
    // skipped so the gain has settled.
    EXPECT_NEAR (qb::test::peakDb (left, 24000), -0.3, 0.05);
    EXPECT_NEAR (engine.lastGrDb (0), 6.0f, 0.1f);
    // The detector reports the level before makeup, so the full-scale sine reads 0 dB and not 5.7.
    EXPECT_NEAR (engine.lastDetectorDb (0), 0.0f, 0.01f);
}

TEST (LimitEngine, BelowTheKneeSamplesOnlyGetDelayed)
{
    LimitEngine engine;
    engine.prepare (48000.0, 2, 512);
    engine.setParams (paramsFor (0.0f, 0.0f));
    const auto in = qb::test::sine (1000.0, 48000.0, 9600, 0.96f); // peaks at −0.35 dB
    auto left = in, right = in;
    runStereo (engine, left, right);
    // With makeup 1 and no reduction the samples must come out bit for bit the same, 72 samples
    // later. The input peaks a little under the threshold because the knee starts below it.
    for (size_t i = 72; i < in.size(); ++i)
        ASSERT_EQ (left[i], in[i - 72]);

    // Noise up to about 12 dB over the ceiling follows in the same engine. The peak is taken over
    // the whole run, so the first loud samples must be caught too, with no tolerance.
    auto loud = qb::test::noise (9600, 2, 4.0f);
    auto loudRight = loud;
    runStereo (engine, loud, loudRight);
    EXPECT_LE (qb::test::peakDb (loud), 0.0);
}

TEST (LimitEngine, SmoothStyleHasAReleaseFloor)
{
    struct Row
    {
        int style;
        float releaseMs, expected;
    };
    // Smooth raises anything under 220 ms to 220 and leaves longer times alone; the other styles
    // use the value as set, except that a negative one becomes 0.
    const Row rows[] = {{2, 100.0f, 220.0f}, {2, 300.0f, 300.0f}, {0, 100.0f, 100.0f}, {1, -5.0f, 0.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.releaseMs);
        LimitEngine engine;
        engine.prepare (48000.0, 1, 64);
        auto p = paramsFor (0.0f, 0.0f, row.style);
        p.releaseMs = row.releaseMs;
        engine.setParams (p);
        EXPECT_EQ (engine.getEffectiveReleaseMs(), row.expected);
    }
}

TEST (LimitEngine, GainRampsDownOverTheLookaheadAndIsFullOnThePeak)
{
    LimitEngine engine;
    // Room for 4096 samples per call lets the whole signal of 3000 go through at once.
    engine.prepare (48000.0, 1, 4096);
    engine.setParams (paramsFor (-6.0f, -6.0f)); // makeup 1
    const int L = engine.getLookaheadSamples();
    const int at = 1000;
    // The background is at −20 dB, far below the −6 dB threshold, so any change to it is caused by
    // the single peak.
    std::vector<float> x (3000, 0.1f);
    x[(size_t) at] = 1.0f;
    float* channels[] = {x.data()};
    engine.process (channels, 1, (int) x.size());

    // The peak goes in at 1000 and comes out at 1000 + 72 = 1072. Output 999 is the last sample
    // before the gain starts to move.
    EXPECT_EQ (x[(size_t) (at - 1)], 0.1f); // untouched before the ramp
    EXPECT_LT (x[(size_t) at], 0.1f);       // the ramp starts L samples ahead of the peak
    EXPECT_LT (x[(size_t) (at + L / 2)], x[(size_t) at]);
    // The output here is the delayed peak itself: 1.0 brought down by 6 dB, about 0.501.
    EXPECT_NEAR (x[(size_t) (at + L)], std::pow (10.0f, -6.0f / 20.0f), 1e-4f); // full reduction on the peak
}

TEST (LimitEngine, StereoLinkDecidesWhetherTheQuietChannelIsPulledDown)
{
    for (float link : {0.0f, 100.0f})
    {
        SCOPED_TRACE (link);
        LimitEngine engine;
        engine.prepare (48000.0, 2, 512);
        auto p = paramsFor (-12.0f, -12.0f);
        p.stereoLink = link;
        engine.setParams (p);
        auto left = qb::test::sine (1000.0, 48000.0, 24000, 1.0f);
        auto right = qb::test::sine (1000.0, 48000.0, 24000, 0.1f); // −20 dB, below threshold
        // The run overwrites right, and the gain is measured against what went in.
        const auto rightIn = right;
        runStereo (engine, left, right);
        // The left side is 12 dB over the threshold and loses 12 dB at either link setting. At
        // full link the right side takes the same 12 dB although it is itself 8 dB below the
        // threshold.
        EXPECT_NEAR (qb::test::peakDb (left, 12000), -12.0, 0.1);
        if (link == 0.0f)
            EXPECT_NEAR (qb::test::sineGainDb (rightIn, right, 1000.0, 48000.0, 12000), 0.0, 0.01);
        else
            EXPECT_NEAR (qb::test::sineGainDb (rightIn, right, 1000.0, 48000.0, 12000), -12.0, 0.2);
    }
}

TEST (LimitEngine, ExtraChannelsAreLeftAloneAndUnknownChannelsReadAsNoReduction)
{
    LimitEngine engine;
    // The engine is prepared for one channel and then handed a buffer with two.
    engine.prepare (48000.0, 1, 512);
    engine.setParams (paramsFor (-20.0f, -20.0f));
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.9f);
    engine.process (buffer);
    // The second channel is neither reduced nor delayed: its samples stay exactly as they were.
    EXPECT_EQ (buffer.getSample (1, 200), 0.9f);
    // Sample 200 is well past the 72 of look-ahead, so this is the limited signal and not the
    // silence that comes out first.
    EXPECT_LT (buffer.getSample (0, 200), 0.2f);
    EXPECT_EQ (engine.lastGrDb (1), 0.0f);
    // A channel the engine does not have reads as 0 dB of reduction and −200 dB of level.
    EXPECT_EQ (engine.lastDetectorDb (5), -200.0f);
}

TEST (LimitEngine, NonFiniteInputIsSilenceAndTheOutputStaysFinite)
{
    LimitEngine engine;
    engine.prepare (48000.0, 2, 512);
    auto p = paramsFor (-3.0f, -1.0f, 2);
    // Automatic release brings in the programme followers. A NaN that got into such feedback would
    // stay there and spoil every later sample, so the whole output is checked and not just the bad
    // positions.
    p.autoRelease = true;
    engine.setParams (p);
    auto left = qb::test::noise (4800, 4, 2.0f), right = left;
    for (size_t i = 0; i < left.size(); i += 13)
        left[i] = std::numeric_limits<float>::quiet_NaN();
    right[7] = std::numeric_limits<float>::infinity();
    runStereo (engine, left, right);
    EXPECT_TRUE (qb::test::allFinite (left.data(), (int) left.size()));
    EXPECT_TRUE (qb::test::allFinite (right.data(), (int) right.size()));
    EXPECT_LE (qb::test::peakDb (left), -1.0 + 1e-4);
}

TEST (LimitEngine, AutomaticReleaseSlowsDownFourTimesWhenTheCrestFactorIsZero)
{
    // DC has a crest factor of 0 dB (and stays below 0 while its level falls), so the automatic
    // release runs at four times the set release. Measure how long the reduction takes to fall
    // to 1/e of its start after the level drops below the threshold, with and without it.
    const auto timeToFall = [] (bool autoRelease)
    {
        LimitEngine engine;
        // Blocks of one sample let the reduction be read after each sample.
        engine.prepare (48000.0, 1, 1);
        auto p = paramsFor (-12.0f, -12.0f);
        p.releaseMs = 10.0f;
        p.autoRelease = autoRelease;
        engine.setParams (p);
        float x = 0.0f;
        // The engine writes its output into x, so both loops must set x again before each call.
        float* channels[] = {&x};
        for (int i = 0; i < 3 * 48000; ++i) // long enough for the 400 ms programme followers
        {
            x = 1.0f;
            engine.process (channels, 1, 1);
        }
        const float start = engine.lastGrDb (0);
        int fallStart = -1;
        for (int i = 0; i < 48000; ++i)
        {
            x = 0.3f; // −10.5 dB, below the knee
            engine.process (channels, 1, 1);
            // The clock starts once the reduction has moved by 0.01 dB, which keeps the look-ahead
            // delay out of the measured time.
            if (fallStart < 0 && engine.lastGrDb (0) < start - 0.01f)
                fallStart = i;
            // From a start of about 12 dB this is reached near 4.4 dB.
            if (engine.lastGrDb (0) < start * std::exp (-1.0f))
                return i - fallStart;
        }
        return -1;
    };
    const int manual = timeToFall (false);
    const int automatic = timeToFall (true);
    // A result of −1 means the fall never finished. The test stops here for the manual run, and a
    // −1 from the automatic run would miss the ratio below.
    ASSERT_GT (manual, 0);
    // Timed from the first fall; the moving average's W-sample ramp adds about W/2 to both
    // (480 + 36 against 1920 + 36 samples).
    EXPECT_NEAR ((double) automatic / (double) manual, 3.79, 0.15);
}

TEST (LimitEngine, FullyLinkedChannelsGiveTheSameResultThroughTheSharedPath)
{
    // At full link every channel detects the same level, so the engine runs one gain path for all.
    // An engine that once ran unlinked (on silence, which leaves every state as it was) keeps
    // separate paths: both must agree sample for sample.
    for (int style : {0, 2})
    {
        SCOPED_TRACE (style);
        LimitEngine shared, separate;
        for (auto* e : {&shared, &separate})
            e->prepare (48000.0, 2, 512);
        auto p = paramsFor (-9.0f, -1.0f, style);
        p.autoRelease = true;

        // One block of silence is enough for an engine to take note of its link setting.
        std::vector<float> silenceL (512, 0.0f), silenceR (512, 0.0f);
        shared.setParams (p);
        runStereo (shared, silenceL, silenceR);
        auto unlinked = p;
        // Anything below full link will do; 50 % sends this engine down the separate paths before
        // it gets the same parameters as the other.
        unlinked.stereoLink = 50.0f;
        separate.setParams (unlinked);
        runStereo (separate, silenceL, silenceR);
        separate.setParams (p);

        auto left = qb::test::noise (9600, 31, 1.0f), right = qb::test::noise (9600, 32, 0.5f);
        // Each engine overwrites its input, so the second needs its own copy of the same noise.
        auto left2 = left, right2 = right;
        runStereo (shared, left, right);
        runStereo (separate, left2, right2);
        // Exact equality, not a tolerance: a difference in the last bit of any sample fails.
        EXPECT_EQ (left, left2);
        EXPECT_EQ (right, right2);
        // The shared path computes one gain, yet it must still report it for the second channel.
        EXPECT_EQ (shared.lastGrDb (1), separate.lastGrDb (1));
        EXPECT_EQ (shared.lastDetectorDb (0), separate.lastDetectorDb (0));
    }
}
