#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qb::rack::ui
{
/** Notices the display sends on JUCE 7's connection that JUCE reads and passes on to nobody:
    a window's size hints (WM_NORMAL_HINTS) changed, which the display says for every window of
    JUCE's own (JUCE asks it to report their property changes), and a window on the screen was
    mapped, unmapped, destroyed, moved or resized (JUCE asks for these of every window the root
    holds: the window manager's frames, other programs' windows, the host's, and the program's
    own menus, tooltips and popups).

    They are taken where the X library turns each event read from the connection into the form
    its readers get, by the connection's routine for that event type, as WindowSystemErrors.h
    takes the errors: ours hands each event to the routine that was there and only notes what it
    says, so JUCE gets every event as before. Knowing of them costs no request and no round trip:
    the rack asks the display about its window only once it has said something changed.

    Set on JUCE's connection as each rack window is made, once per connection; JUCE closes the
    connection at its shutdown, before the library can go (see WindowSystemErrors.h). The
    routine runs on whichever thread reads the connection, the X library holding the connection
    locked, and touches only atomics. Off X11, and without a display, nothing is noted. */
namespace windowSystemNotices
{
/** Starts noting on JUCE's connection, unless it does already. Message thread only. */
void follow();

/** Counts the moves and size changes of the windows the root holds, but the program's own menus,
    tooltips and popups (windows the window manager leaves alone), since the program started.
    Where a window of the program's own lies inside a host's window, its place on the screen may
    have changed when this has. */
std::uint64_t screenMoves() noexcept;

/** Counts the windows the root holds that were mapped (shown), but the program's own menus,
    tooltips and popups, since the program started: a host's window around a window of the
    program's own may have been shown again (and placed anew) when this has. */
std::uint64_t screenMaps() noexcept;
} // namespace windowSystemNotices

/** Where the display has `topLevel`'s native window on the screen now (its top-left corner, in
    the desktop's logical pixels): inside a host's window, JUCE's own idea of it may be one from
    before the host's window last moved. Nothing without a native window or an answer, and off
    X11. Message thread only; one round trip. */
std::optional<juce::Point<int>> placeOnScreen (juce::Component& topLevel);

/** The areas the windows of JUCE's connection that the root holds (menus, tooltips, popups,
    dialogs a window manager did not frame, top-level windows of the program's own) left on the
    screen as the display hid, moved or shrank them, or a window manager framed them, told by
    the display: also those of a window that opened and closed between two looks at the
    desktop. Message thread only. */
class OwnWindowNotices
{
public:
    /** Counts from now on. */
    OwnWindowNotices();

    struct Left
    {
        /** The native window that left it. */
        juce::pointer_sized_uint window = 0;
        /** On the screen, in the desktop's logical pixels. */
        juce::Rectangle<int> area;
    };

    /** The areas left since the last call (or since it was made). `complete` says false when
        as many were left meanwhile as it remembers, or more, which are not all in the list. Sends nothing
        to the display. */
    std::vector<Left> take (bool& complete);

private:
    std::uint64_t seen = 0;
};

/** Whether the display shows a native window of JUCE's connection: the window and every window
    around it mapped. A host hides a plug-in's window by unmapping its own window around it (or
    one further out) and keeps the plug-in's, which JUCE then still takes as showing: only the
    display says so, and this follows what it says.

    Told, not asked: the notices that the window or one around it was mapped, unmapped, moved to
    another parent or destroyed wake it on the message loop's next turn (the windows around it
    are watched for them on JUCE's connection as they are found: the host's windows, whose
    notices JUCE never asked for, are then kept from it). It asks the display only then (whether
    the window is viewable; the windows around it again after a parent changed), and when it
    starts to follow a window. Message thread only. */
class ViewableNotices final : private juce::AsyncUpdater
{
public:
    /** `changed` is called on the message thread whenever isViewable() changed. */
    explicit ViewableNotices (std::function<void()> changed);
    ~ViewableNotices() override;

    /** Follows `nativeWindow` (0: none) from now on, unless it does already: finds the windows
        around it and asks whether it is viewable (round trips). Calls nothing back. */
    void follow (juce::pointer_sized_uint nativeWindow);

    /** As the display said last: true without a window or a display, false once the window is
        gone or the display has no answer about it. */
    bool isViewable() const noexcept { return viewable; }

    /** Counts the times the display said the outermost window around the one followed (the one
        the root holds: a window manager's frame, or a host's window itself) moved and kept its
        size: a drag of its title bar, a move another program asked for (a pager, xdotool), a
        window manager placing it. A move that came in one notice with a change of its size is
        none: a window manager keeping a window that was resized (by the rack's own request, or a
        drag of its edge) on the screen. Nor is a restacking, or the window manager framing the
        window anew. Counts from when the outermost window was first found; sends nothing to the
        display. */
    std::uint64_t placings() const noexcept { return placed.load (std::memory_order_relaxed); }

private:
    friend struct ViewableNoticesAccess;
    void handleAsyncUpdate() override;
    /** Asks whether the window is viewable, and first for the windows around it when
        `parentsToo`. */
    void lookAgain (bool parentsToo);

    std::function<void()> changed;
    /** Written on the message thread while the connection is locked; read by the routine. */
    juce::pointer_sized_uint window = 0;
    /** The window and those around it up to the root's child: read by the notices' routine,
        both written and read only while the connection is locked. */
    std::vector<unsigned long> around;
    bool parentsChanged = false;
    /** The display said the window was destroyed. */
    bool windowGone = false;
    bool viewable = true;
    /** The outermost window around (the last of `around`) as the display last placed it, on the
        root: read and written only while the connection is locked. */
    struct Outermost
    {
        unsigned long window = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    Outermost outermost;
    std::atomic<std::uint64_t> placed{0};
};

/** Whether the size hints of one window changed since it last looked, for a window that keeps
    them (RackV3Editor::giveHostSizeHints). Message thread only. */
class SizeHintsNotices
{
public:
    /** True the first time it is asked about `topLevel`'s native window (and whenever that is
        another window than last time), and when the display has said since the last call that
        that window's size hints changed; false when nothing was said, and without a native
        window. Sends nothing to the display. */
    bool changedFor (juce::Component& topLevel);

private:
    juce::pointer_sized_uint window = 0;
    std::uint64_t seen = 0;
};
} // namespace qb::rack::ui
