#pragma once

namespace qb::rack::ui
{
/** Keeps the X errors of the plug-in's own display connection (JUCE's) away from the host.

    A plug-in lives with its host's X error handler, and GTK hosts end the program on an error
    they did not expect. The rack asks the X server about windows it does not own (the host's
    parents, their boxes and frames), and JUCE keeps asking about its own window after a host
    destroyed the window around it: any of these requests may name a window gone by the time it
    arrives. While one of these lives (each rack window holds one), a handler of ours takes the
    errors of JUCE's connection (a failed request reads as unknown to whoever made it) and hands
    every other error, unchanged, to the handler that was there before.

    The errors arrive late: an error for a request made while a window lived (JUCE destroying
    the window's own X window after the editor) may be reported after the window is gone. So the
    previous handler is given back only once the last holder has gone, no JUCE window of this
    copy is left and every request made so far has been answered (a sync of JUCE's connection),
    on the message loop's next turn or, at the latest, when JUCE shuts down; and only if ours is
    still the one installed (a handler set over ours keeps forwarding to ours, which then passes
    everything on).

    Message thread only. Off X11, and without a display, it does nothing. */
class ScopedWindowSystemErrors
{
public:
    ScopedWindowSystemErrors();
    ~ScopedWindowSystemErrors();

    ScopedWindowSystemErrors (const ScopedWindowSystemErrors&) = delete;
    ScopedWindowSystemErrors& operator= (const ScopedWindowSystemErrors&) = delete;

    /** Called with each error taken on JUCE's connection (X error code, major and minor request
        codes), on the thread that read it; none by default. A test program sets one so that an
        error of the rack's fails the test instead of passing unseen. */
    using Witness = void (*) (int errorCode, int requestCode, int minorCode);
    static void setWitness (Witness witness);

    /** Whether the X library's error handler is ours now. */
    static bool handlerIsOurs();
};

} // namespace qb::rack::ui
