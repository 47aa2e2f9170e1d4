#pragma once

#include "rack/editor/WindowSystemNotices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qb::rack::ui
{
/** Repaints the part of a window that a window of the program's own covered (a dialog, a menu or
    submenu, a popup, a tooltip) when that closes, hides, moves or shrinks, on the message loop's
    next turn, without waiting for the window system to say what was uncovered.

    JUCE on X11 repaints a window's uncovered area only when the X server's Expose event for it
    is read. Inside a host's window that may not happen for a long time: the host's message loop
    hands the plug-in's connection to JUCE only when new events arrive on it, and an Expose the
    connection has already read (a round trip of the plug-in's reads it into Xlib's queue) waits
    there till the pointer moves. Until then the closed window's picture stays on the rack, and a
    click on it acts on what lies beneath.

    It watches every window JUCE has on the desktop but those that hold a plug-in's window (this
    one's own top level, another instance's, a host's or the Standalone's window around a rack):
    those are stacked by their hosts and the window manager, and what they uncover the display
    says to whoever lies beneath. Windows made since are found on each tick of its clock (30 Hz),
    and each is followed as it changes; a window found new repaints nothing, as it uncovered
    nothing yet. Only the part of the window the closed, hidden, moved or shrunk window left is
    repainted, where the display has the window on the screen: inside a host's window that is not
    always where JUCE believes it (a host window moved by its title bar), so that place is asked
    once the display has said a window moved on the screen (windowSystemNotices), never on an
    idle tick. A menu, tooltip or popup that opened and closed between two looks (a menu whose
    item opened a dialog at once) is never seen here: where it was, the display says
    (OwnWindowNotices), and that is repainted on the next tick. And a control of the window the
    pointer left while a dialog or menu blocked it (the pointer's hover taken by the menu click
    shield as a menu opens) is repainted on the next tick: JUCE skips that repaint, and the
    control stayed drawn as hovered. Message thread only; the window must outlive it. */
class UncoveredRepaint final : private juce::ComponentListener,
                               private juce::MouseListener,
                               private juce::Timer
{
public:
    explicit UncoveredRepaint (juce::Component& window);
    ~UncoveredRepaint() override;

    /** Looks for windows made since the last look (the clock does it on its own). */
    void lookForNewWindows();

    /** While the window is hidden nothing of it can be uncovered: its clock stops and nothing is
        repainted (the window repaints itself whole as it shows again); active from the start. */
    void setActive (bool active);

private:
    struct Watched
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> bounds;
        bool visible = false;
        /** Whether it has shown since it was found: only then does every change that uncovered
            something reach this as it happens (a window found already hidden hid before it was
            found, which only the display's notice tells). */
        bool seenShowing = false;
        /** Its native window (0 while it has none). */
        juce::pointer_sized_uint nativeWindow = 0;
    };

    void timerCallback() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    Watched* find (juce::Component& component);
    bool isIgnored (juce::Component& component) const;
    void forget (juce::Component& component);
    /** `watched` went, or hid: repaints what it covered of the window. */
    void uncovered (const Watched& watched);
    /** Repaints what of the window lies in `area` (screen coordinates), on the loop's next turn. */
    void repaintUnder (const juce::RectangleList<int>& area);
    /** Repaints what the display says windows of the program's own that the window manager
        leaves alone left, but those watched here (repainted already). */
    void repaintWhatPopupsLeft();
    /** Repaints the control of the window the pointer last entered when the pointer is over it
        no longer and a dialog or menu blocks it. */
    void repaintControlLeftWhileBlocked();
    /** The pointer entered a control of the window. */
    void mouseEnter (const juce::MouseEvent& event) override;
    /** The window's top level where the display has it on the screen; nothing while it does not
        show. */
    std::optional<juce::Rectangle<int>> topLevelOnScreen();

    juce::Component& window;
    std::vector<Watched> watched;
    /** Desktop windows never watched: those holding a plug-in's window. */
    std::vector<juce::Component::SafePointer<juce::Component>> ignored;
    /** What the display says popups left, and the native windows of the watched windows whose
        areas were repainted as they went lately. */
    OwnWindowNotices ownWindowNotices;
    std::vector<juce::pointer_sized_uint> wentLately;
    /** The control of the window the pointer entered last. */
    juce::Component::SafePointer<juce::Component> underMouse;

    /** Where the display had the top level when last asked, for as long as JUCE's idea of it,
        its native window and the windows on the screen have not moved since. */
    struct Place
    {
        juce::Point<int> believed, onScreen;
        juce::pointer_sized_uint nativeWindow = 0;
        std::uint64_t screenMoves = 0;
    };
    std::optional<Place> place;
    bool active = true;
};
} // namespace qb::rack::ui
