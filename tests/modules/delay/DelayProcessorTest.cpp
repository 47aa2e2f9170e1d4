/*
 * Drives a DelayProcessor the way a host does and compares the result with worked values. The
 * fixture gives each test its own parameter source, play head and prepared processor; a test sets
 * parameters and tempo, sends a generated signal through run(), then checks samples, meters or
 * state. Order matters: settings must be in place before the blocks meant to see them, and the
 * hit, summary and level-history stores are read after updateTelemetry(). State carries over from
 * one run() to the next within a test, and many expected positions count on that.
 */
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterLayout.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

namespace
{
using qbdelay_m3::DelayProcessor;

// A play head whose answer the test rewrites between blocks. It can give three different things:
// no position, a position without a tempo, or a position with whatever tempo is in bpm, usable or
// not.
class FixedTempo : public juce::AudioPlayHead
{
public:
    juce::Optional<double> bpm;
    /** False: no position at all for the block (JUCE's LV2 wrapper in a block that brought no
        time:Position). */
    bool hasPosition = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        // An empty bpm is passed on as empty, so the host then has a position but states no tempo.
        // That is a different case from hasPosition being false.
        info.setBpm (bpm);
        return info;
    }
};

/** A prepared Delay on a layout source at 48 kHz, 512 samples, stereo. */
class DelayProcessorTest : public ::testing::Test
{
protected:
    qb::test::LayoutParameterSource source{qbdelay_m3::createParameterLayout()};
    // Held by pointer so that a test can swap in a new processor and TearDown can destroy it ahead
    // of the other members.
    std::unique_ptr<DelayProcessor> processor;
    FixedTempo tempo;

    void SetUp() override
    {
        processor = std::make_unique<DelayProcessor> (&source);
        processor->setPlayHead (&tempo);
        setLayout (2, 2);
    }

    // Members are destroyed in reverse order, so tempo would go before processor while the
    // processor still points at it as its play head. Resetting here removes the processor first.
    void TearDown() override { processor.reset(); }

    void setLayout (int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        // A fatal assertion leaves only the function it stands in: a refused layout skips the
        // preparation below, but the calling test goes on with its failure recorded.
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->prepareToPlay (48000.0, 512);
    }

    /** A clean Digital echo: full wet, no feedback, drive, filters or ducking. */
    void cleanEcho()
    {
        // Each value is set explicitly so that an impulse comes back as a single sample of the
        // same height. The delay time and sync are left alone; a test that depends on them either
        // uses the defaults or sets them itself.
        source.setPlainValue ("voice", 0);
        source.setPlainValue ("stereo_mode", 1);
        source.setPlainValue ("feedback_pct", 0);
        source.setPlainValue ("mix_pct", 100);
        source.setPlainValue ("drive_pct", 0);
        source.setPlainValue ("low_cut_hz", 20);
        source.setPlainValue ("high_cut_hz", 20000);
        source.setPlainValue ("duck_pct", 0);
        source.setPlainValue ("width_pct", 100);
    }

    /** Processes a signal through in blocks; returns channel 0 (and 1 in `right`). */
    std::vector<float> run (const std::vector<float>& input, int blockSize,
                            std::vector<float>* right = nullptr, int channels = 2)
    {
        std::vector<float> out;
        juce::MidiBuffer midi;
        // blockSize must be positive, or start never advances. The last block is shortened to what
        // remains: 30000 samples in blocks of 512 give 58 full blocks and one of 304. Empty input
        // processes nothing and returns an empty vector.
        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
            juce::AudioBuffer<float> buffer (channels, n);
            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < n; ++k)
                    buffer.setSample (ch, k, ch == 0 || channels == 2 ? input[start + (size_t) k] : 0.0f);
            // The processor works in place, so the output is read back from the same buffer.
            // Samples are appended to right without clearing it first, and with one channel it
            // receives channel 0 again.
            processor->processBlock (buffer, midi);
            for (int k = 0; k < n; ++k)
            {
                out.push_back (buffer.getSample (0, k));
                if (right != nullptr)
                    right->push_back (buffer.getSample (channels > 1 ? 1 : 0, k));
            }
        }
        return out;
    }
};

TEST_F (DelayProcessorTest, AcceptsMonoAndStereoLayoutsWithoutShrinking)
{
    struct Row
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    };
    const Row rows[] = {
        {juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true},
        {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true},
        {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true},
        {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false},
        {juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false},
        {juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false},
    };
    // This only asks whether a layout is supported and never applies it, so the processor keeps
    // the stereo layout from SetUp for the two checks after the loop.
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), row.accepted)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_TRUE (std::isinf (processor->getTailLengthSeconds()));
}

TEST_F (DelayProcessorTest, RefusesSourcesThatDoNotCarryTheDelay)
{
    // Answers every lookup except one, so the constructor meets a source that lacks a single
    // parameter.
    struct MissingTilt : qb::test::LayoutParameterSource
    {
        using LayoutParameterSource::LayoutParameterSource;
        juce::RangedAudioParameter* findParameter (const juce::String& id) const override
        {
            return id == "tilt_db" ? nullptr : LayoutParameterSource::findParameter (id);
        }
    };
    // Every id resolves here, but two of them lead to the same parameter object. Checking for null
    // alone would let this source pass, hence its separate message.
    struct SharedObject : qb::test::LayoutParameterSource
    {
        using LayoutParameterSource::LayoutParameterSource;
        juce::RangedAudioParameter* findParameter (const juce::String& id) const override
        {
            return LayoutParameterSource::findParameter (id == "time_note_r" ? "time_note" : id);
        }
    };
    MissingTilt missing (qbdelay_m3::createParameterLayout());
    SharedObject shared (qbdelay_m3::createParameterLayout());
    const std::pair<qb::parameters::ExternalParameterSource*, const char*> rows[] = {
        {&missing, "Incomplete external VI Diror parameter source"},
        {&shared, "Incompatible external VI Diror parameter source"},
    };
    for (const auto& [bad, message] : rows)
    {
        try
        {
            // The refusal has to come from the constructor itself. If it returns normally,
            // ADD_FAILURE records that and the loop still tries the next row.
            DelayProcessor refused (bad);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), message);
        }
    }
}

TEST_F (DelayProcessorTest, SyncedQuarterAtHostTempoEchoesHalfASecondLater)
{
    tempo.bpm = 120.0;
    cleanEcho();
    std::vector<float> input (30000, 0.0f);
    input[100] = 1.0f;
    const auto out = run (input, 512);
    EXPECT_EQ (processor->lastBpm(), 120.0);
    EXPECT_TRUE (processor->hostTempoValid());
    // A quarter note at 120 BPM lasts 0.5 s, which is 24000 samples at 48 kHz, so the impulse at
    // 100 returns at 24100. Checking each sample also proves that the dry impulse is absent at
    // full wet and that nothing leaks into the neighbouring samples.
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ (out[n], n == 100 + 24000 ? 1.0f : 0.0f) << n;
}

TEST_F (DelayProcessorTest, UnusableHostTempoKeepsThePreviousOne)
{
    tempo.bpm = 90.0;
    run (std::vector<float> (64, 0.0f), 64);
    EXPECT_EQ (processor->lastBpm(), 90.0);
    // Zero, negative, infinite and NaN tempos are each refused: the number stays at 90 while the
    // valid flag drops. Testing both shows that the kept tempo is no longer credited to the host.
    for (const double bad : {0.0, -10.0, std::numeric_limits<double>::infinity(), std::nan ("")})
    {
        tempo.bpm = bad;
        run (std::vector<float> (64, 0.0f), 64);
        EXPECT_EQ (processor->lastBpm(), 90.0);
        EXPECT_FALSE (processor->hostTempoValid());
    }
    tempo.bpm = {};
    run (std::vector<float> (64, 0.0f), 64);
    EXPECT_EQ (processor->lastBpm(), 90.0);

    // A fresh processor starts at 120.
    DelayProcessor fresh (&source);
    EXPECT_EQ (fresh.lastBpm(), 120.0);
}

TEST_F (DelayProcessorTest, AHostTempoHoldsThroughBlocksThatBringNoneUntilAnUnusableOneArrives)
{
    // What the host gives for one block, in order, and the tempo and its source afterwards.
    enum class Gives
    {
        noPosition,
        positionWithoutTempo,
        aTempo
    };
    struct Step
    {
        const char* label;
        Gives gives;
        double bpm;
        double expectedBpm;
        bool expectedHostTempo;
    };
    // The rows are one continuous history, not independent cases, so their order matters. A block
    // without a tempo changes neither the number nor the flag; an unusable tempo keeps the number
    // at 100 but clears the flag, and the missing position after it does not bring the flag back.
    const Step steps[] = {
        {"no position before any tempo", Gives::noPosition, 0.0, 120.0, false},
        {"a position without a tempo before any", Gives::positionWithoutTempo, 0.0, 120.0, false},
        {"the host's tempo", Gives::aTempo, 100.0, 100.0, true},
        {"no position (an LV2 host, stopped)", Gives::noPosition, 0.0, 100.0, true},
        {"a position without a tempo", Gives::positionWithoutTempo, 0.0, 100.0, true},
        {"an unusable tempo", Gives::aTempo, 0.0, 100.0, false},
        {"no position after an unusable tempo", Gives::noPosition, 0.0, 100.0, false},
        {"a new tempo", Gives::aTempo, 90.0, 90.0, true},
    };

    DelayProcessor fresh (&source);
    fresh.setPlayHead (&tempo);
    fresh.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        tempo.hasPosition = step.gives != Gives::noPosition;
        // step.bpm counts only for aTempo; in the other rows its 0.0 is a filler that never
        // reaches the processor.
        tempo.bpm =
            step.gives == Gives::aTempo ? juce::Optional<double> (step.bpm) : juce::Optional<double>();
        buffer.clear();
        fresh.processBlock (buffer, midi);
        EXPECT_EQ (fresh.lastBpm(), step.expectedBpm);
        EXPECT_EQ (fresh.hostTempoValid(), step.expectedHostTempo);
    }
}

TEST_F (DelayProcessorTest, ControlUpdatesComeOnTheFirstSampleThenEvery32AcrossBlocks)
{
    auto& path = processor->audioPath();
    EXPECT_EQ (path.controlCountdown(), 0);
    run (std::vector<float> (10, 0.0f), 10);
    // The update on the first sample starts a count of 32, and the ten samples of this block use
    // up ten of it: 32 - 10 = 22.
    EXPECT_EQ (path.controlCountdown(), 22);
    run (std::vector<float> (25, 0.0f), 25); // update at the 23rd sample
    // The 22 samples left over pass first, the 23rd triggers an update, and samples 23 to 25 use
    // three of the new 32, leaving 29.
    EXPECT_EQ (path.controlCountdown(), 29);
    processor->prepareToPlay (48000.0, 512);
    // Preparing again drops the partial count, so the next block begins with an update on its
    // first sample.
    EXPECT_EQ (path.controlCountdown(), 0);
}

TEST_F (DelayProcessorTest, AFullBypassLeavesTheBufferUntouchedAndReturnsWithEmptyLines)
{
    source.setPlainValue ("feedback_pct", 90);
    source.setPlainValue ("mix_pct", 50);
    // One second of steady signal at high feedback fills the delay lines, so anything that
    // survived the bypass would be audible afterwards.
    run (std::vector<float> (48000, 0.3f), 512);
    source.setPlainValue ("bypass", 1);
    run (std::vector<float> (2048, 0.3f), 512); // > 20 ms: the ramp completes
    EXPECT_TRUE (processor->audioPath().isIdle());
    EXPECT_EQ (processor->duckGainReductionDb(), 0.0f);

    std::vector<float> noise;
    for (int n = 0; n < 1024; ++n)
        noise.push_back ((float) std::sin (n * 0.37) * 0.8f);
    std::vector<float> right;
    const auto out = run (noise, 512, &right);
    for (size_t n = 0; n < out.size(); ++n)
    {
        // The comparison is exact: an idle bypass must not even multiply by a gain close to one.
        ASSERT_EQ (out[n], noise[n]);
        ASSERT_EQ (right[n], noise[n]);
    }

    source.setPlainValue ("bypass", 0);
    // The silent second is longer than a quarter note at 120 BPM, so old contents of the lines
    // would have time to come out as an echo.
    const auto back = run (std::vector<float> (48000, 0.0f), 512);
    for (const auto x : back)
        ASSERT_EQ (x, 0.0f);
}

TEST_F (DelayProcessorTest, MonoInStereoOutCopiesTheLeftChannelWhileBypassed)
{
    setLayout (1, 2);
    source.setPlainValue ("bypass", 1);
    // 2048 samples are about 43 ms, enough for the bypass ramp to finish before the block that is
    // checked.
    run (std::vector<float> (2048, 0.0f), 512);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int k = 0; k < 256; ++k)
    {
        buffer.setSample (0, k, 0.01f * (float) k);
        // With a mono input the second channel carries no input, only whatever the buffer held.
        // The large value makes it obvious if that leftover reaches the output instead of a copy
        // of channel 0.
        buffer.setSample (1, k, 99.0f);
    }
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    for (int k = 0; k < 256; ++k)
    {
        ASSERT_EQ (buffer.getSample (0, k), 0.01f * (float) k);
        ASSERT_EQ (buffer.getSample (1, k), 0.01f * (float) k);
    }
}

TEST_F (DelayProcessorTest, APreparationTheCoreRefusesPassesAudioThroughDry)
{
    // One rate is not a number and the other is finite but far too low, so both kinds of refusal
    // are covered. The fixture was already prepared at 48 kHz, so this also shows that a refused
    // preparation does not leave the earlier one in force.
    for (const double rate : {std::nan (""), 1.0})
    {
        SCOPED_TRACE (rate);
        processor->prepareToPlay (rate, 512);
        EXPECT_FALSE (processor->isPrepared());
        std::vector<float> in{0.1f, -0.5f, 0.25f, 1.0f};
        EXPECT_EQ (run (in, 4), in);
    }
    // A refusal is not permanent: a usable rate prepares the same object again.
    processor->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor->isPrepared());
}

TEST_F (DelayProcessorTest, BeforeTheFirstPreparationTheOutputIsSilent)
{
    // Needs its own object because the fixture's processor is prepared in SetUp. Unlike a refused
    // preparation, which passes audio through dry, a processor that was never prepared clears the
    // buffer.
    DelayProcessor unprepared (&source);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    unprepared.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST_F (DelayProcessorTest, DuckingReportsItsReductionInDecibels)
{
    run (std::vector<float> (4800, 0.2f), 480);
    EXPECT_EQ (processor->duckGainReductionDb(), 0.0f); // a steady input never ducks at duck 30 %

    source.setPlainValue ("duck_pct", 100);
    std::vector<float> input;
    // Three seconds at 0.01 let the ducker settle on a quiet level, then the last second jumps to
    // 1.0. The ratio of 100 is 20 * log10(100) = 40 dB.
    for (int n = 0; n < 4 * 48000; ++n)
        input.push_back ((n < 3 * 48000 ? 0.01f : 1.0f) * (float) std::sin (n * 0.05));
    run (input, 512);
    // A jump of +40 dB ducks fully: 18 dB at full duck.
    EXPECT_NEAR (processor->duckGainReductionDb(), 18.0f, 0.1f);
    // The sine repeats about every 126 samples, so the last block of 512 holds several full cycles
    // and must contain values close to 1.
    EXPECT_GT (processor->inputPeak(), 0.9f);
}

TEST_F (DelayProcessorTest, ProcessingAllocatesNothing)
{
    tempo.bpm = 100.0;
    source.setPlainValue ("voice", 2);
    source.setPlainValue ("duck_pct", 60);
    std::vector<float> input;
    for (int n = 0; n < 48000; ++n)
        input.push_back ((n % 4800 < 100 ? 0.8f : 0.05f) * (float) std::sin (n * 0.03));
    // The buffers are created before the counter starts, and run() is not used for the counted
    // part because its own vectors and buffers allocate.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    run (input, 512); // warm up
    qb::test::AllocationCounter counter;
    for (int block = 0; block < 200; ++block)
    {
        // 200 blocks make 102400 samples, so the index wraps round the 48000-sample input more
        // than twice and keeps bringing new bursts to the ducker.
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
                buffer.setSample (ch, k, input[(size_t) ((block * 512 + k) % 48000)]);
        processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST_F (DelayProcessorTest, TheBlockRunsWithoutDenormalsAndHandsBackTheCallersMode)
{
    // The stages keep no denormal guards of their own: the block runs with flush-to-zero and
    // denormals-are-zero, which a subnormal input shows (it counts as 0, so its dry path comes
    // out as exactly 0 rather than as a subnormal), and leaves the caller's mode as it was.
    cleanEcho();
    // Must follow cleanEcho(), which sets the mix to 100. At 0 the output is the dry path alone.
    source.setPlainValue ("mix_pct", 0);
    const std::vector<float> subnormal (512, 1.0e-40f);
    // Both starting modes are needed: a block that simply switched flushing on, or off, when it
    // finished would pass one of them and fail the other.
    for (bool callerFlushes : {false, true})
    {
        SCOPED_TRACE (callerFlushes ? "caller flushes" : "caller keeps denormals");
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (callerFlushes);
        const auto out = run (subnormal, 512);
        EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), callerFlushes);
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ (out[k], 0.0f) << k;
    }
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    // volatile forces the multiplication to happen at run time, under the thread's current mode,
    // instead of being folded by the compiler.
    volatile float tiny = 1.0e-40f;
    EXPECT_NE (tiny * 1.0f, 0.0f) << "the caller's own arithmetic keeps its subnormals";
}

TEST_F (DelayProcessorTest, OnsetsAndSummariesReachTheTelemetryStores)
{
    std::vector<float> input (48000, 0.0f);
    for (int burst = 0; burst < 4; ++burst)
        for (int k = 0; k < 200; ++k)
            input[(size_t) (burst * 9600 + 1000 + k)] = 0.5f;
    run (input, 512);
    processor->updateTelemetry();
    // Only records younger than 0.25 s survive the drain; the last burst is at 0.6 s of 1 s.
    EXPECT_EQ (processor->hitCount(), 0u);
    // One second holds 187 full windows of 256 samples. The level history takes them even though
    // the hits of the same age were dropped.
    EXPECT_GT (processor->levelHistoryCount(), 100u);

    std::vector<float> burst (4800, 0.0f);
    for (int k = 0; k < 200; ++k)
        burst[(size_t) (1000 + k)] = 0.5f;
    run (burst, 512);
    processor->updateTelemetry();
    ASSERT_EQ (processor->hitCount(), 1u);
    const auto& hit = processor->hitRing()[0];
    EXPECT_EQ (hit.kind, 1);
    // Positions count from the start of processing, not of the block or run. This onset is 3800
    // samples old at the drain, about 0.08 s, so it survives.
    EXPECT_EQ (hit.position, 48000 + 1000);
    EXPECT_EQ (hit.level, 0.5f);
    EXPECT_GT (processor->summaryCount(), 0u);
    EXPECT_EQ (processor->publishedPosition(), 48000 + 4800);
}

TEST_F (DelayProcessorTest, SilenceNeverProducesAnOnsetAndHoldsLastFortyMilliseconds)
{
    run (std::vector<float> (9600, 0.0f), 512);
    processor->updateTelemetry();
    EXPECT_EQ (processor->hitCount(), 0u);

    // Two clicks 20 ms apart: the second falls inside the 40 ms hold.
    std::vector<float> clicks (4800, 0.0f);
    // The clicks are 960 samples apart, or 20 ms at 48 kHz, while the hold spans 1920 samples.
    clicks[100] = clicks[1060] = 0.9f;
    run (clicks, 512);
    processor->updateTelemetry();
    EXPECT_EQ (processor->hitCount(), 1u);
}

TEST_F (DelayProcessorTest, AFullRingLosesTheNewestRecord)
{
    // 257 summaries without a reader: the ring keeps 256. (The level stays below the onset
    // threshold, so summaries are the only records.)
    run (std::vector<float> ((size_t) 257 * 256, 0.003f), 512);
    processor->updateTelemetry();
    EXPECT_EQ (processor->levelHistoryCount(), 256u);
    // Window 255 starts at 65280. Had the ring dropped its oldest record instead, the last entry
    // would be window 256, at 65536.
    EXPECT_EQ (processor->levelHistoryPositions()[255], 255 * 256);
}

TEST_F (DelayProcessorTest, StaleSummariesStillEnterTheLevelHistory)
{
    run (std::vector<float> (48000, 0.01f), 512);
    processor->updateTelemetry();
    const auto history = processor->levelHistoryCount();
    // The integer division gives 187; the half window at the end has not produced a summary yet.
    EXPECT_EQ (history, 48000u / 256u);
    // Only the last 0.25 s (12000 samples, 46 or 47 windows) are kept as fresh summaries.
    EXPECT_GE (processor->summaryCount(), 46u);
    EXPECT_LE (processor->summaryCount(), 48u);
}

TEST_F (DelayProcessorTest, ClearMarkRisesWhenBypassEngagesAndNeverFalls)
{
    run (std::vector<float> (1000, 0.1f), 500);
    EXPECT_EQ (processor->clearMark(), 0);
    source.setPlainValue ("bypass", 1);
    run (std::vector<float> (500, 0.1f), 500);
    // The mark is the running position at the end of the block in which bypass was switched on:
    // 1000 + 500.
    EXPECT_EQ (processor->clearMark(), 1500);
    processor->prepareToPlay (48000.0, 512);
    // Preparing again must not pull the mark back.
    EXPECT_EQ (processor->clearMark(), 1500);
}
} // namespace

namespace
{
TEST_F (DelayProcessorTest, OutputDoesNotDependOnHowTheHostSplitsBlocks)
{
    // Control updates every 32 samples run across block boundaries, so any split of the same
    // input gives the same samples (same tempo, same parameters throughout).
    tempo.bpm = 132.0;
    source.setPlainValue ("voice", 1);
    source.setPlainValue ("drive_pct", 40);
    source.setPlainValue ("duck_pct", 50);
    std::vector<float> input;
    // At 132 BPM a quarter note is about 21818 samples, so the 24000-sample input is long enough
    // for an echo to fall inside the comparison.
    for (int n = 0; n < 24000; ++n)
        input.push_back ((n % 6000 < 300 ? 0.7f : 0.05f) * (float) std::sin (n * 0.021));

    std::vector<float> reference;
    // The first size provides the reference. 512 and 64 are multiples of the 32-sample control
    // interval, while 1, 7 and 333 make updates fall in the middle of blocks or several blocks
    // apart.
    for (const int blockSize : {512, 1, 7, 64, 333})
    {
        SCOPED_TRACE (blockSize);
        // Each split needs a new processor, since echoes, ducker state and the control count left
        // by the previous pass would change the output.
        processor = std::make_unique<DelayProcessor> (&source);
        processor->setPlayHead (&tempo);
        setLayout (2, 2);
        const auto out = run (input, blockSize);
        if (reference.empty())
        {
            reference = out;
            continue;
        }
        ASSERT_EQ (out.size(), reference.size());
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ (out[n], reference[n]) << n;
    }
}

TEST_F (DelayProcessorTest, EchoTimesHoldAtEveryRate)
{
    cleanEcho();
    source.setPlainValue ("sync", 0);
    source.setPlainValue ("time_ms", 250);
    for (const double rate : {44100.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        processor->prepareToPlay (rate, 512);
        // 250 ms comes to 11025, 24000 and 48000 samples at the three rates. All are whole
        // numbers, so the echo can be expected as exactly 1.0.
        const auto delay = (size_t) std::llround (0.25 * rate);
        // The extra 200 samples leave room for the echo at 10 + delay to fall inside the output.
        std::vector<float> input (delay + 200, 0.0f);
        input[10] = 1.0f;
        const auto out = run (input, 512);
        EXPECT_EQ (out[10 + delay], 1.0f);
        // A delay that was one sample short, or spread between two samples, would show up here.
        EXPECT_EQ (out[10 + delay - 1], 0.0f);
    }
}
} // namespace

namespace
{
TEST_F (DelayProcessorTest, CanBeDestroyedOffTheMessageThread)
{
    // The commit timer is cut off under its own lock and deleted on the message thread, so a
    // processor released by a host thread leaves nothing behind that a timer tick could touch.
    auto doomed = std::make_unique<DelayProcessor> (&source);
    std::thread releaser ([&] { doomed.reset(); });
    // Joining first makes it certain that the destructor has finished, and that reading doomed
    // below does not race with the other thread.
    releaser.join();
    EXPECT_EQ (doomed, nullptr);
    // The source's listeners are gone with it: automation no longer reaches the processor.
    source.setPlainValue ("sync", 0);
    // Two changes make sure at least one differs from the current value and notifies listeners.
    // The fixture's own processor is still attached to this source and receives them.
    source.setPlainValue ("sync", 1);
}
} // namespace
