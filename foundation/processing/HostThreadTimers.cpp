#include "foundation/processing/HostThreadTimers.h"

#include <mutex>

namespace qb::processing
{
/** The juce::Timer behind a DetachableTimer. JUCE's timer thread releases its own lock before
    calling timerCallback, and start/stop take that lock inside this one, so the two locks are
    always taken in the same order. */
class DetachableTimer::Clock final : public juce::Timer
{
public:
    explicit Clock (std::function<void()> t)
        : tick (std::move (t))
    {
    }

    void timerCallback() override
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        if (running && tick)
            tick();
    }

    void start (int intervalMs)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        running = tick != nullptr;
        if (running)
            juce::Timer::startTimer (intervalMs);
    }

    void stop()
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        running = false;
        juce::Timer::stopTimer();
    }

    /** Stops for good: the owner's function is dropped, so a late callback does nothing. */
    void detach()
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        running = false;
        juce::Timer::stopTimer();
        tick = nullptr;
    }

    bool isRunning() const
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        return running;
    }

private:
    mutable std::recursive_mutex mutex;
    bool running = false;
    std::function<void()> tick;
};

DetachableTimer::DetachableTimer (std::function<void()> tick)
    : clock (std::make_shared<Clock> (std::move (tick)))
{
}

DetachableTimer::~DetachableTimer()
{
    clock->detach();
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && !mm->isThisTheMessageThread())
    {
        // The message owns the clock, so it is also freed when the message is never delivered
        // (no loop, shutdown) or cannot be posted.
        juce::MessageManager::callAsync ([owned = std::move (clock)] {});
    }
}

void DetachableTimer::startTimer (int intervalMs)
{
    clock->start (intervalMs);
}

void DetachableTimer::startTimerHz (int timesPerSecond)
{
    if (timesPerSecond > 0)
        clock->start (1000 / timesPerSecond);
    else
        clock->stop();
}

void DetachableTimer::stopTimer()
{
    clock->stop();
}

bool DetachableTimer::isTimerRunning() const
{
    return clock->isRunning();
}

void stopTreeFlushTimer (juce::AudioProcessorValueTreeState& state)
{
    // The timer is a private base of the value tree state, reached by the one cast that may
    // name a private base.
    ((juce::Timer&) state).stopTimer();
}
} // namespace qb::processing
