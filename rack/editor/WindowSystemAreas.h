#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qb::rack::ui
{
/** What the window system knows about the room around the rack window and JUCE 7 does not say.
    Message thread only; each call asks the window system (a few round trips). */

/** The area a host's native window gives a plug-in's top-level component embedded in it: from
    the component's top-left corner to the host window's right and bottom edges, in the
    component's own (logical) pixels. A host that keeps its window larger than the plug-in asked
    for without resizing the plug-in's own window (Ardour 7 with an LV2 once it has grown) leaves
    the rest of its window unpainted: this is how the rack window sees that area.

    Empty when the component has no native peer, when the peer's parent is the screen itself,
    and off X11. The caller knows whether the parent is a host's window: the window manager's
    frame around a top-level window of the program's own is a parent too. */
std::optional<juce::Point<int>> hostAreaAround (juce::Component& topLevel);

/** What a host's windows add on each side of `topLevel` (a plug-in's top-level component), in
    its own (logical) pixels: from the outer edges of the top-level window on the screen that
    holds it, with the window manager's frame (title bar, borders: the frame window a
    reparenting window manager made, or the _NET_FRAME_EXTENTS of a window it did not reparent),
    to the edges of the area that window gives `topLevel` (from its top-left corner to the right
    and bottom edges of its native parent, never less than `topLevel`'s own size, which is all
    of it when `topLevel` is that top-level window itself). A host's toolbar above the plug-in,
    its title bar and the frame's borders count, each on its own side; room the host leaves
    right of or below the plug-in does not, so the result does not change as the plug-in's
    window is resized.

    Empty when the component has no native peer, and off X11. */
std::optional<juce::BorderSize<int>> hostFrameAround (juce::Component& topLevel);

/** Where `topLevel` (a plug-in's top-level component in a host's window) is on the screen now,
    asked of the window system, in the desktop's logical pixels. JUCE learns the screen position
    of a window embedded in another program's only from events sent to the embedded window
    itself, and a window manager moving the host's window (placing it as it maps it, a drag of
    its title bar) sends none there: JUCE's position then is where the host's window was before.
    Empty when the component has no native peer, and off X11. */
std::optional<juce::Point<int>> screenPositionOf (juce::Component& topLevel);

/** Whether the window system shows `topLevel`'s native window now: it and every window around
    it are mapped (X11's IsViewable). A window manager maps the frame around a host's window
    only once it has framed and placed it, so from then on the window's place on the screen is
    where the window manager put it. True off X11 when the component is showing. */
bool isViewableOnScreen (juce::Component& topLevel);

/** Tells the host embedding `topLevel` (a plug-in's top-level component in a host's window) the
    smallest size the plug-in's window takes, the size it asks for and the largest it takes, in
    `topLevel`'s logical pixels, in the window's size hints on X11 (WM_NORMAL_HINTS): the
    minimum, the base size and the maximum. GTK hosts read them through suil: the minimum as the
    size their window must hold (read as suil asks GTK to lay the window out again, after the
    plug-in's ui:resize) and as the least suil ever sizes the plug-in's window to (a window
    smaller than its allocation is centred in it, past the allocation's top-left corner when it
    is larger), the base size as the natural size; GTK requires the natural size to be at least
    the minimum. JUCE rewrites the hints whenever it places the window, with its size alone,
    even at the size it has: call again after each resize and whenever the display says the
    window's hints changed (SizeHintsNotices); the hints are written only when the window's are
    not these. Nothing without a native peer, and off X11. */
void giveSizeHints (juce::Component& topLevel, juce::Point<int> minimum, juce::Point<int> asked,
                    juce::Point<int> maximum);

/** The part of `display` that windows may use: its user area, less the panels and docks the
    desktop keeps for itself (X11: the work area its window manager publishes, which JUCE 7
    leaves out there and reports the whole display instead). The display's user area when the
    desktop publishes none. */
juce::Rectangle<int> userAreaOf (const juce::Displays::Display& display);

} // namespace qb::rack::ui
