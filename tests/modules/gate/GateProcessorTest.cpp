/*
 * Checks the gate processor from the outside: bus layouts, latency, meters, the level stream and
 * the way parameter values reach the engine. Tests set plain values in the source and push buffers
 * through the fixture. A changed bus layout needs a new prepare, whereas a changed lookahead is
 * picked up by the next block. Values published for the display are read after a block has run.
 */
#include "modules/gate/GateProcessor.h"
#include "modules/gate/ParameterLayout.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ModuleProcessorFixture.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using gate::GateProcessor;
using Set = juce::AudioChannelSet;

namespace
{
using qb::test::kBlock;
using qb::test::kRate;

/** A Gate processor on a layout-backed source, prepared at 48 kHz / 512, stereo, sidechain off. */
class GateProcessorTest : public qb::test::ModuleProcessorFixture<GateProcessor, gate::createParameterLayout>
{
};
} // namespace

TEST (GateProcessorConstruction, refusesASourceThatLacksOrMismatchesAParameter)
{
    qb::test::expectBrokenSourcesRefused<GateProcessor> (
        gate::createParameterLayout, "Gate",
        {"ratio", "hold_ms", "range_db", "ratio", "ratio", {1.0f, 20.0f}});
}

// The latency needs a rate, so a refresh before prepare leaves it at 0. At 44100 Hz the default of
// 3 ms is 132.3 samples and is reported as 132. A later parameter change shows up only after a
// refresh.
TEST (GateProcessorLatency, followsTheLookaheadAndIsZeroBeforePrepare)
{
    qb::test::LayoutParameterSource source (gate::createParameterLayout());
    GateProcessor p (&source);
    p.refreshExternalLatency();
    EXPECT_EQ (p.getLatencySamples(), 0);
    p.prepareToPlay (44100.0, kBlock);
    EXPECT_EQ (p.getLatencySamples(), 132);
    p.prepareToPlay (kRate, kBlock);
    EXPECT_EQ (p.getLatencySamples(), 144);
    source.setPlainValue ("lookahead_ms", 0.0f);
    p.refreshExternalLatency();
    EXPECT_EQ (p.getLatencySamples(), 0);
}

// Input and output must match, so mono to stereo is refused. A mono sidechain is accepted as a
// layout, even though it does not key the gate.
TEST_F (GateProcessorTest, busLayoutsNeedEqualMonoOrStereoMainsAndAnOptionalSidechain)
{
    struct Row
    {
        Set in, out, sidechain;
        bool accepted;
    };
    const Row rows[] = {
        {Set::stereo(), Set::stereo(), Set::disabled(), true},
        {Set::mono(), Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::stereo(), Set::mono(), true},
        {Set::mono(), Set::stereo(), Set::disabled(), false},
        {Set::stereo(), Set::stereo(), Set::create5point1(), false},
    };
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.inputBuses.add (row.sidechain);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), row.accepted)
            << row.in.getDescription() << " / " << row.sidechain.getDescription() << " -> "
            << row.out.getDescription();
    }
}

TEST_F (GateProcessorTest, publishesSilenceBeforeTheFirstBlockAndCountsEveryBlock)
{
    EXPECT_EQ (processor->detectorDb.load(), -200.0f);
    EXPECT_EQ (processor->grDb.load(), 0.0f);
    const auto before = processor->blockCounter.load();
    juce::AudioBuffer<float> empty (2, 0), block (2, kBlock);
    block.clear();
    juce::MidiBuffer midi;
    // Empty blocks count too, so the counter shows that the processor is being called even when no
    // samples arrive.
    processor->processBlock (empty, midi);
    processor->processBlock (block, midi);
    processor->processBlock (empty, midi);
    EXPECT_EQ (processor->blockCounter.load(), before + 3);
}

TEST_F (GateProcessorTest, anEnabledStereoSidechainKeysTheGateWhenExternalIsChosen)
{
    source.setPlainValue ("sc_source", 1.0f);
    source.setPlainValue ("lookahead_ms", 0.0f);
    struct Row
    {
        const char* label;
        Set sidechain;
        double expectedDb;
    };
    const Row rows[] = {{"stereo sidechain keys", Set::stereo(), 0.0},
                        {"mono sidechain counts as absent", Set::mono(), -40.0},
                        {"sidechain off keys from the input", Set::disabled(), -40.0}};
    const int length = 2 * (int) kRate;
    const auto quiet = qb::test::sine (1000.0, kRate, length, 0.0001f);
    const auto loud = qb::test::sine (1000.0, kRate, length, 0.1f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        prepare (kRate, Set::stereo(), kBlock, row.sidechain);
        // The sidechain channels follow the two main channels in the same buffer. A disabled bus
        // has size 0, which leaves the mains alone.
        const auto channels = 2 + row.sidechain.size();
        juce::AudioBuffer<float> in (channels, length);
        // Mains get the tone at -80 dBFS, which cannot open the gate, and the sidechain gets -20
        // dBFS. A gain of 0 dB therefore proves that the sidechain was the key.
        for (int c = 0; c < channels; ++c)
            in.copyFrom (c, 0, c < 2 ? quiet.data() : loud.data(), length);
        const auto out = processed (in);
        EXPECT_NEAR (qb::test::sineGainDb (quiet, channel (out, 0), 1000.0, kRate, (int) (1.5 * kRate)),
                     row.expectedDb, 0.1);
    }
}

TEST_F (GateProcessorTest, heldInputPeakFallsTwentyDecibelsPerSecond)
{
    // The peak falls into the first block, and the extra block leaves a full second to run after
    // it. At 20 dB per second, 1.0 has then fallen to 0.1.
    juce::AudioBuffer<float> in (2, (int) kRate + kBlock);
    in.clear();
    in.setSample (0, 3, 1.0f);
    run (in);
    EXPECT_NEAR (processor->meterInPeak (0), 0.1f, 1.0e-3f) << "one second after the peak";
    EXPECT_EQ (processor->meterInPeak (1), 0.0f);
}

// The second channel's meter must read 0 on a mono bus and not show a value for a channel that is
// not there.
TEST_F (GateProcessorTest, aMonoMainBusMetersAndGatesOneChannel)
{
    source.setPlainValue ("lookahead_ms", 0.0f);
    prepare (kRate, Set::mono());
    EXPECT_EQ (processor->meterChannelCount(), 1);
    const auto s = qb::test::sine (1000.0, kRate, 2 * (int) kRate, 0.001f);
    juce::AudioBuffer<float> in (1, (int) s.size());
    in.copyFrom (0, 0, s.data(), (int) s.size());
    const auto out = processed (in);
    EXPECT_NEAR (qb::test::sineGainDb (s, channel (out, 0), 1000.0, kRate, (int) (1.5 * kRate)), -40.0, 0.1);
    EXPECT_GT (processor->meterOutPeak (0), 0.0f);
    EXPECT_EQ (processor->meterOutPeak (1), 0.0f);
}

TEST_F (GateProcessorTest, theLevelStreamCarriesDetectorAndOpenLevelPerSampleButSkipsOversizedBlocks)
{
    juce::AudioBuffer<float> in (2, (int) kRate);
    qb::test::fill (in, qb::test::sine (1000.0, kRate, (int) kRate, 0.001f));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, kBlock);
    block.copyFrom (0, 0, in, 0, 0, kBlock);
    block.copyFrom (1, 0, in, 1, 0, kBlock);
    processor->processBlock (block, midi);

    std::vector<float> level (kBlock), open (kBlock);
    // Pulling the whole block also empties the queue, which the check after the oversized block
    // relies on.
    ASSERT_EQ (processor->levelFifo.pull (level.data(), open.data(), kBlock), kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        ASSERT_EQ (level[(size_t) i], processor->detectorDb.load());
        // The second stream is the detector level minus the reduction: -60 dB with 40 dB of
        // reduction would give -100. Every sample of a block carries the values published for that
        // block.
        ASSERT_EQ (open[(size_t) i], processor->detectorDb.load() - processor->grDb.load());
    }

    juce::AudioBuffer<float> big (2, 2 * kBlock);
    big.clear();
    processor->processBlock (big, midi);
    EXPECT_EQ (processor->levelFifo.numReady(), 0);
}

TEST_F (GateProcessorTest, detectModeHasNoEffectOnTheOutput)
{
    juce::AudioBuffer<float> in (2, 24000);
    qb::test::fill (in, qb::test::noise (24000, 12, 0.02f));
    const auto voice = processed (in);
    source.setPlainValue ("detect_mode", 1.0f);
    // Preparing again puts the processor back to its starting state. Otherwise detector, gain and
    // delay line would carry over from the first run and the outputs could differ for that reason
    // alone.
    prepare (kRate);
    const auto clean = processed (in);
    EXPECT_EQ (channel (voice, 0), channel (clean, 0));
    EXPECT_EQ (channel (voice, 1), channel (clean, 1));
}

TEST_F (GateProcessorTest, abOperationsGoThroughTheSource)
{
    EXPECT_TRUE (processor->abActiveIsA());
    EXPECT_EQ (processor->parameterUndoManager(), nullptr);
    EXPECT_EQ (processor->parameterForControl ("ratio"), source.findParameter ("ratio"));
    EXPECT_FALSE (processor->rawParameterForControl ("unknown").isComplete());
    processor->toggleAB();
    EXPECT_FALSE (processor->abActiveIsA());
}

TEST_F (GateProcessorTest, processingWithASidechainAllocatesNothing)
{
    source.setPlainValue ("sc_source", 1.0f);
    prepare (kRate, Set::stereo(), kBlock, Set::stereo());
    // Two main and two sidechain channels, so the path with an external key is the one measured.
    juce::AudioBuffer<float> in (4, kBlock);
    qb::test::fill (in, qb::test::noise (kBlock, 13, 0.3f));
    juce::MidiBuffer midi;
    qb::test::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        processor->processBlock (in, midi);
    EXPECT_EQ (counter.count(), 0u);
}

// The first run gets the processor going with the default 3 ms. The lookahead then changes without
// prepare or refresh, and the impulse at sample 7 must already come out 480 samples later, at 487.
TEST_F (GateProcessorTest, aLookaheadChangeTakesEffectWithTheNextBlock)
{
    juce::AudioBuffer<float> loud (2, 4 * kBlock);
    qb::test::fill (loud, qb::test::noise (4 * kBlock, 51, 0.3f));
    run (loud);
    source.setPlainValue ("lookahead_ms", 10.0f);
    juce::AudioBuffer<float> in (2, 2 * kBlock);
    qb::test::fill (in, qb::test::impulse (2 * kBlock, 7));
    const auto out = processed (in);
    EXPECT_EQ (qb::test::peakIndex (out.getReadPointer (0), 2 * kBlock), 7 + 480);
}
