#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qb::rack::ui
{
/** Repaints a window whenever a window of the program's own that may have covered it (a dialog,
    a menu or submenu, a popup, a tooltip) closes, hides, moves or shrinks, on the message loop's
    next turn, without waiting for the window system to say what was uncovered.

    JUCE on X11 repaints a window's uncovered area only when the X server's Expose event for it
    is read. Inside a host's window that may not happen for a long time: the host's message loop
    hands the plug-in's connection to JUCE only when new events arrive on it, and an Expose the
    connection has already read (a round trip of the plug-in's reads it into Xlib's queue) waits
    there till the pointer moves. Until then the closed window's picture stays on the rack, and a
    click on it acts on what lies beneath.

    It watches every window JUCE has on the desktop but the watched window's own top level:
    those made since are found on each tick of its clock (30 Hz), and each is followed as it
    changes. A window found new also repaints it: one that opened and closed between two looks
    (a menu whose item opened the new window) left its picture unseen. The whole top-level window is
   repainted: where the window system has it on the screen is not always what JUCE believes inside a host's
   window (a host window moved by its title bar). Message thread only; the window must outlive it. */
class UncoveredRepaint final : private juce::ComponentListener, private juce::Timer
{
public:
    explicit UncoveredRepaint (juce::Component& window);
    ~UncoveredRepaint() override;

    /** Looks for windows made since the last look (the clock does it on its own). */
    void lookForNewWindows();

private:
    struct Watched
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> bounds;
        bool visible = false;
    };

    void timerCallback() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    Watched* find (juce::Component& component);
    void forget (juce::Component& component);
    /** Repaints the window's top level when `watched` covered some of the screen. */
    void uncovered (const Watched& watched);
    /** Repaints the window's top level on the message loop's next turn. */
    void repaintWindow();

    juce::Component& window;
    std::vector<Watched> watched;
};
} // namespace qb::rack::ui
