#pragma once

#include "foundation/ui/BlockWatch.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace qb::ui
{
/** The one clock of an editor that drives all its live views.

    An editor owns one RefreshClock, declared before the views that use it (views keep a
    reference). Each view is a Client that starts and stops its own refresh at its own rate; the
    clock runs a single juce::Timer only while at least one client is running, at the least
    common multiple of the running rates (30 Hz views alone tick at 30 Hz; 30 Hz and 20 Hz views
    together share a 60 Hz base, the 30 Hz ones ticking every second base tick and the 20 Hz ones
    every third). A hidden editor stops its clients and so ticks nothing.

    Rates are whole divisors of 60 Hz (1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60); any other
    request runs at the next faster divisor.

    Every tick passes the time from the clock's time source (juce::Time::getMillisecondCounterHiRes
    by default), so holds and decays see one consistent "now"; tests inject a time source and call
    tick() directly instead of waiting for the timer. Views request their repaints through
    repaint(), so the clock knows which areas its ticks marked (a benchmark paints just those).

    Message thread only. Starting and stopping clients allocates nothing once the clock's small
    client list has grown to its working size. */
class RefreshClock : private juce::Timer
{
public:
    /** Every client rate divides this. */
    static constexpr int kBaseRateHz = 60;

    /** A live view driven by the clock. Not copyable; stops itself when destroyed. */
    class Client
    {
    public:
        /** The clock must outlive the client. The client starts stopped. */
        explicit Client (RefreshClock& clock) noexcept;
        virtual ~Client();

        /** Starts ticking at `hz` (see the clock's rates), or changes the rate of a running client;
            a client already running at that rate carries on undisturbed. */
        void startRefresh (int hz);
        /** Stops ticking; nothing when stopped. */
        void stopRefresh();
        bool isRefreshRunning() const noexcept { return rateHz > 0; }
        /** The running rate in Hz, 0 while stopped. */
        int refreshRateHz() const noexcept { return rateHz; }

        RefreshClock& refreshClock() const noexcept { return owner; }

        /** One tick at this client's rate; `nowMs` is the clock's time for this tick. */
        virtual void refreshTick (double nowMs) = 0;

    private:
        friend class RefreshClock;
        RefreshClock& owner;
        int rateHz = 0;

        JUCE_DECLARE_NON_COPYABLE (Client)
    };

    using TimeSource = std::function<double()>;

    RefreshClock();
    ~RefreshClock() override;

    /** Replaces the time source (milliseconds, increasing); an empty function restores the default. */
    void setTimeSource (TimeSource source);
    /** The time source's current value in milliseconds. */
    double nowMs() const;

    /** One base tick, as the timer runs it: every running client whose turn it is gets
        refreshTick with the same time. Tests call this instead of waiting. */
    void tick();

    /** Whether the underlying timer runs (some client is running). */
    bool isTicking() const noexcept { return isTimerRunning(); }
    /** The base rate the timer runs at, 0 while no client runs. */
    int baseRateHz() const noexcept { return baseHz; }
    /** Number of running clients. */
    int runningClients() const noexcept;

    /** Repaints `area` of `component` (its whole bounds when empty) and adds the area, in the
        coordinates of the component's top-level ancestor, to the requested area. */
    void repaint (juce::Component& component, juce::Rectangle<int> area = {});
    /** The areas requested since the last call, in top-level coordinates: what a window repaints
        after those ticks (empty after idle ticks). Emptied by taking it. */
    juce::RectangleList<int> takeRequestedArea();

    /** The rate a request for `hz` runs at: the smallest divisor of 60 at or above it (1 to 60). */
    static int runnableRate (int hz) noexcept;

    //==============================================================================
    /** A count the processing side advances with every block it is given (the rack's). */
    using BlockCount = BlockWatch::Count;

    /** Watches `count` from the next tick on (an empty function: none, the audio never counts as
        stopped). A host that stops its transport may stop calling the plug-in altogether, and the
        published meter values then stand still at the last block's. */
    void watchBlocks (BlockCount count) { blocks.watch (std::move (count)); }

    /** Whether the audio stopped (BlockWatch, looked at once per base tick before the clients
        tick). While it holds, every live view shows what silence would show (levels fall as they
        do then, histories scroll on with silence) and follows the audio again at the first tick
        that sees the count move. */
    bool audioStopped() const noexcept { return blocks.audioStopped(); }

    /** The clock's time (ms) at which the watched count was last seen to move. */
    double blocksLastMovedMs() const noexcept { return blocks.lastMovedMs(); }

private:
    void timerCallback() override;
    void add (Client& client);
    void remove (Client& client);
    void reschedule();

    std::vector<Client*> clients; // running clients in start order; null while removed mid-tick
    BlockWatch blocks;
    TimeSource timeSource;
    std::uint64_t baseTicks = 0;
    juce::RectangleList<int> requested;
    int baseHz = 0;
    bool ticking = false;

    JUCE_DECLARE_NON_COPYABLE (RefreshClock)
};

/** How much silence a live view has yet to show while the audio stopped, so that it plays on as
    silence would have played since the last block: a history scrolls that far, a level falls by
    that much. A view keeps one and takes it once per tick. Message thread. */
class SilenceSpan
{
public:
    /** Milliseconds of silence to show at this tick (at `nowMs`, the tick's time): 0 while the
        audio plays; at the first tick of a stop the time since the last block; then the time
        since the previous take. */
    double take (const RefreshClock& clock, double nowMs) noexcept
    {
        if (!clock.audioStopped())
        {
            shownUntilMs.reset();
            return 0.0;
        }
        const auto from = shownUntilMs.value_or (clock.blocksLastMovedMs());
        shownUntilMs = nowMs;
        return std::max (0.0, nowMs - from);
    }

private:
    std::optional<double> shownUntilMs;
};

/** A client that hands every tick to a member function of its owner, for an editor or panel that
    ticks itself: `onTick` is `&Owner::f` with f (double nowMs) or f(). The owner must outlive it;
    it starts stopped and stops itself when destroyed. */
template<typename Owner, auto onTick>
class ForwardingClient final : public RefreshClock::Client
{
public:
    ForwardingClient (RefreshClock& clock, Owner& tickedOwner) noexcept
        : Client (clock)
        , owner (tickedOwner)
    {
    }

    void refreshTick (double nowMs) override
    {
        if constexpr (std::is_invocable_v<decltype (onTick), Owner&, double>)
            (owner.*onTick) (nowMs);
        else
            (owner.*onTick)();
    }

private:
    Owner& owner;
};

} // namespace qb::ui
