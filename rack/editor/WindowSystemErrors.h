#pragma once

namespace qb::rack::ui
{
/** Keeps the X errors of the plug-in's own display connection (JUCE's) away from the host.

    A plug-in lives with its host's X error handler, and GTK hosts end the program on an error
    they did not expect. The rack asks the X server about windows it does not own (the host's
    parents, their boxes and frames), JUCE keeps asking about its own window after a host
    destroyed the window around it, and JUCE goes on reading its connection after the last
    window (it watches the desktop's settings): any of these requests may name a window gone by
    the time it arrives, and its error may be reported long after the window that made it.

    So the errors are stopped on JUCE's connection itself, before the X library hands them to any
    handler: the X library converts each error it reads through a routine of the connection's,
    one per error code, and an error whose routine declines it reaches no handler. Each rack
    window, as it is made, sets ours on JUCE's connection for every error code; a failed request
    then reads as unknown to whoever made it. Errors of every other connection, the host's own,
    reach the host's handler unchanged, and errors of ours reach none, however late they come.

    The process-wide handler (XSetErrorHandler) is never set, read or put back: it is the host's.
    A handler of ours there could be saved by another handler set over it (a toolkit's, another
    plug-in's, another copy of this one) and installed again by it at any later moment, also
    after the host unloaded this library, and could never safely be given back: the toolkits of
    the host's GUI thread set and restore it around their own requests, while a plug-in's copy of
    JUCE runs its message loop on a thread of its own once no editor is left. Ours lives in
    JUCE's connection instead, which JUCE closes at its shutdown, before the library can go.

    Threads: made on JUCE's message thread only, the one thread that reads JUCE's connection (a
    host makes the window on that thread; its own connection and handler are not touched). The
    routine runs on the thread that reads the connection and reads only the witness. Off X11,
    and without a display, it does nothing. */
class ScopedWindowSystemErrors
{
public:
    ScopedWindowSystemErrors();
    ~ScopedWindowSystemErrors();

    ScopedWindowSystemErrors (const ScopedWindowSystemErrors&) = delete;
    ScopedWindowSystemErrors& operator= (const ScopedWindowSystemErrors&) = delete;

    /** Called with each error taken on JUCE's connection (X error code, major and minor request
        codes), on the thread that read it; none by default. A test program sets one so that an
        error of the rack's fails the test instead of passing unseen. Returns the one it
        replaces. */
    using Witness = void (*) (int errorCode, int requestCode, int minorCode);
    static Witness setWitness (Witness witness);
};

} // namespace qb::rack::ui
