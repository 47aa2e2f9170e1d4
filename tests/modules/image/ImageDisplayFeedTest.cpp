/*
 * Checks the feed that carries processed audio from the image processor to its display. Blocks go
 * through processBlock, which writes its output into stereoTap, decimated at high sample rates;
 * the tests then read the tap back through drain or pump it into scopeFanOut. The feed is open
 * only while editorAliveStamp is recent, so a test that expects frames calls stamp() first.
 * Processing is in place, so after a run the test's own buffer holds the output that the tap is
 * compared with.
 */
#include "tests/modules/image/ImageProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

using qb::image::test::ImageProcessorFixture;

namespace
{
struct Frames
{
    std::vector<float> left, right;
};

/** Everything waiting in the processor's tap. */
Frames drain (qb::image::QuillbrookImageAudioProcessor& p)
{
    // Reads in chunks of up to 1024 frames until a read returns 0. The tap is empty afterwards, so
    // a second drain returns only frames written since.
    Frames f;
    std::vector<float> l (1024), r (1024);
    for (;;)
    {
        const auto n = p.stereoTap.read (l.data(), r.data(), 1024);
        f.left.insert (f.left.end(), l.begin(), l.begin() + n);
        f.right.insert (f.right.end(), r.begin(), r.begin() + n);
        if (n == 0)
            return f;
    }
}
} // namespace

TEST_F (ImageProcessorFixture, decimatesByTheWholeFactorNearestToFortyEightKilohertz)
{
    struct Row
    {
        double rate;
        int factor;
    };
    // The factor is rate / 48000 rounded to a whole number: 60000 gives 1.25 and so 1, 176400
    // gives 3.675 and so 4. The exact ties 72000 (1.5) and 120000 (2.5) both give 2.
    for (const auto& row :
         {Row{44100.0, 1}, Row{48000.0, 1}, Row{60000.0, 1}, Row{72000.0, 2}, Row{88200.0, 2},
          Row{96000.0, 2}, Row{120000.0, 2}, Row{176400.0, 4}, Row{192000.0, 4}})
    {
        SCOPED_TRACE (row.rate);
        prepare (row.rate);
        EXPECT_EQ (processor->displayDecimationFactor(), row.factor);
        EXPECT_EQ (processor->displaySampleRate.load(), (float) (row.rate / row.factor));
    }
}

TEST_F (ImageProcessorFixture, atFortyEightKilohertzEveryOutputFrameReachesTheTapUnfiltered)
{
    // A width other than 1 makes the output differ from the input, so the comparison below fails
    // if the tap is fed before the engine.
    source.setPlainValue ("width", 1.6f);
    prepare (48000.0);
    // 5000 samples make nine blocks of 512 and a last one of 392, which covers a short block too.
    auto b = stereo (qb::test::noise (5000, 1, 0.5f), qb::test::noise (5000, 2, 0.5f));
    for (int start = 0; start < b.getNumSamples(); start += 512)
    {
        stamp();
        // The view refers to b's own channels, so processBlock leaves its output in b.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (512, 5000 - start));
        juce::MidiBuffer midi;
        processor->processBlock (view, midi);
    }
    const auto frames = drain (*processor);
    EXPECT_EQ (frames.left, channel (b, 0));
    EXPECT_EQ (frames.right, channel (b, 1));
}

TEST_F (ImageProcessorFixture, monoOutputFillsBothFrameSlotsWithTheLeftSample)
{
    prepare (48000.0, juce::AudioChannelSet::mono());
    const auto x = qb::test::noise (1000, 3, 0.5f);
    juce::AudioBuffer<float> b (1, 1000);
    b.copyFrom (0, 0, x.data(), 1000);
    stamp();
    run (b, 1000);
    const auto frames = drain (*processor);
    EXPECT_EQ (frames.left, x);
    EXPECT_EQ (frames.right, x);
}

TEST_F (ImageProcessorFixture, aboveSixtyKilohertzTheTapGetsDecimatedEllipticFilteredFrames)
{
    // At 96 and 192 kHz the display runs at 48 kHz: a 30 kHz tone lies beyond the 28 kHz
    // stop-band edge, 1 kHz in the pass band (0.1 dB ripple). At 88.2 kHz (display 44.1 kHz) the
    // stop band starts at 24.3 kHz. The 192 kHz
    // design, in single precision, overshoots its pass band by about 0.01 dB. Mid-only input passes the
    // engine unchanged, so the tap shows the filter alone.
    struct Row
    {
        double rate, hz;
        double lowestDb, highestDb;
    };
    // The -300 dB floor leaves stop-band rows effectively unbounded below; only their -80 dB
    // ceiling matters.
    for (const auto& row : {Row{96000.0, 30000.0, -300.0, -80.0}, Row{96000.0, 1000.0, -0.11, 0.01},
                            Row{192000.0, 30000.0, -300.0, -80.0}, Row{192000.0, 1000.0, -0.11, 0.02},
                            Row{88200.0, 26000.0, -300.0, -80.0}})
    {
        SCOPED_TRACE (testing::Message() << row.hz << " Hz at " << row.rate);
        prepare (row.rate);
        const int n = (int) row.rate;
        const auto factor = processor->displayDecimationFactor();
        const auto x = qb::test::sine (row.hz, row.rate, n, 0.5f);
        auto b = stereo (x, x);
        Frames frames;
        for (int start = 0; start < n; start += 512)
        {
            // Stamping before every block keeps the feed open however long the whole loop takes.
            stamp();
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (512, n - start));
            juce::MidiBuffer midi;
            processor->processBlock (view, midi);
            // One second yields 44100 or 48000 display frames, more than the 16383 the tap can
            // hold, so it is emptied after each block.
            const auto block = drain (*processor);
            frames.left.insert (frames.left.end(), block.left.begin(), block.left.end());
            frames.right.insert (frames.right.end(), block.right.begin(), block.right.end());
        }
        // Decimation must carry its phase across blocks without losing or repeating a frame: 96000
        // samples at factor 2 give exactly 48000.
        ASSERT_EQ ((int) frames.left.size(), n / factor);

        // Level relative to the input after the filter settled (the last half second).
        const auto gainDb = qb::test::rmsDb (frames.left, (int) frames.left.size() / 2) - qb::test::rmsDb (x);
        EXPECT_GE (gainDb, row.lowestDb);
        EXPECT_LE (gainDb, row.highestDb);
        EXPECT_EQ (frames.left, frames.right);
    }
}

TEST_F (ImageProcessorFixture, theTapStaysEmptyWithoutARecentViewStamp)
{
    auto b = stereo (qb::test::noise (2048, 4, 0.5f), qb::test::noise (2048, 5, 0.5f));
    run (b); // never stamped since construction
    EXPECT_EQ (processor->stereoTap.numReady(), 0);

    // 600 ms without a new stamp already counts as stale, and the feed closes again.
    processor->editorAliveStamp.store (juce::Time::getMillisecondCounter() - 600u);
    run (b);
    EXPECT_EQ (processor->stereoTap.numReady(), 0);

    stamp();
    run (b, 2048);
    EXPECT_EQ (processor->stereoTap.numReady(), 2048);
}

TEST_F (ImageProcessorFixture, aViewThatWakesUpSeesNoStaleFilterState)
{
    prepare (96000.0);
    const auto loud = qb::test::noise (1024, 6, 0.9f);
    const auto quiet = qb::test::sine (500.0, 96000.0, 1024, 0.1f);

    // Fill the anti-alias filters with a loud signal, then let the view go stale.
    stamp();
    // Identical channels carry no side signal, so the filters see the noise at full level.
    auto first = stereo (loud, loud);
    run (first, 1024);
    processor->editorAliveStamp.store (juce::Time::getMillisecondCounter() - 600u);
    // This block runs with the stale stamp, so the processor passes through its idle state before
    // waking.
    run (first, 1024);
    // Discards the frames of the loud block, which would otherwise come ahead of the woken ones in
    // the comparison.
    drain (*processor);

    stamp();
    auto woken = stereo (quiet, quiet);
    run (woken, 1024);
    const auto afterWake = drain (*processor);

    // A newly prepared processor has no filter history. Exact equality with it shows that waking
    // starts from the same state, as any remainder of the loud noise would alter the first frames.
    auto fresh = std::make_unique<qb::image::QuillbrookImageAudioProcessor> (false, &source);
    fresh->setRateAndBufferSizeDetails (96000.0, 1024);
    fresh->prepareToPlay (96000.0, 1024);
    fresh->editorAliveStamp.store (juce::Time::getMillisecondCounter());
    auto reference = stereo (quiet, quiet);
    juce::MidiBuffer midi;
    fresh->processBlock (reference, midi);
    const auto expected = drain (*fresh);

    EXPECT_EQ (afterWake.left, expected.left);
    EXPECT_EQ (afterWake.right, expected.right);
}

TEST_F (ImageProcessorFixture, aFullTapDropsFramesWithoutBlockingOrAllocating)
{
    // 40000 frames against room for 16383 means 23617 are dropped. The first 31 blocks fill 15872
    // places, so block 32 gets 511 of its 512 frames in: a write that does not fit whole is stored
    // in part.
    const int n = 40000;
    auto b = stereo (qb::test::noise (n, 8, 0.5f), qb::test::noise (n, 9, 0.5f));
    {
        // The inner scope ends the counter before drain grows its vectors. The view borrows b's
        // memory and the MIDI buffer stays empty, so neither adds to the count.
        qb::test::AllocationCounter counter;
        for (int start = 0; start < n; start += 512)
        {
            stamp();
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (512, n - start));
            juce::MidiBuffer midi;
            processor->processBlock (view, midi);
        }
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (processor->stereoTap.numReady(), 16383);

    // The oldest frames were kept; the overflow was dropped.
    const auto frames = drain (*processor);
    ASSERT_EQ (frames.left.size(), 16383u);
    EXPECT_TRUE (std::equal (frames.left.begin(), frames.left.end(), b.getReadPointer (0)));
}

TEST_F (ImageProcessorFixture, theFanOutRingTakesEveryWaitingFrameInOrder)
{
    const int n = 3000;
    auto b = stereo (qb::test::noise (n, 10, 0.5f), qb::test::noise (n, 11, 0.5f));
    stamp();
    run (b, n);

    // The write position starts at 0 and 3000 frames fit without wrapping, so frame i sits in slot
    // i. Pumping also has to leave the tap empty.
    auto& ring = processor->scopeFanOut;
    ring.pump (processor->stereoTap);
    EXPECT_EQ (ring.writePosition, (std::uint64_t) n);
    EXPECT_EQ (processor->stereoTap.numReady(), 0);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (ring.left[(size_t) i], b.getSample (0, i));
        ASSERT_EQ (ring.right[(size_t) i], b.getSample (1, i));
    }
}
