// A host's idle call runs the plug-in's message loop, on the host's own UI thread: it returns
// where the loop never runs dry, and runs it dry where it does.

#include "foundation/ui/HostIdleDispatch.h"

#include "tests/support/SystemQueue.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
void drainQueue()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Work that posts more of itself as it runs, and takes a while each time, as a display's repaint
    and its answer from the display do one another on a machine too slow for them: the loop never
    runs dry. */
struct EndlessWork
{
    void post()
    {
        juce::MessageManager::callAsync (
            [this]
            {
                if (!running)
                    return;
                ++delivered;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                post();
            });
    }
    bool running = true;
    int delivered = 0;
};
} // namespace

TEST (HostIdleDispatch, AnIdleCallReturnsWhereTheLoopNeverRunsDry)
{
    drainQueue();
    EndlessWork work;
    work.post();

    for (int call = 0; call < 3; ++call)
    {
        const auto deliveredBefore = work.delivered;
        const auto start = std::chrono::steady_clock::now();
        const auto ranDry = qb::ui::dispatchPendingEventsWithin (qb::ui::kHostIdleBudgetMs);
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_FALSE (ranDry) << "call " << call;
        EXPECT_GT (work.delivered, deliveredBefore) << "call " << call << ": the idle call ran nothing";
        // The budget and one piece of work past it, with room for a loaded machine: the point is
        // that the call returns at all.
        EXPECT_LT (took, std::chrono::seconds (2)) << "call " << call;
    }
    work.running = false;
    drainQueue();
}

TEST (HostIdleDispatch, AnIdleCallRunsEverythingPendingWhereNothingKeepsTheLoopBusy)
{
    drainQueue();
    // More than the queue's socket holds a byte for, and the first posts more while the socket is
    // full: those wait for a later call of the queue, which must still come.
    constexpr int kPosted = 300, kFollowing = 10;
    int delivered = 0;
    for (int i = 0; i < kPosted; ++i)
        juce::MessageManager::callAsync (
            [&delivered, i]
            {
                ++delivered;
                if (i == 0)
                    for (int j = 0; j < kFollowing; ++j)
                        juce::MessageManager::callAsync ([&delivered] { ++delivered; });
            });

    EXPECT_TRUE (qb::ui::dispatchPendingEventsWithin (qb::ui::kHostIdleBudgetMs * 50.0));
    EXPECT_EQ (delivered, kPosted + kFollowing);
    EXPECT_TRUE (qb::ui::dispatchPendingEventsWithin (qb::ui::kHostIdleBudgetMs)) << "nothing is left";
}
