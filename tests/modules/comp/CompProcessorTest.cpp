/*
 * Tests the Comp processor directly: which parameter sources and bus layouts it accepts, how
 * latency is applied and reported, and what gain, mix, key and saturation do to known signals.
 * Most tests set parameters, prepare, run a signal through the fixture and then compare the output
 * or the published meters with values worked out from the settings. Runs keep the processor's
 * state, so tests that compare two passes call prepareToPlay between them, while tests about
 * changes during playback leave it out on purpose.
 */
#include "tests/modules/comp/CompProcessorFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
using qb::test::CompProcessorFixture;
using Processor = qb::comp::QuillbrookCompAudioProcessor;

// Returns the text of the refusal, or an empty string if construction succeeds. An unexpected
// success therefore fails the comparison with the expected message.
std::string constructionError (qb::parameters::ExternalParameterSource& source)
{
    try
    {
        Processor p (false, &source);
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }
    return {};
}

// Breaks one lookup of an otherwise complete source.
struct BrokenSource : qb::test::LayoutParameterSource
{
    enum class Fault
    {
        missingParameter,
        missingRead,
        otherRatioRange,
        sharedObject
    };

    explicit BrokenSource (Fault f)
        : LayoutParameterSource (qb::comp::createParameterLayout())
        , fault (f)
    {
    }

    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        if (fault == Fault::missingParameter && id == "knee_db")
            return nullptr;
        if (fault == Fault::otherRatioRange && id == "ratio")
            return &otherRatio;
        // Both ids have the range 0 to 100, so a comparison of ranges alone could not tell that
        // mix was answered with another parameter's object.
        if (fault == Fault::sharedObject && id == "mix")
            return LayoutParameterSource::findParameter ("color_amount");
        return LayoutParameterSource::findParameter (id);
    }

    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        // Keeps the context and drops the function, so the read looks half filled in and must
        // still count as incomplete.
        if (fault == Fault::missingRead && id == "stereo_link")
            return {LayoutParameterSource::findRawParameter (id).context, nullptr};
        return LayoutParameterSource::findRawParameter (id);
    }

    Fault fault;
    // Ends at 20 where the layout's ratio ends at 21. It is mutable because the const lookup has
    // to hand out a non-const pointer to it.
    mutable juce::AudioParameterFloat otherRatio{juce::ParameterID{"ratio", 1}, "Ratio",
                                                 juce::NormalisableRange<float> (1.0f, 20.0f), 3.0f};
};

std::vector<float> constant (int n, float v)
{
    return std::vector<float> ((size_t) n, v);
}

// Shifts the signal later by a non-negative number of samples. The length stays the same: zeros
// fill the start and the tail drops off.
std::vector<float> delayed (const std::vector<float>& x, int samples)
{
    std::vector<float> y (x.size(), 0.0f);
    for (size_t i = (size_t) samples; i < x.size(); ++i)
        y[i] = x[i - (size_t) samples];
    return y;
}

// Compares the shared length of the two signals, starting at `from`. With nothing to compare it
// returns 0, so lengths are not checked here.
double largestDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    double d = 0.0;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, (double) std::abs (a[i] - b[i]));
    return d;
}
} // namespace

TEST (CompProcessorConstruction, RefusesSourcesThatDoNotMatchTheLayout)
{
    struct Row
    {
        const char* label;
        BrokenSource::Fault fault;
        const char* expected;
    };
    const Row rows[] = {
        {"missing parameter", BrokenSource::Fault::missingParameter,
         "Incomplete external Comp parameter source"},
        {"read without a function", BrokenSource::Fault::missingRead,
         "Incomplete external Comp parameter source"},
        {"ratio with another range", BrokenSource::Fault::otherRatioRange,
         "Incompatible external Comp parameter source"},
        {"one object for two ids", BrokenSource::Fault::sharedObject,
         "Incompatible external Comp parameter source"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        BrokenSource source (row.fault);
        EXPECT_EQ (constructionError (source), row.expected);
    }
    EXPECT_THROW (Processor (false, nullptr), std::invalid_argument);
}

// Main input and output must match and be mono or stereo. The sidechain width is free of the main
// width, as the row with a mono main and a stereo sidechain shows.
TEST (CompProcessorConstruction, AcceptsMonoOrStereoMainBusesWithAnySidechain)
{
    qb::test::LayoutParameterSource source{qb::comp::createParameterLayout()};
    Processor p (false, &source);
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();
    struct Row
    {
        juce::AudioChannelSet in, out, sidechain;
        bool accepted;
    };
    const Row rows[] = {
        {mono, mono, off, true},
        {stereo, stereo, off, true},
        {stereo, stereo, mono, true},
        {stereo, stereo, stereo, true},
        {mono, mono, stereo, true},
        {mono, stereo, off, false},
        {stereo, mono, off, false},
        {juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), off, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.in.getDescription() + " / " + row.out.getDescription() + " / " +
                      row.sidechain.getDescription());
        Processor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.inputBuses.add (row.sidechain);
        layout.outputBuses.add (row.out);
        // This call asks about a layout without applying it, so one processor can serve the whole
        // table.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), row.accepted);
    }
}

// 5 ms at 44.1 kHz is 220.5 samples, and lround takes halves away from zero, giving 221. An
// impulse at index 0 must then peak at index 221, which ties the reported number to the real
// delay.
TEST_F (CompProcessorFixture, ReportsLookaheadPlusOversamplerLatencyAndAnImpulseArrivesThen)
{
    set ("threshold_db", 0.0f); // leave the impulse alone
    set ("lookahead_ms", 5.0f);
    prepare (44100.0, 512);
    EXPECT_EQ (proc->getLatencySamples(), 221); // lround (220.5)

    auto out = run (qb::test::impulse (2048, 0, 0.5f));
    EXPECT_EQ (qb::test::peakIndex (out[0]), 221);

    // Switching to 4x during playback adds the oversampler's latency at the next block.
    set ("hq", 2.0f);
    // One silent block is needed for the switch to take effect; until then latencyOfBlocks would
    // still give the earlier figure.
    run (constant (512, 0.0f));
    const int latency4x = proc->latencyOfBlocks();
    EXPECT_GT (latency4x, 221);

    set ("mix", 0.0f); // the dry path is delayed by exactly the reported latency
    out = run (qb::test::impulse (2048, 0, 0.5f));
    EXPECT_EQ (qb::test::peakIndex (out[0]), latency4x);

    set ("mix", 100.0f);
    // Silence pushes the remains of the previous impulse out before the next one is measured.
    run (constant (4096, 0.0f));
    out = run (qb::test::impulse (2048, 0, 0.5f));
    EXPECT_NEAR (qb::test::peakIndex (out[0]), latency4x, 1); // fractional oversampler delay

    set ("lookahead_ms", 0.0f);
    set ("hq", 0.0f);
    // With lookahead and oversampling both off nothing is left to add up. A single block of 16
    // samples, shorter than the prepared size, is enough to show it.
    run (constant (16, 0.0f));
    EXPECT_EQ (proc->latencyOfBlocks(), 0);
}

TEST_F (CompProcessorFixture, ChangingLookaheadMovesTheLatencyAtTheNextBlockAndItsReportAtTheRefresh)
{
    prepare (48000.0, 256);
    EXPECT_EQ (proc->getLatencySamples(), 0);
    set ("lookahead_ms", 5.0f);
    // Writing the parameter alone moves nothing, because the latency belongs to the last block
    // played.
    EXPECT_EQ (proc->latencyOfBlocks(), 0);
    run (constant (256, 0.0f));
    EXPECT_EQ (proc->latencyOfBlocks(), 240);
    // Reporting tells the processor's listeners under JUCE's lock: never from the block.
    EXPECT_EQ (proc->getLatencySamples(), 0);
    proc->refreshExternalLatency();
    EXPECT_EQ (proc->getLatencySamples(), 240);
}

// Full scale is 20 dB above the threshold of -20 dB. At 4:1 a quarter of that remains, so the
// reduction is 20 * (1 - 1/4) = 15 dB. The knee is set to 0 so that the plain formula holds.
TEST_F (CompProcessorFixture, SteadySineAtFullScaleLosesFifteenDecibelsAtFourToOne)
{
    set ("detector_blend", 0.0f); // pure peak
    set ("knee_db", 0.0f);
    set ("threshold_db", -20.0f);
    set ("ratio", 4.0f);
    set ("release_auto", 0.0f);
    prepare();
    const auto in = qb::test::sine (1000.0, rate, 48000);
    const auto out = run (in);
    // The peak detector releases for 30 ms between sine peaks, so the reduction ripples a little.
    EXPECT_NEAR (qb::test::sineGainDb (in, out[0], 1000.0, rate, 24000), -15.0, 0.5);
    EXPECT_NEAR (proc->grDb.load(), 15.0f, 0.5f);
    EXPECT_NEAR (proc->inputDb.load(), 0.0f, 0.01f);
    EXPECT_NEAR (proc->outputDb.load(), -15.0f, 0.6f);
}

// A level of -18 dB is 12 dB above the threshold of -30 dB, and 4:1 takes away 12 * 3/4 = 9 dB. A
// range of 6 dB then limits the makeup to 6 dB.
TEST_F (CompProcessorFixture, AutomaticMakeupIsTheReductionOfMinusEighteenDecibelsCappedByRange)
{
    set ("makeup_auto", 1.0f);
    set ("threshold_db", -30.0f);
    set ("ratio", 4.0f);
    set ("knee_db", 0.0f);
    set ("range_db", 60.0f);
    set ("makeup_db", 12.0f); // ignored while automatic
    prepare();
    // The input is silence, so the 9 dB can come from nothing but the settings. The run is needed
    // because the value is published by a block.
    run (constant (64, 0.0f));
    EXPECT_NEAR (proc->makeupDb.load(), 9.0f, 1e-4f);

    set ("range_db", 6.0f);
    run (constant (64, 0.0f));
    EXPECT_NEAR (proc->makeupDb.load(), 6.0f, 1e-4f);
}

TEST_F (CompProcessorFixture, ManualMakeupScalesTheOutputBeforeTheMix)
{
    set ("threshold_db", 0.0f);
    set ("knee_db", 0.0f);
    set ("makeup_db", -6.0f);
    prepare();
    const auto in = constant (1024, 0.25f); // below threshold: no reduction
    const auto out = run (in);
    // -6 dB is a factor of 10^(-6/20), about 0.501187. The last sample is used so that the gain
    // has had the whole signal to settle.
    EXPECT_NEAR (out[0].back() / 0.25f, 0.501187f, 1e-4f);
    EXPECT_NEAR (proc->makeupDb.load(), -6.0f, 1e-6f);
}

// Three passes over the same noise give the wet, dry and half mixed outputs. Comparing them sample
// by sample works because prepareToPlay clears the state between passes.
TEST_F (CompProcessorFixture, MixBlendsTheLatencyAlignedDryWithTheProcessedSignal)
{
    set ("lookahead_ms", 3.0f);
    set ("threshold_db", -30.0f);
    set ("ratio", 8.0f);
    set ("color_amount", 60.0f);
    prepare();
    // Valid to read here because prepare has just reported it: 3 ms at 48 kHz is 144 samples.
    const int latency = proc->getLatencySamples();
    const auto in = qb::test::noise (24000, 7, 0.8f);

    set ("mix", 100.0f);
    const auto wet = run (in)[0];
    proc->prepareToPlay (rate, blockSize);

    set ("mix", 0.0f);
    const auto dry = run (in)[0];
    // The comparison is exact, so with mix at 0 the dry samples may be delayed but not scaled,
    // filtered or rounded.
    EXPECT_EQ (largestDifference (dry, delayed (in, latency)), 0.0); // a null test
    proc->prepareToPlay (rate, blockSize);

    set ("mix", 50.0f);
    const auto half = run (in)[0];
    double worst = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::max (worst, (double) std::abs (half[i] - 0.5f * (wet[i] + dry[i])));
    EXPECT_LT (worst, 1e-6);
    // Guards the check above: if wet and dry were equal, a mix of 50 % would pass whatever the
    // blend did.
    EXPECT_GT (largestDifference (wet, dry), 0.1); // the two really differ
}

// Auditioning outputs the difference between processed and dry. At a ratio of 1 nothing is
// reduced, so whatever remains would come from the two paths being out of line.
TEST_F (CompProcessorFixture, AuditionWithoutProcessingIsNearSilence)
{
    set ("ratio", 1.0f);
    set ("lookahead_ms", 4.0f);
    for (int hq : {0, 2})
    {
        SCOPED_TRACE (hq);
        set ("hq", (float) hq);
        prepare();
        proc->auditioning = true;
        const auto out = run (qb::test::sine (440.0, rate, 24000, 0.5f));
        // 1x: processed and dry are the same samples. 4x: the oversampler's filters and its
        // fractional latency leave a small residue.
        EXPECT_LT (qb::test::peakDb (out[0], 4000), hq == 0 ? -200.0 : -30.0);
        // The fixture reuses the processor for the next rate, so the flag has to be cleared by
        // hand.
        proc->auditioning = false;
    }
}

TEST_F (CompProcessorFixture, ExternalSidechainKeysTheGainAndAMissingOneKeysNothing)
{
    set ("sc_external", 1.0f);
    set ("threshold_db", -30.0f);
    set ("ratio", 10.0f);
    const auto main = qb::test::sine (500.0, rate, 24000, 0.05f); // −26 dB: below threshold alone
    // A key of 0.9 is about -0.9 dB, some 29 dB above the threshold. At 10:1 that asks for about
    // 26 dB of reduction, so the limits of 10 dB leave a wide margin.
    const auto loudKey = constant (24000, 0.9f);

    prepare (48000.0, 512, 2, 2);
    auto out = run (main, &loudKey);
    EXPECT_GT (proc->grDb.load(), 10.0f);
    EXPECT_LT (qb::test::sineGainDb (main, out[1], 500.0, rate, 12000), -10.0);

    // A mono sidechain keys both channels.
    prepare (48000.0, 512, 2, 1);
    out = run (main, &loudKey);
    EXPECT_LT (qb::test::sineGainDb (main, out[0], 500.0, rate, 12000), -10.0);
    EXPECT_LT (qb::test::sineGainDb (main, out[1], 500.0, rate, 12000), -10.0);

    // Sidechain bus off: no key at all, so no reduction even for a loud main input, and
    // listening to the key gives silence.
    prepare (48000.0, 512, 2, 0);
    out = run (constant (4096, 0.9f));
    EXPECT_EQ (proc->grDb.load(), 0.0f);
    set ("sc_listen", 1.0f);
    out = run (constant (4096, 0.9f));
    // Minus infinity is the level of samples that are exactly zero, so even a tiny leak of the
    // main input would fail.
    EXPECT_EQ (qb::test::peakDb (out[0]), -std::numeric_limits<double>::infinity());
}

// The output is compared with the input without any shift. If listening kept the 10 ms lookahead,
// the key would arrive 480 samples late and the first check would fail.
TEST_F (CompProcessorFixture, KeyListeningOutputsTheFilteredKeyWithoutLookahead)
{
    set ("sc_listen", 1.0f);
    set ("lookahead_ms", 10.0f);
    prepare();
    const auto in = qb::test::noise (4096, 3, 0.5f);
    auto out = run (in);
    EXPECT_EQ (largestDifference (out[0], in), 0.0); // corners at 20 Hz and 20 kHz: unfiltered

    // Half a hertz above the lowest setting is enough to bring the high-pass filter in, so the
    // unfiltered case is confined to the very end of the range.
    set ("sc_hp_hz", 20.5f);
    out = run (in);
    EXPECT_GT (largestDifference (out[0], in), 1e-3);

    set ("sc_hp_hz", 20.0f);
    set ("sc_lp_hz", 1000.0f);
    // Three octaves at 24 dB each predict about 72 dB of loss from a -6 dB sine. The limit of -50
    // dB leaves room, and the second half of the signal avoids the filter's onset.
    out = run (qb::test::sine (8000.0, rate, 9600, 0.5f));
    EXPECT_LT (qb::test::peakDb (out[0], 4800), -50.0); // 3 octaves above a 24 dB/oct low-pass
}

TEST_F (CompProcessorFixture, SaturationPublishesWhatItAddsAndStaysBoundedAtEveryRate)
{
    set ("threshold_db", -40.0f);
    set ("ratio", 8.0f);
    set ("color_amount", 100.0f);
    set ("color_character", 40.0f);
    for (int hq : {0, 1, 2})
    {
        SCOPED_TRACE (hq);
        set ("hq", (float) hq);
        prepare();
        const auto out = run (qb::test::sine (200.0, rate, 24000, 0.9f));
        EXPECT_GT (proc->colorDb.load(), -60.0f);
        EXPECT_TRUE (qb::test::allFinite (out[0].data(), (int) out[0].size()));
        EXPECT_LT (qb::test::peakDb (out[0]), 0.0);
    }
    set ("color_amount", 0.0f);
    // No prepare comes first, so the return to the floor of -120 dB has to be published by the
    // blocks themselves and not by a meter reset.
    run (qb::test::sine (200.0, rate, 4096, 0.9f));
    EXPECT_EQ (proc->colorDb.load(), -120.0f);
}

// Every 97th sample is replaced. As 97 is odd, the index alternates between even and odd, so NaN
// and infinity take turns.
TEST_F (CompProcessorFixture, NonFiniteInputCountsAsSilenceAndNeverPoisonsState)
{
    set ("color_amount", 100.0f);
    set ("lookahead_ms", 2.0f);
    set ("hq", 2.0f);
    prepare();
    auto in = qb::test::sine (300.0, rate, 8192, 0.9f);
    for (size_t i = 0; i < in.size(); i += 97)
        in[i] =
            (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    auto out = run (in);
    EXPECT_TRUE (qb::test::allFinite (out[0].data(), (int) out[0].size()));
    // Run without preparing again: a NaN left in a filter, delay or envelope by the first pass
    // would show up in this output.
    out = run (qb::test::sine (300.0, rate, 8192, 0.5f));
    EXPECT_TRUE (qb::test::allFinite (out[0].data(), (int) out[0].size()));
    // An output stuck at zero would also be finite, so this checks that sound still comes through.
    EXPECT_GT (qb::test::peakDb (out[0], 4096), -20.0);
}

TEST_F (CompProcessorFixture, EmptyBlocksChangeNothingAndEveryBlockWritesOneHistoryRecord)
{
    prepare();
    run (constant (1024, 0.5f));
    // 1024 samples in blocks of 512 make two blocks, hence two records.
    EXPECT_EQ (proc->historyWriteCount.load(), 2u);
    const float input = proc->inputDb.load();

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // A block of no samples must leave both the record count and the meters alone, as there is no
    // peak to publish.
    proc->processBlock (empty, midi);
    EXPECT_EQ (proc->historyWriteCount.load(), 2u);
    EXPECT_EQ (proc->inputDb.load(), input);

    // Records are counted from zero, so this is the second block. A constant 0.5 is 20 * log10
    // (0.5), about -6.02 dB.
    const auto record = proc->historyRecord (1);
    EXPECT_EQ (record.numSamples, 512);
    EXPECT_NEAR (record.inputDb, -6.02f, 0.01f);

    // Preparing again resets the meters but keeps the history.
    proc->prepareToPlay (rate, blockSize);
    EXPECT_EQ (proc->historyWriteCount.load(), 2u);
    EXPECT_EQ (proc->inputDb.load(), -100.0f);
    EXPECT_EQ (proc->outputDb.load(), -100.0f);
    EXPECT_EQ (proc->grDb.load(), 0.0f);
    EXPECT_EQ (proc->detectorDb.load(), -100.0f);
    EXPECT_EQ (proc->makeupDb.load(), 0.0f);
    EXPECT_EQ (proc->colorDb.load(), -120.0f);
    EXPECT_EQ (proc->historySampleRate.load(), rate);
}

// A host may send blocks of any size up to the prepared one. Sizes such as 7 leave a short last
// block: 6000 samples are 857 blocks of 7 and one of a single sample.
TEST_F (CompProcessorFixture, OutputDoesNotDependOnHowTheBlockIsSplit)
{
    set ("lookahead_ms", 2.0f);
    set ("color_amount", 50.0f);
    set ("threshold_db", -30.0f);
    const auto in = qb::test::noise (6000, 11, 0.7f);
    for (int hq : {0, 2})
    {
        SCOPED_TRACE (hq);
        set ("hq", (float) hq);
        prepare();
        const auto whole = run (in, nullptr, 512)[0];
        for (int split : {1, 7, 64, 500})
        {
            SCOPED_TRACE (split);
            // Starts each split from cleared state; otherwise the tail of the previous pass would
            // be in the delay and count as a difference.
            proc->prepareToPlay (rate, blockSize);
            const auto parts = run (in, nullptr, split)[0];
            // 1x: identical up to float rounding. 4x: the dB gain is interpolated between host
            // samples only within a block (the last upsampled samples of a block hold its last
            // gain), so block edges differ by a fraction of a dB of gain at most.
            EXPECT_LT (largestDifference (whole, parts), hq == 0 ? 1e-6 : 2e-3);
        }
    }
}

// Memory must be set aside in prepareToPlay, including what the other rates need, since hq may
// change while audio is playing.
TEST_F (CompProcessorFixture, BlockProcessingAllocatesNothingAtAnyRateOrSwitch)
{
    set ("color_amount", 80.0f);
    set ("lookahead_ms", 5.0f);
    set ("sc_hp_hz", 120.0f);
    prepare (48000.0, 512, 2, 2);
    const auto in = qb::test::noise (2048, 5, 0.9f);
    // Two main channels followed by two sidechain channels, to match the prepared layout.
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    const auto processCounted = [&]
    {
        qb::test::fill (buffer, in);
        // Created after the buffer is filled, so counting starts just before processing. The first
        // of the four blocks carries the switch and the others run at the settled rate.
        qb::test::AllocationCounter counter;
        for (int i = 0; i < 4; ++i)
            proc->processBlock (buffer, midi);
        return counter.count();
    };
    // The order covers steps up, a return from 2 to 0 and a jump from 0 to 2, so a rate is also
    // entered a second time.
    for (int hq : {0, 1, 2, 0, 2})
    {
        SCOPED_TRACE (hq);
        set ("hq", (float) hq); // parameter writes notify listeners; only processing is counted
        EXPECT_EQ (processCounted(), 0u);
    }
    set ("sc_external", 1.0f);
    proc->auditioning = true;
    EXPECT_EQ (processCounted(), 0u);
}

// The comparison memory belongs to the source and not to a processor. A holds 5, B starts as a
// copy and is set to 9, and a toggle made through a second processor brings A and its 5 back for
// both.
TEST_F (CompProcessorFixture, AbOperationsGoThroughTheSourcesComparisonMemory)
{
    prepare();
    EXPECT_TRUE (proc->abActiveIsA());
    EXPECT_EQ (proc->parameterUndoManager(), nullptr);
    EXPECT_EQ (proc->parameterForControl ("ratio"), source.findParameter ("ratio"));
    EXPECT_TRUE (proc->rawParameterForControl ("sc_listen").isComplete());
    EXPECT_FALSE (proc->rawParameterForControl ("nope").isComplete());

    set ("ratio", 5.0f);
    proc->toggleAB(); // B becomes live with a copy of A
    EXPECT_FALSE (proc->abActiveIsA());
    set ("ratio", 9.0f);
    // Another processor on the same source (another editor of the module) sees the same memory.
    Processor other (false, &source);
    other.toggleAB();
    EXPECT_TRUE (proc->abActiveIsA());
    EXPECT_NEAR (source.plainValue ("ratio"), 5.0f, 1e-4f);
}

// While hq is 0 the 4x filters are not run, so silence cannot flush them. Coming back must
// therefore clear them, or the old 3 kHz sine would ring into the silent block.
TEST_F (CompProcessorFixture, SwitchingBackToAnEarlierRateDoesNotReplayStaleFilterState)
{
    set ("threshold_db", -40.0f);
    set ("color_amount", 100.0f);
    set ("hq", 2.0f);
    prepare();
    run (qb::test::sine (3000.0, rate, 4096, 0.9f)); // 4x filters and DC blockers now hold audio
    set ("hq", 0.0f);
    run (constant (4096, 0.0f));
    set ("hq", 2.0f);
    const auto out = run (constant (512, 0.0f));
    // Exact zeros are required; a decaying filter tail, however quiet, has a finite level and
    // fails.
    EXPECT_EQ (qb::test::peakDb (out[0]), -std::numeric_limits<double>::infinity());
}
