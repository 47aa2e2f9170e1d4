/*
 * Drives the limiter's processor directly with generated signals and checks its latency, output
 * level, metering fields, delta listening and memory use. A test sets parameters on the fixture's
 * source, calls prepare to choose rate, block size and channels, then calls run, which cuts the
 * input into blocks and joins the outputs. The processor lives on between calls, so successive
 * runs continue one stream and can show what happens when a parameter changes during playback. The
 * construction tests build their own processors instead, because they check which sources and bus
 * layouts are accepted.
 */
#include "modules/limit/ParameterLayout.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace
{
using Processor = qb::limit::QuillbrookLimitAudioProcessor;

// The source is declared before the processor that points to it and is therefore destroyed after
// it.
struct LimitFixture : ::testing::Test
{
    qb::test::LayoutParameterSource source{qb::limit::createParameterLayout()};
    std::unique_ptr<Processor> proc;
    double rate = 48000.0;
    int blockSize = 512;
    int channels = 2;

    // Creates the processor on the first call and prepares that same object again on later ones,
    // so loops over styles and rates also exercise repeated preparation. The bus layout is set
    // before prepareToPlay, and the stored sizes are what run uses for its buffer.
    void prepare (double newRate = 48000.0, int newBlock = 512, int newChannels = 2)
    {
        rate = newRate;
        blockSize = newBlock;
        channels = newChannels;
        if (proc == nullptr)
            proc = std::make_unique<Processor> (false, &source);
        const auto set = newChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        Processor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (proc->setBusesLayout (layout));
        proc->setRateAndBufferSizeDetails (rate, blockSize);
        proc->prepareToPlay (rate, blockSize);
    }

    void set (const char* id, float v) { source.setPlainValue (id, v); }

    /** Feeds `in` to every channel in blocks of `block` (or random sizes up to the prepared block
        when `rng` is given) and returns channel 0 (and fills `right` with channel 1 if asked). */
    std::vector<float> run (const std::vector<float>& in, int block = -1, std::mt19937* rng = nullptr,
                            std::vector<float>* right = nullptr)
    {
        // The output is as long as the input and is not shifted by the latency: with 72 samples of
        // latency, input sample 0 appears at out[72]. `right` stays all zeros on a mono bus.
        std::vector<float> out (in.size());
        if (right != nullptr)
            right->assign (in.size(), 0.0f);
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        size_t start = 0;
        while (start < in.size())
        {
            // A positive `block` must not exceed the prepared size; −1 selects that size. When a
            // generator is given it overrides both.
            int n = block > 0 ? block : blockSize;
            if (rng != nullptr)
                n = std::uniform_int_distribution<int> (1, blockSize) (*rng);
            // Shortens the last block to what is left: 9600 samples in blocks of 512 give 18 full
            // blocks and one of 384.
            n = (int) std::min ((size_t) n, in.size() - start);
            // Sizes the buffer to the block without keeping old content; the last argument lets
            // JUCE reuse the memory it already has.
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                std::copy_n (in.data() + start, n, buffer.getWritePointer (c));
            proc->processBlock (buffer, midi);
            std::copy_n (buffer.getReadPointer (0), n, out.data() + start);
            if (right != nullptr && channels > 1)
                std::copy_n (buffer.getReadPointer (1), n, right->data() + start);
            start += (size_t) n;
        }
        return out;
    }
};

// A source with the complete layout that spoils one lookup. The processor finds its parameters
// through the virtual findParameter, so overriding that one method is enough to present a faulty
// source.
struct BrokenSource : qb::test::LayoutParameterSource
{
    enum class Fault
    {
        missing,
        otherReleaseSkew,
        shared
    };
    explicit BrokenSource (Fault f)
        : LayoutParameterSource (qb::limit::createParameterLayout())
        , fault (f)
    {
    }
    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        if (fault == Fault::missing && id == "hq")
            return nullptr;
        if (fault == Fault::otherReleaseSkew && id == "release")
            return &otherRelease;
        // Two ids now lead to one parameter object. Each lookup succeeds, so a check for null
        // alone would not notice it.
        if (fault == Fault::shared && id == "out_ceiling")
            return LayoutParameterSource::findParameter ("threshold");
        return LayoutParameterSource::findParameter (id);
    }
    // Chooses the fault; it is set once in the constructor, before any lookup.
    Fault fault;
    // One unit in the last place away from the layout's skew.
    mutable juce::AudioParameterFloat otherRelease{
        juce::ParameterID{"release", 1}, "Release",
        juce::NormalisableRange<float> (1.0f, 1000.0f, 0.0f, std::nextafter (0.299851477f, 1.0f)), 100.0f};
};
} // namespace

// The refusal must come from the constructor, as std::invalid_argument with the exact text. A
// missing parameter is told apart from one that exists but differs, and the skew row shows that
// even the smallest float difference counts as different.
TEST (LimitProcessorConstruction, RefusesSourcesThatDoNotMatchTheLayout)
{
    struct Row
    {
        BrokenSource::Fault fault;
        const char* expected;
    };
    const Row rows[] = {
        {BrokenSource::Fault::missing, "Incomplete external Limit parameter source"},
        {BrokenSource::Fault::otherReleaseSkew, "Incompatible external Limit parameter source"},
        {BrokenSource::Fault::shared, "Incompatible external Limit parameter source"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.expected);
        BrokenSource source (row.fault);
        // Stays empty if nothing is thrown, so an accepted faulty source fails the comparison
        // below.
        std::string message;
        try
        {
            Processor p (false, &source);
        }
        catch (const std::invalid_argument& e)
        {
            message = e.what();
        }
        EXPECT_EQ (message, row.expected);
    }
}

// Equal channel counts are not a convenience but a condition: mono to stereo and stereo to mono
// are both refused. The layouts are only queried here, never applied.
TEST (LimitProcessorConstruction, AcceptsEqualMonoOrStereoBusesOnly)
{
    qb::test::LayoutParameterSource source{qb::limit::createParameterLayout()};
    Processor p (false, &source);
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const std::tuple<juce::AudioChannelSet, juce::AudioChannelSet, bool> rows[] = {
        {mono, mono, true}, {stereo, stereo, true}, {mono, stereo, false}, {stereo, mono, false}};
    for (const auto& [in, out, accepted] : rows)
    {
        Processor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), accepted);
    }
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST_F (LimitFixture, LatencyIsTheStyleLookaheadPlusTheOversamplerAndAnImpulseArrivesThen)
{
    set ("out_ceiling", 0.0f); // threshold 0 = ceiling 0: the impulse passes unchanged
    struct Row
    {
        int style, hq, lookahead;
    };
    // The lookaheads are sample counts at 48 kHz: 72 is 1.5 ms, 120 is 2.5 ms and 38 is roughly
    // 0.8 ms rounded to whole samples.
    const Row rows[] = {{0, 0, 72}, {1, 0, 38}, {2, 0, 120}, {0, 1, 72}, {2, 2, 120}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.style) + " " + juce::String (row.hq));
        set ("style", (float) row.style);
        set ("hq", (float) row.hq);
        // Prepared after the parameters are set, so the reported latency already belongs to this
        // row's style and rate.
        prepare();
        const int latency = proc->getLatencySamples();
        // Without oversampling the latency is the lookahead exactly; the oversampler's filters add
        // a delay that the test requires but does not fix to a number.
        if (row.hq == 0)
            EXPECT_EQ (latency, row.lookahead);
        else
            EXPECT_GT (latency, row.lookahead);
        const auto out = run (qb::test::impulse (2048, 0, 0.5f));
        // The impulse sits at input sample 0, so the index of the output peak is the latency
        // itself. Oversampled rows may be one sample off, because the filter delay need not be a
        // whole number.
        EXPECT_NEAR (qb::test::peakIndex (out), latency, row.hq == 0 ? 0 : 1);
    }
}

TEST_F (LimitFixture, StyleChangeDuringPlaybackMovesTheLatencyAtTheNextBlockAndItsReportAtTheRefresh)
{
    prepare();
    EXPECT_EQ (proc->getLatencySamples(), 72);
    EXPECT_EQ (proc->latencyOfBlocks(), 72);
    set ("style", 2.0f);
    // A single silent block of 64 samples is enough: the new style is picked up at the start of a
    // block, without another prepare.
    run (std::vector<float> (64, 0.0f));
    EXPECT_EQ (proc->latencyOfBlocks(), 120);
    // Reporting tells the processor's listeners under JUCE's lock: never from the block.
    EXPECT_EQ (proc->getLatencySamples(), 72);
    proc->refreshExternalLatency();
    EXPECT_EQ (proc->getLatencySamples(), 120);
}

TEST_F (LimitFixture, InputTrimRampsLinearlyAcrossTheBlockAfterAChange)
{
    set ("out_ceiling", 0.0f);
    set ("style", 1.0f); // lookahead 38
    prepare (48000.0, 64);
    // Plays one block at 0 dB first, so the ramp has a previous gain of 1 to start from. At 0.01
    // the signal is far below the threshold, and the trim is the only gain that acts.
    run (std::vector<float> (64, 0.01f));
    set ("in_gain", 6.0f);
    const auto out = run (std::vector<float> (256, 0.01f));
    // 6 dB as a factor: 10^(6/20) = 10^0.3, about 1.995.
    const float g = std::pow (10.0f, 0.3f);
    // Output index i shows trimmed input i − 38; the second block (inputs 0..63 here) ramps.
    EXPECT_NEAR (out[38] / 0.01f, 1.0f, 1e-5f);
    // Sample k of the ramp block has the gain 1 + k/64 · (g − 1). The first sample is still 1, the
    // last (k = 63) is about 1.980, and g itself is first reached at sample 64, the start of the
    // next block.
    EXPECT_NEAR (out[38 + 63] / 0.01f, 1.0f + 63.0f / 64.0f * (g - 1.0f), 1e-5f);
    EXPECT_NEAR (out[38 + 64] / 0.01f, g, 1e-5f);
    EXPECT_NEAR (out[38 + 150] / 0.01f, g, 1e-5f);
}

// Feeds three seconds of noise, trimmed up by 12 dB, through each pairing of rate and style. The
// random block lengths make sure the ceiling does not depend on where blocks begin and end.
TEST_F (LimitFixture, OutputNeverExceedsTheCeilingAtAnyRate)
{
    set ("in_gain", 12.0f);
    set ("out_ceiling", -1.0f);
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f);
    for (int hq : {0, 1, 2})
    {
        for (int style : {0, 1, 2})
        {
            SCOPED_TRACE (juce::String (hq) + " " + juce::String (style));
            set ("hq", (float) hq);
            set ("style", (float) style);
            // Makeup is the ceiling relative to the threshold: −1 over −10 dB raises the signal by
            // 9 dB, −1 over 0 dB lowers it by 1 dB. The ceiling has to hold either way.
            set ("threshold", style == 1 ? -10.0f : 0.0f); // makeup above and below 1
            prepare();
            // A fixed seed keeps the block lengths the same from run to run, so a failure can be
            // repeated.
            std::mt19937 rng (1234u + (unsigned) hq);
            const auto out = run (qb::test::noise (3 * 48000, 99, 1.0f), -1, &rng);
            double worst = 0.0;
            for (float v : out)
                worst = std::max (worst, (double) std::abs (v));
            // The margin of one millionth covers float rounding alone; an overshoot of even 0.001
            // dB would fail.
            EXPECT_LE (worst, ceiling * (1.0 + 1e-6));
            EXPECT_GT (worst, ceiling * 0.9); // it really limits, not mutes
        }
    }
}

TEST_F (LimitFixture, FullScaleSineComesOutAtTheCeiling)
{
    set ("threshold", -6.0f);
    set ("out_ceiling", -0.3f);
    prepare();
    const auto out = run (qb::test::sine (1000.0, rate, 48000));
    // The sine enters at 0 dB, loses 6 dB to reach the threshold and gains 5.7 dB of makeup, which
    // gives −0.3 dB. Measuring starts at sample 24000, half a second in, to skip the settling.
    EXPECT_NEAR (qb::test::peakDb (out, 24000), -0.3, 0.05);
    EXPECT_NEAR (proc->outputDbL.load(), -0.3f, 0.05f);
    EXPECT_NEAR (proc->grDbL.load(), 6.0f, 0.2f);
    EXPECT_NEAR (proc->inputDbL.load(), 0.0f, 0.01f);
}

// With threshold and ceiling equal, makeup is 1, so the delta signal is purely what the limiter
// took away. A sine at 0.3 (about −10.5 dB) loses nothing and must give near silence.
TEST_F (LimitFixture, DeltaListeningOutputsWhatTheLimiterRemoves)
{
    set ("threshold", -0.3f);
    set ("out_ceiling", -0.3f); // makeup 1
    for (int hq : {0, 2})
    {
        SCOPED_TRACE (hq);
        set ("hq", (float) hq);
        prepare();
        proc->deltaSolo = true;
        auto out = run (qb::test::sine (440.0, rate, 9600, 0.3f)); // well below the threshold
        // 1x: the dry copy is delayed by exactly the lookahead. 4x: the oversampler's filters
        // leave a small residue against the rounded latency.
        EXPECT_LT (qb::test::peakDb (out, 2000), hq == 0 ? -120.0 : -30.0);

        // 0.3 dB above the threshold: the delta peaks near 1 − 10^(−0.3/20), about −29 dB.
        out = run (qb::test::sine (440.0, rate, 9600, 1.0f));
        // The limiter brings a peak of 1 down to 10^(−0.015) = 0.966, which leaves 0.034, or −29.4
        // dB. The oversampled path gets a wider tolerance for its filter residue.
        EXPECT_NEAR (qb::test::peakDb (out, 4000), -29.4, hq == 0 ? 0.5 : 3.0);
        proc->deltaSolo = false;
    }
}

// A reader of the right-hand fields must find sensible values on a mono bus: reduction and
// detector copy the left, while the input and output levels rest at −100 dB.
TEST_F (LimitFixture, MonoBusRepeatsItsReductionInBothFieldsAndKeepsTheRightLevelsSilent)
{
    set ("threshold", -12.0f);
    prepare (48000.0, 512, 1);
    run (qb::test::sine (1000.0, rate, 9600));
    EXPECT_GT (proc->grDbL.load(), 10.0f);
    EXPECT_EQ (proc->grDbR.load(), proc->grDbL.load());
    EXPECT_EQ (proc->detectorDbR.load(), proc->detectorDbL.load());
    EXPECT_EQ (proc->inputDbR.load(), -100.0f);
    EXPECT_EQ (proc->outputDbR.load(), -100.0f);
}

TEST_F (LimitFixture, EmptyBlocksChangeNothing)
{
    prepare();
    run (qb::test::sine (1000.0, rate, 1024));
    const float input = proc->inputDbL.load(), gr = proc->grDbL.load();
    // Hosts may send blocks of zero samples. There is no peak to measure in one, so the meter
    // fields must keep the previous block's values rather than drop to silence.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    proc->processBlock (empty, midi);
    EXPECT_EQ (proc->inputDbL.load(), input);
    EXPECT_EQ (proc->grDbL.load(), gr);
}

TEST_F (LimitFixture, SwitchingBackToAnEarlierRateDoesNotReplayStaleAudio)
{
    set ("out_ceiling", 0.0f);
    prepare();
    run (std::vector<float> (512, 0.8f)); // the 1x lookahead line now holds loud samples
    set ("hq", 2.0f);
    // Runs 4096 silent samples at 4x. The 1x path is idle meanwhile, so its lookahead line would
    // still hold the 0.8 samples unless the switch back clears it.
    run (std::vector<float> (4096, 0.0f));
    set ("hq", 0.0f);
    const auto out = run (std::vector<float> (512, 0.0f));
    // Minus infinity requires every output sample to be exactly zero; a single leftover sample
    // would give a finite level.
    EXPECT_EQ (qb::test::peakDb (out), -std::numeric_limits<double>::infinity());
}

TEST_F (LimitFixture, BlockProcessingAllocatesNothingAtAnyRateOrSwitch)
{
    set ("in_gain", 6.0f);
    prepare();
    const auto in = qb::test::noise (512, 8, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The order covers each step upwards, the drop from 4x to off, and the jump from off straight
    // to 4x.
    for (int hq : {0, 1, 2, 0, 2})
    {
        for (int style : {0, 2})
        {
            SCOPED_TRACE (juce::String (hq) + " " + juce::String (style));
            set ("hq", (float) hq);
            set ("style", (float) style);
            qb::test::fill (buffer, in);
            proc->deltaSolo = style == 2;
            // Starts counting after the trace text, the parameter changes and the fill, which may
            // allocate. The first of the four blocks is the one that meets the switch, so buffers
            // for each rate must already exist by then.
            qb::test::AllocationCounter counter;
            for (int i = 0; i < 4; ++i)
                proc->processBlock (buffer, midi);
            EXPECT_EQ (counter.count(), 0u);
        }
    }
}

TEST_F (LimitFixture, ParameterAccessGoesThroughTheSource)
{
    prepare();
    EXPECT_EQ (proc->parameterForControl ("link"), source.findParameter ("link"));
    EXPECT_EQ (proc->parameterUndoManager(), nullptr);
    EXPECT_TRUE (proc->abActiveIsA());
    proc->toggleAB();
    EXPECT_FALSE (proc->abActiveIsA());
    // Copying to the other side must not change which side is active.
    proc->copyAbToOther();
    EXPECT_FALSE (proc->abActiveIsA());
}
