/*
 * Drives a whole equaliser processor through its public calls and checks the audio, meters,
 * analyzer frames and stored state that come back. A fixture owns a parameter source and one
 * processor attached to it; a test sets plain values on the source, builds and prepares the
 * processor, then pushes signals through it in blocks. Timer callbacks arrive while a test pumps
 * the message queue, and captured audio is worked off by explicit calls before a frame is read.
 * Small derived sources, each wrong in one respect, check that construction refuses them. One test
 * adds real audio and host threads so that preparation meets concurrent reads.
 */
#include "modules/eq/AnalysisEngine.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Blocks.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"
#include "tests/support/SystemQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using qb::plugin::bandParamId;
using qb::plugin::QuillbrookEqAudioProcessor;

struct EqProcessorFixture : ::testing::Test
{
    // The source carries the plugin's own layout, so the processor finds the identifiers and
    // ranges it checks for in its constructor.
    EqProcessorFixture()
        : source (qb::plugin::createParameterLayout())
    {
    }

    // Replaces any earlier processor, so a reference from a previous call dangles afterwards. The
    // source is kept, which lets a test set parameters first and have the new processor prepared
    // with them already in place.
    QuillbrookEqAudioProcessor& make (int channels = 2, double fs = 48000.0, int block = 512)
    {
        // The new processor is built before the assignment destroys the old one, so for a moment
        // two of them share the source.
        eq = std::make_unique<QuillbrookEqAudioProcessor> (false, &source);
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // The layout has to be set before preparation, because run() sizes its buffer from the
        // processor's channel count. A refused layout is reported here but does not stop the test.
        EXPECT_TRUE (eq->setBusesLayout (layout));
        eq->setRateAndBufferSizeDetails (fs, block);
        eq->prepareToPlay (fs, block);
        return *eq;
    }

    /** Runs `in` (both channels alike unless `right` is given) through the processor in blocks. */
    juce::AudioBuffer<float> run (const std::vector<float>& in, int block = 512,
                                  const std::vector<float>* right = nullptr)
    {
        // Needs a processor from make(); the channel count follows its layout, so the same helper
        // serves mono and stereo.
        const int channels = eq->getTotalNumInputChannels();
        juce::AudioBuffer<float> all (channels, (int) in.size());
        // `right` is used for channel 1 only and must hold at least as many samples as `in`,
        // because the length copied is that of `in`.
        for (int c = 0; c < channels; ++c)
            all.copyFrom (c, 0, (c == 1 && right != nullptr ? *right : in).data(), (int) in.size());
        juce::MidiBuffer midi;
        // The views refer to `all`, so the processor works in place and the result is collected
        // without a further copy; `in` stays untouched for comparison.
        qb::test::processInBlocks (
            all, block, [&] (juce::AudioBuffer<float>& view, int) { eq->processBlock (view, midi); });
        return all;
    }

    // Copies the samples out so that whole channels can be compared with the vectors the signals
    // come in.
    static std::vector<float> channel (const juce::AudioBuffer<float>& b, int c)
    {
        return {b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples()};
    }

    // Leaves the band type at its default, 0. Proportional Q is turned off so that the Q stays at
    // 1 whatever the gain; otherwise the curve would change in width with each gain a test picks.
    void bell (int band, float freq, float gain)
    {
        source.setPlainValue (bandParamId (band, "active"), 1.0f);
        source.setPlainValue (bandParamId (band, "freq"), freq);
        source.setPlainValue (bandParamId (band, "gain"), gain);
        source.setPlainValue (bandParamId (band, "prop_q"), 0.0f);
        source.setPlainValue (bandParamId (band, "q"), 1.0f);
    }

    // Declared before the processor and therefore destroyed after it, since the processor is given
    // a plain pointer to the source.
    qb::test::LayoutParameterSource source;
    std::unique_ptr<QuillbrookEqAudioProcessor> eq;
};

/** A source that hands out the same parameter object for two identifiers. */
struct DuplicatingSource : qb::test::LayoutParameterSource
{
    DuplicatingSource()
        : LayoutParameterSource (qb::plugin::createParameterLayout())
    {
    }
    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        // Both identifiers resolve to a real parameter with a valid range, so a check for null or
        // for the range alone would not notice; only the identity of the object gives it away.
        return LayoutParameterSource::findParameter (id == "b03_gain" ? juce::String ("b02_gain") : id);
    }
};

/** A source whose band-0 "gain" has another skew. */
struct SkewedGainSource : qb::test::LayoutParameterSource
{
    SkewedGainSource()
        : LayoutParameterSource (qb::plugin::createParameterLayout())
    {
    }
    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        // The source keeps ownership of the replacement; the caller gets a plain pointer, as with
        // the parameters of the base class.
        return id == "b00_gain" ? other.get() : LayoutParameterSource::findParameter (id);
    }
    // The identifier is the genuine one, so looking at the identifier alone cannot tell it apart.
    // The last argument of the range is the skew, 0.5, which changes how normalised positions map
    // to decibels while the end points stay at -30 and 30.
    std::unique_ptr<juce::AudioParameterFloat> other = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"b00_gain", 1}, "Band 0 Gain",
        juce::NormalisableRange<float> (-30.0f, 30.0f, 0.0f, 0.5f), 0.0f);
};

/** A source that lacks one reader. */
struct MissingReaderSource : qb::test::LayoutParameterSource
{
    MissingReaderSource()
        : LayoutParameterSource (qb::plugin::createParameterLayout())
    {
    }
    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        // Only the raw reader is withheld. findParameter still answers for this identifier, so the
        // refusal must come from checking the readers as well as the parameters.
        return id == "auto_gain" ? qb::parameters::RawParameterRead{}
                                 : LayoutParameterSource::findRawParameter (id);
    }
};

/** Runs the message loop for `ms` milliseconds so that timers fire (JUCE starts its timer thread
    and delivers timer callbacks through the message queue). */
void letTimersRun (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    // Has to run on the message thread. The dispatch call returns false when nothing is pending,
    // and the short sleep then keeps the wait from spinning at full load.
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// A function of its own returning void, because FAIL() leaves by a plain return and the types
// under test differ per call.
template<typename Source>
void expectRefused()
{
    Source s;
    try
    {
        // The constructor itself must throw: FAIL() is reached only when it returns normally. An
        // exception of another type is not caught here and is reported by GoogleTest as a failure
        // of the test.
        QuillbrookEqAudioProcessor p (false, &s);
        FAIL() << "accepted";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "Incompatible external EQ parameter source");
    }
}
} // namespace

TEST_F (EqProcessorFixture, AFreshEqIsBitTransparentWithoutLatencyOrTail)
{
    auto& p = make();
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    // 48000 is not a multiple of 333, since 144 blocks make 47952, so the last 48 samples also
    // cover a block shorter than the rest.
    const auto in = qb::test::noise (48000, 17, 0.8f);
    const auto out = run (in, 333);
    // Compared for exact equality: a gain of almost one or a filter that is merely flat would
    // fail.
    EXPECT_EQ (channel (out, 0), in);
    EXPECT_EQ (channel (out, 1), in);
}

TEST_F (EqProcessorFixture, IncompatibleSourcesAreRefused)
{
    expectRefused<DuplicatingSource>();
    expectRefused<SkewedGainSource>();
    expectRefused<MissingReaderSource>();
    // A null source takes no helper type, and only the kind of exception is checked for it, not
    // the text.
    EXPECT_THROW (QuillbrookEqAudioProcessor (false, nullptr), std::invalid_argument);
}

TEST_F (EqProcessorFixture, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto& p = make();
    struct Row
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    };
    // The disabled pair matches on both sides and is refused all the same, as is 5.1, so equality
    // of input and output is not enough.
    const Row rows[] = {
        {juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true},
        {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true},
        {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false},
        {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false},
        {juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false},
        {juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false},
    };
    for (const auto& r : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (r.in);
        layout.outputBuses.add (r.out);
        // Only asks about a layout, so the processor keeps its stereo setup from row to row.
        EXPECT_EQ (p.isBusesLayoutSupported (layout), r.accepted)
            << r.in.getDescription() << " / " << r.out.getDescription();
    }
}

TEST_F (EqProcessorFixture, GlobalBypassFadesToTheExactInputInTwentyFiveMilliseconds)
{
    bell (0, 1000, 12);
    // The output gain lowers the whole spectrum, so the processed noise differs clearly from the
    // input and not just around the bell.
    source.setPlainValue ("out_gain", -6.0f);
    make();
    const auto in = qb::test::noise (9600, 3, 0.5f);
    // Runs with bypass off first, so that the switch below happens while the processor is working
    // and has something to fade from.
    run (in);

    source.setPlainValue ("global_bypass", 1.0f);
    const auto out = run (in, 512);
    const auto left = channel (out, 0);
    // 25 ms at 48 kHz are 1200 samples. Sample 600 lies in the middle of the fade and still holds
    // processed signal; from sample 1200 on the output must be the input bit for bit.
    EXPECT_NE (left[600], in[600]);
    // ASSERT stops at the first differing sample instead of reporting up to 8400 of them.
    for (size_t i = 1200; i < in.size(); ++i)
        ASSERT_EQ (left[i], in[i]) << i;

    // Prepared while bypassed: dry from the first sample.
    make();
    const auto again = run (in);
    EXPECT_EQ (channel (again, 0), in);
}

TEST_F (EqProcessorFixture, PeakHoldFallsTwentyDbPerSecond)
{
    auto& p = make();
    // One block at full scale puts the held peak at exactly 1, the starting point for the fall
    // measured next.
    run (std::vector<float> (512, 1.0f));
    EXPECT_EQ (p.meterInPeak (0), 1.0f);
    EXPECT_EQ (p.meterOutPeak (1), 1.0f);
    // 24000 samples at 48 kHz last half a second, and 20 dB per second over that time gives -10
    // dB, a linear peak of about 0.316.
    run (std::vector<float> (24000, 0.0f));
    EXPECT_NEAR (qb::test::gainToDb (p.meterInPeak (0)), -10.0, 0.01);
    EXPECT_NEAR (qb::test::gainToDb (p.meterOutPeak (0)), -10.0, 0.01);

    EXPECT_EQ (p.meterChannelCount(), 2);
    // Indices outside the range yield a resting value: 0 for peaks and offsets, -120 dB for the
    // detector. With 24 bands, 0 to 23, index 24 is the first beyond the end. Band 3 does exist,
    // but its dynamics are off, and it reads the same floor.
    EXPECT_EQ (p.meterInPeak (2), 0.0f);
    EXPECT_EQ (p.meterOutPeak (-1), 0.0f);
    EXPECT_EQ (p.dynOffsetDb (24), 0.0f);
    EXPECT_EQ (p.dynDetectorDb (-1), -120.0f);
    EXPECT_EQ (p.dynDetectorDb (3), -120.0f);
}

TEST_F (EqProcessorFixture, DeltaCaptureIsOutputMinusInputOrTheListeningOutput)
{
    bell (0, 1000, 6.0206f); // H = 2 at the centre: output − input equals the input there
    auto& p = make();
    qb::analysis::AnalyzerSettings s;
    s.profile = 0;
    s.channelMode = 1;
    s.source = 3; // Delta
    // This is a copy; changes to it reach the processor only through setUiState.
    auto ui = p.uiState();
    ui.analyzer = s;
    p.setUiState (ui, false);
    p.acquireAnalyzerCapture();

    const auto tone = qb::test::sine (1000, 48000, 24000, 0.25f);
    run (tone);
    // A frame exists only after the captured samples have been processed. Repeating the call works
    // through the backlog of the tone before the latest frame is asked for.
    for (int i = 0; i < 100; ++i)
        p.analysis().processPending (8);
    qb::analysis::DisplayFrame delta;
    ASSERT_TRUE (p.analysis().getLatestFrame (delta));

    s.source = 0; // Pre
    ui.analyzer = s;
    p.setUiState (ui, false);
    run (tone);
    for (int i = 0; i < 100; ++i)
        p.analysis().processPending (8);
    qb::analysis::DisplayFrame pre;
    ASSERT_TRUE (p.analysis().getLatestFrame (pre));

    // Finds the display point closest to 1000 Hz. The bell doubles the signal only at its centre:
    // there 2x - x = x, so the Delta trace must match the Pre trace, while at other frequencies
    // the two may differ.
    int point = 0;
    for (int i = 0; i < 512; ++i)
        if (std::abs (pre.freqHz[(size_t) i] - 1000.0f) < std::abs (pre.freqHz[(size_t) point] - 1000.0f))
            point = i;
    EXPECT_NEAR (delta.avgDb[0][(size_t) point], pre.avgDb[0][(size_t) point], 0.1);

    // Global delta on: the output already is the difference and is captured as it is.
    p.setGlobalDelta (true);
    const auto out = run (tone);
    // With global delta the tone leaves as 2x - x = x, hence 0 dB against the input rather than
    // the 6 dB of the bell.
    EXPECT_NEAR (qb::test::sineGainDb (tone, channel (out, 0), 1000, 48000, 12000), 0.0, 0.05);
    // Pairs with the acquire above. Auto gain is off here, so no other reader holds the capture
    // and it must end at once.
    p.releaseAnalyzerCapture();
    EXPECT_FALSE (p.analysis().isCaptureEnabled());
}

TEST_F (EqProcessorFixture, AnEqNobodyReadsHoldsNoAnalyzerBuffers)
{
    // Prepared and processing, but no editor and no auto gain: no capture, no analyzer memory.
    // Each reader's acquire brings the buffers, the last release frees them again.
    auto& p = make();
    run (qb::test::sine (1000, 48000, 4096, 0.25f));
    EXPECT_FALSE (p.analysis().hasBuffers());
    p.acquireAnalyzerCapture();
    // A second reader. Acquires are counted, so the first release below must leave the buffers
    // alone and only the second may free them.
    p.acquireAnalyzerCapture();
    EXPECT_TRUE (p.analysis().hasBuffers());
    p.releaseAnalyzerCapture();
    EXPECT_TRUE (p.analysis().hasBuffers());
    p.releaseAnalyzerCapture();
    EXPECT_FALSE (p.analysis().hasBuffers());
    // Audio must go on running after the buffers are gone, so the processing path may not count on
    // them.
    run (qb::test::sine (1000, 48000, 4096, 0.25f));
}

TEST_F (EqProcessorFixture, MonoInputReachesBothAnalyzerChannels)
{
    auto& p = make (1);
    EXPECT_EQ (p.meterChannelCount(), 1);
    auto ui = p.uiState();
    ui.analyzer.profile = 0;
    // With this channel mode the frame carries two traces, which is what lets the single input be
    // checked on both sides.
    ui.analyzer.channelMode = 1;
    ui.analyzer.source = 0;
    p.setUiState (ui, false);
    p.acquireAnalyzerCapture();
    run (qb::test::noise (24000, 5, 0.5f));
    for (int i = 0; i < 100; ++i)
        p.analysis().processPending (8);
    qb::analysis::DisplayFrame f;
    ASSERT_TRUE (p.analysis().getLatestFrame (f));
    ASSERT_EQ (f.traceCount, 2);
    // Compares the two traces point by point and exactly, so the one channel must have been fed to
    // both sides alike.
    EXPECT_EQ (f.avgDb[0], f.avgDb[1]);
}

TEST_F (EqProcessorFixture, BlocksLongerThanPreparedAreWorkedInPieces)
{
    bell (2, 3000, -8);
    const auto in = qb::test::noise (5000, 9, 0.5f);
    // Prepared for 256 samples in both cases. Building anew before each run clears the filter
    // memory, so the second run does not start from the tail of the first.
    make (2, 48000, 256);
    const auto pieces = run (in, 256);
    make (2, 48000, 256);
    // All 5000 samples go in with one call, which the processor has to split itself: 19 pieces of
    // 256 and one of 136. Exact equality means that the splitting leaves no trace in the sound.
    const auto whole = run (in, 5000);
    EXPECT_EQ (channel (whole, 0), channel (pieces, 0));
}

TEST_F (EqProcessorFixture, ProcessingAllocatesNothing)
{
    // Loads every band, at 50 to 1200 Hz in steps of 50, and makes the odd ones dynamic, so that
    // static and dynamic paths both run while allocations are counted.
    for (int b = 0; b < 24; ++b)
    {
        bell (b, 50.0f * (float) (b + 1), 3.0f);
        source.setPlainValue (bandParamId (b, "dyn_active"), (float) (b % 2));
    }
    auto& p = make();
    // With the capture held, the analyzer's share of the audio path is measured too; its buffers
    // are obtained here, before counting starts.
    p.acquireAnalyzerCapture();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Created after the processor, the buffer and the MIDI list, whose own allocations are allowed
    // and must not be counted.
    qb::test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                buffer.setSample (c, s, std::sin ((float) (i * 512 + s) * 0.05f) * 0.3f);
        // Switches solo and audition halfway through, so the blocks that handle the change are
        // covered as well as steady running.
        if (i == 10)
        {
            p.setBandSoloSlot (3);
            p.setAuditionBand (5);
        }
        p.processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (EqProcessorFixture, UiStateTravelsThroughTheSource)
{
    auto& p = make();
    auto ui = p.uiState();
    // Pins the default analyzer source, so that the change to 3 below is a real one.
    EXPECT_EQ (ui.analyzer.source, 2);
    ui.analyzer.source = 3;
    ui.displayRangeDb = 60;
    // The second argument asks for the state to be pushed into the source as well as kept in the
    // processor.
    p.setUiState (ui, true);
    const auto stored = source.copyUiState();
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getType().toString(), "UI");
    EXPECT_EQ ((int) stored.getProperty ("analyzerSource"), 3);

    // A new processor on the same source starts from the stored tree.
    QuillbrookEqAudioProcessor second (false, &source);
    EXPECT_EQ (second.uiState().analyzer.source, 3);
    EXPECT_EQ (second.uiState().displayRangeDb, 60);

    // Without push nothing is stored.
    ui.displayRangeDb = 90;
    second.setUiState (ui, false);
    EXPECT_EQ ((int) source.copyUiState().getProperty ("displayRangeDb"), 60);
}

TEST_F (EqProcessorFixture, AutoGainTimerSettlesTowardsTheCurveCorrection)
{
    bell (0, 1000, 6.0f);
    auto& p = make();
    // Switched on after preparation, so it is the timer on the message thread that has to notice
    // the parameter and start the capture.
    source.setPlainValue ("auto_gain", 1.0f);
    const auto tone = qb::test::sine (1000, 48000, 4096, 0.25f);
    // Audio and timer take turns: each round feeds 4096 samples, about 85 ms, and then gives the
    // timer 80 ms to act on them. The twelve rounds hold about one second of sound.
    for (int round = 0; round < 12; ++round)
    {
        run (tone);
        letTimersRun (80);
    }
    EXPECT_TRUE (p.analysis().isCaptureEnabled());
    // A loose bound on purpose: how far the ramp gets depends on real time, and the test asks for
    // the direction and a clear start, not the final value.
    EXPECT_LT (p.autoGainAppliedDb(), -0.5); // ramping with 400 ms towards about −6 dB

    source.setPlainValue ("auto_gain", 0.0f);
    // The capture is released by a timer tick as well, so the message loop must run before the
    // check.
    letTimersRun (150);
    EXPECT_FALSE (p.analysis().isCaptureEnabled());
    p.releaseResources();
}

// The test's own thread plays the message thread; two more stand for the host and its audio
// callback. The flags below keep processBlock and prepareToPlay apart, as a host does, and leave
// preparation free to meet the message thread's work.
TEST_F (EqProcessorFixture, AHostThreadPreparingWhileTheAutoGainTimerAndAnAnalyzerReadIsSafe)
{
    // A host prepares on a thread of its own, over and over at other rates and block sizes (its
    // audio thread stopped around each), while the message thread runs the auto-gain timer and
    // an analyzer's drain: whatever those read is rebuilt on the message thread, and the timer's
    // tick never overlaps a preparation (a report of a sanitizer build otherwise).
    auto& p = make();
    source.setPlainValue ("auto_gain", 1.0f);
    p.acquireAnalyzerCapture(); // an editor's analyzer
    struct Setting
    {
        double rate;
        int block;
    };
    constexpr Setting settings[] = {
        {96000.0, 64}, {44100.0, 1024}, {32000.0, 1}, {88200.0, 333}, {48000.0, 512}};
    constexpr int rounds = 20;
    std::atomic<bool> done{false}, wantPause{false}, inBlock{false};
    std::atomic<int> blockSize{512};
    std::thread audio (
        [&]
        {
            const auto tone = qb::test::sine (1000, 48000, 1024, 0.25f);
            // 1024 is the largest block among the settings, so a view of any of those lengths fits
            // without allocating.
            juce::AudioBuffer<float> buffer (2, 1024);
            juce::MidiBuffer midi;
            while (!done.load())
            {
                // Raised before the pause is read: the host either sees the block under way and
                // waits, or this thread sees the pause (both sequentially consistent).
                inBlock.store (true);
                if (!wantPause.load())
                {
                    const int n = blockSize.load();
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
                    // Refilled for every block because processing is in place; otherwise each
                    // block would filter the output of the one before.
                    for (int c = 0; c < 2; ++c)
                        view.copyFrom (c, 0, tone.data(), n);
                    p.processBlock (view, midi);
                }
                inBlock.store (false);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });
    std::thread host (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const auto& s = settings[(size_t) i % std::size (settings)];
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                wantPause.store (true);
                // Waits until the current block is over. From then on the audio thread sees the
                // pause and skips processing until it is lifted.
                while (inBlock.load())
                    std::this_thread::yield();
                p.setRateAndBufferSizeDetails (s.rate, s.block);
                p.prepareToPlay (s.rate, s.block);
                // Stored before the pause is lifted, so the first block after it already has the
                // newly prepared length and not the old one.
                blockSize.store (s.block);
                wantPause.store (false);
            }
            done.store (true);
        });
    // Keeps reading and ticking for as long as the host prepares. The 20 rounds last at least 400
    // ms and go through each of the five settings four times.
    while (!done.load())
    {
        p.analysis().processPending (8);
        p.analysis().addSilence (0.01);
        letTimersRun (5);
    }
    host.join();
    audio.join();

    EXPECT_TRUE (p.analysis().isCaptureEnabled());
    // Two readers may hold the capture here, the editor's and the auto gain's. It ends only after
    // this release and the timer tick that sees auto gain turned off.
    p.releaseAnalyzerCapture();
    source.setPlainValue ("auto_gain", 0.0f);
    letTimersRun (150);
    EXPECT_FALSE (p.analysis().isCaptureEnabled());
    p.releaseResources();
}

TEST_F (EqProcessorFixture, ABSwitchesGoThroughTheSourcesMemory)
{
    auto& p = make();
    EXPECT_TRUE (p.abActiveIsA());
    source.setPlainValue ("out_gain", -6.0f);
    ASSERT_TRUE (p.toggleAB()); // B takes a copy of A
    EXPECT_FALSE (p.abActiveIsA());
    // Now the two slots differ, A at -6 and B at 3, so each later toggle shows which one was
    // recalled.
    source.setPlainValue ("out_gain", 3.0f);
    ASSERT_TRUE (p.toggleAB()); // back to A
    EXPECT_TRUE (p.abActiveIsA());
    EXPECT_FLOAT_EQ (source.plainValue ("out_gain"), -6.0f);
    // A is active, so its -6 replaces the 3 in B. The toggle that follows lands on B and must find
    // -6 there.
    p.copyAbToOther();
    ASSERT_TRUE (p.toggleAB());
    EXPECT_FLOAT_EQ (source.plainValue ("out_gain"), -6.0f);
    p.flushParameterState(); // no effect
    EXPECT_FLOAT_EQ (source.plainValue ("out_gain"), -6.0f);
    // Must be the source's own object, so that a control attached to it moves the parameter the
    // processor reads. An unknown identifier gives null, or an incomplete reader, instead of an
    // error.
    EXPECT_EQ (p.parameterForControl ("b00_freq"), source.findParameter ("b00_freq"));
    EXPECT_EQ (p.parameterForControl ("nope"), nullptr);
    EXPECT_TRUE (p.rawParameterForControl ("auto_gain").isComplete());
    EXPECT_FALSE (p.rawParameterForControl ("nope").isComplete());
    // With an external source the processor offers no undo history and no instance identity of its
    // own.
    EXPECT_EQ (p.parameterUndoManager(), nullptr);
    EXPECT_TRUE (p.instanceUuid().isNull());
}
