/*
 * Runs blocks of noise through the Image processor and compares the output sample by sample,
 * mostly for exact equality. Parameters are written through the fixture's source, then a prepare
 * or the first block takes them up without a ramp, while a change made after a block has run is
 * crossfaded or glided. Several tests rely on that order: they either set values before preparing
 * to start from a settled state, or play a block first to see the transition. Processing works in
 * place, so the input has to be kept apart wherever it is compared or played again.
 */
#include "tests/modules/image/ImageProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

using qb::image::QuillbrookImageAudioProcessor;
using qb::image::test::ImageProcessorFixture;

TEST (ImageProcessorConstruction, refusesSourcesThatDoNotCarryTheImageParameters)
{
    // The range given last is the layout's own width range, 0 to 2 in steps of 0.001, with its end
    // moved to 3.
    qb::test::expectBrokenSourcesRefused<QuillbrookImageAudioProcessor> (
        qb::image::createParameterLayout, "Image",
        {"monoHz", "bypass", "balance", "width", "width", {0.0f, 3.0f, 0.001f}});
}

TEST_F (ImageProcessorFixture, acceptsOnlyMatchingMonoOrStereoLayouts)
{
    struct Row
    {
        juce::AudioChannelSet in, out;
        bool supported;
    };
    const auto mono = juce::AudioChannelSet::mono();
    const auto st = juce::AudioChannelSet::stereo();
    // Matching sets are not enough: the LCR row matches on both sides and is still refused,
    // because only one or two channels are supported. The disabled input covers a host that offers
    // an output alone.
    for (const auto& row :
         {Row{mono, mono, true}, Row{st, st, true}, Row{mono, st, false}, Row{st, mono, false},
          Row{juce::AudioChannelSet::disabled(), st, false},
          Row{juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), row.supported)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }

    // A layout without any bus has no main set to look at, and must be answered with a refusal
    // too.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor->checkBusesLayoutSupported (noBuses));
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
}

TEST_F (ImageProcessorFixture, aMonoBufferPassesUnchangedWhateverTheSettings)
{
    // All three settings are moved away from their defaults, so any stereo stage that touched the
    // single channel would break the exact comparison below.
    source.setPlainValue ("width", 0.2f);
    source.setPlainValue ("monoHz", 300.0f);
    source.setPlainValue ("balance", 0.8f);
    prepare (48000.0, juce::AudioChannelSet::mono());

    const auto x = qb::test::noise (3000, 3, 0.8f);
    juce::AudioBuffer<float> b (1, (int) x.size());
    b.copyFrom (0, 0, x.data(), (int) x.size());
    run (b, 700); // more than one 512-sample scratch chunk per block
    EXPECT_EQ (channel (b, 0), x);

    // The buffer still equals x after the first run, so it can be fed again. Switching bypass
    // while playing must not alter a sample either, since the processed and the dry signal are the
    // same for mono.
    source.setPlainValue ("bypass", 1.0f);
    run (b, 700);
    EXPECT_EQ (channel (b, 0), x);
}

TEST_F (ImageProcessorFixture, bypassCrossfadesOverTenMillisecondsThenIsDryBitForBit)
{
    struct Row
    {
        double rate;
        int fadeSamples;
    };
    // Ten milliseconds in samples: 44100 × 0.01 = 441, and likewise 480 and 960.
    for (const auto& row : {Row{44100.0, 441}, Row{48000.0, 480}, Row{96000.0, 960}})
    {
        SCOPED_TRACE (row.rate);
        source.setPlainValue ("bypass", 0.0f);
        source.setPlainValue ("width", 0.0f); // the processed output is pure mid, L == R
        prepare (row.rate);

        const auto n = (int) row.rate;
        const auto dryLeft = qb::test::noise (n, 71, 0.5f);
        const auto dryRight = qb::test::noise (n, 72, 0.5f);
        // One second of processed playback comes first, so the later bypass change is a real
        // transition and the correlation has settled at 1, both sides being the same mid signal.
        auto warm = stereo (dryLeft, dryRight);
        run (warm);
        ASSERT_NEAR (processor->correlation(), 1.0f, 1.0e-5f);

        source.setPlainValue ("bypass", 1.0f);
        auto b = stereo (dryLeft, dryRight);
        run (b);

        const auto fade = row.fadeSamples;
        for (int i = 0; i < n; ++i)
        {
            const auto mid = (float) (((double) dryLeft[(size_t) i] + (double) dryRight[(size_t) i]) * 0.5);
            // The share of dry signal after sample i. At 48 kHz it is 1/480 for the first sample,
            // 240/480 for sample 239, and reaches 1 at sample 479.
            const auto mix = std::min (1.0f, (float) (i + 1) / (float) fade);
            // True from i == fade on, so at 48 kHz sample 480 is the first that must equal the
            // input exactly. Sample 479 already has a mix of 1 but stays in the tolerant branch,
            // where the ramp's rounding is allowed for.
            if (i + 1 >= fade + 1)
            {
                ASSERT_EQ (b.getSample (0, i), dryLeft[(size_t) i]) << i;
                ASSERT_EQ (b.getSample (1, i), dryRight[(size_t) i]) << i;
            }
            else
            {
                // Linear blend from the processed output to the dry input (ramp rounding allowed).
                ASSERT_NEAR (b.getSample (0, i), mid + (dryLeft[(size_t) i] - mid) * mix, 2.0e-3f) << i;
            }
        }
        // The correlation followed the (now independent) dry channels through the crossfade.
        EXPECT_NEAR (processor->correlation(), 0.0f, 0.1f);
    }
}

TEST_F (ImageProcessorFixture, leavingBypassCrossfadesBackToTheProcessedOutput)
{
    // Both values are in place before the prepare, so the processor starts fully bypassed and the
    // first run has nothing to fade from.
    source.setPlainValue ("width", 0.0f);
    source.setPlainValue ("bypass", 1.0f);
    prepare (48000.0);
    auto b = stereo (qb::test::noise (4800, 81, 0.5f), qb::test::noise (4800, 82, 0.5f));
    const auto in = b;
    run (b);
    EXPECT_EQ (channel (b, 0), channel (in, 0)); // bypassed from the first block: no fade in

    source.setPlainValue ("bypass", 0.0f);
    // The run overwrote b, so the input is loaded again from its copy.
    b = in;
    run (b);
    // At 48 kHz the fade takes 480 samples. Beyond it only the processed output is left, and a
    // width of 0 makes its two channels equal. Sample 100 lies about a fifth of the way in, so
    // some of the dry difference between left and right must still be there.
    for (int i = 480; i < b.getNumSamples(); ++i)
        ASSERT_EQ (b.getSample (0, i), b.getSample (1, i)) << i;
    EXPECT_NE (b.getSample (0, 100), b.getSample (1, 100));
}

TEST_F (ImageProcessorFixture, widthChangedBeforeTheFirstBlockAppliesWithoutAGlide)
{
    // The bottom of the range switches the mono range off. The test signal is constant, the lowest
    // frequency there is, so an active mono range would remove the very side signal being
    // measured.
    source.setPlainValue ("monoHz", 20.0f);
    source.setPlainValue ("width", 2.0f);
    // Opposite values give a mid of 0 and a side of 0.25, which a width of 2 doubles to 0.5 on the
    // left and -0.5 on the right.
    auto b = stereo (std::vector<float> (64, 0.25f), std::vector<float> (64, -0.25f));
    run (b);
    EXPECT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_EQ (b.getSample (1, 0), -0.5f);

    // Later changes glide.
    source.setPlainValue ("width", 1.0f);
    b = stereo (std::vector<float> (64, 0.25f), std::vector<float> (64, -0.25f));
    run (b);
    // The first sample is still close to the old width of 2. A jump straight to 1 would give 0.25
    // here.
    EXPECT_GT (b.getSample (0, 0), 0.49f);
}

TEST_F (ImageProcessorFixture, balanceBelowHalfAPercentIsExactlyCentred)
{
    source.setPlainValue ("monoHz", 20.0f);
    // Just under the 0.005 limit. Width stays at its neutral default and the mono range is off, so
    // a balance treated as centred leaves both channels bit for bit as they came.
    source.setPlainValue ("balance", 0.004f);
    prepare (48000.0);
    const auto l = qb::test::noise (1024, 91, 0.5f);
    const auto r = qb::test::noise (1024, 92, 0.5f);
    auto b = stereo (l, r);
    run (b);
    EXPECT_EQ (channel (b, 0), l);
    EXPECT_EQ (channel (b, 1), r);
}

TEST_F (ImageProcessorFixture, channelsBeyondTheSecondComeBackSilent)
{
    juce::AudioBuffer<float> b (3, 256);
    qb::test::fill (b, qb::test::noise (256, 5, 0.5f));
    run (b);
    // The third channel held noise before the run. The check on the first channel makes sure the
    // silence does not come from clearing the whole buffer.
    EXPECT_EQ (b.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_GT (b.getMagnitude (0, 0, 256), 0.0f);
}

TEST_F (ImageProcessorFixture, outputDoesNotDependOnHowTheHostSplitsBlocks)
{
    source.setPlainValue ("width", 1.5f);
    source.setPlainValue ("monoHz", 150.0f);
    source.setPlainValue ("balance", 0.3f);
    const auto l = qb::test::noise (6000, 101, 0.5f);
    const auto r = qb::test::noise (6000, 102, 0.5f);

    prepare (48000.0);
    auto reference = stereo (l, r);
    run (reference, 512);
    const auto referenceCorrelation = processor->correlation();

    // Sizes 7 and 333 do not divide 6000, so their runs also end in a short block: 18 × 333 = 5994
    // leaves 6 samples.
    for (const int block : {1, 7, 64, 333})
    {
        SCOPED_TRACE (block);
        // Preparing again puts filters, ramps and the correlation back to their start. Anything
        // carried over from the previous size would make the exact comparisons fail.
        prepare (48000.0);
        auto b = stereo (l, r);
        run (b, block);
        EXPECT_EQ (channel (b, 0), channel (reference, 0));
        EXPECT_EQ (channel (b, 1), channel (reference, 1));
        EXPECT_FLOAT_EQ (processor->correlation(), referenceCorrelation);
    }
}

TEST_F (ImageProcessorFixture, processingAllocatesNothing)
{
    struct Row
    {
        const char* label;
        double rate;
        juce::AudioChannelSet set;
        bool toggleBypass, viewAlive;
    };
    // With 512-sample blocks a 48 kHz fade of 480 samples ends inside its block, while the 960
    // samples at 96 kHz do not, so that row reverses fades that are still running.
    for (const auto& row : {Row{"stereo", 48000.0, juce::AudioChannelSet::stereo(), false, false},
                            Row{"stereo bypass fades", 48000.0, juce::AudioChannelSet::stereo(), true, false},
                            Row{"mono", 48000.0, juce::AudioChannelSet::mono(), true, true},
                            Row{"96 kHz with a view", 96000.0, juce::AudioChannelSet::stereo(), true, true}})
    {
        SCOPED_TRACE (row.label);
        source.setPlainValue ("bypass", 0.0f);
        prepare (row.rate, row.set);
        juce::AudioBuffer<float> b (row.set.size(), 512 * 8);
        qb::test::fill (b, qb::test::noise (512 * 8, 7, 0.5f));
        juce::MidiBuffer midi;

        std::size_t allocations = 0;
        for (int i = 0; i < 8; ++i)
        {
            if (row.viewAlive)
                stamp();
            if (row.toggleBypass) // an editor's write, outside the counted block
                source.setPlainValue ("bypass", i % 2 == 0 ? 1.0f : 0.0f);
            // Refers to the samples of b from i × 512 on without copying them. It is built before
            // the counter starts, so only the processBlock call is counted.
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), i * 512, 512);
            qb::test::AllocationCounter counter;
            processor->processBlock (view, midi);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0u);
    }
}

TEST_F (ImageProcessorFixture, editorOperationsGoThroughTheSource)
{
    EXPECT_EQ (processor->parameterForControl ("width"), source.findParameter ("width"));
    EXPECT_EQ (processor->parameterForControl ("nope"), nullptr);
    EXPECT_TRUE (processor->rawParameterForControl ("balance").isComplete());
    EXPECT_FALSE (processor->rawParameterForControl ("nope").isComplete());
    EXPECT_EQ (processor->parameterUndoManager(), nullptr);

    // The two slots are traced by width: A holds 0.5 and B gets 1.5, so going back to A must
    // restore 0.5. After the copy B holds 0.5 as well, and the last toggle would read 1.5 if the
    // copy had not happened.
    EXPECT_TRUE (processor->abActiveIsA());
    source.setPlainValue ("width", 0.5f);
    processor->toggleAB();
    EXPECT_FALSE (processor->abActiveIsA());
    source.setPlainValue ("width", 1.5f);
    processor->toggleAB();
    EXPECT_TRUE (processor->abActiveIsA());
    EXPECT_FLOAT_EQ (source.plainValue ("width"), 0.5f);
    processor->copyAbToOther();
    processor->toggleAB();
    EXPECT_FLOAT_EQ (source.plainValue ("width"), 0.5f);
}
