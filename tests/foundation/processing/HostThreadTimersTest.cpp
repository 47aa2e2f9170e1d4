// DetachableTimer against the fault JUCE's own timer has when a host stops or destroys it on
// another thread than the message thread (as JUCE's LV2 wrapper on Linux does): the tick that is
// already running must finish before the stop returns, and none may follow. And JUCE's value tree
// state, whose flush timer has that fault, built on such a thread.

#include "foundation/processing/HostThreadTimers.h"
#include "foundation/processing/RackModuleProcessor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

/** Runs the message queue on this (the message) thread until `done` or 5 s. */
bool pumpUntil (const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + std::chrono::seconds (5);
    while (!done())
    {
        if (Clock::now() > deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::yield();
    }
    return true;
}

struct Stopping
{
    const char* name;
    bool destroy; // destroy the timer instead of stopping it
};

class DetachableTimerOnAHostThread : public ::testing::TestWithParam<Stopping>
{
};

TEST_P (DetachableTimerOnAHostThread, WaitsForTheRunningTickAndRunsNoneAfterIt)
{
    juce::WaitableEvent tickEntered, stopping{true};
    std::atomic<int> ticks{0}, ticksFinished{0};
    std::atomic<bool> stopReturned{false};
    int startedWhenStopReturned = -1, finishedWhenStopReturned = -1;

    auto timer = std::make_unique<qb::processing::DetachableTimer> (
        [&]
        {
            ticks.fetch_add (1);
            tickEntered.signal();
            // Gives the host thread time to reach the stop while this tick still runs: JUCE's
            // own timer would return from the stop in this pause.
            if (stopping.wait (5000))
                juce::Thread::sleep (20);
            ticksFinished.fetch_add (1);
        });
    timer->startTimer (1);

    std::thread host (
        [&]
        {
            if (!tickEntered.wait (5000))
                return;
            stopping.signal();
            if (GetParam().destroy)
                timer.reset();
            else
                timer->stopTimer();
            finishedWhenStopReturned = ticksFinished.load();
            startedWhenStopReturned = ticks.load();
            stopReturned.store (true);
        });

    ASSERT_TRUE (pumpUntil ([&] { return stopReturned.load(); }));
    host.join();
    EXPECT_GE (finishedWhenStopReturned, 1);
    EXPECT_EQ (finishedWhenStopReturned, startedWhenStopReturned)
        << "a tick still ran when the stop returned";

    // Whatever the timer thread had queued is delivered now: no tick may follow the stop.
    const int ticksAtStop = ticks.load();
    qb::test::pumpMessages();
    EXPECT_EQ (ticks.load(), ticksAtStop);
    EXPECT_EQ (ticks.load(), ticksFinished.load());
    if (timer != nullptr)
    {
        EXPECT_FALSE (timer->isTimerRunning());
    }
}

INSTANTIATE_TEST_SUITE_P (Stops, DetachableTimerOnAHostThread,
                          ::testing::Values (Stopping{"stop", false}, Stopping{"destroy", true}),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (DetachableTimer, RestartsAfterAStopAndStopsFromInsideItsOwnTick)
{
    std::atomic<int> ticks{0};
    std::unique_ptr<qb::processing::DetachableTimer> timer;
    timer = std::make_unique<qb::processing::DetachableTimer> (
        [&]
        {
            if (ticks.fetch_add (1) == 1)
                timer->stopTimer();
        });

    timer->startTimerHz (1000);
    ASSERT_TRUE (timer->isTimerRunning());
    ASSERT_TRUE (pumpUntil ([&] { return !timer->isTimerRunning(); }));
    EXPECT_EQ (ticks.load(), 2);

    timer->startTimer (1);
    ASSERT_TRUE (pumpUntil ([&] { return ticks.load() >= 3; }));
    timer->startTimerHz (0); // zero stops, as JUCE's does
    EXPECT_FALSE (timer->isTimerRunning());
}
} // namespace

namespace
{
/** A parameter whose range takes a while to read the first time off the message thread, as a
    host thread building a large layout under load does: the value tree state reads it while it
    adds its parameters. */
class SlowParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

    const juce::NormalisableRange<float>& getNormalisableRange() const override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread() && !slowed.exchange (true))
            juce::Thread::sleep (150);
        return juce::AudioParameterFloat::getNormalisableRange();
    }

private:
    mutable std::atomic<bool> slowed{false};
};

juce::AudioProcessorValueTreeState::ParameterLayout slowLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const char* id : {"first", "slow", "last"})
    {
        const juce::ParameterID parameterId{id, 1};
        if (juce::String (id) == "slow")
            layout.add (std::make_unique<SlowParameter> (parameterId, id, 0.0f, 1.0f, 0.5f));
        else
            layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId, id, 0.0f, 1.0f, 0.5f));
    }
    return layout;
}

struct StateOwner
{
    qb::processing::ParameterOwnerProcessor processor{"Value tree state owner"};
    juce::AudioProcessorValueTreeState state{processor, nullptr, "PARAMETERS", slowLayout()};

    bool flushTimerRuns() { return ((juce::Timer&) state).isTimerRunning(); }
};

TEST (ValueTreeStateOnAHostThread, StartsNoFlushTimerThatCouldTickIntoItWhileItIsBuiltOrDestroyed)
{
    // Built on a host's thread while the message thread runs timers: the flush timer would tick
    // (after 100 ms) into the parameter table still being filled, and on into the destruction.
    std::atomic<bool> done{false};
    bool timerRan = true;
    juce::String copiedValue;
    std::thread host (
        [&]
        {
            {
                StateOwner owner;
                timerRan = owner.flushTimerRuns();
                owner.state.getParameter ("last")->setValueNotifyingHost (0.25f);
                juce::Thread::sleep (150); // time for ticks the timer would have had
                copiedValue = owner.state.copyState().getChildWithProperty ("id", "last")["value"];
            }
            done.store (true);
        });
    ASSERT_TRUE (pumpUntil ([&] { return done.load(); }));
    host.join();
    EXPECT_FALSE (timerRan) << "a state built on a host's thread started its flush timer";
    EXPECT_EQ (copiedValue, "0.25") << "copyState no longer brings the tree up to date";

    // On the message thread JUCE's flush is kept for those who listen to the tree.
    StateOwner onMessageThread;
    EXPECT_TRUE (onMessageThread.flushTimerRuns());
}
} // namespace
