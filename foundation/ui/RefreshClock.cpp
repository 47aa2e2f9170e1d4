/*
 * Drives several views from a single timer whose rate follows the running clients. Starting or
 * stopping a client edits the shared list, then recomputes the base rate, and the timer is touched
 * only if that rate changed. A tick reads the time once, checks the block count, then calls the
 * clients that are due in list order.
 */
#include "foundation/ui/RefreshClock.h"

#include <algorithm>
#include <numeric>

namespace qb::ui
{
RefreshClock::Client::Client (RefreshClock& c) noexcept
    : owner (c)
{
}

RefreshClock::Client::~Client()
{
    stopRefresh();
}

void RefreshClock::Client::startRefresh (int hz)
{
    const auto rate = runnableRate (hz);
    if (rate == rateHz)
        return;
    // Must be read before rateHz is set, since a non-zero rate is what marks a client as running.
    const auto wasRunning = isRefreshRunning();
    rateHz = rate;
    if (!wasRunning)
        owner.add (*this);
    owner.reschedule();
}

void RefreshClock::Client::stopRefresh()
{
    if (!isRefreshRunning())
        return;
    rateHz = 0;
    // Removal comes before rescheduling: a listed client with rate 0 would spoil the common
    // multiple.
    owner.remove (*this);
    owner.reschedule();
}

//==============================================================================
RefreshClock::RefreshClock()
{
    clients.reserve (8);
}

RefreshClock::~RefreshClock()
{
    // Views are declared after the clock and stop themselves when destroyed.
    jassert (runningClients() == 0);
    stopTimer();
}

void RefreshClock::setTimeSource (TimeSource source)
{
    timeSource = std::move (source);
}

double RefreshClock::nowMs() const
{
    return timeSource ? timeSource() : juce::Time::getMillisecondCounterHiRes();
}

int RefreshClock::runningClients() const noexcept
{
    return static_cast<int> (
        std::count_if (clients.begin(), clients.end(), [] (auto* c) { return c != nullptr; }));
}

int RefreshClock::runnableRate (int hz) noexcept
{
    // A request for 25 runs at 30, 0 runs at 1, and 90 skips the loop and runs at 60.
    for (int rate = std::max (hz, 1); rate < kBaseRateHz; ++rate)
        if (kBaseRateHz % rate == 0)
            return rate;
    return kBaseRateHz;
}

void RefreshClock::tick()
{
    if (baseHz <= 0)
        return;

    const auto now = nowMs();
    blocks.look (now);
    // While this is set, remove only nulls a slot; erasing would shift the list and make the loop
    // skip a client.
    ticking = true;
    // By index: a client may start or stop clients (itself included) from its tick.
    for (size_t i = 0; i < clients.size(); ++i)
        if (auto* client = clients[i])
            if (baseTicks % static_cast<std::uint64_t> (baseHz / client->rateHz) == 0)
                client->refreshTick (now);
    ticking = false;

    clients.erase (std::remove (clients.begin(), clients.end(), nullptr), clients.end());
    ++baseTicks;
}

void RefreshClock::repaint (juce::Component& component, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        area = component.getLocalBounds();
    component.repaint (area);
    auto* top = component.getTopLevelComponent();
    requested.add (top == &component ? area : top->getLocalArea (&component, area));
}

juce::RectangleList<int> RefreshClock::takeRequestedArea()
{
    auto taken = requested;
    requested.clear();
    return taken;
}

void RefreshClock::timerCallback()
{
    tick();
}

void RefreshClock::add (Client& client)
{
    clients.push_back (&client);
}

void RefreshClock::remove (Client& client)
{
    for (auto& c : clients)
        if (c == &client)
            c = nullptr;
    if (!ticking)
        clients.erase (std::remove (clients.begin(), clients.end(), nullptr), clients.end());
}

void RefreshClock::reschedule()
{
    // Rates of 4 and 6 give 12; as each rate divides 60, the base never exceeds 60.
    int base = 0;
    for (auto* c : clients)
        if (c != nullptr)
            base = base == 0 ? c->rateHz : std::lcm (base, c->rateHz);

    if (base == baseHz)
        return;

    baseHz = base;
    // At count 0 every client is due; with base 60, a 20 Hz client is due at 0, 3 and 6.
    baseTicks = 0;
    if (baseHz > 0)
        startTimerHz (baseHz);
    else
        stopTimer();
}

} // namespace qb::ui
