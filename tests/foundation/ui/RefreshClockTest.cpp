// The editors' one refresh clock: which clients tick on which base tick, when its timer runs, and
// the repaint count the "idle ticks repaint nothing" tests read. Ticks are driven by hand.

#include "foundation/ui/RefreshClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using qb::ui::RefreshClock;

namespace
{
// A client that records its ticks and the time handed to it. The hook runs after both are stored,
// so a tick that stops its own client is still counted.
struct CountingClient : RefreshClock::Client
{
    using RefreshClock::Client::Client;
    void refreshTick (double nowMs) override
    {
        ++ticks;
        lastNow = nowMs;
        if (onTick)
            onTick();
    }
    int ticks = 0;
    double lastNow = 0.0;
    std::function<void()> onTick;
};
} // namespace

TEST (RefreshClock, RunsItsTimerOnlyWhileAClientRunsAtTheRatesLeastCommonMultiple)
{
    RefreshClock clock;
    CountingClient views (clock), strip (clock);
    EXPECT_FALSE (clock.isTicking());

    views.startRefresh (30);
    EXPECT_TRUE (clock.isTicking());
    EXPECT_EQ (clock.baseRateHz(), 30);

    strip.startRefresh (20);
    // 60 is the least common multiple of 30 and 20: one client is due on every second base tick,
    // the other on every third.
    EXPECT_EQ (clock.baseRateHz(), 60);

    views.stopRefresh();
    // The base rate is worked out again from the clients still running, so it falls to 20 and not
    // back to 30.
    EXPECT_EQ (clock.baseRateHz(), 20);
    strip.stopRefresh();
    EXPECT_FALSE (clock.isTicking());
    EXPECT_EQ (clock.baseRateHz(), 0);
}

TEST (RefreshClock, TicksEachClientAtItsOwnRateWithOneTimeForAllOfThem)
{
    RefreshClock clock;
    auto now = 1000.0;
    // The source captures now by reference, so the test moves time by changing the variable
    // between ticks.
    clock.setTimeSource ([&] { return now; });
    CountingClient fast (clock), slow (clock);
    fast.startRefresh (30);
    slow.startRefresh (20);

    clock.tick(); // both are due on the first base tick and see the same time
    EXPECT_EQ (fast.lastNow, 1000.0);
    EXPECT_EQ (slow.lastNow, 1000.0);
    // With the tick above this makes 60, numbered 0 to 59. The fast client is due on 0, 2, up to
    // 58, which is 30 ticks; the slow one on 0, 3, up to 57, which is 20.
    for (int i = 1; i < 60; ++i) // the rest of one second of the 60 Hz base
    {
        now += 1000.0 / 60.0;
        clock.tick();
    }
    EXPECT_EQ (fast.ticks, 30);
    EXPECT_EQ (slow.ticks, 20);
}

TEST (RefreshClock, StartingTwiceDoesNotRestartAndOddRatesRunAtTheNextDivisor)
{
    struct Case
    {
        // A rate runs at the nearest divisor of 60 at or above it: 25 becomes 30 and 7 becomes 10.
        // 0 is raised to 1, and 100 is held at 60.
        int asked, runs;
    } cases[] = {{30, 30}, {25, 30}, {7, 10}, {0, 1}, {100, 60}, {60, 60}};
    for (const auto& c : cases)
        EXPECT_EQ (RefreshClock::runnableRate (c.asked), c.runs) << c.asked;

    RefreshClock clock;
    CountingClient view (clock);
    view.startRefresh (30);
    view.startRefresh (30);
    EXPECT_EQ (clock.runningClients(), 1);
    EXPECT_EQ (view.refreshRateHz(), 30);
}

TEST (RefreshClock, AClientMayStopItselfOrAnotherFromItsTickAndADestroyedClientStops)
{
    RefreshClock clock;
    CountingClient a (clock), b (clock);
    a.startRefresh (30);
    b.startRefresh (30);
    a.onTick = [&]
    {
        // Both clients are due on this tick, and a comes first. Since b is stopped before its
        // turn, the clock must skip it within the same pass.
        b.stopRefresh();
        a.stopRefresh();
    };
    clock.tick();
    EXPECT_EQ (a.ticks, 1);
    EXPECT_EQ (b.ticks, 0);
    EXPECT_FALSE (clock.isTicking());

    {
        // Goes out of scope while still running, so its destruction alone has to take it off the
        // clock.
        CountingClient temporary (clock);
        temporary.startRefresh (10);
        EXPECT_EQ (clock.runningClients(), 1);
    }
    EXPECT_EQ (clock.runningClients(), 0);
    EXPECT_FALSE (clock.isTicking());
}

TEST (RefreshClock, KeepsTheAreasItsClientsAskedToRepaintInTopLevelCoordinates)
{
    RefreshClock clock;
    juce::Component editor, view;
    editor.setSize (100, 100);
    editor.addAndMakeVisible (view);
    view.setBounds (20, 30, 10, 10);
    EXPECT_TRUE (clock.takeRequestedArea().isEmpty());

    // The view lies at (20, 30), so this area becomes (22, 32, 3, 3) in the editor. The next call
    // asks for the whole view, which already contains it.
    clock.repaint (view, {2, 2, 3, 3});
    clock.repaint (view);
    const auto area = clock.takeRequestedArea();
    EXPECT_EQ (area.getBounds(), juce::Rectangle<int> (20, 30, 10, 10));
    EXPECT_TRUE (area.containsRectangle ({22, 32, 3, 3}));
    // Taking the area also clears it.
    EXPECT_TRUE (clock.takeRequestedArea().isEmpty());
}

TEST (RefreshClock, TheAudioStopsWhenTheBlockCountStandsStill200MillisecondsAndPlaysOnWithItsNextMove)
{
    RefreshClock clock;
    CountingClient view (clock);
    view.startRefresh (30);
    double now = 1000.0;
    std::uint64_t blocks = 0;
    clock.setTimeSource ([&now] { return now; });
    auto tickAt = [&] (double ms)
    {
        now = ms;
        clock.tick();
    };

    tickAt (1000.0);
    EXPECT_FALSE (clock.audioStopped()) << "without a count the audio never stops";
    tickAt (5000.0);
    EXPECT_FALSE (clock.audioStopped());

    clock.watchBlocks ([&blocks] { return blocks; });
    tickAt (5100.0); // the first look counts as a move
    // 199 ms after the first look, one short of the limit.
    tickAt (5299.0);
    EXPECT_FALSE (clock.audioStopped());
    qb::ui::SilenceSpan silence;
    EXPECT_EQ (silence.take (clock, now), 0.0);

    // 5300 − 5100 is exactly 200, and the limit itself already counts as stopped.
    tickAt (5300.0);
    EXPECT_TRUE (clock.audioStopped());
    EXPECT_EQ (clock.blocksLastMovedMs(), 5100.0);
    EXPECT_EQ (silence.take (clock, now), 200.0) << "the silence since the last block, at once";
    // Only the time since the previous take is added: 5333 − 5300.
    tickAt (5333.0);
    EXPECT_EQ (silence.take (clock, now), 33.0) << "then each tick's";

    ++blocks;
    tickAt (5366.0);
    EXPECT_FALSE (clock.audioStopped()) << "the next block plays on at once";
    EXPECT_EQ (silence.take (clock, now), 0.0);
    // The clock noticed the new block at 5366, so 5565 is 199 ms later and 5566 is 200.
    tickAt (5565.0);
    EXPECT_FALSE (clock.audioStopped());
    tickAt (5566.0);
    EXPECT_TRUE (clock.audioStopped());
    EXPECT_EQ (silence.take (clock, now), 200.0) << "a new stop counts from its own last block";
}
