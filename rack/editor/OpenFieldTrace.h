#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qb::rack::ui
{
/** A trace of the rack window's open fields, for finding why a field closed or never got its
    keys in a host: on standard error, one line per event with the milliseconds since the trace
    began, what JUCE and the window system held as it came (JUCE's focused component, whether the
    window has the system's keyboard focus, the X input focus window, whether the pointer is in
    the rack's window), for a field's registration and close, each question to take the focus
    back from the host and its answer, each hand-back of the keys to the host, every move of
    JUCE's keyboard focus, and every press, release, double click and key the program's windows
    get while a field is open or was just closed.

    Off unless the environment sets QB_ROZU_TRACE_FIELDS (to anything but "0"); off, nothing is
    made, heard or written. Message thread only. */
class OpenFieldTrace
{
public:
    /** True when the environment asks for the trace (read once). */
    static bool wanted();

    /** A trace of `root`'s window when wanted(), else null. */
    static std::unique_ptr<OpenFieldTrace> createIfWanted (juce::Component& root);

    virtual ~OpenFieldTrace() = default;

    /** Writes `what` with the state of the moment. */
    virtual void note (const juce::String& what) = 0;
};

} // namespace qb::rack::ui
