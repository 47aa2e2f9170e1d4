/*
 * Checks the De-Ess processor from outside: parameter values are set on the source, audio blocks
 * are run, and results are read from the output, the reported latency, the meters, the spectrum
 * and the waveform FIFO. The fixture tests work on a shared source and processor that are already
 * prepared in stereo, and call prepare again where they need another rate, another layout or
 * cleared state. Order matters for the lookahead: a new value moves the audio with the next block,
 * but the reported latency waits for a prepare or a refresh.
 */
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ParameterLayout.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ModuleProcessorFixture.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using deess::DeEssProcessor;

namespace
{
using qb::test::kBlock;
using qb::test::kRate;

/** A De-Ess processor on a layout-backed source, stereo, prepared at 48 kHz / 512. */
class DeEssProcessorTest
    : public qb::test::ModuleProcessorFixture<DeEssProcessor, deess::createParameterLayout>
{
};
} // namespace

TEST (DeEssProcessorConstruction, refusesASourceThatLacksOrMismatchesAParameter)
{
    // The layout gives range_db a span of 0 to 24 dB, so the 0 to 30 named here differs from it at
    // the upper end alone.
    qb::test::expectBrokenSourcesRefused<DeEssProcessor> (
        deess::createParameterLayout, "DeEss",
        {"mix", "attack_ms", "stereo_link", "mix", "range_db", {0.0f, 30.0f}});
}

TEST_F (DeEssProcessorTest, reportsTheLookaheadAsLatencyAndDelaysAnImpulseByIt)
{
    struct Row
    {
        double rate;
        float lookaheadMs;
        int latency;
    };
    // Latency is the lookahead in whole samples: 12 ms at 48 kHz is 576, and at 44.1 kHz the 529.2
    // samples become 529.
    for (const auto& row : {Row{48000.0, 12.0f, 576}, Row{44100.0, 12.0f, 529}, Row{48000.0, 0.0f, 0},
                            Row{96000.0, 15.0f, 1440}})
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, " + juce::String (row.lookaheadMs) + " ms");
        source.setPlainValue ("lookahead_ms", row.lookaheadMs);
        // A range of 0 dB leaves no reduction that could reshape the impulse, so its peak shows
        // the delay alone.
        source.setPlainValue ("range_db", 0.0f);
        // Preparing after the parameters are set is what makes the new lookahead show in the
        // reported latency.
        prepare (row.rate);
        EXPECT_EQ (processor->getLatencySamples(), row.latency);
        // The longest delay puts the peak at 100 + 1440 = 1540, well inside the 4096 samples.
        const auto out = processed (stereo (qb::test::impulse (4096, 100)));
        EXPECT_EQ (qb::test::peakIndex (out.getReadPointer (0), 4096), 100 + row.latency);
    }
}

TEST (DeEssProcessorLatency, refreshReportsZeroBeforePrepareAndFollowsTheLookaheadAfter)
{
    qb::test::LayoutParameterSource source (deess::createParameterLayout());
    // The processor keeps using the source it is given by pointer, so the source is declared first
    // and destroyed last.
    DeEssProcessor p (&source);
    // Without a prepared sample rate there is nothing to turn milliseconds into samples with, and
    // the refresh reports 0.
    p.refreshExternalLatency();
    EXPECT_EQ (p.getLatencySamples(), 0);
    p.prepareToPlay (kRate, kBlock);
    EXPECT_EQ (p.getLatencySamples(), 576);
    source.setPlainValue ("lookahead_ms", 5.0f);
    EXPECT_EQ (p.getLatencySamples(), 576) << "only the refresh re-reports";
    p.refreshExternalLatency();
    EXPECT_EQ (p.getLatencySamples(), 240);
}

TEST_F (DeEssProcessorTest, acceptsEqualMonoOrStereoMainBusesOnly)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set in, out;
        bool accepted;
    };
    // The 5.1 row has equal buses and is still refused, so equality alone is not enough.
    for (const auto& row : {Row{Set::stereo(), Set::stereo(), true}, Row{Set::mono(), Set::mono(), true},
                            Row{Set::mono(), Set::stereo(), false}, Row{Set::stereo(), Set::mono(), false},
                            Row{Set::create5point1(), Set::create5point1(), false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), row.accepted)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }
}

TEST_F (DeEssProcessorTest, fullBandWideTakesASteadySibilantTwelveDecibelsDownAndPublishesIt)
{
    // Index 1 is FullBand for the detector and Wide for the band mode. Full band takes the
    // spectral score out of the result, so the band level alone decides the reduction.
    source.setPlainValue ("detect_mode", 1.0f);
    source.setPlainValue ("band_mode", 1.0f);
    // Amplitude 0.1 has a power of 0.005, about -23 dB. That is some 12 dB above the default
    // threshold of -35 dB, past the 3 dB over which the detector rises to 1, so the full default
    // range of 12 dB applies.
    const auto s = qb::test::sine (6000.0, kRate, (int) kRate * 2, 0.1f);
    const auto out = processed (stereo (s));
    std::vector<float> left (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
    EXPECT_NEAR (qb::test::sineGainDb (s, left, 6000.0, kRate, (int) (1.5 * kRate)), -12.0, 0.05);
    // The published reduction is a positive number of decibels, while the measured gain is
    // negative.
    EXPECT_NEAR (processor->grDb.load(), 12.0f, 0.02f);
    EXPECT_NEAR (processor->detectorDb.load(), -23.3f, 0.5f) << "a -20 dBFS sine has -23 dB of power";
}

TEST_F (DeEssProcessorTest, changingStereoLinkChangesNoOutputSample)
{
    const auto l = qb::test::noise (24000, 31, 0.4f);
    const auto r = qb::test::noise (24000, 32, 0.2f);
    juce::AudioBuffer<float> in (2, 24000);
    in.copyFrom (0, 0, l.data(), 24000);
    in.copyFrom (1, 0, r.data(), 24000);
    // A threshold far below the noise level keeps the detector working during both passes, so the
    // comparison is not between two idle ones.
    source.setPlainValue ("threshold_db", -60.0f);
    const auto linked = processed (in);

    source.setPlainValue ("stereo_link", 0.0f);
    // Both passes must start from the same cleared state, or what the first one left behind would
    // break the exact comparison.
    prepare (kRate);
    const auto unlinked = processed (in);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (linked.getSample (c, i), unlinked.getSample (c, i));
}

TEST_F (DeEssProcessorTest, heldInputPeakFallsTwentyDecibelsPerSecond)
{
    juce::AudioBuffer<float> in (2, (int) kRate / 2 + kBlock);
    in.clear();
    in.setSample (0, 10, 1.0f);
    // The negative peak shows that the meter holds the absolute value.
    in.setSample (1, 10, -1.0f);
    run (in);
    // 0.5 s of silence after the block with the peak (24000 samples = 46.875 blocks; the peak
    // block itself does not fall).
    const auto seconds = (double) (in.getNumSamples() - kBlock) / kRate;
    // Twenty decibels are a factor of ten in amplitude, so the held peak is 10 to the power of
    // minus the seconds passed: after 0.5 s, 0.316.
    EXPECT_NEAR (processor->meterInPeak (0), std::pow (10.0, -seconds), 1.0e-3);
    EXPECT_NEAR (processor->meterInPeak (1), std::pow (10.0, -seconds), 1.0e-3);
    EXPECT_NEAR (processor->meterInPeak (0), 0.316, 0.01);
}

TEST_F (DeEssProcessorTest, aMonoLayoutMetersOneChannelAndStreamsChannelZeroAsTheWaveform)
{
    prepare (kRate, juce::AudioChannelSet::mono());
    EXPECT_EQ (processor->meterChannelCount(), 1);
    const auto s = qb::test::noise (kBlock, 41, 0.5f);
    juce::AudioBuffer<float> in (1, kBlock);
    in.copyFrom (0, 0, s.data(), kBlock);
    run (in);
    EXPECT_GT (processor->meterInPeak (0), 0.0f);
    // Channels outside the layout, above it or negative, read as 0 instead of failing.
    EXPECT_EQ (processor->meterInPeak (1), 0.0f);
    EXPECT_EQ (processor->meterOutPeak (-1), 0.0f);

    std::vector<float> lane (kBlock), reduction (kBlock);
    ASSERT_EQ (processor->waveformFifo.pull (lane.data(), reduction.data(), kBlock), kBlock);
    // With one channel nothing is averaged, so the lane must equal the input exactly.
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ (lane[(size_t) i], s[(size_t) i]);
}

TEST_F (DeEssProcessorTest, waveformStreamsMonoInputAndBlockReductionButSkipsOversizedBlocks)
{
    // Voice mode waits for 1024 samples before its first score, and this test starts with a single
    // block of 512. Full band can react within that block.
    source.setPlainValue ("detect_mode", 1.0f);
    const auto l = qb::test::sine (6000.0, kRate, kBlock, 0.5f);
    const auto r = qb::test::noise (kBlock, 5, 0.5f);
    juce::AudioBuffer<float> in (2, kBlock);
    in.copyFrom (0, 0, l.data(), kBlock);
    in.copyFrom (1, 0, r.data(), kBlock);
    run (in);

    // Room for four blocks lets the returned count show that exactly one was stored.
    std::vector<float> mono (4 * kBlock), reduction (4 * kBlock);
    ASSERT_EQ (processor->waveformFifo.pull (mono.data(), reduction.data(), 4 * kBlock), kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        ASSERT_FLOAT_EQ (mono[(size_t) i], (l[(size_t) i] + r[(size_t) i]) * 0.5f);
        // The reduction lane repeats one value for the whole block, the same one that is published
        // in grDb.
        ASSERT_EQ (reduction[(size_t) i], processor->grDb.load());
    }

    // The pull above emptied the FIFO, so a count of 0 after this double-length block means that
    // none of it was added. The audio itself must still come out finite.
    juce::AudioBuffer<float> big (2, 2 * kBlock);
    qb::test::fill (big, qb::test::noise (2 * kBlock, 6, 0.5f));
    juce::MidiBuffer midi;
    processor->processBlock (big, midi);
    EXPECT_EQ (processor->waveformFifo.numReady(), 0) << "a block above the prepared size adds no waveform";
    EXPECT_TRUE (qb::test::allFinite (big.getReadPointer (0), big.getNumSamples()));
}

TEST_F (DeEssProcessorTest, publishesTheSpectrumOnceTheDetectorHasAnalysed)
{
    EXPECT_FALSE (processor->spectrumReady.load());
    EXPECT_EQ (processor->detectorDb.load(), -120.0f);
    processed (stereo (qb::test::noise (kBlock, 1, 0.5f)));
    EXPECT_FALSE (processor->spectrumReady.load()) << "no analysis before 1024 samples";
    // Together with the first 512 samples this makes 1536, enough for one analysis of 1024.
    processed (stereo (qb::test::noise (kBlock * 2, 2, 0.5f)));
    EXPECT_TRUE (processor->spectrumReady.load());
    EXPECT_GT (processor->spectrum[100].load(), 0.0f);
    prepare (kRate);
    EXPECT_FALSE (processor->spectrumReady.load());
}

TEST_F (DeEssProcessorTest, auditionSelectorSurvivesPrepareAndAnEmptyBlockChangesNoMeter)
{
    processor->setAuditionBand (1);
    prepare (kRate);
    EXPECT_EQ (processor->auditionBand(), 1);
    processor->setAuditionBand (-1);

    processed (stereo (qb::test::sine (6000.0, kRate, (int) kRate, 0.5f)));
    const auto peak = processor->meterInPeak (0);
    const auto gr = processor->grDb.load();
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // A block of zero samples covers no time, so neither the peak fall nor the reduction may move,
    // and exact equality is required.
    processor->processBlock (empty, midi);
    EXPECT_EQ (processor->meterInPeak (0), peak);
    EXPECT_EQ (processor->grDb.load(), gr);
}

TEST_F (DeEssProcessorTest, abOperationsGoThroughTheSource)
{
    EXPECT_TRUE (processor->abActiveIsA());
    // This source offers no undo manager, and the processor passes that on as null. An unknown
    // control ID also gives null, so callers have to check.
    EXPECT_EQ (processor->parameterUndoManager(), nullptr);
    EXPECT_EQ (processor->parameterForControl ("mix"), source.findParameter ("mix"));
    EXPECT_EQ (processor->parameterForControl ("nope"), nullptr);
    EXPECT_TRUE (processor->rawParameterForControl ("mix").isComplete());
    processor->toggleAB();
    EXPECT_FALSE (processor->abActiveIsA());
    processor->toggleAB();
    EXPECT_TRUE (processor->abActiveIsA());
}

TEST_F (DeEssProcessorTest, processingAllocatesNothing)
{
    juce::AudioBuffer<float> in (2, kBlock);
    qb::test::fill (in, qb::test::noise (kBlock, 3, 0.5f));
    juce::MidiBuffer midi;
    // Counting starts after the buffers exist, so their own allocations stay out of it. The 100
    // blocks hold 51200 samples, which takes the run well past the first spectral analysis.
    qb::test::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        processor->processBlock (in, midi);
    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (DeEssProcessorTest, aLookaheadChangeTakesEffectWithTheNextBlock)
{
    source.setPlainValue ("range_db", 0.0f);
    processed (stereo (qb::test::noise (4 * kBlock, 50, 0.3f)));
    source.setPlainValue ("lookahead_ms", 0.0f);
    // Had the old delay of 576 samples stayed in force, the impulse would come out at 583, beyond
    // the end of this 512-sample block.
    const auto out = processed (stereo (qb::test::impulse (kBlock, 7)));
    EXPECT_EQ (qb::test::peakIndex (out.getReadPointer (0), kBlock), 7);
    EXPECT_EQ (processor->getLatencySamples(), 576) << "the reported latency waits for the refresh";
}
