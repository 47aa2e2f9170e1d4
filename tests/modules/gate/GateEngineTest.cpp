/*
 * Drives the gate engine with synthetic tones, noise and impulses and checks the output against
 * levels, delays and timings worked out beforehand. One helper builds the engines. They are fed
 * either in blocks, where mostly the gain from input to output is measured, or one sample at a
 * time, where detector level, reduction and gate state are recorded after every sample. A plain
 * gate computed in decibels serves as the reference for the closing comparison. An engine carries
 * state from call to call, so a test that compares settings builds a fresh one for each run.
 */
#include "modules/gate/GateEngine.h"
#include "foundation/dsp/LookaheadDelay.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Blocks.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using gate::dsp::GateEngine;
using gate::model::GateParams;
using qb::test::sineGainDb;

namespace
{
using qb::test::kBlock;
using qb::test::kRate;

// The lookahead goes in as a sample count, which depends on the rate: 3 ms at 48 kHz becomes 144
// samples. The signals must be generated for the same rate, or the sample counts the tests expect
// no longer hold.
std::unique_ptr<GateEngine> makeEngine (const GateParams& p, double rate = kRate)
{
    auto e = std::make_unique<GateEngine>();
    e->setParams (p);
    e->prepare (rate, kBlock);
    e->setLookaheadSamples (qb::dsp::lookaheadMsToSamples (p.lookaheadMs, rate));
    return e;
}

// Without lookahead, output sample i comes from input sample i, so both can be compared at the
// same index. The other fields keep their defaults, on which the expected numbers rest: threshold
// -45 dB, hysteresis 3 dB, hold 25 ms, release 150 ms, range 40 dB.
GateParams noLookahead()
{
    GateParams p;
    p.lookaheadMs = 0.0f;
    return p;
}

/** Processes in blocks; `sidechain` (stereo, same length) is handed over when given. */
juce::AudioBuffer<float> run (GateEngine& e, const juce::AudioBuffer<float>& input, int blockSize = kBlock,
                              const juce::AudioBuffer<float>* sidechain = nullptr)
{
    // The engine writes its result over its input, so it works on a copy and the caller's signal
    // stays available for comparison.
    juce::AudioBuffer<float> out (input);
    qb::test::processInBlocks (out, blockSize,
                               [&] (juce::AudioBuffer<float>& view, int start)
                               {
                                   // The sidechain pointers move on by the block's start, which
                                   // keeps the key in step with the audio when the signal is cut
                                   // up.
                                   if (sidechain != nullptr)
                                       e.process (view, sidechain->getReadPointer (0, start),
                                                  sidechain->getReadPointer (1, start));
                                   else
                                       e.process (view, nullptr, nullptr);
                               });
    return out;
}

// Both channels carry the same samples, so their average is the signal itself and the level of the
// tone is also the level of the key.
juce::AudioBuffer<float> stereo (const std::vector<float>& s)
{
    juce::AudioBuffer<float> b (2, (int) s.size());
    qb::test::fill (b, s);
    return b;
}

std::vector<float> left (const juce::AudioBuffer<float>& b)
{
    return {b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples()};
}

/** A 1 kHz tone whose amplitude follows (level dB, samples) segments. */
std::vector<float> steppedTone (std::initializer_list<std::pair<double, int>> segments)
{
    std::vector<float> s;
    for (auto [db, n] : segments)
    {
        const auto a = qb::test::dbToGain (db);
        for (int i = 0; i < n; ++i)
        {
            // The phase runs on from the total length so far, not from the start of the segment. A
            // level step therefore changes the amplitude without a phase jump.
            const auto k = (double) s.size();
            s.push_back ((float) (a * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * k / kRate)));
        }
    }
    return s;
}

// Entry i of each vector is the state right after sample i went in. Reductions are positive
// decibels: 40 means the gain stands at -40 dB.
struct Trace
{
    std::vector<double> levelDb, reductionDb;
    std::vector<bool> open;
};

/** Runs sample by sample and records the detector level, reduction and gate state. */
Trace trace (GateEngine& e, const std::vector<float>& signal)
{
    Trace t;
    // One-sample blocks turn the engine's per-block readings into per-sample ones. With longer
    // blocks the exact sample of opening or closing would be lost.
    juce::AudioBuffer<float> one (2, 1);
    for (auto x : signal)
    {
        one.setSample (0, 0, x);
        one.setSample (1, 0, x);
        e.process (one, nullptr, nullptr);
        t.levelDb.push_back (e.detectorLevelDb());
        t.reductionDb.push_back (e.blockReductionDb());
        t.open.push_back (e.isOpen());
    }
    return t;
}
} // namespace

// An impulse at sample 20 must peak at 20 plus the delay: at 164 for 3 ms and at 500 for 10 ms.
// The capacity is 481 in all three rows, one more than the 480 samples of the longest delay
// tested.
TEST (GateEngine, delaysTheAudioByTheLookahead)
{
    struct Row
    {
        float lookaheadMs;
        int capacity, delay;
    };
    for (const auto& row : {Row{3.0f, 481, 144}, Row{10.0f, 481, 480}, Row{0.0f, 481, 0}})
    {
        SCOPED_TRACE (row.lookaheadMs);
        GateParams p;
        p.lookaheadMs = row.lookaheadMs;
        auto e = makeEngine (p);
        EXPECT_EQ (e->lookaheadCapacity(), row.capacity);
        const auto out = run (*e, stereo (qb::test::impulse (2048, 20)));
        EXPECT_EQ (qb::test::peakIndex (out.getReadPointer (0), 2048), 20 + row.delay);
        EXPECT_EQ (qb::test::peakIndex (out.getReadPointer (1), 2048), 20 + row.delay);
    }
}

TEST (GateEngine, aSignalAboveThresholdPassesUnchangedApartFromOutputGainAndLookahead)
{
    GateParams p;
    p.outputDb = 6.0f;
    auto e = makeEngine (p);
    const auto in = qb::test::noise (24000, 3, 0.3f);
    const auto out = left (run (*e, stereo (in)));
    const auto o = (float) qb::test::dbToGain (6.0);
    // The first 100 ms are left out to let the gate open. From there on, output i is input i - 144
    // times about 1.995, for 3 ms of lookahead and 6 dB of gain.
    for (size_t i = 4800; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i - 144] * o, 1.0e-6f) << "sample " << i;
    EXPECT_EQ (e->blockReductionDb(), 0.0);
}

// The tone lies 20 dB under the threshold, and the gain in dB is -(ratio - 1) times that distance,
// limited by the range. Ratio 100 would give -1980 dB and stops at -40; ratio 1 gives 0 whatever
// the range. With the knee at 0 the straight line applies right up to the threshold.
TEST (GateEngine, aClosedGateHoldsTheSignalDownByTheRange)
{
    struct Row
    {
        const char* label;
        float ratio, rangeDb;
        double expectedDb;
    };
    for (const auto& row :
         {Row{"ratio 100, range 40", 100.0f, 40.0f, -40.0}, Row{"range 0", 100.0f, 0.0f, 0.0},
          Row{"ratio 1", 1.0f, 40.0f, 0.0}, Row{"ratio 2 expands by the overshoot", 2.0f, 100.0f, -20.0}})
    {
        SCOPED_TRACE (row.label);
        auto p = noLookahead();
        p.ratio = row.ratio;
        p.rangeDb = row.rangeDb;
        p.kneeDb = 0.0f;
        auto e = makeEngine (p);
        const auto in = qb::test::sine (1000.0, kRate, (int) kRate * 2, (float) qb::test::dbToGain (-65.0));
        const auto out = left (run (*e, stereo (in)));
        // The detector reads the tone's peak (-65 dB) less its ripple; ratio 2 expands the 20 dB
        // below the threshold once more.
        EXPECT_NEAR (sineGainDb (in, out, 1000.0, kRate, (int) (1.5 * kRate)), row.expectedDb, 0.5);
    }
}

// The second level, -46.5 dB, lies between the threshold of -45 dB and the closing point of -48
// dB. It lasts 500 ms, twenty times the hold, so the hold alone could not keep the gate open.
TEST (GateEngine, hysteresisKeepsTheGateOpenInsideTheBand)
{
    auto e = makeEngine (noLookahead()); // threshold -45, hysteresis 3, hold 25 ms
    const auto t = trace (*e, steppedTone ({{-40.0, 4800}, {-46.5, 24000}}));
    // The first samples of the tone are below threshold; from the first analysis on the gate is
    // open and the gain has converged to 0 dB before the level drops into the band.
    for (size_t i = 200; i < t.open.size(); ++i)
        ASSERT_TRUE (t.open[i]) << "sample " << i << " at " << t.levelDb[i] << " dB";
    for (size_t i = 4800; i < t.open.size(); ++i)
        ASSERT_LT (t.reductionDb[i], 1.0e-9) << "sample " << i;
}

// The second level, -49 dB, is below the closing point of -48 dB, so only the hold delays the
// closing. The detector needs time to fall after the step, which is why the hold is counted from
// the last reading at or above -45 dB and not from the step.
TEST (GateEngine, theGateClosesOneHoldAfterTheLevelWasLastAtThreshold)
{
    auto e = makeEngine (noLookahead());
    const int step = 4800;
    const auto t = trace (*e, steppedTone ({{-40.0, step}, {-49.0, 9600}}));
    int lastAtThreshold = -1, closed = -1;
    for (int i = step; i < (int) t.open.size(); ++i)
    {
        if (t.levelDb[(size_t) i] >= -45.0)
            lastAtThreshold = i;
        if (!t.open[(size_t) i] && closed < 0)
            closed = i;
    }
    ASSERT_GT (lastAtThreshold, step);
    // The last sample at threshold sets the hold to 1200 samples, the next 1200 count it down, and
    // the one after them finds it used up and closes the gate.
    EXPECT_EQ (closed, lastAtThreshold + 1200 + 1) << "25 ms of hold at 48 kHz";
    EXPECT_LT (t.reductionDb[(size_t) closed - 1], 1.0e-9);
    EXPECT_GT (t.reductionDb[(size_t) closed + 480], 0.5) << "then the gain falls towards -range";
}

// With no hold, closing depends on the detector alone. The release stays at its 150 ms default,
// and the straight fall of 40 dB in 4800 samples amounts to 0.4 dB per millisecond.
TEST (GateEngine, linearReleaseFallsFortyDecibelsInOneHundredMilliseconds)
{
    auto p = noLookahead();
    p.releaseShape = 2;
    p.holdMs = 0.0f;
    auto e = makeEngine (p);
    auto signal = steppedTone ({{-20.0, 4800}});
    signal.resize (signal.size() + 9600, 0.0f);
    const auto t = trace (*e, signal);
    int closed = -1, atRange = -1;
    for (int i = 0; i < (int) t.open.size(); ++i)
    {
        // The gate is also closed on the first samples, before the tone opens it. Searching only
        // past sample 4800 finds the closing that follows the end of the tone.
        if (closed < 0 && i > 4800 && !t.open[(size_t) i])
            closed = i;
        if (closed >= 0 && atRange < 0 && t.reductionDb[(size_t) i] >= 40.0 - 1.0e-9)
            atRange = i;
    }
    ASSERT_GT (closed, 0);
    EXPECT_NEAR (atRange - closed, 4800, 2);
}

TEST (GateEngine, zeroAttackOpensFullyOnTheFirstSampleAtThreshold)
{
    auto p = noLookahead();
    p.attackMs = 0.0f;
    auto e = makeEngine (p);
    const auto t = trace (*e, steppedTone ({{-70.0, 48000}, {-20.0, 480}}));
    ASSERT_GT (t.reductionDb[47999], 39.9) << "closed after a second of quiet";
    // The detector may need some samples of the loud tone to reach -45 dB, so the loop looks for
    // the first one that does and checks only that. The comparison with 0 is exact, since a gain
    // still gliding upwards would leave a remainder.
    for (size_t i = 48000; i < t.open.size(); ++i)
        if (t.levelDb[i] >= -45.0)
        {
            EXPECT_EQ (t.reductionDb[i], 0.0) << "sample " << i;
            break;
        }
}

TEST (GateEngine, theExternalKeyOpensTheGateThroughItsBandFilter)
{
    const int length = 2 * (int) kRate, skip = (int) (1.5 * kRate);     // the 150 ms release has settled
    const auto quiet = qb::test::sine (1000.0, kRate, length, 0.0001f); // -80 dBFS, closed by itself
    struct Row
    {
        const char* label;
        int keySource;
        double sidechainHz, lowCutHz;
        bool givePointers;
        double expectedDb;
    };
    // The sidechain at 0.1 is -20 dBFS, 25 dB above the threshold, so it opens the gate whenever
    // it is heard. In the last row it is just as loud, but sits at 100 Hz under a low cut of 1000
    // Hz, which has to take more than 25 dB off it.
    const Row rows[] = {
        {"external key opens", 1, 1000.0, 20.0, true, 0.0},
        {"internal key ignores the sidechain", 0, 1000.0, 20.0, true, -40.0},
        {"external without sidechain keys from the input", 1, 1000.0, 20.0, false, -40.0},
        {"a key below the band filter is not heard", 1, 100.0, 1000.0, true, -40.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto p = noLookahead();
        p.keySource = row.keySource;
        p.keyLowCutHz = row.lowCutHz;
        auto e = makeEngine (p);
        const auto sc = stereo (qb::test::sine (row.sidechainHz, kRate, length, 0.1f));
        const auto out = left (run (*e, stereo (quiet), kBlock, row.givePointers ? &sc : nullptr));
        EXPECT_NEAR (sineGainDb (quiet, out, 1000.0, kRate, skip), row.expectedDb, 0.1);
    }
}

TEST (GateEngine, sidechainGainScalesOnlyTheExternalKey)
{
    const auto in = qb::test::sine (1000.0, kRate, 2 * (int) kRate, 0.01f); // -40 dBFS: open by itself
    const auto sc = stereo (qb::test::sine (1000.0, kRate, 2 * (int) kRate, 0.01f));
    for (int source : {0, 1})
    {
        SCOPED_TRACE (source);
        auto p = noLookahead();
        p.keySource = source;
        p.sidechainGainDb = -24.0f; // the external key drops to -64 dBFS
        auto e = makeEngine (p);
        const auto out = left (run (*e, stereo (in), kBlock, &sc));
        // The internal key ignores the -24 dB and stays at -40 dBFS, 5 dB above the threshold. The
        // external key ends up 19 dB below it, so the full range of 40 dB applies.
        EXPECT_NEAR (sineGainDb (in, out, 1000.0, kRate, 72000), source == 0 ? 0.0 : -40.0, 0.1);
    }
}

TEST (GateEngine, detectModeHasNoEffect)
{
    const auto in = steppedTone ({{-30.0, 9600}, {-60.0, 9600}, {-40.0, 9600}});
    auto p = GateParams();
    auto voice = makeEngine (p);
    p.detectMode = 1;
    auto clean = makeEngine (p);
    const auto a = left (run (*voice, stereo (in)));
    const auto b = left (run (*clean, stereo (in)));
    EXPECT_EQ (a, b);
}

TEST (GateEngine, theResultDoesNotDependOnHowTheSignalIsCutIntoBlocks)
{
    // The three levels open the gate, close it and open it again only 1 dB above the threshold.
    // Detector, hold and gain must carry over block edges exactly, because the outputs are
    // compared for equality.
    const auto in = steppedTone ({{-30.0, 9600}, {-60.0, 9600}, {-44.0, 9600}});
    auto reference = makeEngine (GateParams());
    const auto whole = left (run (*reference, stereo (in), (int) in.size()));
    // A block size of 7 does not divide the 28800 samples, so that run also ends on a shorter
    // block.
    for (int blockSize : {1, 7, 64, 512})
    {
        SCOPED_TRACE (blockSize);
        auto e = makeEngine (GateParams());
        EXPECT_EQ (left (run (*e, stereo (in), blockSize)), whole);
    }
}

TEST (GateEngine, aMonoBufferKeysFromItsOnlyChannelAndExtraChannelsAreUntouched)
{
    auto e = makeEngine (noLookahead());
    juce::AudioBuffer<float> in (3, 48000);
    qb::test::fill (in, qb::test::sine (1000.0, kRate, 48000, 0.001f)); // -60 dBFS: closed
    const auto out = run (*e, in);
    EXPECT_NEAR (sineGainDb (left (in), left (out), 1000.0, kRate, 40000), -40.0, 0.1);
    // The third channel must come back bit for bit, although the first one in the same buffer is
    // held down by 40 dB.
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (out.getSample (2, i), in.getSample (2, i));

    auto mono = makeEngine (noLookahead());
    juce::AudioBuffer<float> one (1, 48000);
    qb::test::fill (one, qb::test::sine (1000.0, kRate, 48000, 0.001f));
    EXPECT_NEAR (sineGainDb (left (one), left (run (*mono, one)), 1000.0, kRate, 40000), -40.0, 0.1);
}

TEST (GateEngine, silenceAfterSignalClosesAfterTheHoldAndStaysFinite)
{
    auto e = makeEngine (GateParams());
    auto in = qb::test::noise (48000, 4, 0.5f);
    // The lookahead of 144 samples brings this sample out at 244, inside the range checked from
    // 200 on. The later checks of level and reduction also show that it leaves nothing behind in
    // the detector.
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in.resize (96000, 0.0f);
    const auto out = run (*e, stereo (in));
    EXPECT_TRUE (qb::test::allFinite (out.getReadPointer (0) + 200, out.getNumSamples() - 200))
        << "a non-finite input enters the lookahead line as 0";
    EXPECT_LT (e->detectorLevelDb(), -200.0) << "the 10 ms detector release has run for a second";
    EXPECT_NEAR (e->blockReductionDb(), 40.0, 0.1);
    EXPECT_FALSE (e->isOpen());
}

TEST (GateEngine, processingAllocatesNothing)
{
    auto p = GateParams();
    auto e = makeEngine (p);
    juce::AudioBuffer<float> in (2, kBlock);
    qb::test::fill (in, qb::test::noise (kBlock, 5, 0.1f));
    const auto sc = stereo (qb::test::noise (kBlock, 6, 0.1f));
    // Counting starts once engine and buffers exist, so only allocations made while parameters
    // change and audio runs are seen.
    qb::test::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
    {
        // The low cut moves from 20 to 119 Hz and the key source alternates, so changed settings
        // are applied on every pass and not just on the first.
        p.keyLowCutHz = 20.0 + i;
        p.keySource = i % 2;
        e->setParams (p);
        e->process (in, sc.getReadPointer (0), sc.getReadPointer (1));
    }
    EXPECT_EQ (counter.count(), 0u);
}

namespace
{
/** The gate written out plainly, level in dB every sample: the reference the engine's
    amplitude-domain decisions must reproduce. */
std::vector<float> referenceGate (const GateParams& p, const std::vector<float>& in)
{
    qb::dsp::SidechainFilter key;
    key.prepare (kRate);
    key.setCorners (p.keyLowCutHz, p.keyHighCutHz);
    qb::dsp::EnvelopeFollower detector, gain;
    detector.prepare (kRate, 0.0f, 10.0f, 0);
    gain.prepare (kRate, p.attackMs, p.releaseMs, p.releaseShape);
    const auto holdSamples = (int) std::lround (p.holdMs * 0.001 * kRate);
    int counter = 0;
    bool open = false;
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        // The average of two equal channels, as the engine sees it when the signal is fed in
        // stereo.
        const auto y = key.processSample ((double) (in[i] + in[i]) * 0.5);
        detector.process (std::abs (y));
        const auto v = detector.getValue();
        const auto level = v > 0.0 ? 20.0 * std::log10 (v) : -200.0;
        const auto t = (double) p.thresholdDb;
        float target = 0.0f;
        if (level >= t)
        {
            open = true;
            counter = holdSamples;
        }
        else if (open && level > t - p.hysteresisDb)
        {
            if (counter > 0)
                --counter;
        }
        else if (counter > 0)
        {
            --counter;
        }
        else
        {
            open = false;
            const auto d = (float) level - p.thresholdDb;
            // With ratio 2 and knee 12, a level 10 dB under the threshold is past the knee and
            // gives -10 dB. At the threshold itself the curve gives -36 / 24 = -1.5 dB, and at 6
            // dB under it -144 / 24 = -6 dB, where it meets the straight line.
            const auto k = p.kneeDb, s = p.ratio - 1.0f;
            float g =
                d >= k / 2 ? 0.0f : (k > 0 && d > -k / 2 ? -s * (d - k / 2) * (d - k / 2) / (2 * k) : s * d);
            // The range is the floor of the gain. A range of 0 makes the target 0, so the gate
            // never turns anything down.
            target = std::max (g, p.rangeDb > 0 ? -p.rangeDb : 0.0f);
        }
        gain.process (target);
        out[i] = (float) (in[i] * std::pow (10.0, gain.getValue() / 20.0));
    }
    return out;
}
} // namespace

TEST (GateEngine, matchesAPlainPerSampleReferenceAcrossCurvesAndRanges)
{
    // A level sweep through threshold, knee and floor: a 1 kHz tone rising and falling over 70 dB.
    std::vector<float> in;
    for (int i = 0; i < 4 * (int) kRate; ++i)
    {
        const auto phase = (double) i / (4.0 * kRate);
        const auto db = -80.0 + 70.0 * std::sin (juce::MathConstants<double>::pi * phase);
        in.push_back ((float) (qb::test::dbToGain (db) *
                               std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / kRate)));
    }
    struct Row
    {
        float ratio, kneeDb, rangeDb, hysteresisDb, holdMs;
        int shape;
    };
    // Release shapes, hold and hysteresis vary along with the curve, including zeros. In the
    // fourth row the floor of -6 dB is reached about 11.8 dB under the threshold, still inside the
    // knee, which ends at 15 dB. The last two rows must leave the gain at 0 dB.
    const Row rows[] = {{100.0f, 3.0f, 40.0f, 3.0f, 25.0f, 0}, {2.0f, 12.0f, 100.0f, 0.0f, 0.0f, 1},
                        {4.0f, 0.0f, 10.0f, 6.0f, 5.0f, 2},    {1.5f, 30.0f, 6.0f, 1.0f, 0.0f, 0},
                        {1.0f, 3.0f, 40.0f, 3.0f, 25.0f, 0},   {100.0f, 3.0f, 0.0f, 3.0f, 25.0f, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ("ratio ") + juce::String (row.ratio) + ", knee " +
                      juce::String (row.kneeDb) + ", range " + juce::String (row.rangeDb));
        auto p = noLookahead();
        p.ratio = row.ratio;
        p.kneeDb = row.kneeDb;
        p.rangeDb = row.rangeDb;
        p.hysteresisDb = row.hysteresisDb;
        p.holdMs = row.holdMs;
        p.releaseShape = row.shape;
        auto e = makeEngine (p);
        const auto out = left (run (*e, stereo (in)));
        const auto expected = referenceGate (p, in);
        // The tolerance follows the input sample, so quiet passages are held to the same relative
        // accuracy as loud ones. The small constant covers samples at or near zero.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], expected[i], 1.0e-6f * std::abs (in[i]) + 1.0e-12f) << "sample " << i;
    }
}
