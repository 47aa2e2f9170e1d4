#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace qb::processing
{
/** A message-thread timer for an object that a host may create, prepare and destroy on threads
    other than JUCE's message thread. JUCE's LV2 wrapper on Linux runs a message thread of its
    own beside the host's threads, so the plug-in's timer callbacks run there while the host
    builds and frees the plug-in's objects on its own threads. juce::Timer::stopTimer does not
    wait for a callback that is already running (or already picked by the timer thread), which
    then runs on into the freed owner. This one:

    - stopTimer() returns only when no tick is running, and no tick runs after it until the next
      startTimer();
    - the destructor stops, and when called off the message thread hands the underlying
      juce::Timer to the message thread for deletion, after any callback already queued for it.

    `tick` runs on the message thread under a lock that startTimer(), stopTimer() and the
    destructor also take, so it must not wait for a thread that may be stopping the timer.
    startTimer()/stopTimer() on any thread but the audio thread (they lock), stopTimer() also
    from inside `tick`. */
class DetachableTimer
{
public:
    explicit DetachableTimer (std::function<void()> tick);
    ~DetachableTimer();

    void startTimer (int intervalMs);
    void startTimerHz (int timesPerSecond);
    void stopTimer();
    bool isTimerRunning() const;

private:
    class Clock;
    std::shared_ptr<Clock> clock;

    JUCE_DECLARE_NON_COPYABLE (DetachableTimer)
};

/** Stops the timer that a juce::AudioProcessorValueTreeState starts in its constructor to copy
    parameter values into its tree (first after 100 ms, re-armed by its own callback). That
    timer has the fault above: its callback may run into a value tree state that a host thread
    is destroying, and re-arm the freed timer. Our JUCE build starts it only for a state built on
    the message thread (cmake/juce/value-tree-state-host-thread.patch), where no tick can run
    before the owner's constructor calls this; a state built on a host's thread has none to
    stop. For a state whose tree nobody listens to (copyState() still copies the current
    values). */
void stopTreeFlushTimer (juce::AudioProcessorValueTreeState& state);
} // namespace qb::processing
