/*
 * Tests the whole processor: parameters go in through the source, audio through processBlock, and
 * results come back as samples, meter frames or stored state. Meter time is passed in as
 * milliseconds, so no test waits on a clock. Asking for a cursor or pulling frames also pumps the
 * meters, which gathers what happened since the last pump into one frame, at most every 30 ms.
 * Preparing again gives a run a fresh start, which the bit-exact comparisons depend on.
 */
#include "tests/modules/attack/AttackProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

using qb::attack::MeterFrame;
using qb::attack::QuillbrookAttackAudioProcessor;
using qb::attack::test::AttackProcessorFixture;

namespace
{
float blockPeak (const juce::AudioBuffer<float>& b)
{
    return std::max (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples()));
}
} // namespace

TEST (AttackProcessorConstruction, refusesSourcesThatDoNotCarryTheAttackParameters)
{
    qb::test::expectBrokenSourcesRefused<QuillbrookAttackAudioProcessor> (
        qb::attack::createParameterLayout, "Attack",
        {"split2", "mix", "b1Sens", "b0Sens", "mix", {0.0f, 100.0f, 0.1f}});
}

TEST_F (AttackProcessorFixture, acceptsOnlyMatchingMonoOrStereoLayoutsAndReportsNoLatencyOrTail)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto st = juce::AudioChannelSet::stereo();
    struct Row
    {
        juce::AudioChannelSet in, out;
        bool supported;
    };
    for (const auto& row : {Row{mono, mono, true}, Row{st, st, true}, Row{mono, st, false},
                            Row{juce::AudioChannelSet::disabled(), st, false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), row.supported);
    }
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->preparedSampleRate(), 48000.0);
}

// Ten milliseconds at 48 kHz are 480 samples, so from index 480 on the output must be the input
// itself. That holds only if the dry path is neither delayed nor scaled. Sample 100 lies inside
// the fade and must still differ.
TEST_F (AttackProcessorFixture, bypassCrossfadesOverTenMillisecondsThenIsDryBitForBit)
{
    source.setPlainValue ("b0Attack", 1.0f);
    source.setPlainValue ("b1Sustain", -1.0f);
    prepare (48000.0);
    const auto l = qb::test::noise (9600, 11, 0.5f);
    const auto r = qb::test::noise (9600, 12, 0.5f);
    // A first run with bypass off puts the processor in mid-stream, so the switch has something to
    // fade from.
    auto warm = stereo (l, r);
    run (warm);

    source.setPlainValue ("bypass", 1.0f);
    auto b = stereo (l, r);
    run (b);
    for (int i = 480; i < b.getNumSamples(); ++i)
    {
        ASSERT_EQ (b.getSample (0, i), l[(size_t) i]) << i;
        ASSERT_EQ (b.getSample (1, i), r[(size_t) i]) << i;
    }
    EXPECT_NE (b.getSample (0, 100), l[100]);
}

TEST_F (AttackProcessorFixture, outputPeakStaysZeroWhileFullyBypassed)
{
    // Set before prepare, so the run starts out bypassed. Switched during playback, the fade's 480
    // samples would still carry processed sound into the peak.
    source.setPlainValue ("bypass", 1.0f);
    prepare (48000.0);
    processor->meterCursorAt (1000);
    auto b = stereo (qb::test::noise (4800, 13, 0.5f), qb::test::noise (4800, 14, 0.5f));
    run (b);

    qb::attack::QuillbrookAttackAudioProcessor::MeterRing::Cursor cursor{processor->meterCursorAt (1000)};
    MeterFrame frame;
    ASSERT_EQ (processor->pullMetersAt (1040, cursor, &frame, 1), 1);
    EXPECT_EQ (frame.outputPeak, 0.0f);

    source.setPlainValue ("bypass", 0.0f);
    // The bypassed run left the noise in b unchanged, so the same buffer serves as input again and
    // only the bypass state differs.
    run (b);
    ASSERT_EQ (processor->pullMetersAt (1080, cursor, &frame, 1), 1);
    EXPECT_GT (frame.outputPeak, 0.1f);
}

TEST_F (AttackProcessorFixture, soloIndicesAreLimitedToTheFourBands)
{
    struct Row
    {
        int requested, band;
    };
    for (const auto& row : {Row{7, 3}, Row{-2, 0}, Row{2, 2}})
    {
        processor->clearSolo();
        processor->setSolo (row.requested, true);
        for (int band = 0; band < 4; ++band)
            EXPECT_EQ (processor->isSoloed (band), band == row.band) << row.requested << " band " << band;
        // Switching off takes the same out-of-range index, which has to land on the same band: 7
        // clears band 3.
        processor->setSolo (row.requested, false);
        EXPECT_FALSE (processor->isSoloed (row.band));
    }
}

TEST_F (AttackProcessorFixture, aSoloedBandIsHeardAloneAfterItsGlide)
{
    // A 60 Hz tone lives in the Low band; soloing High leaves almost nothing of it.
    processor->setSolo (3, true);
    const auto x = qb::test::sine (60.0, 48000.0, 9600, 0.5f);
    auto b = stereo (x, x);
    run (b);
    // Only the second half is measured, which leaves 4800 samples, 100 ms, for the solo to settle.
    // With solo cleared, the tone must return to its full 0.5, about -6.02 dB.
    EXPECT_LT (qb::test::peakDb (b.getReadPointer (0), 9600, 4800), -60.0);

    processor->clearSolo();
    b = stereo (x, x);
    run (b);
    EXPECT_NEAR (qb::test::peakDb (b.getReadPointer (0), 9600, 4800), qb::test::gainToDb (0.5), 0.05);
}

TEST_F (AttackProcessorFixture, bandLinkTravelsInTheSourcesUiTree)
{
    EXPECT_TRUE (processor->bandsLinked()); // nothing stored: linked

    processor->setBandsLinked (false);
    EXPECT_FALSE (processor->bandsLinked());
    const auto stored = source.copyUiState();
    ASSERT_TRUE (stored.hasType ("UI"));
    EXPECT_FALSE ((bool) stored["linkBands"]);

    auto rebuilt = std::make_unique<QuillbrookAttackAudioProcessor> (false, &source);
    EXPECT_FALSE (rebuilt->bandsLinked());

    juce::ValueTree linked ("UI");
    linked.setProperty ("linkBands", true, nullptr);
    // Writing to the source behind the processor's back changes nothing at first. The processor
    // holds its own copy of the link and reads the stored one again when it is constructed or
    // prepared.
    source.storeUiState (linked);
    EXPECT_FALSE (processor->bandsLinked());
    prepare (48000.0);
    EXPECT_TRUE (processor->bandsLinked());
}

TEST_F (AttackProcessorFixture, metersPumpAtMostOneFramePerThirtyMilliseconds)
{
    using Cursor = QuillbrookAttackAudioProcessor::MeterRing::Cursor;
    // The cursor starts behind whatever this call pumped, so the next pull returns only frames
    // made after it.
    Cursor cursor{processor->meterCursorAt (5000)};

    auto b = stereo (qb::test::noise (512, 15, 0.5f), qb::test::noise (512, 16, 0.5f));
    run (b);

    MeterFrame frames[4];
    EXPECT_EQ (processor->pullMetersAt (5040, cursor, frames, 4), 1);
    EXPECT_EQ (processor->pullMetersAt (5050, cursor, frames, 4), 0); // 10 ms later: no new frame

    // Unsigned time: 30 ms across the millisecond counter's wrap still count as 30 ms.
    Cursor wrapped{processor->meterCursorAt (0xfffffff0u)};
    // The start lies 16 ms before the wrap and this time 14 ms after it. Unsigned subtraction
    // gives 30, exactly enough for a new frame.
    EXPECT_EQ (processor->pullMetersAt (0x0000000eu, wrapped, frames, 4), 1);
}

TEST_F (AttackProcessorFixture, aFrameReportsWhatTheBandsDidSinceTheLastPump)
{
    using Cursor = QuillbrookAttackAudioProcessor::MeterRing::Cursor;
    Cursor cursor{processor->meterCursorAt (100)};
    MeterFrame frame;

    // Nothing processed since the last pump: every band invalid with gains 1.
    ASSERT_EQ (processor->pullMetersAt (200, cursor, &frame, 1), 1);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (frame.valid[j], 0);
        EXPECT_EQ (frame.gainMin[j], 1.0f);
        EXPECT_EQ (frame.gainMax[j], 1.0f);
        EXPECT_EQ (frame.level[j], 0.0f);
    }

    source.setPlainValue ("b2Attack", 1.0f);
    auto b = stereo (qb::test::noise (4800, 17, 0.5f), qb::test::noise (4800, 18, 0.5f));
    run (b);
    ASSERT_EQ (processor->pullMetersAt (300, cursor, &frame, 1), 1);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (frame.valid[j], 1) << j;
        EXPECT_GT (frame.level[j], 0.0f) << j;
    }
    EXPECT_GT (frame.gainMax[2], 1.5f);
    // Only band 2 was given any attack, so a neighbour's gain has to be exactly 1, not merely
    // close.
    EXPECT_EQ (frame.gainMax[0], 1.0f);
    EXPECT_NEAR (frame.outputPeak, blockPeak (b), 1.0e-6f);
}

TEST_F (AttackProcessorFixture, aReaderThatFellBehindResumesAtTheOldestKeptFrameInOrder)
{
    // Frames whose index is a multiple of 3 carry an output peak; the others do not.
    auto b = stereo (qb::test::noise (64, 19, 0.5f), qb::test::noise (64, 20, 0.5f));
    QuillbrookAttackAudioProcessor::MeterRing::Cursor cursor{processor->meterCursorAt (0)};
    const auto start = cursor.position;
    std::uint32_t now = 0;
    for (int k = 0; k < 300; ++k)
    {
        if (k % 3 == 0)
        {
            auto copy = b;
            run (copy);
        }
        // Thirty milliseconds is the shortest gap that yields a frame, so each pass through the
        // loop adds exactly one.
        now += 30;
        processor->meterCursorAt (now);
    }

    std::vector<MeterFrame> out (300);
    const auto n = processor->pullMetersAt (now, cursor, out.data(), 300);
    // The ring keeps 256 frames, so of the 300 pumped the first 44 are gone and reading resumes at
    // index 44. That one is no multiple of 3 and has no peak, while 45 has one. The cursor still
    // ends behind all 300.
    ASSERT_EQ (n, 256);
    EXPECT_EQ (cursor.position, start + 300);
    for (int i = 0; i < n; ++i)
    {
        const auto k = 300 - 256 + i; // the frame's index after the cursor's start
        EXPECT_EQ (out[(size_t) i].outputPeak > 0.0f, k % 3 == 0) << i;
    }

    // A cursor from the future is brought back to the present.
    cursor.position += 1000;
    EXPECT_EQ (processor->pullMetersAt (now, cursor, out.data(), 300), 0);
    EXPECT_EQ (cursor.position, start + 300);
    EXPECT_EQ (processor->pullMetersAt (now, cursor, nullptr, 300), 0);
}

TEST_F (AttackProcessorFixture, aMonoBufferMatchesTheLeftOfIdenticalStereo)
{
    source.setPlainValue ("b1Attack", 0.8f);
    const auto x = qb::test::noise (4800, 21, 0.4f);
    auto st = stereo (x, x);
    run (st);

    // Preparing again clears what the stereo run left in the filters and detectors. Without that
    // the two runs would start from different states and could not match exactly.
    prepare (48000.0, juce::AudioChannelSet::mono());
    juce::AudioBuffer<float> mono (1, 4800);
    mono.copyFrom (0, 0, x.data(), 4800);
    run (mono);
    EXPECT_EQ (channel (mono, 0), channel (st, 0));
}

TEST_F (AttackProcessorFixture, outputDoesNotDependOnHowTheHostSplitsBlocks)
{
    source.setPlainValue ("b0Attack", 0.7f);
    source.setPlainValue ("b3Sustain", -0.4f);
    const auto l = qb::test::noise (6000, 22, 0.5f);
    const auto r = qb::test::noise (6000, 23, 0.5f);

    prepare (48000.0);
    auto reference = stereo (l, r);
    run (reference, 512);

    // A block of 1 is the hardest case: anything that moved once per block instead of by samples,
    // such as a glide, would run at another speed and change the output.
    for (const int block : {1, 7, 64, 333})
    {
        SCOPED_TRACE (block);
        prepare (48000.0);
        auto b = stereo (l, r);
        run (b, block);
        EXPECT_EQ (channel (b, 0), channel (reference, 0));
        EXPECT_EQ (channel (b, 1), channel (reference, 1));
    }
}

TEST_F (AttackProcessorFixture, channelsBeyondTheSecondComeBackSilent)
{
    juce::AudioBuffer<float> b (3, 256);
    qb::test::fill (b, qb::test::noise (256, 24, 0.5f));
    run (b);
    EXPECT_EQ (b.getMagnitude (2, 0, 256), 0.0f);
}

TEST_F (AttackProcessorFixture, processingAllocatesNothing)
{
    source.setPlainValue ("b0Attack", 0.5f);
    auto b = stereo (qb::test::noise (512 * 8, 25, 0.5f), qb::test::noise (512 * 8, 26, 0.5f));
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    for (int i = 0; i < 8; ++i)
    {
        source.setPlainValue ("bypass", i % 3 == 1 ? 1.0f : 0.0f); // an editor's write, not counted
        processor->setSolo (i % 4, i % 2 == 0);
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, i * 512, 512);
        // The counter starts after the parameter write, the solo change and the view, so it sees
        // processBlock alone. Bypass is on in blocks 1, 4 and 7 and solos change in between, so
        // fades are counted too.
        qb::test::AllocationCounter counter;
        processor->processBlock (view, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST_F (AttackProcessorFixture, editorOperationsGoThroughTheSource)
{
    EXPECT_EQ (processor->parameterForControl ("split1"), source.findParameter ("split1"));
    EXPECT_EQ (processor->parameterForControl ("width"), nullptr);
    EXPECT_TRUE (processor->rawParameterForControl ("mix").isComplete());
    EXPECT_EQ (processor->parameterUndoManager(), nullptr);

    source.setPlainValue ("mix", 0.25f);
    processor->toggleAB();
    EXPECT_FALSE (processor->abActiveIsA());
    source.setPlainValue ("mix", 0.75f);
    processor->toggleAB();
    EXPECT_TRUE (processor->abActiveIsA());
    EXPECT_FLOAT_EQ (source.plainValue ("mix"), 0.25f);
    // Slot A holds 0.25 and slot B 0.75 at this point, with A active. Copying overwrites B, so the
    // toggle that follows lands on B and still reads 0.25. Without the copy it would bring back
    // 0.75.
    processor->copyAbToOther();
    processor->toggleAB();
    EXPECT_FLOAT_EQ (source.plainValue ("mix"), 0.25f);
}
