#include "modules/delay/DelayProcessor.h"
#include "modules/delay/DelayTiming.h"
#include "modules/delay/ParameterLayout.h"

#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using qbdelay_m3::DelayProcessor;

/** Counts the host gestures on one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
};

class DelayTempoSyncTest : public ::testing::Test
{
protected:
    qb::test::LayoutParameterSource source{qbdelay_m3::createParameterLayout()};
    std::unique_ptr<DelayProcessor> processor;

    void SetUp() override
    {
        // Free time 500 ms, sync off, at the initial 120 BPM.
        source.setPlainValue ("sync", 0);
        source.setPlainValue ("time_ms", 500);
        source.setPlainValue ("time_note", 2);
        processor = std::make_unique<DelayProcessor> (&source);
    }

    float plain (const char* id) { return source.plainValue (id); }

    /** Sets a value without a gesture, as automation does. */
    void automate (const char* id, float value)
    {
        auto* p = source.findParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::ValueTree capture() { return source.copyState(); }
};

/** Runs an action once, at the first gesture that begins on a parameter (that is, inside the
    commit's first write, before its value lands). */
struct OnFirstGesture : juce::AudioProcessorParameter::Listener
{
    std::function<void()> action;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting && action)
            std::exchange (action, nullptr)();
    }
};

TEST_F (DelayTempoSyncTest, ARecallBeginningDuringTheCommitTakesItBack)
{
    automate ("sync", 1);
    OnFirstGesture hook;
    hook.action = [this] { processor->beginRecall(); };
    source.findParameter ("time_note")->addListener (&hook);
    processor->commitPendingSyncConversion();
    source.findParameter ("time_note")->removeListener (&hook);
    processor->endRecall();
    EXPECT_EQ (plain ("time_note"), 2.0f);
}

TEST_F (DelayTempoSyncTest, SyncOnConvertsTheFreeTimeToTheNearestNoteInOneGesture)
{
    GestureCounter gestures;
    source.findParameter ("time_note")->addListener (&gestures);
    automate ("sync", 1);
    EXPECT_EQ (plain ("time_note"), 2.0f); // posted, not yet committed
    EXPECT_EQ (processor->readRaw().timeNote, 2);
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 8.0f); // "1/4"
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    source.findParameter ("time_note")->removeListener (&gestures);

    // Nothing pending afterwards: a second commit writes nothing.
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 8.0f);
}

TEST_F (DelayTempoSyncTest, SyncOffRestoresMillisecondsClampedToTheRange)
{
    automate ("sync", 1);
    processor->commitPendingSyncConversion();
    automate ("time_note", 11); // "1/2"
    automate ("sync", 0);
    processor->commitPendingSyncConversion();
    EXPECT_NEAR (plain ("time_ms"), 1000.0f, 0.01f);

    automate ("sync", 1);
    processor->commitPendingSyncConversion();
    automate ("time_note", 13); // "1 bar" at 120 BPM: 2000 ms, the top of the range
    automate ("sync", 0);
    processor->commitPendingSyncConversion();
    EXPECT_NEAR (plain ("time_ms"), 2000.0f, 0.01f);
}

TEST_F (DelayTempoSyncTest, TheAudioUsesAPostedConversionBeforeItIsCommitted)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->prepareToPlay (48000.0, 512);
    source.setPlainValue ("voice", 0);
    source.setPlainValue ("feedback_pct", 0);
    source.setPlainValue ("mix_pct", 100);
    source.setPlainValue ("drive_pct", 0);
    source.setPlainValue ("duck_pct", 0);
    source.setPlainValue ("low_cut_hz", 20);
    source.setPlainValue ("high_cut_hz", 20000);
    automate ("time_ms", 400);
    automate ("sync", 1); // the nearest note to 400 ms at 120 BPM is "1/8D" (375 ms)

    juce::AudioBuffer<float> buffer (2, 20000);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 18000), 1.0f);
    EXPECT_EQ (plain ("time_note"), 2.0f);
}

TEST_F (DelayTempoSyncTest, AUserEditOfTheTargetBeforeTheCommitWins)
{
    automate ("sync", 1);
    source.setPlainValue ("time_note", 11);
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 11.0f);
}

TEST_F (DelayTempoSyncTest, RepeatedOrDualStateSwitchesPostNothing)
{
    automate ("sync", 0); // same state again
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 2.0f);
    EXPECT_NEAR (plain ("time_ms"), 500.0f, 0.01f);

    automate ("dual", 1); // sync off: the left note comes from the free time
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 8.0f);

    automate ("time_note", 3);
    automate ("sync", 1); // with dual on, only the baseline moves
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 3.0f);
}

TEST_F (DelayTempoSyncTest, SwitchesInsideARecallAreTakenAsRecalled)
{
    {
        const DelayProcessor::ScopedBulkLoad recall (*processor);
        automate ("sync", 1);
        automate ("dual", 1);
        processor->commitPendingSyncConversion(); // does nothing inside a recall
    }
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 2.0f);
    EXPECT_NEAR (plain ("time_ms"), 500.0f, 0.01f);
    auto tree = capture();
    processor->applyPendingConversions (tree);
    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "time_note").getProperty ("value"), 2.0);
}

TEST_F (DelayTempoSyncTest, NestedRecallsSuspendConversionsUntilTheOutermostEnds)
{
    processor->beginRecall();
    processor->beginRecall();
    processor->endRecall();
    automate ("sync", 1);
    processor->endRecall();
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 2.0f);
    // After the scope, conversions work again.
    automate ("sync", 0);
    automate ("time_ms", 250);
    automate ("sync", 1);
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 5.0f); // "1/8"
}

TEST_F (DelayTempoSyncTest, ACaptureTakesAPendingConversionOnlyWhileTheTargetIsUnchanged)
{
    automate ("sync", 1);
    auto tree = capture();
    processor->applyPendingConversions (tree);
    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "time_note").getProperty ("value"), 8.0);

    // The captured target no longer equals the value the conversion started from.
    tree = capture();
    tree.getChildWithProperty ("id", "time_note").setProperty ("value", 4.0, nullptr);
    processor->applyPendingConversions (tree);
    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "time_note").getProperty ("value"), 4.0);

    // Sync off: the converted milliseconds, also when the capture passed through normalisation.
    processor->commitPendingSyncConversion();
    automate ("sync", 0);
    tree = capture();
    auto* timeMs = source.findParameter ("time_ms");
    auto child = tree.getChildWithProperty ("id", "time_ms");
    child.setProperty ("value", (double) timeMs->convertFrom0to1 (timeMs->convertTo0to1 (500.0f)), nullptr);
    processor->applyPendingConversions (tree);
    EXPECT_NEAR ((double) child.getProperty ("value"), 500.0, 1e-3);
    EXPECT_EQ ((float) (double) child.getProperty ("value"), qbdelay_m3::syncedFreeMsStored (8, 120.0));
}

TEST_F (DelayTempoSyncTest, FlippingABCommitsThePendingConversionFirst)
{
    automate ("sync", 1);
    EXPECT_TRUE (processor->abToggle()); // first flip: A stores the live values, B is a copy
    EXPECT_EQ (plain ("time_note"), 8.0f);
    const auto storedA = source.comparisonMemory().sideA;
    EXPECT_EQ ((double) storedA.getChildWithProperty ("id", "time_note").getProperty ("value"), 8.0);

    // B edited with sync off, then flipped back to A: A's times stand as stored.
    automate ("sync", 0);
    processor->commitPendingSyncConversion();
    automate ("time_ms", 700);
    EXPECT_TRUE (processor->abToggle());
    EXPECT_EQ (plain ("time_note"), 8.0f);
    EXPECT_EQ (plain ("sync"), 1.0f);
    EXPECT_NEAR (plain ("time_ms"), 500.0f, 0.01f);
    processor->commitPendingSyncConversion();
    EXPECT_EQ (plain ("time_note"), 8.0f);
    EXPECT_NEAR (plain ("time_ms"), 500.0f, 0.01f);
    EXPECT_TRUE (processor->abCopy());
}
} // namespace

namespace
{
TEST_F (DelayTempoSyncTest, AudioAutomationAndCommitsRunTogetherSafely)
{
    // The audio thread processes, a host thread automates sync and the times, and the message
    // thread commits and drains telemetry, all at once. Everything crossing threads is atomic,
    // so this must stay finite and end with a settled state (checked again under TSan builds).
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; block < 400; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int k = 0; k < 256; ++k)
                        buffer.setSample (ch, k, 0.3f * (float) std::sin ((block * 256 + k) * 0.02));
                processor->processBlock (buffer, midi);
                if (!std::isfinite (buffer.getSample (0, 255)))
                    finite = false;
            }
            stop = true;
        });
    std::thread host (
        [&]
        {
            for (int i = 0; !stop; ++i)
            {
                automate ("sync", (float) (i % 2));
                automate (i % 3 == 0 ? "time_ms" : "time_note",
                          i % 3 == 0 ? 300.0f + (float) (i % 7) * 50.0f : (float) (i % 14));
                std::this_thread::yield();
            }
        });
    while (!stop)
    {
        processor->commitPendingSyncConversion();
        processor->updateTelemetry();
        std::this_thread::yield();
    }
    audio.join();
    host.join();
    EXPECT_TRUE (finite.load());
}
} // namespace
