/*
 * Drives the auto gain, the dynamics and the wet filters with synthetic signals and compares
 * gains, outputs and public state fields with known numbers or with a second instance. Each stage
 * carries state from sample to sample, so the helpers build a freshly prepared one for each case.
 * Numeric results are judged in two ways: closed-form values get a tolerance, while block forms,
 * non-finite input and neutral settings must match exactly. For the block forms, a twin is fed the
 * same samples one at a time, and its state is compared along the way as well as its output.
 */
#include "modules/color/AutoGainStage.h"
#include "modules/color/DynamicsStage.h"
#include "modules/color/WetFilters.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace
{
using qb::color::AutoGainStage;
using qb::color::DynamicsStage;
using qb::color::WetFilters;

constexpr double kRate = 48000.0;
const float nan = std::numeric_limits<float>::quiet_NaN();

//==============================================================================
// Runs the auto gain on a 1 kHz sine reference and a copy scaled by `processedGainDb`.
float settleAutoGain (AutoGainStage& stage, double processedGainDb, double seconds)
{
    // Decibels become an amplitude factor, hence the division by 20: -20 dB gives 0.1 and -6 dB
    // about 0.501. The gain that undoes the scaling is its reciprocal.
    const float scale = (float) std::pow (10.0, processedGainDb / 20.0);
    const auto in = qb::test::sine (1000.0, kRate, (int) (seconds * kRate), 0.25f);
    // Only the gain of the last sample is returned, so the caller has to pass enough seconds for
    // the stage to settle. With no samples the result stays 1.
    float g = 1.0f;
    for (float x : in)
        g = stage.nextGain (x, x, x * scale, x * scale);
    return g;
}

// Builds a stage that is switched on and re-armed. Tests of the off state must not use it, because
// there the returned gain has to stay at 1.
AutoGainStage preparedOn (double rate = kRate)
{
    AutoGainStage s;
    s.prepare (rate, 2);
    s.switchOn (true);
    s.rearm();
    return s;
}

TEST (ColorAutoGain, settlesToTheGainThatMatchesTheReferenceWithinTwelveDecibels)
{
    struct Row
    {
        double processedDb;
        double expectedGain;
        double tolerance;
    };
    // The rows at -20 and 20 dB need more correction than is allowed, so they end on the limits:
    // 10^(12/20) = 3.981 and 10^(-12/20) = 0.2512. A limit is a fixed number and can be held to
    // 1e-6, while the -6 dB row rests on measured levels and gets a wider tolerance.
    const Row rows[] = {{0.0, 1.0, 1.0e-3},
                        {-6.0, std::pow (10.0, 6.0 / 20.0), 5.0e-3},
                        {-20.0, 3.981071705534972, 1.0e-6},
                        {20.0, 0.251188643150958, 1.0e-6}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.processedDb);
        auto stage = preparedOn();
        EXPECT_NEAR (settleAutoGain (stage, row.processedDb, 6.0), row.expectedGain, row.tolerance);
    }
}

TEST (ColorAutoGain, returnsExactlyOneWhileSwitchedOff)
{
    // switchOn is left out on purpose. The returned gain must be exactly 1, yet the gain member
    // has to move towards the correction for -12 dB, which is about 3.98, so measuring does not
    // depend on the switch.
    AutoGainStage stage;
    stage.prepare (kRate, 2);
    EXPECT_EQ (settleAutoGain (stage, -12.0, 1.0), 1.0f);
    EXPECT_GT (stage.gain, 1.5); // it still measured
}

TEST (ColorAutoGain, holdsTheGainAfterOneHundredMillisecondsOfSilence)
{
    auto stage = preparedOn();
    settleAutoGain (stage, -6.0, 0.5);

    // 50 ms of silence: still adapting (the levels fall).
    const double before = stage.referencePower;
    for (int i = 0; i < (int) (0.05 * kRate); ++i)
        stage.nextGain (0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_LT (stage.referencePower, before);

    // 200 ms of silence: frozen after the first 100 ms.
    for (int i = 0; i < (int) (0.06 * kRate); ++i)
        stage.nextGain (0.0f, 0.0f, 0.0f, 0.0f);
    // About 110 ms of silence have passed here, 2400 plus 2880 samples, just beyond the 4800
    // samples of the hold. The values taken now must survive another 100 ms without changing by a
    // bit.
    const double frozenPower = stage.referencePower;
    const double frozenGain = stage.gain;
    for (int i = 0; i < (int) (0.1 * kRate); ++i)
        stage.nextGain (0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (stage.referencePower, frozenPower);
    EXPECT_EQ (stage.gain, frozenGain);

    // A single audible frame has to end the freeze, so the power moves again at once.
    stage.nextGain (0.1f, 0.1f, 0.1f, 0.1f);
    EXPECT_NE (stage.referencePower, frozenPower);
}

TEST (ColorAutoGain, treatsNonFiniteInputAsZero)
{
    // Stage a gets the NaN and infinity, stage b gets zeros in the same places, and the rest of
    // the input is equal. A NaN that reached the recursive filters or the powers would stay there
    // and fail the comparison, since NaN equals nothing, itself included.
    auto a = preparedOn(), b = preparedOn();
    for (int i = 0; i < 5000; ++i)
    {
        const float x = 0.2f * std::sin ((float) i * 0.1f);
        const bool bad = i % 97 == 0;
        const float ga = a.nextGain (bad ? nan : x, x, x, bad ? std::numeric_limits<float>::infinity() : x);
        const float gb = b.nextGain (bad ? 0.0f : x, x, x, bad ? 0.0f : x);
        ASSERT_EQ (ga, gb) << i;
    }
}

TEST (ColorAutoGain, theFourLaneWeightingGivesTheBitsOfFourSeparateChains)
{
    // The reference and processed channels run as the four lanes of one vector in batches of
    // odd sizes; each lane must match one chain of two scalar sections run sample by sample,
    // with one channel too (its right inputs unread), and the gains must match the one-sample
    // form, taken one at a time or a batch at once.
    struct Chain
    {
        // Two second-order sections in series, in transposed direct form II, with two delay values
        // per section. This is the plain scalar reference for one lane.
        double z1[2]{}, z2[2]{};
        double process (const AutoGainStage::Biquad (&q)[2], double v)
        {
            for (int k = 0; k < 2; ++k)
            {
                // The order matters: the output uses z1 from the previous sample, and the new z1
                // needs the old z2, so z2 is written last. The output then becomes the input of
                // the next section. Regrouping these sums could change the rounding and break the
                // exact comparison.
                const double out = q[k].b0 * v + z1[k];
                z1[k] = q[k].b1 * v - q[k].a1 * out + z2[k];
                z2[k] = q[k].b2 * v - q[k].a2 * out;
                v = out;
            }
            return v;
        }
    };
    for (int channels : {2, 1})
    {
        SCOPED_TRACE (channels);
        // Three twins see the same samples: batched measures a batch and hands out its gains one
        // by one, listed measures the same batch and takes its gains in one call, and single uses
        // nextGain throughout.
        auto batched = preparedOn(), single = preparedOn(), listed = preparedOn();
        for (auto* s : {&batched, &single, &listed})
        {
            // The helper prepared for two channels, so prepare runs again with the channel count
            // of this pass, and the stage is then switched on again.
            s->prepare (kRate, channels);
            s->switchOn (true);
        }
        float gains[AutoGainStage::kBlock];
        Chain chains[4];

        // Lane order is reference left, reference right, processed left, processed right. Each
        // lane has its own seed and level (0.3, 0.5, 0.7, 0.9), so swapped lanes would show up as
        // different powers.
        std::vector<float> lanes[4];
        for (int c = 0; c < 4; ++c)
            lanes[c] = qb::test::noise (3000, (std::uint32_t) (40 + c), 0.3f + 0.2f * (float) c);
        // Lane 1 is a right channel, so its NaN must be replaced by zero in stereo and not be read
        // at all in mono. The infinity in lane 2 is read in both passes.
        lanes[1][100] = nan;
        lanes[2][200] = std::numeric_limits<float>::infinity();

        // The largest entry must not exceed kBlock, the length of gains. The uneven sizes move the
        // batch borders about, and the last batch is cut to what is left of the 3000 samples.
        const int sizes[] = {1, 7, 256, 13, 255, 100};
        for (int pos = 0, k = 0; pos < 3000; ++k)
        {
            const int n = std::min (sizes[k % 6], 3000 - pos);
            for (auto* s : {&batched, &listed})
                s->measure (lanes[0].data() + pos, lanes[1].data() + pos, lanes[2].data() + pos,
                            lanes[3].data() + pos, n);
            listed.measuredGains (gains, n);
            for (int i = 0; i < n; ++i)
            {
                double out[4];
                for (int c = 0; c < 4; ++c)
                {
                    const float x = lanes[c][(size_t) (pos + i)];
                    // In mono only the even lanes, 0 and 2, are read. The odd ones count as silent
                    // and their chains are not run.
                    const bool read = channels == 2 || c % 2 == 0;
                    out[c] = read
                                 ? chains[c].process (batched.weighting, std::isfinite (x) ? (double) x : 0.0)
                                 : 0.0;
                }
                // Stereo power is the mean of the two channels, mono power is that of the single
                // channel: 0.5 * (a + b) against 1.0 * (a + 0).
                const double r = channels == 2 ? 0.5 : 1.0;
                ASSERT_EQ (batched.measuredReferencePower[i], r * (out[0] * out[0] + out[1] * out[1]))
                    << pos + i;
                ASSERT_EQ (batched.measuredProcessedPower[i], r * (out[2] * out[2] + out[3] * out[3]))
                    << pos + i;

                const float expected =
                    single.nextGain (lanes[0][(size_t) (pos + i)], lanes[1][(size_t) (pos + i)],
                                     lanes[2][(size_t) (pos + i)], lanes[3][(size_t) (pos + i)]);
                // Gains are asked for in rising order, once per sample, because the gain and its
                // counters move on from sample to sample. The measured powers are indexed from the
                // start of the current batch, so they are read before the next measure call.
                ASSERT_EQ (batched.nextMeasuredGain (i), expected) << pos + i;
                ASSERT_EQ (gains[i], expected) << pos + i;
            }
            ASSERT_EQ (listed.lastGain, batched.lastGain);
            ASSERT_EQ (listed.gain, batched.gain);
            pos += n;
        }
        // Guards against an empty success: if the gain had stayed at its neutral value, the
        // equalities above would say little.
        EXPECT_NE (batched.gain, 1.0);
    }
}

TEST (ColorAutoGain, theBatchedGainsFollowTheOneSampleFormThroughWarmUpSilenceAndBlend)
{
    // measure and measuredGains over batches of odd sizes against nextGain sample by sample,
    // across every change of the gain's course: switched off with a warm-up running (which ends
    // inside a batch), the on ramp, a re-arm while on, a silence longer than the hold, the off
    // ramp, target updates at every place in a batch. Every gain and the state at the end must
    // be the same bits.
    struct Event
    {
        int at;
        const char* what;
    };
    // Positions must rise, because the loop below only looks at the next entry. They are counted
    // in samples; the last re-arm leaves 79991 samples, about 1.7 s, for the warm-up to run out.
    const Event events[] = {{0, "rearm"},  {20011, "on"},  {60013, "off"},
                            {65003, "on"}, {76003, "off"}, {80009, "rearm"}};
    constexpr int length = 160000;
    const auto reference = qb::test::noise (length, 91, 0.3f);
    auto processed = qb::test::noise (length, 92, 0.12f);
    auto silentReference = reference;
    // 10000 silent samples are about 208 ms, twice the 100 ms hold, and they lie inside the first
    // stretch in which the stage is on. Both signals are silenced, so the freeze begins and ends
    // while the gain is in use.
    for (int i = 40000; i < 50000; ++i)
        silentReference[(size_t) i] = processed[(size_t) i] = 0.0f;

    AutoGainStage batched, single;
    // Neither stage is switched on or re-armed here; the event list does that, so the run begins
    // switched off with a re-arm at sample 0.
    for (auto* s : {&batched, &single})
        s->prepare (kRate, 2);
    // Comparing through string_view compares the text, not the pointers. Any word other than
    // "rearm" or "on" switches the stage off, so a misspelt event would pass silently as "off".
    const auto apply = [] (AutoGainStage& s, std::string_view what)
    {
        if (what == "rearm")
            s.rearm();
        else
            s.switchOn (what == "on");
    };
    const int sizes[] = {256, 1, 77, 255, 13, 256, 256, 200};
    float gains[AutoGainStage::kBlock];
    size_t nextEvent = 0;
    bool wasOn = false, wasOff = false;
    for (int pos = 0, k = 0; pos < length; ++k)
    {
        int n = std::min (sizes[k % 8], length - pos);
        if (nextEvent < std::size (events))
        {
            if (events[nextEvent].at == pos)
            {
                apply (batched, events[nextEvent].what);
                apply (single, events[nextEvent].what);
                ++nextEvent;
            }
            // The batch is cut to end exactly at the next event, otherwise the equality test above
            // would miss it. For the event at 20011 the batch starting at 19967 shrinks from 77 to
            // 44 samples. Both stages thus change state before the same sample.
            if (nextEvent < std::size (events))
                n = std::min (n, events[nextEvent].at - pos);
        }
        const float* l = silentReference.data() + pos;
        const float* p = processed.data() + pos;
        batched.measure (l, l, p, p, n);
        batched.measuredGains (gains, n);
        for (int i = 0; i < n; ++i)
        {
            const float expected = single.nextGain (l[i], l[i], p[i], p[i]);
            ASSERT_EQ (gains[i], expected) << pos + i;
            // These flags record that the script really reached a clearly raised gain and a
            // warm-up running while fully off. Without them the bit comparison could pass on a run
            // that visited neither.
            wasOn = wasOn || expected > 1.5f;
            wasOff = wasOff || (single.warmUpRemaining > 0 && single.amount == 0.0);
        }
        // State is compared after each batch as well as the gains, since a wrong counter might
        // alter the output only much later.
        ASSERT_EQ (batched.gain, single.gain) << pos;
        ASSERT_EQ (batched.referencePower, single.referencePower) << pos;
        ASSERT_EQ (batched.warmUpRemaining, single.warmUpRemaining) << pos;
        ASSERT_EQ (batched.updateRemaining, single.updateRemaining) << pos;
        ASSERT_EQ (batched.quietCount, single.quietCount) << pos;
        ASSERT_EQ (batched.lastGain, single.lastGain) << pos;
        pos += n;
    }
    EXPECT_TRUE (wasOn && wasOff);
    EXPECT_EQ (single.warmUpRemaining, 0);
}

TEST (ColorAutoGain, keepsThePublishedKWeightingAtFortyEightKilohertzAndConvertsOtherRates)
{
    AutoGainStage s48, s441, sBad, sLow;
    s48.prepare (48000.0, 2);
    s441.prepare (44100.0, 2);
    // A NaN rate must give the 48 kHz coefficients, and 20 kHz must give the 48 kHz ramp length.
    // The channel count is still taken from the call, as the last check on sBad shows.
    sBad.prepare (std::numeric_limits<double>::quiet_NaN(), 1);
    sLow.prepare (20000.0, 2);

    EXPECT_NEAR (s48.weighting[0].b0, 1.53512485958697, 1.0e-13);
    EXPECT_NEAR (s48.weighting[0].a1, -1.69065929318241, 1.0e-13);
    EXPECT_NEAR (s48.weighting[1].a2, 0.99007225036621, 1.0e-13);
    EXPECT_GT (std::abs (s441.weighting[0].b0 - s48.weighting[0].b0), 1.0e-3);
    EXPECT_EQ (sBad.weighting[0].b0, s48.weighting[0].b0);
    EXPECT_EQ (sLow.rampLength, s48.rampLength);
    EXPECT_EQ (sBad.channels, 1);

    // Both conversions keep unity gain at DC for the high-pass-free first stage ratio.
    const auto dc = [] (const AutoGainStage::Biquad& q)
    { return (q.b0 + q.b1 + q.b2) / (1.0 + q.a1 + q.a2); };
    // At DC each delay equals 1, so the gain is the sum of the b values over 1 plus the a values.
    // Converting the section to another rate must leave that ratio alone, although the
    // coefficients themselves differ.
    EXPECT_NEAR (dc (s441.weighting[0]), dc (s48.weighting[0]), 1.0e-9);
}

//==============================================================================
DynamicsStage preparedDynamics (double amount, bool on, int channels = 2)
{
    // A positive amount selects Preserve, a negative one Soften. With zero enable the stage rests
    // whatever the amount is.
    DynamicsStage s;
    s.prepare (kRate, channels);
    s.setAmount (amount);
    s.setEnable (on ? 1.0 : 0.0);
    return s;
}

TEST (ColorDynamics, theBlockFormGivesThePerSampleGainsAndStates)
{
    // processBlock works in passes (magnitudes, envelopes, judgement, follower); it must give
    // nextGain's gains and detector states bit for bit: Preserve, Soften and resting, stereo and
    // mono (the right lane unread), odd block lengths, bursts and non-finite samples, and quiet
    // stretches whose fast envelope sits inside the transient gate's ramp and then falls below it.
    struct Row
    {
        const char* label;
        double amount;
        bool on;
        int channels;
    };
    const Row rows[] = {{"preserve stereo", 0.8, true, 2},
                        {"soften stereo", -0.6, true, 2},
                        {"resting stereo", 0.5, false, 2},
                        {"preserve mono", 1.0, true, 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto block = preparedDynamics (row.amount, row.on, row.channels);
        auto single = preparedDynamics (row.amount, row.on, row.channels);

        constexpr int total = 10000;
        // Samples are interleaved left and right, so total frames need twice as many values, and
        // frame f starts at index 2 * f.
        std::vector<float> transient (2 * total), level (2 * total);
        const auto a = qb::test::noise (2 * total, 21, 0.4f), b = qb::test::noise (2 * total, 22, 0.9f);
        // Stretches of 2000 frames: near -70 dB (inside the gate's ramp), then near -100 dB (the
        // fast envelope decays through the rest of the ramp and below it), then loud and soft.
        const float bursts[] = {1.0e-3f, 3.0e-5f, 1.0f, 0.02f, 1.0f};
        for (int i = 0; i < 2 * total; ++i)
        {
            // i counts samples, not frames: 4000 samples are one stretch of 2000 frames. Five
            // stretches use up the 20000 values, so the index ends at 4; a larger total would need
            // more bursts.
            const float burst = bursts[i / 4000];
            transient[(size_t) i] = burst * a[(size_t) i];
            level[(size_t) i] = burst * b[(size_t) i];
        }
        // Indices 101 and 3001 are odd and so lie in the right lane, which the mono row must not
        // read. Index 2000 is the left sample of frame 1000 and reaches the detector in every row.
        transient[101] = nan;
        level[2000] = std::numeric_limits<float>::infinity();
        transient[3001] = -std::numeric_limits<float>::infinity();

        // As gains holds kBlock values, no size may exceed it. Odd lengths show that nothing
        // depends on a whole number of vector steps.
        const int sizes[] = {256, 1, 3, 255, 64, 17};
        std::vector<float> gains (DynamicsStage::kBlock);
        for (int pos = 0, k = 0; pos < total; ++k)
        {
            const int n = std::min (sizes[k % 6], total - pos);
            block.processBlock (transient.data() + 2 * pos, level.data() + 2 * pos, gains.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const auto j = (size_t) (2 * (pos + i));
                const float expected =
                    single.nextGain (transient[j], transient[j + 1], level[j], level[j + 1]);
                ASSERT_EQ (gains[(size_t) i], expected) << pos + i;
            }
            pos += n;
            // The states must agree at each block border, because the next block starts from them.
            ASSERT_EQ (block.peak, single.peak) << pos;
            ASSERT_EQ (block.fastEnvelope, single.fastEnvelope) << pos;
            ASSERT_EQ (block.slowEnvelope, single.slowEnvelope) << pos;
            ASSERT_EQ (block.transient, single.transient) << pos;
            ASSERT_EQ (block.holdRemaining, single.holdRemaining) << pos;
        }
    }
}

TEST (ColorDynamics, isExactlyNeutralWhileOffOrAtZeroAmount)
{
    // Neutral has to mean exactly 1.0f and not nearly 1, both for a zero amount while on and for
    // full amounts of either sign while off.
    for (auto [amount, on] : {std::pair{0.0, true}, std::pair{1.0, false}, std::pair{-1.0, false}})
    {
        auto s = preparedDynamics (amount, on);
        const auto in = qb::test::noise (20000, 5, 1.0f);
        for (float x : in)
            ASSERT_EQ (s.nextGain (x, x, x, x), 1.0f);
    }
}

TEST (ColorDynamics, aSteadySineGetsNoPreserveBoost)
{
    auto s = preparedDynamics (1.0, true);
    const auto in = qb::test::sine (1000.0, kRate, (int) kRate, 0.5f);
    // Only the gain after one second counts, since the onset of the sine may still be lifted.
    // Starting at 0 makes the test fail if the loop does not run.
    float g = 0.0f;
    for (size_t i = 0; i < in.size(); ++i)
        g = s.nextGain (in[i], in[i], in[i], in[i]);
    EXPECT_EQ (g, 1.0f);
}

TEST (ColorDynamics, aStepFromSilenceLiftsByUpToSixDecibelsAndFallsBack)
{
    auto s = preparedDynamics (1.0, true);
    // 100 ms of silence come first, so that the step that follows is a rise from nothing.
    for (int i = 0; i < (int) (0.1 * kRate); ++i)
        s.nextGain (0.0f, 0.0f, 0.0f, 0.0f);

    float peak = 0.0f;
    int peakAt = 0;
    std::vector<float> gains;
    for (int i = 0; i < (int) (0.5 * kRate); ++i)
    {
        const float g = s.nextGain (1.0f, 1.0f, 1.0f, 1.0f);
        gains.push_back (g);
        if (g > peak)
        {
            peak = g;
            peakAt = i;
        }
    }
    EXPECT_GT (qb::test::gainToDb (peak), 4.0);
    // The small excess over 6 dB allows for rounding. The highest gain must come within 10 ms,
    // which is 480 samples, and after half a second of constant level the lift must be below 0.1
    // dB.
    EXPECT_LE (qb::test::gainToDb (peak), 6.0 + 1.0e-4);
    EXPECT_LT (peakAt, (int) (0.01 * kRate));
    EXPECT_LT (qb::test::gainToDb (gains.back()), 0.1);
}

TEST (ColorDynamics, aTransientBelowMinusEightyDecibelsIsNotLifted)
{
    auto s = preparedDynamics (1.0, true);
    for (int i = 0; i < 4800; ++i)
        s.nextGain (0.0f, 0.0f, 0.0f, 0.0f);
    // 5.0e-5 is about -86 dB, below the gate, so even this step out of silence must give exactly 1
    // on each sample.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (s.nextGain (5.0e-5f, 5.0e-5f, 5.0e-5f, 5.0e-5f), 1.0f);
}

TEST (ColorDynamics, softenLiftsQuietPeaksAndLowersLoudOnes)
{
    struct Row
    {
        float level;
        double expectedDb;
    };
    // A level of 0.01 is -40 dB and is to be raised by 6 dB (factor 1.995); full scale is to be
    // lowered by 6 dB (factor 0.501). The gain is read after 200 ms, with 0.6 dB allowed for what
    // remains of the settling.
    const Row rows[] = {{0.01f, 20.0 * std::log10 (1.9952623149688795)},
                        {1.0f, 20.0 * std::log10 (0.5011872336272722)}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.level);
        auto s = preparedDynamics (-1.0, true);
        float g = 1.0f;
        for (int i = 0; i < 9600; ++i)
            g = s.nextGain (row.level, row.level, row.level, row.level);
        EXPECT_NEAR (qb::test::gainToDb (g), row.expectedDb, 0.6);
        EXPECT_TRUE (s.softenActive);
    }
}

TEST (ColorDynamics, thePeakHoldsForTenMillisecondsThenReleases)
{
    // The stage is disabled, which shows that the peak is followed even at rest. Only the last two
    // arguments carry the pulse, so it is the level pair that feeds the peak.
    auto s = preparedDynamics (0.0, false);
    s.nextGain (0.0f, 0.0f, 0.5f, 0.5f);
    // 480 silent samples are exactly 10 ms, and the peak must still be 0.5 to the bit; the next
    // sample is the first that may lower it.
    for (int i = 0; i < 480; ++i)
        s.nextGain (0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (s.peak, 0.5);
    s.nextGain (0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_LT (s.peak, 0.5);
}

TEST (ColorDynamics, treatsNonFiniteInputAsZero)
{
    auto a = preparedDynamics (0.7, true), b = preparedDynamics (0.7, true);
    const auto in = qb::test::noise (4800, 9, 0.8f);
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Both the transient and the level input are hit in the same frame, so the two detector
        // paths must each replace the bad sample by zero.
        const bool bad = i % 50 == 0;
        ASSERT_EQ (a.nextGain (bad ? nan : in[i], in[i], bad ? nan : in[i], in[i]),
                   b.nextGain (bad ? 0.0f : in[i], in[i], bad ? 0.0f : in[i], in[i]))
            << i;
    }
}

//==============================================================================
WetFilters preparedFilters (double rate = 384000.0)
{
    WetFilters f;
    f.prepare (rate);
    return f;
}

TEST (ColorWetFilters, toneZeroAndHighCutOffPassTheInputThroughTheDcBlockerOnly)
{
    auto f = preparedFilters();
    const auto in = qb::test::noise (1000, 3, 0.5f);
    double x1 = 0.0, y1 = 0.0;
    for (float x : in)
    {
        const float out = f.post (x, 0.0, 8000.0, 0.0);
        // The DC blocker written out: the difference of two inputs plus the decayed last output.
        // It stays in double and is rounded to float only for the comparison, since rounding y1 on
        // the way would change later samples.
        const double y = (double) x - x1 + f.dcBlock.coeff * y1;
        x1 = x;
        y1 = y;
        ASSERT_EQ (out, (float) y);
    }
    EXPECT_NE (f.highCut.z1, 0.0); // the low-pass keeps running while blended out
}

TEST (ColorWetFilters, aConstantInputDecaysToZeroThroughTheDcBlocker)
{
    auto f = preparedFilters (48000.0);
    float out = 1.0f;
    // One second of a constant 0.5 must leave less than 1e-6. Tone and high cut blend are zero, so
    // the decay comes from the DC blocker.
    for (int i = 0; i < 48000; ++i)
        out = f.post (0.5f, 0.0, 20000.0, 0.0);
    EXPECT_LT (std::abs (out), 1.0e-6f);
}

TEST (ColorWetFilters, tiltTurnsSixDecibelsAboutOneKilohertz)
{
    struct Row
    {
        double tone, frequency, expectedDb;
    };
    // A positive tone lowers the bass and a negative one raises it, with 1 kHz as the pivot. The
    // amount scales in decibels: half the tone gives -3 dB where the full tone gives -6.
    const Row rows[] = {{1.0, 50.0, -6.0}, {1.0, 1000.0, 0.0}, {-1.0, 50.0, 6.0}, {0.5, 50.0, -3.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.tone) + " @ " + juce::String (row.frequency));
        auto f = preparedFilters (384000.0);
        const auto in = qb::test::sine (row.frequency, 384000.0, 384000, 0.5f);
        std::vector<float> out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = f.post (in[i], row.tone, 20000.0, 0.0);
        EXPECT_NEAR (qb::test::sineGainDb (in, out, row.frequency, 384000.0, 96000), row.expectedDb, 0.25);
    }
}

TEST (ColorWetFilters, theStereoPassWithoutAGainGivesTheBitsOfAGainOfOneThroughout)
{
    // The engine leaves the gain out while the dynamics rest at exactly 1: outputs and states must
    // be those of a gain of 1 per frame, with and without tilt, high cut blend and the low cut's
    // sections beside.
    struct Row
    {
        double tone, highCutOn;
        bool lowCutBeside;
    };
    const Row rows[] = {{0.0, 0.0, false}, {0.4, 0.0, false}, {0.0, 0.7, true}, {-0.6, 1.0, true}};
    constexpr int count = 200;
    const auto in = qb::test::noise (2 * count, 5, 0.7f);
    const auto lowIn = qb::test::noise (2 * count, 6, 0.7f);
    const std::vector<float> ones (count, 1.0f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.tone) + " / " + juce::String (row.highCutOn));
        // One filter per channel, because each holds its own state. The gained pair receives an
        // array of ones and the plain pair a null gain pointer.
        WetFilters gained[2] = {preparedFilters(), preparedFilters()};
        WetFilters plain[2] = {preparedFilters(), preparedFilters()};
        for (auto* f : {&gained[0], &gained[1], &plain[0], &plain[1]})
            f->setLowCut (30.0);
        std::vector<float> a (2 * count), b (2 * count);
        const float* low = row.lowCutBeside ? lowIn.data() : nullptr;
        for (int from = 0; from < count; from += 50) // states carried from call to call
        {
            // Null means that there is no low cut input and has to be passed on as null; adding
            // the frame offset to it would be undefined and could look like a real buffer.
            WetFilters::postStereo (gained[0], gained[1], in.data() + 2 * from, ones.data(),
                                    a.data() + 2 * from, 50, row.tone, 12000.0, row.highCutOn,
                                    low == nullptr ? nullptr : low + 2 * from);
            WetFilters::postStereo (plain[0], plain[1], in.data() + 2 * from, nullptr, b.data() + 2 * from,
                                    50, row.tone, 12000.0, row.highCutOn,
                                    low == nullptr ? nullptr : low + 2 * from);
        }
        EXPECT_EQ (a, b);
        for (int c = 0; c < 2; ++c)
        {
            // Equal output alone is not enough: a difference left in the filter states would come
            // out only in later calls.
            EXPECT_EQ (gained[c].highCut.z1, plain[c].highCut.z1);
            EXPECT_EQ (gained[c].lowCut.z1, plain[c].lowCut.z1);
            EXPECT_EQ (gained[c].tilt.y1, plain[c].tilt.y1);
            EXPECT_EQ (gained[c].dcBlock.y1, plain[c].dcBlock.y1);
        }
    }
}

TEST (ColorWetFilters, cutFrequenciesAreKeptBelowPointFourFiveOfTheRate)
{
    // 0.45 of 352800 is 158760, so a cut at 20000 Hz is kept as it is. At 32000 the limit is
    // 14400, so the same request is lowered to that.
    auto f = preparedFilters (352800.0);
    f.setHighCut (20000.0);
    EXPECT_EQ (f.highCut.cutoff, 20000.0);
    auto low = preparedFilters (32000.0);
    low.setHighCut (20000.0);
    const double w = 2.0 * juce::MathConstants<double>::pi * 0.45; // limited corner
    // The expected a1 is that of a second-order low-pass with Q = 0.7071, where sin(w) / (2Q)
    // equals sin(w) * 0.7071. With w = 2.827 the cosine is -0.951 and r is 0.2185, which gives a1
    // of about 1.561.
    const double c = std::cos (w), r = std::sin (w) * 0.7071067811865476;
    EXPECT_NEAR (low.highCut.a1, -2.0 * c / (1.0 + r), 1.0e-12);
}

} // namespace
