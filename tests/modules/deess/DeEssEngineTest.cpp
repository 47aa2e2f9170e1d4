/*
 * Drives the de-esser engine with synthetic tones, noise and impulses and compares its output with
 * the input, with a second engine or with worked decibel values. Each test gets its engines from
 * makeEngine, and all but the allocation test push a whole signal through run, which cuts it into
 * blocks and returns a processed copy. An engine carries its delay and envelope from one call to
 * the next, so tests that compare two settings build an engine for each. Tone levels are measured
 * after a skipped start, where the delay is still filling and the envelope still rising.
 */
#include "modules/deess/DeEssEngine.h"
#include "foundation/dsp/LookaheadDelay.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Blocks.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using deess::dsp::DeEssEngine;
using deess::model::DeEssParams;
using qb::test::sineGainDb;

namespace
{
using qb::test::kBlock;
using qb::test::kRate;

/** Runs a whole multichannel signal through the engine in blocks of `blockSize`. */
juce::AudioBuffer<float> run (DeEssEngine& engine, const juce::AudioBuffer<float>& input,
                              int blockSize = kBlock)
{
    // The engine writes into the buffer it is given, so it works on this copy and the caller's
    // input stays intact for the comparison afterwards.
    juce::AudioBuffer<float> out (input);
    qb::test::processInBlocks (out, blockSize,
                               [&] (juce::AudioBuffer<float>& view, int) { engine.process (view); });
    return out;
}

// Parameters go in before prepare. The lookahead is set separately and last, because it is counted
// in samples and depends on the rate: 12 ms is 576 samples at 48 kHz. A test that changes
// p.lookaheadMs must do so before calling this.
std::unique_ptr<DeEssEngine> makeEngine (const DeEssParams& p, double rate = kRate)
{
    auto e = std::make_unique<DeEssEngine>();
    e->setParams (p);
    e->prepare (rate, kBlock);
    e->setLookaheadSamples (qb::dsp::lookaheadMsToSamples (p.lookaheadMs, rate));
    return e;
}

// The buffer's length comes from `left`, so `right` must not be longer, or the second copy would
// run past the end of its channel.
juce::AudioBuffer<float> stereoOf (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> b (2, (int) left.size());
    b.copyFrom (0, 0, left.data(), (int) left.size());
    b.copyFrom (1, 0, right.data(), (int) right.size());
    return b;
}

// Copies the samples between the channel's first and one-past-last pointers, so the result stays
// valid after a temporary buffer from run is gone.
std::vector<float> channel (const juce::AudioBuffer<float>& b, int c)
{
    return {b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples()};
}

// `a` is taken by value and serves as the result, so the caller's vector is unchanged. The loop
// follows the length of `a`, and `b` must be at least as long.
std::vector<float> add (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// Base settings for most tests: detectMode 1, with the other values left at their defaults. A
// bandMode of 1 is Wide, which turns the whole signal down, and 0 is Split, which takes away only
// part of the band.
DeEssParams fullBand (int bandMode)
{
    DeEssParams p;
    p.detectMode = 1;
    p.bandMode = bandMode;
    return p;
}
} // namespace

TEST (DeEssEngine, lookaheadLinesHold15MsAndTheDelayFollowsTheLookahead)
{
    struct Row
    {
        double rate;
        float lookaheadMs;
        int capacity, delay;
    };
    // The capacity is 15 ms plus one sample, whatever lookahead is in use. At 48 kHz that is 720 +
    // 1 = 721; at 44.1 kHz 661.5 counts as 662, giving 663. The delay is rounded to whole samples:
    // 12 ms at 44.1 kHz is 529.2, so 529.
    for (const auto& row : {Row{48000.0, 12.0f, 721, 576}, Row{48000.0, 15.0f, 721, 720},
                            Row{44100.0, 12.0f, 663, 529}, Row{48000.0, 0.0f, 721, 0}})
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, " + juce::String (row.lookaheadMs) + " ms");
        DeEssParams p;
        // With a range of 0 no reduction is allowed, so the impulse comes out merely delayed and
        // the position of its peak measures the delay alone.
        p.rangeDb = 0.0f;
        p.lookaheadMs = row.lookaheadMs;
        auto eOwner = makeEngine (p, row.rate);
        auto& e = *eOwner;
        EXPECT_EQ (e.lookaheadCapacity(), row.capacity);
        juce::AudioBuffer<float> in (2, 2048);
        qb::test::fill (in, qb::test::impulse (2048, 10));
        const auto out = run (e, in);
        EXPECT_EQ (qb::test::peakIndex (out.getReadPointer (0), 2048), 10 + row.delay);
        EXPECT_EQ (qb::test::peakIndex (out.getReadPointer (1), 2048), 10 + row.delay);
    }
}

TEST (DeEssEngine, rangeZeroGivesTheDelayedInputWhateverTheSignal)
{
    DeEssParams p;
    p.rangeDb = 0.0f;
    auto eOwner = makeEngine (p);
    auto& e = *eOwner;
    const auto l = qb::test::noise (9600, 1, 0.8f), r = qb::test::noise (9600, 2, 0.8f);
    const auto out = run (e, stereoOf (l, r));
    // The first 576 output samples come from the delay line before any input has reached its end.
    // From there on, output sample 576 must match input sample 0, and so on.
    for (int i = 576; i < 9600; ++i)
    {
        ASSERT_NEAR (out.getSample (0, i), l[(size_t) i - 576], 1.0e-6f);
        ASSERT_NEAR (out.getSample (1, i), r[(size_t) i - 576], 1.0e-6f);
    }
}

TEST (DeEssEngine, fullBandWideSettlesASteadyInBandSineTwelveDecibelsDown)
{
    auto eOwner = makeEngine (fullBand (1));
    auto& e = *eOwner;
    const auto s = qb::test::sine (6000.0, kRate, (int) kRate * 2, 0.1f); // -20 dBFS
    const auto out = run (e, stereoOf (s, s));
    // The slow envelope rises with 180 ms; after 1.5 s the reduction is within 0.01 dB of 12.
    EXPECT_NEAR (sineGainDb (s, channel (out, 0), 6000.0, kRate, (int) (1.5 * kRate)), -12.0, 0.05);
    // The meter gives reduction as a positive number, so 12 here agrees with the gain of -12 dB
    // measured above.
    EXPECT_NEAR (e.blockPeakReductionDb(), 12.0, 0.01);
}

TEST (DeEssEngine, splitReducesOnlyTheBandAndLetsAnOutOfBandTonePass)
{
    auto eOwner = makeEngine (fullBand (0));
    auto& e = *eOwner;
    const auto hi = qb::test::sine (6000.0, kRate, (int) kRate * 2, 0.1f);
    const auto lo = qb::test::sine (500.0, kRate, (int) kRate * 2, 0.3f);
    // Both tones go through the engine together, so the 500 Hz tone is measured while the 6 kHz
    // tone is causing reduction. Alone it would show nothing about what Split spares.
    const auto in = add (hi, lo);
    const auto out = channel (run (e, stereoOf (in, in)), 0);
    const int skip = (int) (1.5 * kRate);
    // Split subtracts (1 - g) of the band from the signal; the band's phase shift at 6 kHz keeps
    // that from reaching the full 12 dB, but the tone clearly loses level. The 500 Hz tone sits
    // 3 octaves below the band edge, where the band carries about -72 dB.
    const auto bandToneDb = sineGainDb (in, out, 6000.0, kRate, skip);
    EXPECT_LT (bandToneDb, -4.0);
    EXPECT_GT (bandToneDb, -12.0);
    EXPECT_NEAR (sineGainDb (in, out, 500.0, kRate, skip), 0.0, 0.05);
}

// With equal channels the side signal is zero and the mid carries everything, so both modes must
// reduce alike. The small tolerance leaves room for rounding in the conversion to mid/side and
// back.
TEST (DeEssEngine, midSideWithIdenticalChannelsEqualsStereoMode)
{
    auto p = fullBand (0);
    auto stereoOwner = makeEngine (p);
    auto& stereo = *stereoOwner;
    p.channelMode = 1;
    auto midSideOwner = makeEngine (p);
    auto& midSide = *midSideOwner;
    const auto in = add (qb::test::sine (7000.0, kRate, 24000, 0.2f), qb::test::noise (24000, 5, 0.05f));
    const auto a = run (stereo, stereoOf (in, in));
    const auto b = run (midSide, stereoOf (in, in));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-6f)
                << "channel " << c << " sample " << i;
}

TEST (DeEssEngine, stereoLinkChangesNoOutputSample)
{
    auto p = fullBand (1);
    auto linkedOwner = makeEngine (p);
    auto& linked = *linkedOwner;
    p.stereoLink = 0.0f;
    auto unlinkedOwner = makeEngine (p);
    auto& unlinked = *unlinkedOwner;
    // The channels differ on purpose: the left has a strong 6 kHz tone and the right only noise.
    // With equal channels, linking could make no difference and the test would prove nothing.
    const auto l = add (qb::test::sine (6000.0, kRate, 12000, 0.3f), qb::test::noise (12000, 3, 0.1f));
    const auto r = qb::test::noise (12000, 4, 0.2f);
    const auto a = run (linked, stereoOf (l, r));
    const auto b = run (unlinked, stereoOf (l, r));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}

TEST (DeEssEngine, theResultDoesNotDependOnHowTheSignalIsCutIntoBlocks)
{
    const auto in = add (qb::test::sine (6000.0, kRate, 20000, 0.2f), qb::test::noise (20000, 9, 0.2f));
    auto p = fullBand (0);
    // A threshold of -60 dB lies far below the 0.2 tone, which peaks at about -14 dBFS, so the
    // comparison covers a signal well above the threshold.
    p.detectMode = 0;
    p.thresholdDb = -60.0f;
    auto referenceOwner = makeEngine (p);
    auto& reference = *referenceOwner;
    const auto whole = run (reference, stereoOf (in, in), 20000);
    // Sizes that don't divide 20000 also test a short last block: 7 leaves one sample over (2857 x
    // 7 = 19999) and 512 leaves 32. Equality is exact, so state must carry across block borders
    // without loss.
    for (int blockSize : {1, 7, 64, 512})
    {
        SCOPED_TRACE (blockSize);
        auto eOwner = makeEngine (p);
        auto& e = *eOwner;
        const auto cut = run (e, stereoOf (in, in), blockSize);
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ (whole.getSample (0, i), cut.getSample (0, i)) << "sample " << i;
    }
}

TEST (DeEssEngine, aMonoBufferIsDetectedOnItsOnlyChannelAndExtraChannelsAreUntouched)
{
    auto p = fullBand (1);
    auto monoOwner = makeEngine (p);
    auto& mono = *monoOwner;
    const auto s = qb::test::sine (6000.0, kRate, (int) kRate * 2, 0.1f);
    juce::AudioBuffer<float> one (1, (int) s.size());
    one.copyFrom (0, 0, s.data(), (int) s.size());
    const auto out = run (mono, one);
    EXPECT_NEAR (sineGainDb (s, channel (out, 0), 6000.0, kRate, (int) (1.5 * kRate)), -12.0, 0.05);

    auto threeOwner = makeEngine (p);
    auto& three = *threeOwner;
    juce::AudioBuffer<float> in (3, 4096);
    qb::test::fill (in, qb::test::noise (4096, 8, 0.5f));
    const auto processed = run (three, in);
    // Output and input are compared at the same index, so the third channel must not even be
    // delayed, unlike the first two.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (processed.getSample (2, i), in.getSample (2, i));
}

// The audition values used here are 1 for the detection band, 0 for the removed signal and -1 for
// normal output. Each case starts with a new engine, so no earlier audition or envelope leaks into
// it.
TEST (DeEssEngine, auditionCrossfadesToTheBandOrToWhatIsRemoved)
{
    const auto s = qb::test::sine (6000.0, kRate, (int) kRate * 2, 0.1f);
    const int skip = (int) (1.5 * kRate);

    // Detection band: the band of the delayed input without reduction: 6 kHz passes with the
    // shoulders of the two 24 dB/oct edges (about -2 dB), 500 Hz is far below the band.
    auto bandListenOwner = makeEngine (fullBand (1));
    auto& bandListen = *bandListenOwner;
    bandListen.setAuditionBand (1);
    const auto twoTone = add (s, qb::test::sine (500.0, kRate, (int) s.size(), 0.1f));
    const auto listened = channel (run (bandListen, stereoOf (twoTone, twoTone)), 0);
    EXPECT_NEAR (sineGainDb (twoTone, listened, 6000.0, kRate, skip), -2.0, 0.6);
    EXPECT_LT (sineGainDb (twoTone, listened, 500.0, kRate, skip), -60.0);

    // Removed signal in Wide mode: dry minus a 12 dB quieter output = 1 - 10^(-12/20) of the input.
    auto removedOwner = makeEngine (fullBand (1));
    auto& removed = *removedOwner;
    removed.setAuditionBand (0);
    // The gain left is 10^(-12/20) = 0.251, so the removed part is 0.749 of the input, or about
    // -2.5 dB.
    const auto expectedDb = qb::test::gainToDb (1.0 - qb::test::dbToGain (-12.0));
    EXPECT_NEAR (sineGainDb (s, channel (run (removed, stereoOf (s, s)), 0), 6000.0, kRate, skip), expectedDb,
                 0.1);

    // Mix 0 with 0 dB output: nothing is removed, so the removed-signal audition is silent.
    auto p = fullBand (1);
    p.mix = 0.0f;
    auto silentRemovedOwner = makeEngine (p);
    auto& silentRemoved = *silentRemovedOwner;
    silentRemoved.setAuditionBand (0);
    const auto out = run (silentRemoved, stereoOf (s, s));
    EXPECT_LT (qb::test::peakDb (out.getReadPointer (0), out.getNumSamples(), 4800), -120.0);

    // Back to normal: after the 6 ms crossfade the output is the de-essed signal again.
    auto backOwner = makeEngine (fullBand (1));
    auto& back = *backOwner;
    back.setAuditionBand (1);
    // The result is dropped: this run only brings the engine into the band audition with a settled
    // envelope, ready for the switch back.
    run (back, stereoOf (s, s));
    back.setAuditionBand (-1);
    // Skipping 4800 samples is enough here, against 1.5 s elsewhere, because the envelope settled
    // during the previous run and kept its state through the audition. The crossfade is only 288
    // samples at 48 kHz.
    EXPECT_NEAR (sineGainDb (s, channel (run (back, stereoOf (s, s)), 0), 6000.0, kRate, 4800), -12.0, 0.1);
}

TEST (DeEssEngine, aNonFiniteSampleDoesNotPoisonTheFilters)
{
    auto p = fullBand (0);
    auto eOwner = makeEngine (p);
    auto& e = *eOwner;
    auto in = qb::test::noise (48000, 21, 0.3f);
    // Copied before the bad samples go in, so the two signals differ only at 1000 and 1001, where
    // this one gets zeros.
    auto clean = in;
    in[1000] = std::numeric_limits<float>::quiet_NaN();
    in[1001] = std::numeric_limits<float>::infinity();
    clean[1000] = clean[1001] = 0.0f;
    auto referenceOwner = makeEngine (p);
    auto& reference = *referenceOwner;
    const auto out = run (e, stereoOf (in, in));
    const auto expected = run (reference, stereoOf (clean, clean));
    ASSERT_TRUE (qb::test::allFinite (out.getReadPointer (0), out.getNumSamples()));
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), expected.getSample (0, i)) << "a non-finite sample counts as 0";
}

TEST (DeEssEngine, bandEdgesAtOrAboveHalfTheRateStayStable)
{
    struct Row
    {
        double rate, lowHz, highHz;
    };
    // The rows put the upper edge above half the rate (20000 against 16000), both edges above it
    // (12000 and 20000 against 11025), and the upper edge exactly on it (22050).
    for (const auto& row :
         {Row{32000.0, 4000.0, 20000.0}, Row{22050.0, 12000.0, 20000.0}, Row{44100.0, 16000.0, 22050.0}})
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz rate, band " + juce::String (row.lowHz) + ".." +
                      juce::String (row.highHz));
        auto p = fullBand (0);
        p.bandLowHz = row.lowHz;
        p.bandHighHz = row.highHz;
        auto eOwner = makeEngine (p, row.rate);
        auto& e = *eOwner;
        const auto in = qb::test::noise ((int) row.rate * 2, 13, 0.5f);
        const auto out = run (e, stereoOf (in, in));
        ASSERT_TRUE (qb::test::allFinite (out.getReadPointer (0), out.getNumSamples()));
        EXPECT_LT (qb::test::peakDb (out.getReadPointer (0), out.getNumSamples()), 6.0);
    }
}

TEST (DeEssEngine, crossedBandEdgesHaveNoPassbandAndBarelyReduce)
{
    auto p = fullBand (0);
    p.bandLowHz = 6000.0;
    p.bandHighHz = 5000.0;
    auto eOwner = makeEngine (p);
    auto& e = *eOwner;
    // The tone lies between the crossed edges, at 5500 Hz, where a band with its edges swapped
    // back would pass it and reduce it strongly.
    const auto s = qb::test::sine (5500.0, kRate, (int) kRate, 0.3f);
    const auto out = channel (run (e, stereoOf (s, s)), 0);
    EXPECT_GT (sineGainDb (s, out, 5500.0, kRate, 24000), -2.0); // Wide mode would take 12 dB
}

TEST (DeEssEngine, processingAllocatesNothing)
{
    auto p = fullBand (0);
    p.detectMode = 0;
    auto eOwner = makeEngine (p);
    auto& e = *eOwner;
    juce::AudioBuffer<float> in (2, kBlock);
    qb::test::fill (in, qb::test::noise (kBlock, 17, 0.5f));
    // Counting starts after the engine and the buffers exist, so only setParams and process inside
    // the loop are measured.
    qb::test::AllocationCounter counter;
    for (int i = 0; i < 200; ++i) // crosses many analysis hops
    {
        // The lower edge moves by 1 Hz on each pass, from 3000 to 3199, so no pass can reuse the
        // previous band design.
        p.bandLowHz = 3000.0 + i; // redesigns too
        e.setParams (p);
        e.process (in);
    }
    EXPECT_EQ (counter.count(), 0u);
}
