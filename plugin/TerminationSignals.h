#pragma once

#include <functional>
#include <memory>

namespace qb::plugin
{
/** Turns SIGTERM and SIGINT into one call on the message thread.

    The handler only writes a byte into a pipe (async-signal-safe, any thread); JUCE's event
    loop watches the pipe and calls dispatchPending(), which runs `onSignal` once for however
    many signals arrived. One instance can be active per process: a second one installs
    nothing (isActive() false). Linux only; elsewhere it is never active. Construct and
    destroy on the message thread. */
class TerminationSignals
{
public:
    /** Installs the handlers (in place of JUCE's own SIGINT handler) and the pipe watch. */
    explicit TerminationSignals (std::function<void()> onSignal);
    /** Restores the handlers that were installed before and stops watching. */
    ~TerminationSignals();

    TerminationSignals (const TerminationSignals&) = delete;
    TerminationSignals& operator= (const TerminationSignals&) = delete;

    bool isActive() const noexcept;

    /** Runs onSignal once when a signal arrived since the last call (what the event loop
        calls; tests call it directly). Message thread. */
    void dispatchPending();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** For the Standalone: from now on SIGTERM and SIGINT quit the application the way closing its
    window does (JUCEApplicationBase::systemRequestedQuit, which saves the plug-in state and
    the audio-device settings), instead of ending the process on the spot (SIGTERM) or
    skipping the plug-in state (JUCE's SIGINT handler). Once per process; message thread. */
void quitStandaloneOnTerminationSignals();

} // namespace qb::plugin
